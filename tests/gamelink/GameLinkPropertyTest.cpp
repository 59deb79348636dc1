// The scan over seeded random memory images: whatever the tables hold, wherever the pointers go
// and whichever ranges cannot be read, the link does not crash and its list keeps its invariants.

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tests/gamelink/ListInvariants.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using gamelink::GameLink;
using gamelink::LinkStatus;
using gamelink::MapItem;
using gamelink::MemoryImage;
namespace L = gamelink::layout;

namespace {

constexpr std::uint32_t heap = 0xA00000;
constexpr std::uint32_t heapSize = 0x8000;
constexpr std::uint32_t pool = heap + 0x4000; // the jump pool's header; its byte map at +0x3000

class RandomImage
{
public:
    explicit RandomImage(std::uint32_t seed) : m_random(seed) {}

    // Every region is mapped and filled with random words before any value is poked, so each poke
    // lands in mapped memory and whatever the code does not set stays random. The holes and the
    // attach result come last.
    std::unique_ptr<MemoryImage> make()
    {
        auto image = std::make_unique<MemoryImage>();
        // The raw pointer is only used inside make. The returned unique_ptr carries ownership to
        // the caller, who hands it to the link.
        m_image = image.get();
        fill(0x824000, 0x2000);                               // signatures
        fill(L::pickupArray, L::pickupCount * L::pickupSize); // pickups
        fill(0xA9A000, 0x1000);                               // jump pointer, tags, tag count
        fill(heap, heapSize);                                 // player, entities, jump pool
        fill(0xB6F000, 0x1000);                               // camera target
        fill(0xB79000, 0x1000);                               // jump count
        fill(0xB7C000, 0x1000);                               // player pointer, pauses
        fill(0xB5F000, 0x1000);                               // cutscene flag
        fill(0xB72000, 0x1000);                               // area
        fill(0xBA6000, 0x1000);                               // menu flag

        // signature10US appears twice, so it is drawn two times in five. A 0 draw pokes no
        // signature, leaving only random bytes where the release check looks.
        const std::uint32_t signature = pick<std::uint32_t>(
            {L::signature10US, L::signature10EU, L::signature10US, L::signature101US, 0});
        if (signature)
            m_image->pokeValue(signature, L::signatureValue);

        m_image->pokeValue(L::playerPointer, pick<std::uint32_t>({heap, heap, pointer()}));
        m_image->pokeValue(heap + L::playerMatrixOffset, pointer());
        // heap + 0x100 serves as the vehicle, the same address that pedVehicle mostly names below.
        m_image->pokeValue(heap + 0x100 + L::playerMatrixOffset, pointer());
        // On foot, seated, or flags of any kind; in the heap's vehicle, another, or none.
        m_image->pokeValue(heap + L::pedFlags,
                           pick<std::uint8_t>({0, L::pedInVehicle, 0xFF, random<std::uint8_t>()}));
        // The heap's vehicle is listed twice, so he points at it two times in four, at nothing one
        // time in four, or at a random pointer.
        m_image->pokeValue(heap + L::pedVehicle,
                           pick<std::uint32_t>({heap + 0x100, heap + 0x100, 0, pointer()}));

        for (std::uint32_t i = 0; i < L::pickupCount; ++i) {
            const std::uint32_t record = L::pickupArray + i * L::pickupSize;
            m_image->pokeValue(record + L::pickupModel,
                               pick<std::int16_t>({L::modelSnapshot, L::modelHorseshoe,
                                                   L::modelOyster, 0, random<std::int16_t>()}));
            m_image->pokeValue(record + L::pickupState,
                               pick<std::uint8_t>({3, 20, 0, 2, random<std::uint8_t>()}));
        }
        // Counts and totals mix zero, the all-ones word and fully random words with mid values. A
        // scan that trusts them unchecked would walk far past its table.
        m_image->pokeValue(L::tagCount, pick<std::uint32_t>(
                                            {0, 42, 99, 100, 0xFFFFFFFF, random<std::uint32_t>()}));
        m_image->pokeValue(L::tagTotal,
                           pick<std::uint32_t>({0, 100, 150, 151, random<std::uint32_t>()}));
        for (std::uint32_t t = 0; t < L::tagRecords; ++t) {
            const std::uint32_t record = L::tagTable + t * L::tagSize;
            m_image->pokeValue(record, pointer());
            m_image->pokeValue(record + L::tagState,
                               pick<std::uint8_t>({0, 226, 227, 255, random<std::uint8_t>()}));
        }
        // Every 0x20 bytes of the heap is treated as a possible entity. The bound keeps each whole
        // entity inside the heap. Its matrix pointer is null two times in three.
        for (std::uint32_t e = heap; e + L::entitySize <= heap + heapSize; e += 0x20)
            m_image->pokeValue(e + L::entityMatrix, pick<std::uint32_t>({0, 0, pointer()}));

        m_image->pokeValue(L::jumpCount,
                           pick<std::uint32_t>({0, 69, 70, 0xFFFFFFFF, random<std::uint32_t>()}));
        m_image->pokeValue(L::jumpTotal,
                           pick<std::uint32_t>({70, 256, 257, 0, random<std::uint32_t>()}));
        m_image->pokeValue(L::jumpTablePointer, pick<std::uint32_t>({pool, pool, pointer()}));
        m_image->pokeValue(pool + L::poolRecords, pick<std::uint32_t>({heap + 0x4100, pointer()}));
        m_image->pokeValue(pool + L::poolByteMap, pick<std::uint32_t>({heap + 0x7000, pointer()}));
        m_image->pokeValue(pool + L::poolCapacity,
                           pick<std::uint32_t>({70, 256, 4096, 69, 4097, random<std::uint32_t>()}));
        // The 0x1000 byte-map slots start at heap + 0x7000, so they end exactly at heap + heapSize
        // (0x7000 + 0x1000 = 0x8000).
        for (std::uint32_t slot = 0; slot < 0x1000; ++slot)
            m_image->pokeValue(heap + 0x7000 + slot,
                               pick<std::uint8_t>({0, 1, 0x80, 0x81, random<std::uint8_t>()}));

        // Mostly playing outdoors, so that teleports happen; any value now and then.
        m_image->pokeValue(L::currentArea, mostlyZero<std::int32_t>());
        m_image->pokeValue(L::codePause, mostlyZero<std::uint8_t>());
        m_image->pokeValue(L::userPause, mostlyZero<std::uint8_t>());
        m_image->pokeValue(L::menuActive, mostlyZero<std::uint8_t>());
        m_image->pokeValue(L::cutsceneRunning, mostlyZero<std::uint8_t>());

        // Zero to three holes, each placed by pointer() and 1 to 8192 bytes long. A hole can cover
        // a table, a pointer's target or unmapped space.
        const int holes = std::uniform_int_distribution<int>(0, 3)(m_random);
        for (int h = 0; h < holes; ++h)
            m_image->markUnreadable(pointer(),
                                    std::uniform_int_distribution<std::size_t>(1, 8192)(m_random));
        // One image in 21 refuses the attach, so the link cannot read it at all.
        if (std::uniform_int_distribution<int>(0, 20)(m_random) == 0)
            m_image->setAttachResult(gamelink::AttachResult::NotRunning);
        return image;
    }

private:
    template <typename T> T random()
    {
        // Draws 64 random bits and truncates them to T, so signed types get negative values too.
        return static_cast<T>(std::uniform_int_distribution<std::uint64_t>()(m_random));
    }
    template <typename T> T mostlyZero()
    {
        // One draw in 16 is random; the other 15 give zero.
        return std::uniform_int_distribution<int>(0, 15)(m_random) == 0 ? random<T>() : T{0};
    }
    template <typename T> T pick(std::initializer_list<T> choices)
    {
        // Each choice is equally likely, and duplicates in a list weight it. Every call here
        // passes a non-empty list.
        const auto i = std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(m_random);
        return choices.begin()[i];
    }
    void fill(std::uint32_t address, std::size_t size)
    {
        auto bytes = m_image->map(address, size);
        // Steps four bytes at a time. The min lets a region whose size is not a multiple of 4
        // still get its last bytes.
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const auto word = static_cast<std::uint32_t>(m_random());
            std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, bytes.size() - i));
        }
    }
    // Into the heap (aligned or not), into another table, near the top of the address space,
    // or nowhere.
    std::uint32_t pointer()
    {
        // Cases 0 and 1 give aligned heap addresses (two in six). Case 2 may be unaligned. Case 3
        // points into the pickup array. Case 4 lands within 64 bytes of the top of the address
        // space, so a multi-byte read there runs past 0xFFFFFFFF. Case 5 gives null or any word.
        switch (std::uniform_int_distribution<int>(0, 5)(m_random)) {
        case 0:
        case 1:
            // % binds tighter than &, so the offset is taken modulo heapSize first and then
            // rounded down to a multiple of 4. For example, 0x12345 % 0x8000 = 0x2345, which
            // becomes 0x2344.
            return heap + (random<std::uint32_t>() % heapSize & ~3u);
        case 2:
            return heap + random<std::uint32_t>() % heapSize;
        case 3:
            return L::pickupArray + random<std::uint32_t>() % (L::pickupCount * L::pickupSize);
        case 4:
            return 0xFFFFFFFF - random<std::uint32_t>() % 64;
        default:
            return pick<std::uint32_t>({0, random<std::uint32_t>()});
        }
    }

    // Seeded per test case, so a failing seed rebuilds the same image.
    std::mt19937 m_random;
    MemoryImage *m_image = nullptr;
};

TEST(GameLinkProperty, RandomImagesKeepTheListInvariants)
{
    int listed = 0;
    int failed = 0;
    int intoVehicle = 0;
    int refusals = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        RandomImage random(seed);
        auto owned = random.make();
        MemoryImage &image = *owned;
        GameLink link(std::move(owned));
        const bool ok = link.refresh();
        const std::string broken = brokenInvariant(link.items());
        ASSERT_TRUE(broken.empty()) << "seed " << seed << ": " << broken;
        // A successful refresh and a non-empty list must come together, and the same holds for
        // success and status Ok.
        ASSERT_EQ(ok, !link.items().empty()) << "seed " << seed;
        ASSERT_EQ(ok, link.status() == LinkStatus::Ok) << "seed " << seed;
        // The refresh must leave the image detached whether it succeeded or not.
        ASSERT_FALSE(image.isOpen()) << "seed " << seed << ": left attached";
        ok ? ++listed : ++failed;

        // A teleport writes only the three position floats of the matrix the chain names: the
        // ped's, or his vehicle's while he sits in one.
        image.clearAccesses();
        MapItem target;
        target.kind = gamelink::ItemKind::Tag;
        target.heading = 0.5f;
        // The chain as it is before the write: a matrix may overlap its own pointer.
        const std::vector<std::uint64_t> allowed = playerPositions(image);
        // The situation the game is in, where it can be read: any of it refuses the teleport.
        const auto holds = [&](std::uint32_t address, std::size_t size) {
            std::uint32_t value = 0;
            return image.read(address, &value, size) && value != 0;
        };
        // These reads need the image open. Closing it and clearing the log afterwards keeps them
        // out of the teleport's access check.
        image.attach(GameLink::windowTitle);
        const bool refused = holds(L::currentArea, 4) || holds(L::codePause, 1) ||
                             holds(L::userPause, 1) || holds(L::menuActive, 1) ||
                             holds(L::cutsceneRunning, 1);
        image.close();
        image.clearAccesses();
        const bool moved = link.teleport(target);
        // Only the refused case fixes the outcome. Otherwise the teleport may still fail, for
        // example after a failed scan.
        if (refused) {
            ASSERT_FALSE(moved) << "seed " << seed;
            ++refusals;
        }
        int writes = 0;
        for (const auto &access : image.accesses()) {
            if (access.type != MemoryImage::AccessType::Write)
                continue;
            ++writes;
            // Any write at all means the scan must have succeeded first.
            ASSERT_TRUE(ok) << "seed " << seed << ": wrote into a process the scan refused";
            ASSERT_NE(std::find(allowed.begin(), allowed.end(), access.address), allowed.end())
                << "seed " << seed;
            // Counts a write as going into the vehicle only when the chain names a second matrix
            // distinct from the ped's.
            intoVehicle +=
                allowed.size() > 1 && access.address == allowed[1] && allowed[1] != allowed[0];
            ASSERT_EQ(access.size, 12u) << "seed " << seed;
        }
        if (moved) {
            // A successful teleport writes exactly once, with a single 12-byte write of the
            // position.
            ASSERT_EQ(writes, 1) << "seed " << seed;
        }
    }
    // The generator must reach both outcomes, or the property says little.
    EXPECT_GT(listed, 1000);
    // The other thresholds check that the generator reaches seat changes, refusals and failed
    // scans often enough for the assertions above to be exercised.
    EXPECT_GT(failed, 100);
    EXPECT_GT(intoVehicle, 50);
    EXPECT_GT(refusals, 100);
}

} // namespace
