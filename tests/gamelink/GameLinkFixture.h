#pragma once

#include "gamelink/GameLink.h"
#include "gamelink/ItemKind.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <functional>
#include <memory>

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
