#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/GameSituation.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "gamelink/PathPoint.h"
#include "gamelink/ProcessMemory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gamelink {

// The one contact with the running game. Every operation attaches, works and closes again, so
// nothing stays attached between operations and a restarted game is simply found anew.
class GameLink
{
public:
    // Runs one refresh at once; its result is not reported.
    explicit GameLink(std::unique_ptr<ProcessMemory> memory = ProcessMemory::createPlatform());
    GameLink(const GameLink &) = delete;
    GameLink &operator=(const GameLink &) = delete;

    // Finds the game and confirms its release; only a supported release counts as attached.
    bool attach();
    // Rebuilds the item list: the player first, then pickups, tags and unique jumps.
    bool refresh();
    // A quick look between two refreshes, in one operation of the provider: the player's place
    // and heading, the camera and the words that hold him (area, pause, menu, cutscene), read at
    // the addresses the last refresh followed to him. The items, the counts and the cities stay
    // the last refresh's. False, changing nothing, when there is no such refresh to follow or
    // the way to him has moved since (in or out of a car, another game, the game gone): the
    // caller refreshes then.
    bool refreshPlayer();
    // Moves the player to the item's position; writes nothing unless the whole chain was read.
    bool teleport(const MapItem &item);

    // Position of the player item of the last successful refresh.
    PathPoint playerPosition() const;
    // Whether that item holds a finite position read from the game since it was last found.
    // While it does not, the player item holds the last position read in this game session, or
    // (0, 0, 0) when there was none; it stays first in the list either way. A failed attach ends
    // the session, so the next game starts unread.
    bool playerKnown() const { return m_playerKnown && !m_items.empty(); }
    const std::vector<MapItem> &items() const { return m_items; }
    // The situation read by the last refresh; all empty when it failed. While CJ is inside or a
    // cutscene runs, the player item keeps the position from before (where he went in, or where
    // the scene began), so that whatever measures from him measures from there.
    const GameSituation &situation() const { return m_situation; }

    // Why the last operation failed, or Ok.
    LinkStatus status() const { return m_status; }
    // The release named by the last signature check.
    GameRelease release() const { return m_release; }

    static constexpr std::u16string_view windowTitle = u"GTA: San Andreas";

private:
    bool attachProcess();
    GameRelease detectRelease();
    bool readValue(std::uint32_t address, std::uint32_t &value);
    bool readPlayerMatrixAddress(std::uint32_t ped, std::uint32_t &matrix);
    void scan();
    // The player item from his entity's matrix, or from the last one read where there is none
    // or it does not count (indoors, in a cutscene); takes his heading into the situation.
    MapItem placePlayer(const std::uint8_t *matrix);
    void appendPickups(const std::uint8_t *records, const std::vector<bool> &valid);
    void appendTag(std::int32_t number, const std::uint8_t *entity, const std::uint8_t *matrix);
    void appendJumps(const std::uint8_t *records, const std::vector<bool> &valid);
    // Marks the collectibles at places the game forbids while their city is not open.
    void lockForbidden();
    // Why the game's situation forbids a teleport now, or Ok; reads the player pointer too (0
    // when unreadable).
    LinkStatus teleportRefusal(std::uint32_t &ped);
    void finish(LinkStatus status);

    std::unique_ptr<ProcessMemory> m_memory;
    std::vector<MapItem> m_items;
    std::array<std::uint8_t, 60> m_playerMatrix{};
    GameSituation m_situation;
    LinkStatus m_status = LinkStatus::NotRunning;
    GameRelease m_release = GameRelease::Unknown;
    bool m_playerKnown = false;
    // Where the last refresh found the release and the player, for refreshPlayer: set only
    // when it read his matrix through the whole chain.
    struct PlayerChain
    {
        bool valid = false;
        std::uint32_t signatureAddress = 0;
        std::uint32_t signatureValue = 0;
        std::uint32_t ped = 0;
        std::uint32_t pedMatrix = 0;
        std::uint32_t vehicle = 0; // 0 on foot
        std::uint32_t vehicleMatrix = 0;
    };
    PlayerChain m_chain;
};

} // namespace gamelink
