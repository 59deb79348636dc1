#pragma once

#include "gamelink/GameLink.h"
#include "gamelink/ItemKind.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <functional>
#include <memory>
#include <vector>

// A link on an in-memory image of a scenario. The image stays reachable for pokes and the access
// log while the link owns it.
struct LinkOnImage
{
    explicit LinkOnImage(const scenario::Scenario &scenario,
                         const std::function<void(gamelink::MemoryImage &)> &tweak = {})
    {
        auto owned = std::make_unique<gamelink::MemoryImage>();
        image = owned.get();
        scenario.writeTo(*image);
        if (tweak)
            tweak(*image);
        link = std::make_unique<gamelink::GameLink>(std::move(owned));
        image->clearAccesses();
    }

    gamelink::MemoryImage *image = nullptr;
    std::unique_ptr<gamelink::GameLink> link;
};

inline gamelink::MapItem mapItem(gamelink::ItemKind kind, float x, float y, float z, int number,
                                 float heading = 0.0f)
{
    gamelink::MapItem item;
    item.kind = kind;
    item.x = x;
    item.y = y;
    item.z = z;
    item.number = number;
    item.heading = heading;
    return item;
}

// Every address the release check may read, for an executable loaded at base.
inline std::vector<std::uint32_t> signatureAddresses(std::uint32_t base = 0x400000)
{
    using gamelink::GameRelease;
    std::vector<std::uint32_t> addresses;
    for (GameRelease release :
         {GameRelease::V10US, GameRelease::V10EU, GameRelease::V101US, GameRelease::V101EU,
          GameRelease::Steam30, GameRelease::Steam2014, GameRelease::Steam2014LowViolence,
          GameRelease::RockstarLauncher, GameRelease::Steam2014R1})
        addresses.push_back(scenario::Scenario::signatureAddress(release, base));
    return addresses;
}
