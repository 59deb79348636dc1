// The save reader's time for one save: parsed from memory, and read from a file as the map does
// when the game has saved. A full hunt's save: every collectible left, the tags unsprayed, and
// the bytes "BLOCK" strewn through the script block.
#include "gamesave/SaveReader.h"
#include "tests/gamesave/TestSave.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> fullHunt()
{
    TestSave s;
    for (int i = 0; i < 620; ++i) {
        // Fifty pickups each of the first three models, then 1240 for the remaining 470.
        const std::int16_t model = i < 50 ? 1253 : i < 100 ? 954 : i < 150 ? 953 : 1240;
        // Spread across the map yet within int16 after the factor 8: i = 0 gives (-22400, 22400),
        // i = 619 gives (22168, -12264).
        s.pickups.push_back({static_cast<std::int16_t>(8 * (i * 9 - 2800)),
                             static_cast<std::int16_t>(8 * (2800 - i * 7)), 80, model, 3});
    }
    s.tagAlphas.assign(100, 0);
    for (int j = 0; j < 70; ++j)
        s.jumps.push_back({{static_cast<float>(j * 80 - 2800), 0.0f, 0.0f},
                           {static_cast<float>(j * 80 - 2790), 10.0f, 5.0f},
                           0});
    s.scripts.assign(60000, 0x22);
    // The bound keeps each five-byte copy inside the buffer; the last lands at 59820, so 61 copies
    // in all.
    for (std::size_t at = 0; at + 5 <= s.scripts.size(); at += 997)
        std::memcpy(s.scripts.data() + at, "BLOCK", 5);
    return s.bytes();
}

void ParseOneSave(benchmark::State &state)
{
    // Built once outside the loop, so only the parse is timed.
    const std::vector<std::uint8_t> bytes = fullHunt();
    for (auto _ : state) {
        const gamesave::SaveReader::Result result =
            gamesave::SaveReader::parse(bytes, "GTASAsf1.b");
        if (!result.ok())
            state.SkipWithError(result.text.c_str());
        benchmark::DoNotOptimize(result.contents->items.data());
    }
}
BENCHMARK(ParseOneSave)->Unit(benchmark::kMicrosecond);

void ReadOneSaveFile(benchmark::State &state)
{
    const std::vector<std::uint8_t> bytes = fullHunt();
    // mkdtemp replaces the trailing XXXXXX in the string itself, hence the writable copy.
    std::string folder =
        (std::filesystem::temp_directory_path() / "velmap-save-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "GTASAsf1.b";
    // Written once before the loop, so each iteration times only opening and parsing the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        const gamesave::SaveReader::Result result = gamesave::SaveReader::readFile(file);
        if (!result.ok())
            state.SkipWithError(result.text.c_str());
        benchmark::DoNotOptimize(result.contents->items.data());
    }
    // Runs only after the folder was created, since the failed case returned earlier.
    std::filesystem::remove_all(folder);
}
BENCHMARK(ReadOneSaveFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
