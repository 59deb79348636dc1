#include "gamelink/GameLink.h"

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

float toMap(float world)
{
    return world / L::worldPerMap;
}

// A game pointer near the top must not wrap around to addresses it never named.
bool fitsBelow4GiB(std::uint64_t address, std::uint64_t size)
{
    return address + size <= (std::uint64_t{1} << 32);
}

// Reads a table of records in one go; when that comes back short, record by record, so that an
// unreadable page costs only the records on it. valid[i] tells which records were delivered.
template <std::size_t Records, std::size_t Size>
void readTable(ProcessMemory &memory, std::uint32_t address,
               std::array<std::uint8_t, Records * Size> &bytes, std::array<bool, Records> &valid)
{
    if (memory.read(address, bytes.data(), bytes.size())) {
        valid.fill(true);
        return;
    }
    for (std::size_t i = 0; i < Records; ++i)
        valid[i] = fitsBelow4GiB(address + i * Size, Size) &&
                   memory.read(static_cast<std::uint32_t>(address + i * Size),
                               bytes.data() + i * Size, Size);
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
    static constexpr std::pair<std::uint32_t, GameRelease> signatures[] = {
        {L::signature10US, GameRelease::V10US},    {L::signature10EU, GameRelease::V10EU},
        {L::signature101US, GameRelease::V101US},  {L::signature101EU, GameRelease::V101EU},
        {L::signatureSteam, GameRelease::Steam30},
    };
    for (const auto &[address, release] : signatures) {
        std::uint32_t value = 0;
        if (readValue(address, value) && value == L::signatureValue)
            return release;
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
    if (!attach())
        return false;
    scanPlayer();
    scanPickups();
    scanTags();
    scanJumps();
    finish(LinkStatus::Ok);
    return true;
}

bool GameLink::readPlayerMatrixAddress(std::uint32_t &matrix)
{
    std::uint32_t player = 0;
    return readValue(L::playerPointer, player) && player != 0 &&
           fitsBelow4GiB(player, L::playerMatrixOffset + 4) &&
           readValue(player + L::playerMatrixOffset, matrix) && matrix != 0 &&
           fitsBelow4GiB(matrix, L::matrixSize);
}

void GameLink::scanPlayer()
{
    // While the player cannot be read (a null pointer during loading) the last known position
    // stands in, so the list still starts with the player. A non-finite position is no reading:
    // it would take the view centre and the trail with it.
    std::uint32_t matrix = 0;
    std::array<std::uint8_t, 60> bytes;
    if (readPlayerMatrixAddress(matrix) && m_memory->read(matrix, bytes.data(), bytes.size()) &&
        finitePosition(bytes.data() + L::matrixPosition)) {
        m_playerMatrix = bytes;
        m_playerKnown = true;
    }
    MapItem cj;
    cj.kind = static_cast<std::int32_t>(ItemKind::CJ);
    cj.mask = kindMask(ItemKind::CJ);
    cj.x = toMap(load<float>(m_playerMatrix.data() + L::matrixPosition));
    cj.y = toMap(load<float>(m_playerMatrix.data() + L::matrixPosition + 4));
    cj.z = toMap(load<float>(m_playerMatrix.data() + L::matrixPosition + 8));
    m_items.push_back(cj);
}

void GameLink::scanPickups()
{
    std::array<std::uint8_t, L::pickupCount * L::pickupSize> bytes;
    std::array<bool, L::pickupCount> valid;
    readTable<L::pickupCount, L::pickupSize>(*m_memory, L::pickupArray, bytes, valid);

    std::int32_t counters[itemKindCount] = {};
    for (std::size_t i = 0; i < L::pickupCount; ++i) {
        if (!valid[i])
            continue;
        const std::uint8_t *record = bytes.data() + i * L::pickupSize;
        ItemKind kind;
        switch (load<std::int16_t>(record + L::pickupModel)) {
        case L::modelSnapshot:
            kind = ItemKind::Snapshot;
            break;
        case L::modelHorseshoe:
            kind = ItemKind::Horseshoe;
            break;
        case L::modelOyster:
            kind = ItemKind::Oyster;
            break;
        default:
            continue;
        }
        // Every record of the model advances the count, listed or not, so numbers keep their gaps.
        const std::int32_t number = counters[static_cast<int>(kind)]++;
        const std::uint8_t state = record[L::pickupState];
        if (state != 3 && state != 20)
            continue;
        MapItem item;
        item.kind = static_cast<std::int32_t>(kind);
        item.mask = kindMask(kind);
        item.x = static_cast<float>(load<std::int16_t>(record + L::pickupX)) / L::pickupUnitsPerMap;
        item.y =
            static_cast<float>(load<std::int16_t>(record + L::pickupX + 2)) / L::pickupUnitsPerMap;
        item.z =
            static_cast<float>(load<std::int16_t>(record + L::pickupX + 4)) / L::pickupUnitsPerMap;
        item.number = number;
        m_items.push_back(item);
    }
}

void GameLink::scanTags()
{
    std::uint32_t count = 0;
    if (!readValue(L::tagCount, count) || count > 99)
        return;
    std::array<std::uint8_t, L::tagRecords * L::tagSize> bytes;
    std::array<bool, L::tagRecords> valid;
    readTable<L::tagRecords, L::tagSize>(*m_memory, L::tagTable, bytes, valid);
    for (std::size_t t = 0; t < L::tagRecords; ++t) {
        const std::uint8_t *record = bytes.data() + t * L::tagSize;
        if (valid[t] && record[L::tagState] <= L::tagLastListedState)
            appendTag(static_cast<std::int32_t>(t), load<std::uint32_t>(record));
    }
}

void GameLink::appendTag(std::int32_t number, std::uint32_t entityAddress)
{
    std::array<std::uint8_t, L::entitySize> entity;
    if (!m_memory->read(entityAddress, entity.data(), entity.size()))
        return;
    MapItem item;
    item.kind = static_cast<std::int32_t>(ItemKind::Tag);
    item.mask = kindMask(ItemKind::Tag);
    item.number = number;
    const std::uint32_t matrixAddress = load<std::uint32_t>(entity.data() + L::entityMatrix);
    if (matrixAddress == 0) {
        const std::uint8_t *position = entity.data() + L::entityPosition;
        if (!finitePosition(position))
            return;
        item.x = toMap(load<float>(position));
        item.y = toMap(load<float>(position + 4));
        item.z = toMap(load<float>(position + 8));
        item.heading = load<float>(position + 12);
    } else {
        // Once an entity has a matrix, the matrix holds its live placement.
        std::array<std::uint8_t, L::matrixSize> matrix;
        if (!m_memory->read(matrixAddress, matrix.data(), matrix.size()))
            return;
        const std::uint8_t *position = matrix.data() + L::matrixPosition;
        const std::uint8_t *forward = matrix.data() + L::matrixForward;
        if (!finitePosition(position))
            return;
        item.x = toMap(load<float>(position));
        item.y = toMap(load<float>(position + 4));
        item.z = toMap(load<float>(position + 8));
        item.heading = std::atan2(-load<float>(forward), load<float>(forward + 4));
    }
    m_items.push_back(item);
}

void GameLink::scanJumps()
{
    std::uint32_t count = 0;
    std::uint32_t pool = 0;
    std::array<std::uint32_t, 4> header{};
    if (!readValue(L::jumpCount, count) || count > 69 || !readValue(L::jumpTablePointer, pool) ||
        !m_memory->read(pool, header.data(), L::poolHeaderSize))
        return;
    const std::uint32_t records = header[L::poolRecords / 4];
    const std::uint32_t byteMap = header[L::poolByteMap / 4];
    const std::uint32_t capacity = header[L::poolCapacity / 4];
    if (capacity < L::poolSmallestCapacity || capacity > L::poolLargestCapacity)
        return;
    // Without the byte map nothing tells live slots from the stale ones a save load left behind.
    std::vector<std::uint8_t> slots(capacity);
    if (!m_memory->read(byteMap, slots.data(), slots.size()))
        return;

    // The jumps are numbered by their rank among the occupied slots, as a fresh game lays them
    // out in slots 0..69; a later load moves them on, the ranks stay.
    std::vector<std::uint32_t> occupied;
    for (std::uint32_t slot = 0; slot < capacity && occupied.size() < L::jumpRecords; ++slot) {
        if ((slots[slot] & L::poolSlotEmpty) == 0)
            occupied.push_back(slot);
    }
    std::vector<std::uint8_t> bytes(occupied.size() * L::jumpSize);
    std::vector<bool> valid(occupied.size());
    // Neighbouring slots in one read; a run that cannot be read whole, record by record.
    for (std::size_t first = 0; first < occupied.size();) {
        std::size_t last = first;
        while (last + 1 < occupied.size() && occupied[last + 1] == occupied[last] + 1)
            ++last;
        const std::uint64_t address = records + std::uint64_t{occupied[first]} * L::jumpSize;
        const std::size_t run = last - first + 1;
        std::uint8_t *into = bytes.data() + first * L::jumpSize;
        if (fitsBelow4GiB(address, run * L::jumpSize) &&
            m_memory->read(static_cast<std::uint32_t>(address), into, run * L::jumpSize)) {
            std::fill(valid.begin() + static_cast<std::ptrdiff_t>(first),
                      valid.begin() + static_cast<std::ptrdiff_t>(last + 1), true);
        } else {
            for (std::size_t r = 0; r < run; ++r)
                valid[first + r] =
                    fitsBelow4GiB(address + r * L::jumpSize, L::jumpSize) &&
                    m_memory->read(static_cast<std::uint32_t>(address + r * L::jumpSize),
                                   into + r * L::jumpSize, L::jumpSize);
        }
        first = last + 1;
    }
    for (std::size_t rank = 0; rank < occupied.size(); ++rank) {
        const std::uint8_t *record = bytes.data() + rank * L::jumpSize;
        // A position that is no number is an unreadable record, not a place on the map.
        if (!valid[rank] || record[L::jumpDone] != 0 || !finitePosition(record + L::jumpPosition))
            continue;
        MapItem item;
        item.kind = static_cast<std::int32_t>(ItemKind::Jump);
        item.mask = kindMask(ItemKind::Jump);
        item.x = toMap(load<float>(record + L::jumpPosition));
        item.y = toMap(load<float>(record + L::jumpPosition + 4));
        item.z = toMap(load<float>(record + L::jumpPosition + 8));
        item.number = static_cast<std::int32_t>(rank);
        m_items.push_back(item);
    }
}

bool GameLink::teleport(const MapItem &item)
{
    if (!attach())
        return false;
    float x = item.x * L::worldPerMap;
    float y = item.y * L::worldPerMap;
    const float z = static_cast<float>(item.z * L::worldPerMap + 0.05);
    if (item.kind == static_cast<std::int32_t>(ItemKind::Tag)) {
        // Land one unit in front of the tag rather than inside its wall.
        x = static_cast<float>(x - std::cos(static_cast<double>(item.heading)));
        y = static_cast<float>(y - std::sin(static_cast<double>(item.heading)));
    }
    std::uint32_t matrix = 0;
    if (!readPlayerMatrixAddress(matrix)) {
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

PathPoint GameLink::playerPosition() const
{
    if (m_items.empty())
        return {};
    const MapItem &cj = m_items.front();
    return {cj.x, cj.y, cj.z};
}

} // namespace gamelink
