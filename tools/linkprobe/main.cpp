// Prints what the game link sees in a canonical text form, so that two platforms' providers can
// be compared line by line: the game's situation and the scan, then a teleport to every item with
// the position the game holds afterwards. It teleports, so run it only against a stand-in game.
//
// Usage: velmap_linkprobe            the running game, through this platform's provider
//        velmap_linkprobe --image    the basic scenario in a memory image of this process
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace {

const char *statusName(gamelink::LinkStatus status)
{
    using gamelink::LinkStatus;
    switch (status) {
    case LinkStatus::Ok:
        return "Ok";
    case LinkStatus::NotRunning:
        return "NotRunning";
    case LinkStatus::AccessDenied:
        return "AccessDenied";
    case LinkStatus::UnsupportedRelease:
        return "UnsupportedRelease";
    case LinkStatus::UnknownProcess:
        return "UnknownProcess";
    case LinkStatus::PlayerUnreadable:
        return "PlayerUnreadable";
    case LinkStatus::WriteFailed:
        return "WriteFailed";
    case LinkStatus::PlayerInside:
        return "PlayerInside";
    case LinkStatus::GamePaused:
        return "GamePaused";
    case LinkStatus::CutsceneRunning:
        return "CutsceneRunning";
    case LinkStatus::FromSave:
        return "FromSave";
    case LinkStatus::SaveUnreadable:
        return "SaveUnreadable";
    }
    return "?";
}

double d(float value)
{
    return static_cast<double>(value);
}

// A part of the situation, or "-" while it is unknown.
template <typename T> std::string text(const std::optional<T> &value)
{
    if (!value)
        return "-";
    char out[32];
    if constexpr (std::is_same_v<T, double>)
        std::snprintf(out, sizeof out, "%.6f", *value);
    else if constexpr (std::is_same_v<T, bool>)
        std::snprintf(out, sizeof out, "%s", *value ? "yes" : "no");
    else
        std::snprintf(out, sizeof out, "%d", static_cast<int>(*value));
    return out;
}

void printSituation(const gamelink::GameSituation &s)
{
    std::printf("situation view %s heading %s area %s paused %s menu %s cutscene %s cities %s "
                "progress %s\n",
                text(s.view).c_str(), text(s.heading).c_str(), text(s.area).c_str(),
                text(s.paused).c_str(), text(s.menu).c_str(), text(s.cutscene).c_str(),
                text(s.cities).c_str(), text(s.progress).c_str());
    for (int kind = 0; kind < gamelink::itemKindCount; ++kind) {
        if (const auto &count = s.counts[static_cast<std::size_t>(kind)])
            std::printf("count %d %d of %d\n", kind, count->collected, count->total);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<gamelink::ProcessMemory> memory;
    if (argc == 2 && std::strcmp(argv[1], "--image") == 0) {
        auto image = std::make_unique<gamelink::MemoryImage>();
        scenario::Scenario::basic().writeTo(*image);
        memory = std::move(image);
    } else if (argc == 1) {
        memory = gamelink::ProcessMemory::createPlatform();
    } else {
        std::fprintf(stderr, "usage: velmap_linkprobe [--image]\n");
        return 2;
    }

    gamelink::GameLink link(std::move(memory));
    const bool found = link.refresh();
    std::printf("refresh %d %s %s\n", found, statusName(link.status()),
                gamelink::releaseName(link.release()));
    // %.9g round-trips every float, so equal text means equal values.
    const std::vector<gamelink::MapItem> items = link.items();
    printSituation(link.situation());
    for (const gamelink::MapItem &item : items)
        std::printf("item %d %d %d %.9g %.9g %.9g %.9g%s\n", static_cast<int>(item.kind),
                    1 << static_cast<int>(item.kind), item.number, d(item.x), d(item.y), d(item.z),
                    d(item.heading), item.locked ? " locked" : "");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool moved = link.teleport(items[i]);
        const bool scanned = link.refresh();
        const gamelink::PathPoint p = link.playerPosition();
        std::printf("teleport %zu %d %d %s player %.9g %.9g %.9g\n", i, moved, scanned,
                    statusName(link.status()), d(p.x), d(p.y), d(p.z));
    }
    return found ? 0 : 1;
}
