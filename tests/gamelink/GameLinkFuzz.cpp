// libFuzzer target: the input's bytes become the game's memory, the words the scan follows first
// (the ped, his flags and his vehicle among them) and the bulky tables after them; the list must
// keep its invariants and a teleport must write only into the matrix the chain names.

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tests/gamelink/ListInvariants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using gamelink::GameLink;
using gamelink::MapItem;
using gamelink::MemoryImage;
namespace L = gamelink::layout;

namespace {

constexpr std::uint32_t heap = 0xA00000;

struct Feed
{
    const std::uint8_t *data;
    std::size_t size;

    void into(MemoryImage &image, std::uint32_t address, std::size_t length)
    {
        const std::size_t n = std::min(length, size);
        image.poke(address, data, n);
        data += n;
        size -= n;
    }
};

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
    image.map(0x824000, 0x2000);
    image.map(L::pickupArray, L::pickupCount * L::pickupSize);
    image.map(0xA9A000, 0x1000);
    image.map(heap, 0x8000);
    image.map(0xB6F000, 0x1000);
    image.map(0xB79000, 0x1000);
    image.map(0xB7C000, 0x1000);
    image.pokeValue(L::signature10US, L::signatureValue);

    Feed feed{data, size};
    if (size >= 8) {
        std::uint32_t hole = 0;
        std::uint32_t length = 0;
        std::memcpy(&hole, data, 4);
        std::memcpy(&length, data + 4, 4);
        if (length & 0x80000000u)
            image.markUnreadable(hole, length & 0xFFFF);
        feed.data += 8;
        feed.size -= 8;
    }
    feed.into(image, L::playerPointer, 4);
    feed.into(image, L::tagCount, 4);
    feed.into(image, L::tagTotal, 4);
    feed.into(image, L::jumpCount, 4);
    feed.into(image, L::jumpTotal, 4);
    feed.into(image, L::jumpTablePointer, 4);
    feed.into(image, heap, 0x20);                              // ped: its matrix pointer
    feed.into(image, heap + L::pedFlags, 1);                   // whether he sits in a vehicle
    feed.into(image, heap + L::pedVehicle, 4);                 // which one
    feed.into(image, heap + 0x800, 0x400);                     // matrices, a vehicle
    feed.into(image, L::tagTable, L::tagRecords * L::tagSize); // tag records
    feed.into(image, heap + 0x1000, 0x3000);                   // tag entities and matrices
    feed.into(image, heap + 0x4000, 0x1400);                   // jump pool: header, records
    feed.into(image, heap + 0x7000, 0x1000);                   // a byte map
    feed.into(image, L::pickupArray, L::pickupCount * L::pickupSize);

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
