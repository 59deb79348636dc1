// libFuzzer target for the save reader. The input is taken three ways: as a file of its own; as
// the data of a save whose checksum is then made right, so that mutations reach the blocks; and
// laid over a save of the tests' writer at a place the input's first bytes choose, so that they
// start from the game's layout. Whatever the bytes, the reader returns, never reads outside
// them, and keeps its result's promises.
#include "gamesave/SaveReader.h"
#include "tests/gamesave/TestSave.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(const gamesave::SaveReader::Result &result)
{
    const auto fail = [] { std::abort(); };
    if (result.ok() != result.contents.has_value() || result.ok() != result.text.empty())
        fail();
    if (!result.ok()) {
        if (result.text.rfind("GTASAsf3.b ", 0) != 0)
            fail();
        return;
    }
    const gamesave::SaveContents &save = *result.contents;
    if (save.items.size() > 620 + 256 || save.tagsLeft < 0 || save.tagsLeft > 150)
        fail();
    for (const gamesave::SavedItem &item : save.items) {
        if (!std::isfinite(item.x) || !std::isfinite(item.y) || !std::isfinite(item.z) ||
            item.number < 0 || item.number >= 620)
            fail();
    }
    if (save.progress && !(*save.progress >= 0.0 && *save.progress <= 100.0))
        fail();
}

const std::vector<std::uint8_t> &templateSave()
{
    static const std::vector<std::uint8_t> bytes = [] {
        TestSave s;
        s.pickups = {{800, -1600, 80, 1253, 3}, {0, 0, 0, 954, 20}, {4, 4, 4, 953, 0}};
        s.tagAlphas = {0, 255, 100};
        s.jumps = {{{-10, -20, 0}, {10, 20, 4}, 0}, {{1, 2, 3}, {4, 5, 6}, 1}};
        s.progress = 50.0f;
        return s.bytes();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    check(gamesave::SaveReader::parse(input, "GTASAsf3.b"));

    std::vector<std::uint8_t> sealed(TestSave::fileBytes, 0);
    std::memcpy(sealed.data(), data, std::min(size, TestSave::dataBytes));
    TestSave::reseal(sealed);
    check(gamesave::SaveReader::parse(sealed, "GTASAsf3.b"));

    if (size >= 4) {
        std::vector<std::uint8_t> laid = templateSave();
        std::uint32_t at = 0;
        std::memcpy(&at, data, 4);
        at %= TestSave::dataBytes;
        const std::size_t count = std::min(size - 4, TestSave::dataBytes - at);
        std::memcpy(laid.data() + at, data + 4, count);
        TestSave::reseal(laid);
        check(gamesave::SaveReader::parse(laid, "GTASAsf3.b"));
    }
    return 0;
}
