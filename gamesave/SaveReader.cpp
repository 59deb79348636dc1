/*
 * Turns the bytes of a PC save into SaveContents, or into a Result naming its problem with a
 * status text. readFile reads the file whole between two looks at its size and write time, and
 * retries while they differ. parse checks the leading tag, the exact size and the byte checksum,
 * then findBlocks places the 28 blocks by the lengths the game gives them. readSituation,
 * readStats and readItems then fill the contents from those block starts, with readStats first
 * because each item's lock is judged from the cities it stores.
 */
#include "gamesave/SaveReader.h"

#include "gamelink/CityRule.h"
#include "gamelink/CollectibleRecord.h"
#include "gamelink/GameLayout.h"
#include "gamesave/SaveLayout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace gamesave {

namespace S = layout;
namespace L = gamelink::layout;

// A record in a save is the record the game holds in memory.
static_assert(S::pickupRecordSize == L::pickupSize && S::pickupRecords == L::pickupCount);
static_assert(S::jumpRecordSize == L::jumpSize && S::jumpRecordsMost == L::jumpRecords);
static_assert(S::tagRecordsMost == L::tagRecords && S::intStatCount == L::intStatCount);

namespace {

// Copies sizeof(T) bytes at the offset in native byte order, which also reads fields at unaligned
// offsets; it checks no bounds, so each caller keeps at + sizeof(T) within the bytes, as parse's
// size check and findBlocks' extents do.
template <typename T> T load(std::span<const std::uint8_t> bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The file holds the tag without its terminator, so the view takes exactly blockTagSize
// characters.
constexpr std::string_view tag{S::blockTag, S::blockTagSize};

// How long a block's data is: exactly so long, or at least so long.
struct Extent
{
    std::uint64_t size = 0;
    // False means the data may run longer: the next block is then sought at any mark from start +
    // size on, so {0, false} lets it start at any later mark.
    bool exact = false;
};

// What the game's Save functions say of each block's length; none when the block's own count
// is beyond what the game holds.
std::optional<Extent> extentOf(std::uint32_t block, std::span<const std::uint8_t> data,
                               std::uint64_t start)
{
    // Reads the int32 count at the block's start; a count that runs past the data, is negative or
    // exceeds most leaves the block no extent, so no mark with such a count can start it.
    const auto count = [&](std::uint32_t most) -> std::optional<std::uint64_t> {
        if (start + 4 > data.size())
            return std::nullopt;
        const auto n = load<std::int32_t>(data, static_cast<std::size_t>(start));
        if (n < 0 || static_cast<std::uint32_t>(n) > most)
            return std::nullopt;
        return static_cast<std::uint64_t>(n);
    };
    switch (block) {
    case S::simpleVariablesBlock:
        return Extent{S::simpleVariablesSize, true};
    case S::pickupsBlock:
        return Extent{S::pickupsSize, true};
    case S::statsBlock:
        return Extent{S::statsLeast, false};
    // Example: 3 tags make 4 + 3 = 7 bytes, the count and one byte per tag.
    case S::tagsBlock:
        if (const auto n = count(S::tagRecordsMost))
            return Extent{S::tagCountSize + *n, true};
        return std::nullopt;
    // Example: 2 jumps make 4 + 2 * 0x44 = 140 bytes.
    case S::jumpsBlock:
        if (const auto n = count(S::jumpRecordsMost))
            return Extent{S::jumpCountSize + *n * S::jumpRecordSize, true};
        return std::nullopt;
    // Blocks whose length is not worked out here take any length.
    default:
        return Extent{0, false};
    }
}

std::string problemText(SaveReader::Problem problem, const std::string &name, std::size_t size)
{
    switch (problem) {
    case SaveReader::Problem::NotASave:
        return name + " is not a save of GTA: San Andreas";
    case SaveReader::Problem::Damaged:
        return name + " is damaged: its checksum does not match";
    case SaveReader::Problem::CutShort:
        return name + " is cut short: " + std::to_string(size) + " of " +
               std::to_string(S::fileSize) + " bytes";
    case SaveReader::Problem::Changing:
        return name + " kept changing while it was read";
    case SaveReader::Problem::Unreadable:
    // These get no text here: readFile builds its own for Unreadable, and None needs none.
    case SaveReader::Problem::None:
        break;
    }
    return {};
}

SaveReader::Result failure(SaveReader::Problem problem, const std::string &name,
                           std::size_t size = 0)
{
    return {problem, problemText(problem, name, size), std::nullopt};
}

void readItems(SaveContents &save, std::span<const std::uint8_t> data,
               const std::array<std::uint32_t, S::blockCount> &blocks)
{
    using gamelink::CollectibleRecord;
    using gamelink::ItemKind;
    std::int32_t counters[gamelink::itemKindCount] = {};
    for (std::uint32_t i = 0; i < S::pickupRecords; ++i) {
        const std::uint8_t *record =
            data.data() + blocks[S::pickupsBlock] + i * S::pickupRecordSize;
        const std::optional<ItemKind> kind = CollectibleRecord::pickupKind(record);
        if (!kind)
            continue;
        // Numbered as live: every record of the model counts, listed or not.
        const std::int32_t number = counters[static_cast<int>(*kind)]++;
        // Only pickups still left are listed, yet they keep the number counted above; e.g. if the
        // first two horseshoe records are collected, the third is listed as number 2.
        if (!CollectibleRecord::pickupLeft(record))
            continue;
        const std::array<float, 3> place = CollectibleRecord::pickupPlace(record);
        save.items.push_back({*kind, number, place[0], place[1], place[2], false});
    }
    const std::uint32_t jumps = blocks[S::jumpsBlock];
    // findBlocks only places the jumps block where extentOf accepted its count, so it lies in
    // 0..256 and the cast cannot wrap.
    const auto jumpCount = static_cast<std::uint32_t>(load<std::int32_t>(data, jumps));
    // rank is the record's place in the saved list, kept as the jump's number even when done jumps
    // before it are skipped.
    for (std::uint32_t rank = 0; rank < jumpCount; ++rank) {
        const std::uint8_t *record =
            data.data() + jumps + S::jumpCountSize + rank * S::jumpRecordSize;
        if (CollectibleRecord::jumpDone(record))
            continue;
        if (const auto place = CollectibleRecord::jumpPlace(record))
            save.items.push_back({ItemKind::Jump, static_cast<std::int32_t>(rank), (*place)[0],
                                  (*place)[1], (*place)[2], false});
    }
    // Done last, over pickups and jumps alike, with the cities readStats has already stored.
    for (SavedItem &item : save.items)
        item.locked = gamelink::CityRule::forbidden(save.cities, item.x, item.y, item.z);
}

void readStats(SaveContents &save, std::span<const std::uint8_t> data,
               const std::array<std::uint32_t, S::blockCount> &blocks)
{
    using gamelink::ItemKind;
    const std::uint32_t stats = blocks[S::statsBlock];
    // Int stats follow the 82 float stats and are numbered from firstIntStat, so stat firstIntStat
    // + k sits at stats + 328 + 4k.
    const auto intStat = [&](std::uint32_t stat) {
        return load<std::int32_t>(data, stats + S::intStats + 4 * (stat - L::firstIntStat));
    };
    const float progress = load<float>(data, stats + 4 * L::statProgressMade);
    // A non-finite value leaves save.progress untouched; otherwise it becomes a percentage of
    // progressWhole, kept within 0 to 100.
    if (std::isfinite(progress))
        save.progress =
            std::clamp(static_cast<double>(progress) / L::progressWhole * 100.0, 0.0, 100.0);
    save.cities = intStat(L::statCityUnlocked);
    const auto count = [&](ItemKind kind, std::int32_t found, std::int32_t total) {
        save.counts[static_cast<std::size_t>(kind)] = SavedCount{found, total};
    };
    count(ItemKind::Snapshot, intStat(L::statSnapshotsTaken), intStat(L::statSnapshotsTotal));
    count(ItemKind::Horseshoe, intStat(L::statHorseshoesFound), intStat(L::statHorseshoesTotal));
    count(ItemKind::Oyster, intStat(L::statOystersFound), intStat(L::statOystersTotal));
    count(ItemKind::Jump, intStat(L::statJumpsDone),
          load<std::int32_t>(data, blocks[S::jumpsBlock]));

    const std::uint32_t tags = blocks[S::tagsBlock];
    const auto tagCount = load<std::int32_t>(data, tags);
    std::int32_t sprayed = 0;
    // Each tag has one state byte after the count, and one above tagLastListedState counts as
    // sprayed; findBlocks has bounded tagCount to 0..150.
    for (std::int32_t t = 0; t < tagCount; ++t)
        if (data[tags + S::tagCountSize + static_cast<std::uint32_t>(t)] > L::tagLastListedState)
            ++sprayed;
    count(ItemKind::Tag, sprayed, tagCount);
    save.tagsLeft = tagCount - sprayed;
}

void readSituation(SaveContents &save, std::span<const std::uint8_t> data, std::uint32_t vars)
{
    for (std::size_t axis = 0; axis < 3; ++axis)
        save.camera[axis] = load<float>(data, vars + S::cameraPosition + 4 * axis);
    save.area = load<std::int32_t>(data, vars + S::currentArea);
    // word(k) is the k-th 16-bit field; the day of the week (2) and the milliseconds (7) go
    // unused.
    const auto word = [&](std::size_t k) {
        return static_cast<int>(load<std::uint16_t>(data, vars + S::saveTime + 2 * k));
    };
    // SYSTEMTIME: year, month, day of the week, day, hour, minute, second, milliseconds.
    save.saved = {word(0), word(1), word(3), word(4), word(5), word(6)};
}

} // namespace

std::optional<std::array<std::uint32_t, 28>>
SaveReader::findBlocks(std::span<const std::uint8_t> data)
{
    static_assert(S::blockCount == 28);
    // A character view lets find locate every occurrence of the tag, including those inside
    // blocks' data.
    const std::string_view text(reinterpret_cast<const char *>(data.data()), data.size());
    std::vector<std::uint32_t> marks; // every place the tag occurs
    for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1))
        marks.push_back(static_cast<std::uint32_t>(at));
    if (marks.empty() || marks.front() != 0)
        return std::nullopt;
    const std::size_t n = marks.size();
    const auto markAt = [&](std::uint64_t position) -> std::optional<std::size_t> {
        const auto it = std::lower_bound(marks.begin(), marks.end(), position);
        if (it == marks.end() || *it != position)
            return std::nullopt;
        return static_cast<std::size_t>(it - marks.begin());
    };
    // From the last block back: fits[b][m] whether block b may start at mark m with every block
    // after it in place; firstFit[b][m] the first mark from m on where block b fits, n for none.
    std::vector<std::vector<std::size_t>> firstFit(S::blockCount + 1,
                                                   std::vector<std::size_t>(n + 1, n));
    std::vector<std::vector<std::size_t>> next(S::blockCount, std::vector<std::size_t>(n, n));
    // Filled from the last block back and, within a block, from the last mark back, so firstFit[b
    // + 1] and firstFit[b][m + 1] are ready when needed; the extra column n holds n, meaning no
    // mark.
    for (std::uint32_t b = S::blockCount; b-- > 0;) {
        for (std::size_t m = n; m-- > 0;) {
            const std::uint64_t start = std::uint64_t{marks[m]} + S::blockTagSize;
            const std::optional<Extent> extent = extentOf(b, data, start);
            bool fits = false;
            if (extent && start + extent->size <= data.size()) {
                const std::uint64_t end = start + extent->size;
                if (b + 1 == S::blockCount) {
                    fits = true; // the padding follows, whatever it holds
                } else if (extent->exact) {
                    const std::optional<std::size_t> at = markAt(end);
                    // An exact block needs a mark right at its end where the next block fits; e.g.
                    // block 0 at mark 0 starts at 5 and ends at 5 + 0x138 = 317, so a mark must
                    // sit at 317.
                    if (at && firstFit[b + 1][*at] == *at) {
                        next[b][m] = *at;
                        fits = true;
                    }
                } else {
                    // A block of least or unknown length hands over to the earliest mark at or
                    // past its end from which all following blocks fit.
                    const auto from = static_cast<std::size_t>(
                        std::lower_bound(marks.begin(), marks.end(), end) - marks.begin());
                    if (firstFit[b + 1][from] < n) {
                        next[b][m] = firstFit[b + 1][from];
                        fits = true;
                    }
                }
            }
            // Example: if block b fits at mark 7 but not at 5 or 6, firstFit[b][5] and
            // firstFit[b][6] are both 7.
            firstFit[b][m] = fits ? m : firstFit[b][m + 1];
        }
    }
    if (firstFit[0][0] != 0)
        return std::nullopt;
    std::array<std::uint32_t, S::blockCount> starts{};
    std::size_t m = 0;
    // Following next from mark 0 walks the chain the table confirmed; each start lies just past
    // its tag.
    for (std::uint32_t b = 0; b < S::blockCount; ++b) {
        starts[b] = marks[m] + S::blockTagSize;
        if (b + 1 < S::blockCount)
            m = next[b][m];
    }
    return starts;
}

SaveReader::Result SaveReader::parse(std::span<const std::uint8_t> bytes, const std::string &name)
{
    // The tag is checked first, so a file of another kind is NotASave even when short; only a file
    // that starts like a save is reported CutShort.
    if (bytes.size() < S::blockTagSize ||
        std::memcmp(bytes.data(), S::blockTag, S::blockTagSize) != 0)
        return failure(Problem::NotASave, name);
    if (bytes.size() < S::fileSize)
        return failure(Problem::CutShort, name, bytes.size());
    // Any extra byte makes it NotASave; readFile reads at most one byte past fileSize so that this
    // shows.
    if (bytes.size() > S::fileSize)
        return failure(Problem::NotASave, name);
    // The 202748 data bytes are summed into a uint32 and compared with the four bytes after them,
    // read in native order.
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < S::dataSize; ++i)
        sum += bytes[i];
    if (sum != load<std::uint32_t>(bytes, S::dataSize))
        return failure(Problem::Damaged, name);
    const std::span<const std::uint8_t> data = bytes.first(S::dataSize);
    const auto blocks = findBlocks(data);
    if (!blocks)
        return failure(Problem::NotASave, name);

    // readStats must precede readItems, which reads save.cities for each item's lock.
    SaveContents save;
    readSituation(save, data, (*blocks)[S::simpleVariablesBlock]);
    readStats(save, data, *blocks);
    readItems(save, data, *blocks);
    return {Problem::None, {}, std::move(save)};
}

SaveReader::Result SaveReader::readFile(const std::filesystem::path &file)
{
    namespace fs = std::filesystem;
    const std::string name = file.filename().string();
    const auto unreadable = [&](const std::string &why) {
        return Result{Problem::Unreadable, name + " cannot be read: " + why, std::nullopt};
    };
    struct Stamp
    {
        std::uintmax_t size = 0;
        fs::file_time_type time;
        bool operator==(const Stamp &) const = default;
    };
    // Size then write time; an error on the size skips the time, and any error ends the read as
    // Unreadable.
    const auto stamp = [&](std::error_code &error) {
        Stamp s;
        s.size = fs::file_size(file, error);
        if (!error)
            s.time = fs::last_write_time(file, error);
        return s;
    };
    // Retries wait 20, 40, 60 and 80 ms, about 200 ms in all, before the file counts as Changing.
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        std::error_code error;
        const Stamp before = stamp(error);
        if (error)
            return unreadable(error.message());
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return unreadable("it cannot be opened");
        // A file far larger than a save is no save: a byte beyond a save's size tells that.
        std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(std::min<std::uintmax_t>(before.size, S::fileSize + 1)));
        // Example: a 300000-byte file fills 202753 bytes and parse calls it NotASave; a
        // 100000-byte file fills all 100000 and is CutShort.
        in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        in.close();
        const Stamp after = stamp(error);
        if (error)
            return unreadable(error.message());
        // A read is kept only when size and time match before and after and the buffer filled; a
        // file that shrank mid-read falls short and is read again.
        if (before == after && got == bytes.size())
            return parse(bytes, name);
    }
    return failure(Problem::Changing, name);
}

} // namespace gamesave
