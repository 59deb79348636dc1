// Writes the tests' save to the file named, for the tests in other languages: a snapshot and a
// horseshoe left, three tags of which two are not sprayed yet, one jump, saved outdoors.
#include "tests/gamesave/TestSave.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: write_test_save FILE\n", stderr);
        return 2;
    }
    TestSave save;
    save.pickups = {{8 * 500, 8 * -1500, 8 * 5, 1253, 3}, {8 * -300, 8 * 900, 8 * 10, 954, 3}};
    save.tagAlphas = {0, 255, 3};
    save.jumps = {{{-10, -20, 0}, {10, 20, 4}, 0}};
    const std::vector<std::uint8_t> bytes = save.bytes();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
