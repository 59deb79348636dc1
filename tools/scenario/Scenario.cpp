/*
 * Fills a flat byte block that mirrors the game's memory from base to end. writeTo zeroes it and
 * lays out a scenario's player, vehicle, camera, pickups, tags, jump pool and stats at the
 * layout's addresses. The static setters, readers and collect then change or read an already
 * written block as play would, following the pointers and flags writeTo stored. Every write goes
 * through put, which throws for an address outside the block, while get returns zero there. The
 * MemoryImage overload also maps and writes a signature that lies outside the block.
 */
#include "tools/scenario/Scenario.h"

#include "gamelink/CityRule.h"
#include "gamelink/GameLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace scenario {

namespace L = gamelink::layout;

namespace {

// Copies the raw bytes of value to its game address, translated to an offset from base. Any byte
// past end throws out_of_range instead of landing outside the block.
template <typename T> void put(std::span<std::uint8_t> block, std::uint32_t address, const T &value)
{
    if (address < Scenario::base || address + sizeof value > Scenario::end)
        throw std::out_of_range("address outside the scenario block");
    std::memcpy(block.data() + (address - Scenario::base), &value, sizeof value);
}

// Reads are lenient where writes are strict: an address outside the block yields a
// value-initialized T, so following a null pointer reads zeros.
template <typename T> T get(std::span<const std::uint8_t> block, std::uint32_t address)
{
    T value{};
    if (address >= Scenario::base && address + sizeof value <= Scenario::end)
        std::memcpy(&value, block.data() + (address - Scenario::base), sizeof value);
    return value;
}

} // namespace

std::uint32_t Scenario::signatureAddress(gamelink::GameRelease release, std::uint32_t moduleBase)
{
    // Addresses for the later releases are given for defaultModuleBase and shift by the load
    // offset; a module loaded 0x10000 above it moves the signature up by 0x10000. The earlier
    // releases keep fixed addresses.
    const auto moved = [moduleBase](std::uint32_t address) {
        return moduleBase + (address - L::defaultModuleBase);
    };
    switch (release) {
    case gamelink::GameRelease::V10US:
        return L::signature10US;
    case gamelink::GameRelease::V10EU:
        return L::signature10EU;
    case gamelink::GameRelease::V101US:
        return L::signature101US;
    case gamelink::GameRelease::V101EU:
        return L::signature101EU;
    case gamelink::GameRelease::Steam30:
        return L::signatureSteam;
    case gamelink::GameRelease::Steam2014:
        return moved(L::signatureSteam2014);
    case gamelink::GameRelease::Steam2014LowViolence:
        return moved(L::signatureSteam2014LowViolence);
    case gamelink::GameRelease::RockstarLauncher:
        return moved(L::signatureRockstarLauncher);
    case gamelink::GameRelease::Steam2014R1:
        return moved(L::signatureSteam2014R1);
    // Unknown falls through to 0, which both writeTo overloads treat as no signature.
    case gamelink::GameRelease::Unknown:
        break;
    }
    return 0;
}

std::uint32_t Scenario::signatureValue(gamelink::GameRelease release)
{
    return gamelink::isRebuilt2014(release) ? L::signature2014Value : L::signatureValue;
}

namespace {

// Kinds other than the three pickups map to 0, which collect rejects.
std::int16_t modelOf(gamelink::ItemKind kind)
{
    switch (kind) {
    case gamelink::ItemKind::Snapshot:
        return L::modelSnapshot;
    case gamelink::ItemKind::Horseshoe:
        return L::modelHorseshoe;
    case gamelink::ItemKind::Oyster:
        return L::modelOyster;
    default:
        return 0;
    }
}

// Tag records lie tagSize apart from tagTable; the state byte sits at tagState within each record.
std::uint32_t tagRecord(std::size_t t)
{
    return static_cast<std::uint32_t>(L::tagTable + t * L::tagSize);
}

// A capacity the link must refuse is still laid out, as far as the block holds it.
std::uint32_t slotsLaidOut(std::uint32_t capacity)
{
    // A capacity of 0 or above 4096 falls back to 4096 slots: 300 stays 300, but 5000 becomes
    // 4096. This keeps the slot loops within the byte map the block holds.
    return capacity == 0 || capacity > Scenario::jumpSlotsLaidOut ? Scenario::jumpSlotsLaidOut
                                                                  : capacity;
}

// Slot records lie jumpSize bytes apart from jumpTableStart. There is no bound check here; put
// throws for a slot that falls past the block.
std::uint32_t slotRecord(std::uint32_t slot)
{
    return Scenario::jumpTableStart + slot * L::jumpSize;
}

// Stores the start box as min and max corners, the centre minus and plus the half size on each
// axis. With x 500 and half size 8, x runs from 492 to 508.
void putJump(std::span<std::uint8_t> block, std::uint32_t slot, const Jump &jump)
{
    const float centre[3] = {jump.x, jump.y, jump.z};
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        put(block, slotRecord(slot) + L::jumpStartMin + 4 * axis,
            centre[axis] - jump.halfSize[axis]);
        put(block, slotRecord(slot) + L::jumpStartMax + 4 * axis,
            centre[axis] + jump.halfSize[axis]);
    }
    put(block, slotRecord(slot) + L::jumpDone, jump.done);
}

// An upright identity placement, as the game gives a standing entity, at a place.
void putMatrix(std::span<std::uint8_t> block, std::uint32_t matrix, const std::array<float, 3> &at)
{
    // Only the diagonal entries at offsets 0, 0x14 and 0x28 are set to 1. Other entries keep what
    // the block holds, which is zeros after writeTo's memset.
    put(block, matrix, 1.0f);
    put(block, matrix + 0x14, 1.0f);
    put(block, matrix + 0x28, 1.0f);
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        put(block, matrix + L::matrixPosition + 4 * axis, at[axis]);
}

// The forward vector and the right vector that goes with it, as an entity turned about the
// vertical carries them.
void putForward(std::span<std::uint8_t> block, std::uint32_t matrix, const std::array<float, 3> &f)
{
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        put(block, matrix + L::matrixForward + 4 * axis, f[axis]);
    // The right vector is the forward's horizontal part turned a quarter turn clockwise and
    // normalised: forward (0, 1) gives right (1, 0). A straight up or down forward has no
    // horizontal part and leaves the right vector as it was.
    const float flat = std::hypot(f[0], f[1]);
    if (flat > 0.0f) {
        put(block, matrix, f[1] / flat);
        put(block, matrix + 4, -f[0] / flat);
    }
}

// The outlines as the game's executable holds them.
void putOutline(std::span<std::uint8_t> block, std::uint32_t address,
                std::span<const gamelink::CityRule::Vertex> vertices)
{
    // Each vertex takes one vectorSize record: x, y, and a zero z.
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const auto vertex = static_cast<std::uint32_t>(address + k * L::vectorSize);
        put(block, vertex, vertices[k].x);
        put(block, vertex + 4, vertices[k].y);
        put(block, vertex + 8, 0.0f);
    }
}

// The stats that count a pickup kind: collected, total.
std::pair<std::uint32_t, std::uint32_t> countStats(gamelink::ItemKind kind)
{
    switch (kind) {
    case gamelink::ItemKind::Snapshot:
        return {L::statSnapshotsTaken, L::statSnapshotsTotal};
    case gamelink::ItemKind::Horseshoe:
        return {L::statHorseshoesFound, L::statHorseshoesTotal};
    case gamelink::ItemKind::Oyster:
        return {L::statOystersFound, L::statOystersTotal};
    default:
        return {0, 0};
    }
}

// Only states 3 and 20 count as still listed; any other state counts as collected, as pickup 3 in
// basic() with state 2 shows.
bool listedState(std::uint8_t state)
{
    return state == 3 || state == 20;
}

std::array<float, 3> matrixPosition(std::span<const std::uint8_t> block, std::uint32_t matrix)
{
    return {get<float>(block, matrix + L::matrixPosition),
            get<float>(block, matrix + L::matrixPosition + 4),
            get<float>(block, matrix + L::matrixPosition + 8)};
}

// Only the pedInVehicle bit of the flags byte is tested.
bool seated(std::span<const std::uint8_t> block)
{
    return (get<std::uint8_t>(block, Scenario::playerAddress + L::pedFlags) & L::pedInVehicle) != 0;
}

// In normal play the camera follows the player: the ped, or the vehicle he sits in.
void aimCamera(std::span<std::uint8_t> block)
{
    // The camera follows the vehicle only when the seated bit is set and the vehicle pointer is
    // non-zero; seated with a null vehicle pointer, it still aims at the ped.
    const std::uint32_t vehicle =
        get<std::uint32_t>(block, Scenario::playerAddress + L::pedVehicle);
    put(block, L::cameraTarget, seated(block) && vehicle != 0 ? vehicle : Scenario::playerAddress);
}

} // namespace

Scenario Scenario::empty()
{
    Scenario s;
    s.player = {-1000.0f, 500.0f, 10.0f};
    return s;
}

Scenario Scenario::basic()
{
    Scenario s;
    s.player = {1500.0f, -1000.0f, 20.0f};
    s.pickups.resize(12);
    // Eighths of a world unit: x 8000 is world 1000.
    s.pickups[0] = {8000, 8000, 80, L::modelSnapshot, 3};
    s.pickups[1] = {-16000, 4000, 160, L::modelHorseshoe, 20};
    s.pickups[2] = {100, 200, 0, 1240, 3};                 // some other pickup: not a collectible
    s.pickups[3] = {-8000, -8000, 8, L::modelSnapshot, 2}; // collected: unlisted, still counted
    s.pickups[4] = {-24000, 24000, 0, L::modelOyster, 3};
    s.pickups[5] = {4000, -12000, 40, L::modelSnapshot, 20};
    s.pickups[11] = {12000, 16000, 400, L::modelHorseshoe, 3};
    s.tags = {
        {100.0f, 200.0f, 10.0f, 0.5f, 0, false},
        {-1200.0f, 800.0f, 15.0f, 1.25f, 255, false}, // sprayed
        {2000.0f, -2500.0f, 5.0f, -2.0f, 226, false},
        {-300.0f, -400.0f, 30.0f, 3.0f, 100, true},
    };
    s.jumps = {
        {-2000.0f, 1000.0f, 50.0f, 0}, {500.0f, 500.0f, 12.0f, 1},   // done
        {-2600.0f, -300.0f, 9.0f, 1},  {1800.0f, 2200.0f, 25.0f, 7}, // any value but 0 means done
        {2500.0f, 2500.0f, 80.0f, 0},
    };
    return s;
}

void Scenario::writeTo(std::span<std::uint8_t> block) const
{
    // All size checks run before anything is written, so a block or list that is too large leaves
    // the block untouched.
    if (block.size() < size)
        throw std::invalid_argument("scenario block too small");
    if (pickups.size() > L::pickupCount || tags.size() > L::tagRecords ||
        jumps.size() > L::jumpRecords)
        throw std::invalid_argument("more records than the game's tables hold");
    // Zeroing first makes every field the scenario does not set read as 0, for example a null
    // vehicle pointer when the player is not seated.
    std::memset(block.data(), 0, size);

    // A signature that moved with the executable out of the block is the stand-in's to place.
    const std::uint32_t signature = signatureAddress(release, moduleBase);
    // Only a signature inside the block is written here; the MemoryImage overload maps and writes
    // one that lies outside it.
    if (signature >= base && signature + 4 <= end)
        put(block, signature, signatureValue(release));

    // Each object gets a pointer to its matrix at playerMatrixOffset, even one that is unused, so
    // cameraPosition can follow any camera target the same way.
    put(block, L::playerPointer, playerNull ? 0u : playerAddress);
    put(block, playerAddress + L::playerMatrixOffset, playerMatrixAddress);
    putMatrix(block, playerMatrixAddress, player);
    put(block, vehicleAddress + L::playerMatrixOffset, vehicleMatrixAddress);
    putMatrix(block, vehicleMatrixAddress, vehicle);
    put(block, actorAddress + L::playerMatrixOffset, actorMatrixAddress);
    putMatrix(block, actorMatrixAddress, actor);
    // The seated bit and vehicle pointer are written only when inVehicle is set; otherwise they
    // stay zero and the ped is on foot.
    if (inVehicle) {
        put(block, playerAddress + L::pedFlags, L::pedInVehicle);
        put(block, playerAddress + L::pedVehicle, vehicleNull ? 0u : vehicleAddress);
    }
    // The camera is aimed from the seat state just written and then overridden for a cutscene, so
    // these steps must stay in this order.
    aimCamera(block);
    if (cutscene)
        put(block, L::cameraTarget, actorAddress);
    // The vehicle gets the player's forward too, so whichever entity is taken for the player faces
    // playerForward.
    putForward(block, playerMatrixAddress, playerForward);
    putForward(block, vehicleMatrixAddress, playerForward);
    put(block, L::cameraForward, cameraForward);
    put(block, L::currentArea, area);
    put(block, L::userPause, static_cast<std::uint8_t>(userPause));
    put(block, L::codePause, static_cast<std::uint8_t>(codePause));
    put(block, L::menuActive, static_cast<std::uint8_t>(menu));
    put(block, L::cutsceneRunning, static_cast<std::uint8_t>(sceneRunning));
    putOutline(block, L::lasVenturasOutline, gamelink::CityRule::lasVenturas());
    putOutline(block, L::sanFierroOutline, gamelink::CityRule::sanFierro());

    // Pickups sit at their vector index. Default entries, such as indices 6 to 10 in basic(),
    // become records with model 0 that no kind matches.
    for (std::size_t i = 0; i < pickups.size(); ++i) {
        const Pickup &p = pickups[i];
        const auto record = static_cast<std::uint32_t>(L::pickupArray + i * L::pickupSize);
        put(block, record + L::pickupX, p.x);
        put(block, record + L::pickupX + 2, p.y);
        put(block, record + L::pickupX + 4, p.z);
        put(block, record + L::pickupModel, p.model);
        put(block, record + L::pickupState, p.state);
    }

    // sprayed counts listed tags whose state is above tagLastListedState; it is the default for
    // the game's tag count.
    std::uint32_t sprayed = 0;
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const Tag &tag = tags[t];
        // Each tag's entity gets its own 0x20 bytes and each matrix its own 0x40 bytes, indexed by
        // the tag's place in the list.
        const auto entity = static_cast<std::uint32_t>(tagEntities + t * 0x20);
        put(block, tagRecord(t), entity);
        put(block, tagRecord(t) + L::tagState, tag.state);
        if (tag.state > L::tagLastListedState)
            ++sprayed;
        if (tag.hasMatrix) {
            // The simple placement of such an entity is stale; only the matrix tells the truth.
            const auto matrix = static_cast<std::uint32_t>(tagMatrices + t * 0x40);
            put(block, entity + L::entityMatrix, matrix);
            // The entity position is offset by 777 on x and y, so code that reads it instead of
            // the matrix finds a different place.
            put(block, entity + L::entityPosition, tag.x + 777.0f);
            put(block, entity + L::entityPosition + 4, tag.y - 777.0f);
            // Forward is (-sin h, cos h) with h in radians: heading 0 faces (0, 1), and heading
            // pi/2 faces -x.
            put(block, matrix + L::matrixForward, -std::sin(tag.heading));
            put(block, matrix + L::matrixForward + 4, std::cos(tag.heading));
            put(block, matrix + L::matrixPosition, tag.x);
            put(block, matrix + L::matrixPosition + 4, tag.y);
            put(block, matrix + L::matrixPosition + 8, tag.z);
        } else {
            put(block, entity + L::entityPosition, tag.x);
            put(block, entity + L::entityPosition + 4, tag.y);
            put(block, entity + L::entityPosition + 8, tag.z);
            // Without a matrix, the heading is stored as a fourth float right after the position.
            put(block, entity + L::entityPosition + 12, tag.heading);
        }
    }
    // Records beyond the list count as sprayed, so a total that reaches past the list still
    // lists exactly its tags.
    for (std::size_t t = tags.size(); t < L::tagRecords; ++t)
        put(block, tagRecord(t) + L::tagState, std::uint8_t{255});
    // A negative tagCount or tagTotal means derive the value: sprayed, or the list size. Any value
    // from 0 upward is written as given.
    put(block, L::tagCount, tagCount >= 0 ? static_cast<std::uint32_t>(tagCount) : sprayed);
    put(block, L::tagTotal,
        static_cast<std::uint32_t>(tagTotal >= 0 ? tagTotal
                                                 : static_cast<std::int64_t>(tags.size())));

    std::uint32_t done = 0;
    // Stale and live jumps must fit together in the slots laid out. This check throws after the
    // earlier tables are already written.
    const std::uint32_t slots = slotsLaidOut(jumpCapacity);
    if (jumps.size() + staleJumps.size() > slots)
        throw std::invalid_argument("more jumps than the pool's slots");
    put(block, L::jumpTablePointer, jumpTableAddress);
    put(block, jumpTableAddress + L::poolRecords, jumpTableStart);
    put(block, jumpTableAddress + L::poolByteMap, jumpByteMap);
    put(block, jumpTableAddress + L::poolCapacity, jumpCapacity);
    // The byte's low bits count how often its slot was handed out; the high bit marks it empty.
    for (std::uint32_t slot = 0; slot < slots; ++slot)
        put(block, jumpByteMap + slot, L::poolSlotEmpty);
    for (std::size_t k = 0; k < staleJumps.size(); ++k) {
        // Stale records fill the slots just before jumpFirstSlot, wrapping backwards. With 256
        // slots, first slot 0 and two stale jumps, they take slots 254 and 255. Their byte keeps
        // the empty bit and adds a count of 1.
        const std::uint32_t slot =
            static_cast<std::uint32_t>((jumpFirstSlot + slots - staleJumps.size() + k) % slots);
        putJump(block, slot, staleJumps[k]);
        put(block, jumpByteMap + slot, static_cast<std::uint8_t>(L::poolSlotEmpty | 1));
    }
    for (std::size_t j = 0; j < jumps.size(); ++j) {
        const std::uint32_t slot = jumpSlot(j);
        putJump(block, slot, jumps[j]);
        // A live slot's byte has the empty bit clear and a count of 1, or 2 when any stale jumps
        // exist.
        put(block, jumpByteMap + slot, static_cast<std::uint8_t>(staleJumps.empty() ? 1 : 2));
        // poolLastSlot ends as the slot of the last live jump; with no live jumps it stays 0.
        put(block, jumpTableAddress + L::poolLastSlot, slot);
        if (jumps[j].done)
            ++done;
    }
    put(block, L::jumpCount, jumpCount >= 0 ? static_cast<std::uint32_t>(jumpCount) : done);
    put(block, L::jumpTotal,
        static_cast<std::uint32_t>(jumpTotal >= 0 ? jumpTotal
                                                  : static_cast<std::int64_t>(jumps.size())));

    // The game's own counts agree with its records unless a scenario says otherwise.
    for (const gamelink::ItemKind kind :
         {gamelink::ItemKind::Snapshot, gamelink::ItemKind::Horseshoe,
          gamelink::ItemKind::Oyster}) {
        // Counts are rebuilt from the pickup records for each kind. Each record with the kind's
        // model adds to the total, and each one not in a listed state also adds to collected. For
        // snapshots in basic(), that gives total 3 and collected 1.
        std::int32_t total = 0;
        std::int32_t collected = 0;
        for (const Pickup &p : pickups) {
            if (p.model != modelOf(kind))
                continue;
            ++total;
            if (!listedState(p.state))
                ++collected;
        }
        put(block, L::intStat(countStats(kind).first), collected);
        put(block, L::intStat(countStats(kind).second), total);
    }
    put(block, L::intStat(L::statCityUnlocked), cities);
    put(block, L::floatStats + 4 * L::statProgressMade, progress);
    // Explicit stats are written last, so they override the derived counts above. An unknown
    // number throws after the rest of the block is written.
    for (const auto &[stat, value] : stats) {
        if (!setStat(block, stat, value))
            throw std::invalid_argument("no such int stat");
    }
}

std::array<float, 3> Scenario::bearing(float degrees)
{
    // Converts degrees to radians, then uses the sine for x and the cosine for y: bearing 0 gives
    // (0, 1, 0) and 90 gives (1, 0, 0).
    const double radians = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians)), 0.0f};
}

void Scenario::setCameraForward(std::span<std::uint8_t> block, const std::array<float, 3> &f)
{
    put(block, L::cameraForward, f);
}

void Scenario::setHeading(std::span<std::uint8_t> block, float degrees)
{
    // Turns the vehicle only when seated with a non-null vehicle pointer, the same test
    // entityPosition uses.
    const bool inVehicle =
        seated(block) && get<std::uint32_t>(block, playerAddress + L::pedVehicle) != 0;
    putForward(block, inVehicle ? vehicleMatrixAddress : playerMatrixAddress, bearing(degrees));
}

void Scenario::setArea(std::span<std::uint8_t> block, std::int32_t value)
{
    put(block, L::currentArea, value);
}

std::int32_t Scenario::areaOf(std::span<const std::uint8_t> block)
{
    return get<std::int32_t>(block, L::currentArea);
}

void Scenario::setPause(std::span<std::uint8_t> block, bool user, bool code)
{
    put(block, L::userPause, static_cast<std::uint8_t>(user));
    put(block, L::codePause, static_cast<std::uint8_t>(code));
}

void Scenario::setMenu(std::span<std::uint8_t> block, bool open)
{
    put(block, L::menuActive, static_cast<std::uint8_t>(open));
}

void Scenario::setSceneRunning(std::span<std::uint8_t> block, bool running)
{
    put(block, L::cutsceneRunning, static_cast<std::uint8_t>(running));
}

void Scenario::setProgress(std::span<std::uint8_t> block, float value)
{
    put(block, L::floatStats + 4 * L::statProgressMade, value);
}

bool Scenario::setStat(std::span<std::uint8_t> block, std::uint32_t stat, std::int32_t value)
{
    // Accepts numbers from firstIntStat up to, but not including, firstIntStat + intStatCount.
    if (stat < L::firstIntStat || stat >= L::firstIntStat + L::intStatCount)
        return false;
    put(block, L::intStat(stat), value);
    return true;
}

std::uint32_t Scenario::jumpSlot(std::size_t j) const
{
    // Live jumps run on from jumpFirstSlot and wrap at the slots laid out: with 256 slots and
    // first slot 250, jump 7 lands in slot 1.
    return static_cast<std::uint32_t>((jumpFirstSlot + j) % slotsLaidOut(jumpCapacity));
}

std::uint32_t Scenario::jumpRecord(std::span<const std::uint8_t> block, int rank)
{
    // Being static, this reads the capacity back from the block. It then scans slots in order,
    // counting those whose empty bit is clear until it reaches the wanted rank.
    const std::uint32_t capacity =
        slotsLaidOut(get<std::uint32_t>(block, jumpTableAddress + L::poolCapacity));
    int seen = 0;
    for (std::uint32_t slot = 0; slot < capacity && rank >= 0; ++slot) {
        if ((get<std::uint8_t>(block, jumpByteMap + slot) & L::poolSlotEmpty) == 0 &&
            seen++ == rank)
            return slotRecord(slot);
    }
    // Returns 0 when there is no record: a negative rank, or fewer occupied slots than rank + 1.
    return 0;
}

void Scenario::writeTo(gamelink::MemoryImage &image) const
{
    // The block is written first; with the default module base nothing more is needed.
    writeTo(image.map(base, size));
    if (moduleBase == L::defaultModuleBase)
        return;
    image.setModuleBase(moduleBase);
    const std::uint32_t signature = signatureAddress(release, moduleBase);
    // Signature 0 means none, and an address inside the block was already written by the span
    // overload.
    if (signature != 0 && (signature < base || signature >= end)) {
        // Maps the 4 KiB page that holds the signature, or two pages when its 4 bytes cross a page
        // end: a signature at page + 0xFFE needs 0x2000.
        const std::uint32_t page = signature & ~0xFFFu;
        image.map(page, signature + 4 - page <= 0x1000 ? 0x1000 : 0x2000);
        image.pokeValue(signature, signatureValue(release));
    }
}

void Scenario::setPlayer(std::span<std::uint8_t> block, float x, float y, float z)
{
    put(block, playerMatrixAddress + L::matrixPosition, x);
    put(block, playerMatrixAddress + L::matrixPosition + 4, y);
    put(block, playerMatrixAddress + L::matrixPosition + 8, z);
}

std::array<float, 3> Scenario::playerPosition(std::span<const std::uint8_t> block)
{
    return matrixPosition(block, playerMatrixAddress);
}

std::array<float, 3> Scenario::vehiclePosition(std::span<const std::uint8_t> block)
{
    return matrixPosition(block, vehicleMatrixAddress);
}

std::array<float, 3> Scenario::cameraPosition(std::span<const std::uint8_t> block)
{
    // Finds the camera's place through two pointers: the target object, then its matrix pointer at
    // playerMatrixOffset. A null target reads as zeros.
    const auto target = get<std::uint32_t>(block, L::cameraTarget);
    return matrixPosition(block, get<std::uint32_t>(block, target + L::playerMatrixOffset));
}

std::array<float, 3> Scenario::entityPosition(std::span<const std::uint8_t> block)
{
    return seated(block) && get<std::uint32_t>(block, playerAddress + L::pedVehicle) != 0
               ? vehiclePosition(block)
               : playerPosition(block);
}

void Scenario::setEntity(std::span<std::uint8_t> block, float x, float y, float z)
{
    // A move keeps the way the entity faces.
    const bool inVehicle =
        seated(block) && get<std::uint32_t>(block, playerAddress + L::pedVehicle) != 0;
    // Picks the matrix by the same test as entityPosition and setHeading.
    const std::uint32_t matrix = inVehicle ? vehicleMatrixAddress : playerMatrixAddress;
    put(block, matrix + L::matrixPosition, x);
    put(block, matrix + L::matrixPosition + 4, y);
    put(block, matrix + L::matrixPosition + 8, z);
}

void Scenario::seat(std::span<std::uint8_t> block, float x, float y, float z)
{
    // putMatrix rewrites the vehicle's diagonal entries and position, then the ped is marked as
    // seated in it.
    putMatrix(block, vehicleMatrixAddress, {x, y, z});
    put(block, playerAddress + L::pedFlags, L::pedInVehicle);
    put(block, playerAddress + L::pedVehicle, vehicleAddress);
    // While the camera is on the actor, a cutscene keeps it there; otherwise the camera moves to
    // the vehicle.
    if (get<std::uint32_t>(block, L::cameraTarget) != actorAddress)
        aimCamera(block);
}

void Scenario::seatInNullVehicle(std::span<std::uint8_t> block)
{
    put(block, playerAddress + L::pedFlags, L::pedInVehicle);
    // With a null vehicle pointer, aimCamera keeps the camera on the ped.
    put(block, playerAddress + L::pedVehicle, 0u);
    if (get<std::uint32_t>(block, L::cameraTarget) != actorAddress)
        aimCamera(block);
}

void Scenario::unseat(std::span<std::uint8_t> block)
{
    put(block, playerAddress + L::pedFlags, std::uint8_t{0});
    put(block, playerAddress + L::pedVehicle, 0u);
    if (get<std::uint32_t>(block, L::cameraTarget) != actorAddress)
        aimCamera(block);
}

void Scenario::startCutscene(std::span<std::uint8_t> block, float x, float y, float z)
{
    putMatrix(block, actorMatrixAddress, {x, y, z});
    // Places the actor's matrix and points the camera at it. seat, seatInNullVehicle and unseat
    // leave the camera there until endCutscene.
    put(block, L::cameraTarget, actorAddress);
}

void Scenario::endCutscene(std::span<std::uint8_t> block)
{
    // Returns the camera to the ped or vehicle, according to the current seat state.
    aimCamera(block);
}

bool Scenario::collect(std::span<std::uint8_t> block, gamelink::ItemKind kind, int number)
{
    using gamelink::ItemKind;
    if (number < 0)
        return false;
    const auto n = static_cast<std::size_t>(number);
    if (kind == ItemKind::Tag) {
        // The tag number is the record index, bounded by tagRecords rather than by the list size.
        if (n >= L::tagRecords)
            return false;
        // The game counts a tag once, when it is sprayed.
        if (get<std::uint8_t>(block, tagRecord(n) + L::tagState) <= L::tagLastListedState)
            put(block, L::tagCount, get<std::uint32_t>(block, L::tagCount) + 1);
        // Sets state 255 every time, so repeating a collect on the same tag changes nothing
        // further.
        put(block, tagRecord(n) + L::tagState, std::uint8_t{255});
        return true;
    }
    if (kind == ItemKind::Jump) {
        // The jump number is the rank among occupied pool slots, not the list index, so stale
        // records in empty slots are never found.
        const std::uint32_t record = jumpRecord(block, number);
        if (record == 0)
            return false;
        // jumpCount rises only when the jump is first marked done.
        if (get<std::uint8_t>(block, record + L::jumpDone) == 0)
            put(block, L::jumpCount, get<std::uint32_t>(block, L::jumpCount) + 1);
        put(block, record + L::jumpDone, std::uint8_t{1});
        return true;
    }
    const std::int16_t model = modelOf(kind);
    if (model == 0)
        return false;
    // Pickups are numbered by their order among records with the kind's model: in basic(),
    // snapshot 1 is record 3.
    int seen = 0;
    for (std::size_t i = 0; i < L::pickupCount; ++i) {
        const auto record = static_cast<std::uint32_t>(L::pickupArray + i * L::pickupSize);
        if (get<std::int16_t>(block, record + L::pickupModel) != model)
            continue;
        if (seen++ == number) {
            // The game counts a pickup once, when it is picked up.
            if (listedState(get<std::uint8_t>(block, record + L::pickupState))) {
                const std::uint32_t stat = L::intStat(countStats(kind).first);
                put(block, stat, get<std::int32_t>(block, stat) + 1);
            }
            // State 0 is not a listed state, so a second collect of the same pickup leaves the
            // count alone.
            put(block, record + L::pickupState, std::uint8_t{0});
            return true;
        }
    }
    // False when fewer records of the model exist than number + 1.
    return false;
}

} // namespace scenario
