#include "gamelink/GameLink.h"

#include "gamelink/CityRule.h"
#include "gamelink/CollectibleRecord.h"
#include "gamelink/GameLayout.h"
#include "gamelink/Geometry.h"
#include "gamelink/ItemKind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace gamelink {

namespace L = layout;

namespace {

template <typename T> T load(const std::uint8_t *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

bool finitePosition(const std::uint8_t *floats)
{
    return std::isfinite(load<float>(floats)) && std::isfinite(load<float>(floats + 4)) &&
           std::isfinite(load<float>(floats + 8));
}

// A game pointer near the top must not wrap around to addresses it never named.
bool fitsBelow4GiB(std::uint64_t address, std::uint64_t size)
{
    return address + size <= (std::uint64_t{1} << 32);
}

// A forward vector as a compass bearing; none for a vector that is no number, nothing, or
// (nearly) vertical.
std::optional<double> bearingOf(const std::uint8_t *vector)
{
    return Geometry::bearing(load<float>(vector), load<float>(vector + 4), load<float>(vector + 8));
}

// Independent reads gathered into one operation of the provider. A range that a 32-bit game
// pointer cannot name is never sent and counts as not delivered.
class Batch
{
public:
    static constexpr std::size_t none = ~std::size_t{0};

    std::size_t add(std::uint64_t address, void *buffer, std::size_t size)
    {
        if (!fitsBelow4GiB(address, size))
            return none;
        m_ranges.push_back({static_cast<std::uint32_t>(address), buffer, size, false});
        return m_ranges.size() - 1;
    }
    void run(ProcessMemory &memory)
    {
        if (!m_ranges.empty())
            memory.readBatch(m_ranges);
    }
    bool delivered(std::size_t range) const { return range != none && m_ranges[range].delivered; }

private:
    std::vector<ReadRange> m_ranges;
};

// The records of a table whose bulk read failed, each in a range of its own, so that an
// unreadable page costs only the records on it.
void retryRecords(Batch &batch, std::uint64_t address, std::uint8_t *bytes, std::size_t records,
                  std::size_t size, std::vector<std::size_t> &ranges)
{
    ranges.resize(records);
    for (std::size_t i = 0; i < records; ++i)
        ranges[i] = batch.add(address + i * size, bytes + i * size, size);
}

} // namespace

GameLink::GameLink(std::unique_ptr<ProcessMemory> memory) : m_memory(std::move(memory))
{
    refresh();
}

bool GameLink::readValue(std::uint32_t address, std::uint32_t &value)
{
    return m_memory && m_memory->read(address, &value, sizeof value);
}

GameRelease GameLink::detectRelease()
{
    struct Signature
    {
        std::uint32_t address;
        std::uint32_t value;
        bool moves; // with the executable's base
        GameRelease release;
    };
    // The executables before 2014 cannot be loaded anywhere but at their own base.
    static constexpr Signature signatures[] = {
        {L::signature10US, L::signatureValue, false, GameRelease::V10US},
        {L::signature10EU, L::signatureValue, false, GameRelease::V10EU},
        {L::signature101US, L::signatureValue, false, GameRelease::V101US},
        {L::signature101EU, L::signatureValue, false, GameRelease::V101EU},
        {L::signatureSteam, L::signatureValue, false, GameRelease::Steam30},
        {L::signatureSteam2014, L::signature2014Value, true, GameRelease::Steam2014},
        {L::signatureSteam2014LowViolence, L::signature2014Value, true,
         GameRelease::Steam2014LowViolence},
        {L::signatureRockstarLauncher, L::signature2014Value, true, GameRelease::RockstarLauncher},
        {L::signatureSteam2014R1, L::signature2014Value, true, GameRelease::Steam2014R1},
    };
    const std::uint32_t base = m_memory->moduleBase().value_or(L::defaultModuleBase);
    std::array<std::uint32_t, std::size(signatures)> values{};
    Batch batch;
    std::array<std::size_t, std::size(signatures)> ranges{};
    std::array<std::uint64_t, std::size(signatures)> addresses{};
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Signature &s = signatures[i];
        addresses[i] =
            s.moves ? std::uint64_t{base} + (s.address - L::defaultModuleBase) : s.address;
        ranges[i] = batch.add(addresses[i], &values[i], 4);
    }
    batch.run(*m_memory);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (batch.delivered(ranges[i]) && values[i] == signatures[i].value) {
            // Delivered, so it names a 32-bit address.
            m_chain.signatureAddress = static_cast<std::uint32_t>(addresses[i]);
            m_chain.signatureValue = signatures[i].value;
            return signatures[i].release;
        }
    }
    return GameRelease::Unknown;
}

bool GameLink::attach()
{
    if (!attachProcess()) {
        // The game went away (or never was): whatever comes next is a new session, and a player
        // seen in this one must not stand in for the next game's.
        m_playerKnown = false;
        m_playerMatrix = {};
        return false;
    }
    return true;
}

bool GameLink::attachProcess()
{
    if (!m_memory) {
        m_status = LinkStatus::NotRunning;
        return false;
    }
    switch (m_memory->attach(windowTitle)) {
    case AttachResult::NotRunning:
        m_status = LinkStatus::NotRunning;
        return false;
    case AttachResult::AccessDenied:
        m_status = LinkStatus::AccessDenied;
        return false;
    case AttachResult::Attached:
        break;
    }
    // Whatever owns a window with this title is not necessarily the game: read nothing else
    // and write nothing until the release is known and supported.
    m_release = detectRelease();
    if (!isSupported(m_release)) {
        m_memory->close();
        m_status = m_release == GameRelease::Unknown ? LinkStatus::UnknownProcess
                                                     : LinkStatus::UnsupportedRelease;
        return false;
    }
    m_status = LinkStatus::Ok;
    return true;
}

void GameLink::finish(LinkStatus status)
{
    m_memory->close();
    m_status = status;
}

bool GameLink::refresh()
{
    m_items.clear();
    m_situation = {};
    m_chain.valid = false;
    if (!attach())
        return false;
    scan();
    finish(LinkStatus::Ok);
    return true;
}

namespace {

// Where the ped's own reads land, and what they say about the entity that is the player.
struct PedRead
{
    std::uint32_t matrix = 0;
    std::uint8_t flags = 0;
    std::uint32_t vehicle = 0;
    std::size_t matrixRange = Batch::none;
    std::size_t flagsRange = Batch::none;
    std::size_t vehicleRange = Batch::none;

    void add(Batch &batch, std::uint32_t ped)
    {
        matrixRange = batch.add(std::uint64_t{ped} + L::playerMatrixOffset, &matrix, 4);
        flagsRange = batch.add(std::uint64_t{ped} + L::pedFlags, &flags, 1);
        vehicleRange = batch.add(std::uint64_t{ped} + L::pedVehicle, &vehicle, 4);
    }
    // The vehicle he sits in, as the game's FindPlayerEntity takes it; 0 when he stands on foot,
    // or when the pointer cannot be had, so that the ped stands for him.
    std::uint32_t seatedIn(const Batch &batch) const
    {
        const bool seated = batch.delivered(flagsRange) && (flags & L::pedInVehicle) != 0;
        return seated && batch.delivered(vehicleRange) ? vehicle : 0;
    }
    std::uint32_t pedMatrix(const Batch &batch) const
    {
        return batch.delivered(matrixRange) ? matrix : 0;
    }
    bool whole(const Batch &batch) const
    {
        return batch.delivered(matrixRange) && batch.delivered(flagsRange) &&
               batch.delivered(vehicleRange);
    }
};

bool usableMatrix(std::uint32_t matrix)
{
    return matrix != 0 && fitsBelow4GiB(matrix, L::matrixSize);
}

} // namespace

// The matrix of the entity the game takes for the player: the ped on foot, his vehicle while he
// sits in one. Writing the ped of a seated player would be undone by the game at once.
bool GameLink::readPlayerMatrixAddress(std::uint32_t ped, std::uint32_t &matrix)
{
    if (ped == 0 || !fitsBelow4GiB(ped, L::pedVehicle + 4))
        return false;
    Batch fields;
    PedRead read;
    read.add(fields, ped);
    fields.run(*m_memory);
    matrix = read.pedMatrix(fields);
    if (const std::uint32_t vehicle = read.seatedIn(fields)) {
        std::uint32_t vehicleMatrix = 0;
        if (fitsBelow4GiB(vehicle, L::playerMatrixOffset + 4) &&
            readValue(vehicle + L::playerMatrixOffset, vehicleMatrix) &&
            usableMatrix(vehicleMatrix))
            matrix = vehicleMatrix;
    }
    return usableMatrix(matrix);
}

namespace {

// One tag record that passed its state test, on its way through entity and matrix.
struct TagRead
{
    std::int32_t number = 0;
    std::array<std::uint8_t, L::entitySize> entity{};
    std::array<std::uint8_t, L::matrixSize> matrix{};
    std::size_t entityRange = Batch::none;
    std::size_t matrixRange = Batch::none;
    bool placedByMatrix = false;
};

} // namespace

namespace {

// The fixed words that tell the game's situation, on their way through the first round.
struct SituationRead
{
    static constexpr std::uint32_t statsStart = L::intStat(L::firstReadStat);
    static constexpr std::uint32_t statsEnd = L::floatStats + 4 * (L::statProgressMade + 1);

    std::array<std::uint8_t, L::vectorSize> camera{};
    std::int32_t area = 0;
    std::array<std::uint8_t, 2> pauses{}; // code, user
    std::uint8_t menu = 0;
    std::uint8_t cutscene = 0;
    std::array<std::uint8_t, statsEnd - statsStart> stats{};
    std::size_t cameraRange = Batch::none;
    std::size_t areaRange = Batch::none;
    std::size_t pauseRange = Batch::none;
    std::size_t menuRange = Batch::none;
    std::size_t cutsceneRange = Batch::none;
    std::size_t statsRange = Batch::none;

    static_assert(L::userPause == L::codePause + 1);
    static_assert(L::intStat(L::lastReadStat) + 4 <= L::floatStats);

    // withStats: the counts, cities and progress too, which change only as he finds things.
    void add(Batch &batch, bool withStats = true)
    {
        cameraRange = batch.add(L::cameraForward, camera.data(), camera.size());
        areaRange = batch.add(L::currentArea, &area, 4);
        pauseRange = batch.add(L::codePause, pauses.data(), pauses.size());
        menuRange = batch.add(L::menuActive, &menu, 1);
        cutsceneRange = batch.add(L::cutsceneRunning, &cutscene, 1);
        if (withStats)
            statsRange = batch.add(statsStart, stats.data(), stats.size());
    }
    std::int32_t intStat(std::uint32_t stat) const
    {
        return load<std::int32_t>(stats.data() + (L::intStat(stat) - statsStart));
    }
    float floatStat(std::uint32_t stat) const
    {
        return load<float>(stats.data() + (L::floatStats + 4 * stat - statsStart));
    }
    // Whatever a range did not deliver stays empty. The counts of tags and jumps are the words
    // the scan has read for them anyway.
    GameSituation read(const Batch &batch) const
    {
        GameSituation s;
        if (batch.delivered(cameraRange))
            s.view = bearingOf(camera.data());
        if (batch.delivered(areaRange))
            s.area = area;
        if (batch.delivered(pauseRange))
            s.paused = pauses[0] != 0 || pauses[1] != 0;
        if (batch.delivered(menuRange))
            s.menu = menu != 0;
        if (batch.delivered(cutsceneRange))
            s.cutscene = cutscene != 0;
        if (!batch.delivered(statsRange))
            return s;
        s.cities = intStat(L::statCityUnlocked);
        const float progress = floatStat(L::statProgressMade);
        if (std::isfinite(progress))
            s.progress =
                std::clamp(static_cast<double>(progress) / L::progressWhole * 100.0, 0.0, 100.0);
        const auto count = [&](ItemKind kind, std::uint32_t collected, std::uint32_t total) {
            s.counts[static_cast<std::size_t>(kind)] =
                GameSituation::Count{intStat(collected), intStat(total)};
        };
        count(ItemKind::Snapshot, L::statSnapshotsTaken, L::statSnapshotsTotal);
        count(ItemKind::Horseshoe, L::statHorseshoesFound, L::statHorseshoesTotal);
        count(ItemKind::Oyster, L::statOystersFound, L::statOystersTotal);
        return s;
    }
};

} // namespace

// The reads go out in rounds, each round one batch of the reads that do not depend on each
// other: the fixed words and tables; what they point at; the matrices and the pool's byte map;
// the jump records. What no read delivered builds nothing.
void GameLink::scan()
{
    // Round 1: the fixed words and the pickup and tag tables.
    std::uint32_t player = 0;
    std::uint32_t tagCount = 0;
    std::uint32_t tagTotal = 0;
    std::uint32_t jumpCount = 0;
    std::uint32_t jumpTotal = 0;
    std::uint32_t pool = 0;
    std::vector<std::uint8_t> pickups(L::pickupCount * L::pickupSize);
    std::vector<std::uint8_t> tags(L::tagRecords * L::tagSize);
    Batch first;
    const std::size_t playerRange = first.add(L::playerPointer, &player, 4);
    const std::size_t pickupRange = first.add(L::pickupArray, pickups.data(), pickups.size());
    const std::size_t tagTotalRange = first.add(L::tagTotal, &tagTotal, 4);
    const std::size_t tagCountRange = first.add(L::tagCount, &tagCount, 4);
    const std::size_t tagRange = first.add(L::tagTable, tags.data(), tags.size());
    const std::size_t jumpTotalRange = first.add(L::jumpTotal, &jumpTotal, 4);
    const std::size_t poolRange = first.add(L::jumpTablePointer, &pool, 4);
    // The situation's fixed words. The int stats the link needs lie within a few hundred bytes,
    // the jumps done among them, and the float stats follow the int stats: one range for all.
    SituationRead situation;
    situation.add(first);
    first.run(*m_memory);
    bool jumpCountKnown = first.delivered(situation.statsRange);
    if (jumpCountKnown)
        jumpCount = static_cast<std::uint32_t>(situation.intStat(L::statJumpsDone));

    m_situation = situation.read(first);
    if (first.delivered(tagCountRange) && first.delivered(tagTotalRange))
        m_situation.counts[static_cast<std::size_t>(ItemKind::Tag)] = GameSituation::Count{
            static_cast<std::int32_t>(tagCount), static_cast<std::int32_t>(tagTotal)};

    // A section is listed while the game's own counts make sense: a total within the table's
    // room, and fewer found than there are. All found, nothing is left to list.
    const bool tagsListed = first.delivered(tagTotalRange) && first.delivered(tagCountRange) &&
                            tagTotal <= L::tagRecords && tagCount < tagTotal;
    const std::size_t tagsWalked = tagsListed ? tagTotal : 0;
    std::vector<bool> pickupValid(L::pickupCount, first.delivered(pickupRange));
    std::vector<bool> tagValid(tagsWalked, first.delivered(tagRange));
    {
        Batch retry;
        std::vector<std::size_t> pickupRecords, tagRecords;
        if (!first.delivered(pickupRange))
            retryRecords(retry, L::pickupArray, pickups.data(), L::pickupCount, L::pickupSize,
                         pickupRecords);
        if (tagsWalked > 0 && !first.delivered(tagRange))
            retryRecords(retry, L::tagTable, tags.data(), tagsWalked, L::tagSize, tagRecords);
        // The jumps done alone, should the stats' range have run into a page it may not read.
        const std::size_t jumpCountRange =
            jumpCountKnown ? Batch::none : retry.add(L::jumpCount, &jumpCount, 4);
        retry.run(*m_memory);
        for (std::size_t i = 0; i < pickupRecords.size(); ++i)
            pickupValid[i] = retry.delivered(pickupRecords[i]);
        for (std::size_t t = 0; t < tagRecords.size(); ++t)
            tagValid[t] = retry.delivered(tagRecords[t]);
        jumpCountKnown = jumpCountKnown || retry.delivered(jumpCountRange);
    }
    if (jumpCountKnown && first.delivered(jumpTotalRange))
        m_situation.counts[static_cast<std::size_t>(ItemKind::Jump)] = GameSituation::Count{
            static_cast<std::int32_t>(jumpCount), static_cast<std::int32_t>(jumpTotal)};
    const bool jumpsListed = first.delivered(jumpTotalRange) && jumpCountKnown &&
                             jumpTotal <= L::jumpRecords && jumpCount < jumpTotal &&
                             first.delivered(poolRange);

    // Round 2: the ped's matrix pointer, flags and vehicle, the listed tags' entities, the jump
    // pool's header.
    Batch second;
    PedRead ped;
    if (first.delivered(playerRange) && player != 0)
        ped.add(second, player);
    std::vector<TagRead> tagReads;
    tagReads.reserve(tagsWalked);
    for (std::size_t t = 0; t < tagsWalked; ++t) {
        const std::uint8_t *record = tags.data() + t * L::tagSize;
        if (!tagValid[t] || record[L::tagState] > L::tagLastListedState)
            continue;
        TagRead &tag = tagReads.emplace_back();
        tag.number = static_cast<std::int32_t>(t);
        tag.entityRange =
            second.add(load<std::uint32_t>(record), tag.entity.data(), tag.entity.size());
    }
    std::array<std::uint32_t, 4> header{};
    const std::size_t headerRange =
        jumpsListed ? second.add(pool, header.data(), L::poolHeaderSize) : Batch::none;
    second.run(*m_memory);

    // Round 3: the ped's matrix and his vehicle's matrix pointer, the matrices of tags placed by
    // one, the pool's byte map.
    Batch third;
    std::array<std::uint8_t, L::matrixSize> pedMatrix{};
    const std::uint32_t pedMatrixAddress = ped.pedMatrix(second);
    const std::size_t pedMatrixRange =
        pedMatrixAddress != 0 ? third.add(pedMatrixAddress, pedMatrix.data(), pedMatrix.size())
                              : Batch::none;
    std::uint32_t vehicleMatrixAddress = 0;
    const std::uint32_t vehicle = ped.seatedIn(second);
    const std::size_t vehicleMatrixPointerRange =
        vehicle != 0
            ? third.add(std::uint64_t{vehicle} + L::playerMatrixOffset, &vehicleMatrixAddress, 4)
            : Batch::none;
    for (TagRead &tag : tagReads) {
        if (!second.delivered(tag.entityRange))
            continue;
        // Once an entity has a matrix, the matrix holds its live placement.
        const std::uint32_t at = load<std::uint32_t>(tag.entity.data() + L::entityMatrix);
        tag.placedByMatrix = at != 0;
        if (tag.placedByMatrix)
            tag.matrixRange = third.add(at, tag.matrix.data(), tag.matrix.size());
    }
    const std::uint32_t records = header[L::poolRecords / 4];
    const std::uint32_t capacity = header[L::poolCapacity / 4];
    const bool poolKnown = second.delivered(headerRange) && capacity >= L::poolSmallestCapacity &&
                           capacity <= L::poolLargestCapacity;
    // Without the byte map nothing tells live slots from the stale ones a save load left behind.
    std::vector<std::uint8_t> slots(poolKnown ? capacity : 0);
    const std::size_t byteMapRange =
        poolKnown ? third.add(header[L::poolByteMap / 4], slots.data(), slots.size()) : Batch::none;
    third.run(*m_memory);

    // Round 4: the records of the occupied jump slots, neighbours in one range. The jumps are
    // numbered by their rank among the occupied slots, as a fresh game lays them out in slots
    // 0..69; a later load moves them on, the ranks stay.
    std::vector<std::uint32_t> occupied;
    if (third.delivered(byteMapRange)) {
        for (std::uint32_t slot = 0; slot < capacity && occupied.size() < jumpTotal; ++slot) {
            if ((slots[slot] & L::poolSlotEmpty) == 0)
                occupied.push_back(slot);
        }
    }
    std::vector<std::uint8_t> jumps(occupied.size() * L::jumpSize);
    std::vector<bool> jumpValid(occupied.size());
    struct Run
    {
        std::size_t first;
        std::size_t count;
        std::size_t range;
    };
    std::vector<Run> runs;
    Batch fourth;
    // The vehicle's matrix rides along with the jump records; without it the ped stands in.
    std::array<std::uint8_t, L::matrixSize> vehicleMatrix{};
    const std::size_t vehicleMatrixRange =
        third.delivered(vehicleMatrixPointerRange) && vehicleMatrixAddress != 0
            ? fourth.add(vehicleMatrixAddress, vehicleMatrix.data(), vehicleMatrix.size())
            : Batch::none;
    for (std::size_t rank = 0; rank < occupied.size();) {
        std::size_t count = 1;
        while (rank + count < occupied.size() &&
               occupied[rank + count] == occupied[rank + count - 1] + 1)
            ++count;
        runs.push_back({rank, count,
                        fourth.add(records + std::uint64_t{occupied[rank]} * L::jumpSize,
                                   jumps.data() + rank * L::jumpSize, count * L::jumpSize)});
        rank += count;
    }
    fourth.run(*m_memory);
    {
        Batch retry;
        std::vector<std::pair<std::size_t, std::size_t>> retried; // rank, range
        for (const Run &run : runs) {
            if (fourth.delivered(run.range)) {
                std::fill_n(jumpValid.begin() + static_cast<std::ptrdiff_t>(run.first), run.count,
                            true);
                continue;
            }
            for (std::size_t r = run.first; r < run.first + run.count; ++r)
                retried.emplace_back(r,
                                     retry.add(records + std::uint64_t{occupied[r]} * L::jumpSize,
                                               jumps.data() + r * L::jumpSize, L::jumpSize));
        }
        retry.run(*m_memory);
        for (const auto &[rank, range] : retried)
            jumpValid[rank] = retry.delivered(range);
    }

    // The list, in the order the rest of the program relies on.
    const bool byVehicle = fourth.delivered(vehicleMatrixRange);
    m_items.push_back(placePlayer(byVehicle                         ? vehicleMatrix.data()
                                  : third.delivered(pedMatrixRange) ? pedMatrix.data()
                                                                    : nullptr));
    // The way to him, for the quick looks until the next refresh.
    if (ped.whole(second) && (vehicle != 0 ? byVehicle : third.delivered(pedMatrixRange))) {
        m_chain.valid = true;
        m_chain.ped = player;
        m_chain.pedMatrix = pedMatrixAddress;
        m_chain.vehicle = vehicle;
        m_chain.vehicleMatrix = vehicle != 0 ? vehicleMatrixAddress : 0;
    }
    appendPickups(pickups.data(), pickupValid);
    for (const TagRead &tag : tagReads) {
        if (!second.delivered(tag.entityRange))
            continue;
        if (tag.placedByMatrix && !third.delivered(tag.matrixRange))
            continue;
        appendTag(tag.number, tag.entity.data(), tag.placedByMatrix ? tag.matrix.data() : nullptr);
    }
    appendJumps(jumps.data(), jumpValid);
    lockForbidden();
}

void GameLink::lockForbidden()
{
    // Without the stat nothing is known to be closed.
    if (!m_situation.cities)
        return;
    for (std::size_t i = 1; i < m_items.size(); ++i) {
        MapItem &item = m_items[i];
        item.locked = CityRule::forbidden(*m_situation.cities, item.x, item.y, item.z);
    }
}

MapItem GameLink::placePlayer(const std::uint8_t *matrix)
{
    // While the player cannot be read (a null pointer during loading) the last known position
    // stands in, so the list still starts with the player. A non-finite position is no reading:
    // it would take the view centre and the trail with it.
    if (matrix)
        m_situation.heading = bearingOf(matrix + L::matrixForward);
    // Indoors the game moves him into the interior's own space, and a cutscene moves him for the
    // scene: the item stays where he was last seen playing outdoors.
    const bool held = m_situation.inside() || m_situation.inCutscene();
    if (matrix && !held && finitePosition(matrix + L::matrixPosition)) {
        std::memcpy(m_playerMatrix.data(), matrix, m_playerMatrix.size());
        m_playerKnown = true;
    }
    MapItem cj;
    cj.kind = ItemKind::CJ;
    cj.x = load<float>(m_playerMatrix.data() + L::matrixPosition);
    cj.y = load<float>(m_playerMatrix.data() + L::matrixPosition + 4);
    cj.z = load<float>(m_playerMatrix.data() + L::matrixPosition + 8);
    return cj;
}

bool GameLink::refreshPlayer()
{
    if (!m_chain.valid || !m_memory || m_status != LinkStatus::Ok || m_items.empty())
        return false;
    if (m_memory->reattach(windowTitle) != AttachResult::Attached) {
        m_memory->close();
        return false;
    }
    // Every word on the way to him rides along with his matrix, which is read where the last
    // refresh found it: the look counts only if the way is still the same.
    Batch batch;
    std::uint32_t signature = 0;
    std::uint32_t player = 0;
    std::uint32_t vehicleMatrixAddress = 0;
    std::array<std::uint8_t, L::matrixSize> matrix{};
    const std::size_t signatureRange = batch.add(m_chain.signatureAddress, &signature, 4);
    const std::size_t playerRange = batch.add(L::playerPointer, &player, 4);
    PedRead ped;
    ped.add(batch, m_chain.ped);
    const std::size_t vehicleMatrixPointerRange =
        m_chain.vehicle != 0 ? batch.add(std::uint64_t{m_chain.vehicle} + L::playerMatrixOffset,
                                         &vehicleMatrixAddress, 4)
                             : Batch::none;
    const std::size_t matrixRange =
        batch.add(m_chain.vehicle != 0 ? m_chain.vehicleMatrix : m_chain.pedMatrix, matrix.data(),
                  matrix.size());
    SituationRead situation;
    situation.add(batch, false);
    batch.run(*m_memory);
    m_memory->close();
    const bool sameWay =
        batch.delivered(signatureRange) && signature == m_chain.signatureValue &&
        batch.delivered(playerRange) && player == m_chain.ped && ped.whole(batch) &&
        ped.pedMatrix(batch) == m_chain.pedMatrix && ped.seatedIn(batch) == m_chain.vehicle &&
        (m_chain.vehicle == 0 || (batch.delivered(vehicleMatrixPointerRange) &&
                                  vehicleMatrixAddress == m_chain.vehicleMatrix)) &&
        batch.delivered(matrixRange);
    if (!sameWay)
        return false;
    const GameSituation moving = situation.read(batch);
    m_situation.view = moving.view;
    m_situation.area = moving.area;
    m_situation.paused = moving.paused;
    m_situation.menu = moving.menu;
    m_situation.cutscene = moving.cutscene;
    m_items.front() = placePlayer(matrix.data());
    return true;
}

void GameLink::appendPickups(const std::uint8_t *bytes, const std::vector<bool> &valid)
{
    std::int32_t counters[itemKindCount] = {};
    for (std::size_t i = 0; i < L::pickupCount; ++i) {
        if (!valid[i])
            continue;
        const std::uint8_t *record = bytes + i * L::pickupSize;
        const std::optional<ItemKind> collectible = CollectibleRecord::pickupKind(record);
        if (!collectible)
            continue;
        const ItemKind kind = *collectible;
        // Every record of the model advances the count, listed or not, so numbers keep their gaps.
        const std::int32_t number = counters[static_cast<int>(kind)]++;
        if (!CollectibleRecord::pickupLeft(record))
            continue;
        const std::array<float, 3> place = CollectibleRecord::pickupPlace(record);
        MapItem item;
        item.kind = kind;
        item.x = place[0];
        item.y = place[1];
        item.z = place[2];
        item.number = number;
        m_items.push_back(item);
    }
}

void GameLink::appendTag(std::int32_t number, const std::uint8_t *entity,
                         const std::uint8_t *matrix)
{
    MapItem item;
    item.kind = ItemKind::Tag;
    item.number = number;
    const std::uint8_t *position = matrix ? matrix + L::matrixPosition : entity + L::entityPosition;
    // A position that is no number is an unreadable record, not a place on the map.
    if (!finitePosition(position))
        return;
    item.x = load<float>(position);
    item.y = load<float>(position + 4);
    item.z = load<float>(position + 8);
    if (matrix) {
        const std::uint8_t *forward = matrix + L::matrixForward;
        item.heading = std::atan2(-load<float>(forward), load<float>(forward + 4));
    } else {
        item.heading = load<float>(position + 12);
    }
    m_items.push_back(item);
}

void GameLink::appendJumps(const std::uint8_t *bytes, const std::vector<bool> &valid)
{
    for (std::size_t rank = 0; rank < valid.size(); ++rank) {
        const std::uint8_t *record = bytes + rank * L::jumpSize;
        if (!valid[rank] || CollectibleRecord::jumpDone(record))
            continue;
        const std::optional<std::array<float, 3>> place = CollectibleRecord::jumpPlace(record);
        if (!place)
            continue;
        const std::array<float, 3> &centre = *place;
        MapItem item;
        item.kind = ItemKind::Jump;
        item.x = centre[0];
        item.y = centre[1];
        item.z = centre[2];
        item.number = static_cast<std::int32_t>(rank);
        m_items.push_back(item);
    }
}

bool GameLink::teleport(const MapItem &item)
{
    if (!attach())
        return false;
    // The player pointer rides along with the situation's words.
    std::uint32_t ped = 0;
    if (const LinkStatus refusal = teleportRefusal(ped); refusal != LinkStatus::Ok) {
        finish(refusal);
        return false;
    }
    float x = item.x;
    float y = item.y;
    const float z = static_cast<float>(item.z + 0.05);
    if (item.kind == ItemKind::Tag) {
        // Land one unit in front of the tag rather than inside its wall.
        x = static_cast<float>(x - std::cos(static_cast<double>(item.heading)));
        y = static_cast<float>(y - std::sin(static_cast<double>(item.heading)));
    }
    std::uint32_t matrix = 0;
    if (!readPlayerMatrixAddress(ped, matrix)) {
        finish(LinkStatus::PlayerUnreadable);
        return false;
    }
    // One write for the three floats, so a refusal leaves the player where he was rather than
    // half-moved.
    std::array<float, 3> position{x, y, z};
    const bool written =
        m_memory->write(matrix + L::matrixPosition, position.data(), sizeof position);
    finish(written ? LinkStatus::Ok : LinkStatus::WriteFailed);
    return written;
}

// A teleport fights the game indoors (the interior's space is not the world's), while it is
// paused (the move lands when it goes on, wherever the player is then) and in a cutscene (the
// script moves him back). What cannot be read is not known to hold.
LinkStatus GameLink::teleportRefusal(std::uint32_t &ped)
{
    std::int32_t area = 0;
    std::array<std::uint8_t, 2> pauses{};
    std::uint8_t menu = 0;
    std::uint8_t cutscene = 0;
    Batch batch;
    const std::size_t areaRange = batch.add(L::currentArea, &area, 4);
    const std::size_t pauseRange = batch.add(L::codePause, pauses.data(), pauses.size());
    const std::size_t menuRange = batch.add(L::menuActive, &menu, 1);
    const std::size_t cutsceneRange = batch.add(L::cutsceneRunning, &cutscene, 1);
    const std::size_t pedRange = batch.add(L::playerPointer, &ped, 4);
    batch.run(*m_memory);
    if (!batch.delivered(pedRange))
        ped = 0;
    if (batch.delivered(areaRange) && area != 0)
        return LinkStatus::PlayerInside;
    if ((batch.delivered(pauseRange) && (pauses[0] != 0 || pauses[1] != 0)) ||
        (batch.delivered(menuRange) && menu != 0))
        return LinkStatus::GamePaused;
    if (batch.delivered(cutsceneRange) && cutscene != 0)
        return LinkStatus::CutsceneRunning;
    return LinkStatus::Ok;
}

PathPoint GameLink::playerPosition() const
{
    if (m_items.empty())
        return {};
    const MapItem &cj = m_items.front();
    return {cj.x, cj.y, cj.z};
}

} // namespace gamelink
