// libFuzzer target: the input describes a game's memory in the game's own layout, so that short
// inputs already fill every table the scan reads. A few bytes choose counts, places and states
// (how many tags and which are sprayed, which pickups hold what, the jump pool's size and its
// occupied slots, CJ on foot or in a vehicle, the game's situation); what the input holds after
// the description is written over the image as it stands, a few bytes at chosen places. The
// list must keep its invariants and a teleport must write only into the matrix the chain names.

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tests/gamelink/ListInvariants.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using gamelink::GameLink;
using gamelink::MapItem;
using gamelink::MemoryImage;
namespace L = gamelink::layout;

namespace {

// Where the game's heap objects go in the image: the ped, his vehicle and their matrices, the
// tags' entities and matrices, the jump pool's header, byte map and records.
constexpr std::uint32_t heap = 0xA00000;
constexpr std::uint32_t ped = heap;
constexpr std::uint32_t vehicle = heap + 0x600;
constexpr std::uint32_t pedMatrix = heap + 0x800;
constexpr std::uint32_t vehicleMatrix = heap + 0x880;
constexpr std::uint32_t tagEntities = heap + 0x1000;
constexpr std::uint32_t tagMatrices = heap + 0x2000;
constexpr std::uint32_t pool = heap + 0x5000;
constexpr std::uint32_t byteMap = heap + 0x5100;
constexpr std::uint32_t jumpRecords = heap + 0x7000;
constexpr std::uint32_t heapSize = 0xC000;

// The image's regions, for the places the input's tail and its unreadable hole choose.
struct Region
{
    std::uint32_t address;
    std::uint32_t size;
};
constexpr Region regions[] = {
    {0x824000, 0x2000},                              // the release's signature
    {L::pickupArray, L::pickupCount *L::pickupSize}, // pickups
    {0xA9A000, 0x1000},                              // tags, their counts, the jump pool pointer
    {heap, heapSize},
    {0xB5F000, 0x1000}, // the cutscene flag
    {0xB6F000, 0x1000}, // the camera
    {0xB72000, 0x1000}, // the area
    {0xB79000, 0x1000}, // the stats
    {0xB7C000, 0x1000}, // the pauses, the player pointer
    {0xBA6000, 0x1000}, // the menu
};

// The input read front to back; past its end every value is 0.
struct Input
{
    const std::uint8_t *data;
    std::size_t size;

    bool empty() const { return size == 0; }
    std::uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
    // Mostly world places of a few thousand units, now and then any bit pattern (NaN, infinity).
    float place()
    {
        const std::uint8_t how = byte();
        if (how == 0xFF) {
            const std::uint32_t bits = u32();
            float raw = 0;
            std::memcpy(&raw, &bits, 4);
            return raw;
        }
        return static_cast<float>(static_cast<std::int16_t>(u16())) * 0.25f;
    }
};

void pokeFloats(MemoryImage &image, std::uint32_t address, Input &in, int count)
{
    for (int i = 0; i < count; ++i)
        image.pokeValue(address + 4 * static_cast<std::uint32_t>(i), in.place());
}

// A pointer as the game holds it: mostly where the object is, sometimes null or anything.
std::uint32_t pointer(Input &in, std::uint32_t where)
{
    switch (in.byte() % 16) {
    case 0:
        return 0;
    case 1:
        return in.u32();
    default:
        return where;
    }
}

void writePlayer(MemoryImage &image, Input &in)
{
    const std::uint8_t how = in.byte();
    image.pokeValue(L::playerPointer, (how & 1) ? 0u : pointer(in, ped));
    image.pokeValue(ped + L::playerMatrixOffset, pointer(in, pedMatrix));
    image.pokeValue<std::uint8_t>(ped + L::pedFlags, (how & 2) ? L::pedInVehicle : 0);
    image.pokeValue(ped + L::pedVehicle, pointer(in, vehicle));
    image.pokeValue(vehicle + L::playerMatrixOffset, pointer(in, vehicleMatrix));
    for (const std::uint32_t matrix : {pedMatrix, vehicleMatrix}) {
        pokeFloats(image, matrix + L::matrixForward, in, 3);
        pokeFloats(image, matrix + L::matrixPosition, in, 3);
    }
}

void writeTags(MemoryImage &image, Input &in)
{
    // Totals up to a few beyond the table's room, counts up to one beyond the total.
    const std::uint32_t total = in.byte() % (L::tagRecords + 8);
    image.pokeValue(L::tagTotal, total);
    image.pokeValue(L::tagCount, in.byte() % (total + 2));
    for (std::uint32_t t = 0; t < std::min(total, L::tagRecords); ++t) {
        const std::uint32_t record = L::tagTable + t * L::tagSize;
        const std::uint32_t entity = tagEntities + t * L::entitySize;
        const std::uint32_t matrix = tagMatrices + t * L::matrixSize;
        const std::uint8_t state = in.byte();
        image.pokeValue(record, pointer(in, entity));
        // Sprayed above the last listed state, or anything below it.
        image.pokeValue<std::uint8_t>(record + L::tagState,
                                      (state & 1) ? 255 : static_cast<std::uint8_t>(state));
        image.pokeValue(entity + L::entityMatrix, (state & 2) ? pointer(in, matrix) : 0u);
        pokeFloats(image, (state & 2) ? matrix + L::matrixPosition : entity + L::entityPosition, in,
                   3);
        image.pokeValue(entity + L::entityPosition + 12, in.place()); // heading
    }
}

void writePickups(MemoryImage &image, Input &in)
{
    constexpr std::int16_t models[] = {L::modelSnapshot, L::modelHorseshoe, L::modelOyster, 1240,
                                       0};
    const int count = in.byte();
    for (int i = 0; i < count && !in.empty(); ++i) {
        const std::uint32_t at = L::pickupArray + (in.u16() % L::pickupCount) * L::pickupSize;
        const std::uint8_t how = in.byte();
        image.pokeValue(at + L::pickupModel, models[how % std::size(models)]);
        image.pokeValue<std::uint8_t>(at + L::pickupState, static_cast<std::uint8_t>(how >> 3));
        for (std::uint32_t c = 0; c < 3; ++c)
            image.pokeValue(at + L::pickupX + 2 * c, static_cast<std::int16_t>(in.u16()));
    }
}

void writeJumps(MemoryImage &image, Input &in)
{
    const std::uint8_t how = in.byte();
    const std::uint32_t total = (how & 0x80) ? in.u16() % (L::jumpRecords + 8) : in.byte() % 80;
    image.pokeValue(L::jumpTotal, total);
    image.pokeValue(L::jumpCount, static_cast<std::uint32_t>(in.byte() % (total + 2)));
    image.pokeValue(L::jumpTablePointer, pointer(in, pool));
    // The game's 256 slots, the smallest the link takes, or any size.
    const std::uint32_t capacities[] = {L::jumpRecords, L::poolSmallestCapacity, 100, in.u16()};
    const std::uint32_t capacity = capacities[how & 3];
    image.pokeValue(pool + L::poolRecords, pointer(in, jumpRecords));
    image.pokeValue(pool + L::poolByteMap, pointer(in, byteMap));
    image.pokeValue(pool + L::poolCapacity, capacity);
    // Which slots hold a jump: one bit each, eight slots a byte, runs of occupied slots alike.
    const std::uint32_t slots = std::min(capacity, L::jumpRecords);
    std::uint8_t bits = 0;
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
        if (slot % 8 == 0)
            bits = in.byte();
        const bool occupied = (bits >> (slot % 8) & 1) != 0;
        image.pokeValue<std::uint8_t>(byteMap + slot, occupied ? 0 : L::poolSlotEmpty);
        if (!occupied)
            continue;
        const std::uint32_t record = jumpRecords + slot * L::jumpSize;
        pokeFloats(image, record + L::jumpStartMin, in, 3);
        pokeFloats(image, record + L::jumpStartMax, in, 3);
        image.pokeValue<std::uint8_t>(record + L::jumpDone, in.byte() & 1);
    }
}

void writeSituation(MemoryImage &image, Input &in)
{
    const std::uint8_t how = in.byte();
    image.pokeValue<std::int32_t>(L::currentArea, (how & 1) ? in.byte() : 0);
    image.pokeValue<std::uint8_t>(L::codePause, (how >> 1) & 1);
    image.pokeValue<std::uint8_t>(L::userPause, (how >> 2) & 1);
    image.pokeValue<std::uint8_t>(L::menuActive, (how >> 3) & 1);
    image.pokeValue<std::uint8_t>(L::cutsceneRunning, (how >> 4) & 1);
    pokeFloats(image, L::cameraForward, in, 3);
    image.pokeValue<std::int32_t>(L::intStat(L::statCityUnlocked),
                                  (how & 0x20) ? static_cast<std::int32_t>(in.u32())
                                               : in.byte() % 4);
    image.pokeValue(L::floatStats + 4 * L::statProgressMade, in.place());
    for (const std::uint32_t stat :
         {L::statSnapshotsTaken, L::statSnapshotsTotal, L::statHorseshoesFound,
          L::statHorseshoesTotal, L::statOystersFound, L::statOystersTotal})
        image.pokeValue<std::int32_t>(L::intStat(stat), in.byte());
}

// The rest: a few bytes written at a chosen place of a region, again and again.
void overwrite(MemoryImage &image, Input &in)
{
    while (!in.empty()) {
        const Region &region = regions[in.byte() % std::size(regions)];
        const std::uint32_t at = region.address + in.u16() % region.size;
        const std::size_t length = std::min<std::size_t>(1 + in.byte() % 8, in.size);
        image.poke(at, in.data, std::min<std::size_t>(length, region.address + region.size - at));
        in.data += length;
        in.size -= length;
    }
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto owned = std::make_unique<MemoryImage>();
    MemoryImage &image = *owned;
    for (const Region &region : regions)
        image.map(region.address, region.size);
    image.pokeValue(L::signature10US, L::signatureValue);

    Input in{data, size};
    // Now and then a page that can't be read, as when the game frees or protects one.
    const std::uint8_t hole = in.byte();
    if (hole & 0x80) {
        const Region &region = regions[hole % std::size(regions)];
        image.markUnreadable(region.address + in.u16() % region.size, 1 + in.u16() % 0x2000);
    }
    writePlayer(image, in);
    writeTags(image, in);
    writePickups(image, in);
    writeJumps(image, in);
    writeSituation(image, in);
    overwrite(image, in);

    GameLink link(std::move(owned));
    const std::string broken = brokenInvariant(link.items());
    if (!broken.empty())
        fail(broken);

    image.clearAccesses();
    MapItem target;
    target.kind = gamelink::ItemKind::Tag;
    target.heading = 1.0f;
    // The chain as it was before the write, which may have overwritten a matrix pointer that
    // lies inside its own matrix.
    const std::vector<std::uint64_t> allowed = playerPositions(image);
    link.teleport(target);
    for (const auto &access : image.accesses()) {
        if (access.type == MemoryImage::AccessType::Write &&
            (access.size != 12 ||
             std::find(allowed.begin(), allowed.end(), access.address) == allowed.end()))
            fail("teleport wrote outside the player's position");
    }
    return 0;
}
