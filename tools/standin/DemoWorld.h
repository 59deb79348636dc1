#pragma once

#include "gamelink/ItemKind.h"
#include "tools/scenario/Scenario.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// A whole game's worth of collectibles around the three cities and the roads between them, and a
// player who drives a loop through the cities, collecting what he passes. A position written from
// outside (a teleport) is noticed, and the drive goes on from there. As a player would, he pauses
// the game once early on, and on each loop goes into an interior for a while at one door, where
// the game moves him into the interior's own space; camera and heading follow the drive.
class DemoWorld
{
public:
    static constexpr float speed = 50.0f;         // world units per second
    static constexpr float collectRadius = 40.0f; // world units
    // The one pause: from this many seconds after the start, for pauseLength seconds.
    static constexpr double pauseStart = 8.0;
    static constexpr double pauseLength = 3.0;
    // The interior: entered on reaching this waypoint of the loop, left after insideLength
    // seconds by the same door.
    static constexpr std::size_t doorWaypoint = 3;
    static constexpr double insideLength = 12.0;
    static constexpr std::int32_t interiorArea = 3;
    static constexpr std::array<float, 3> interiorPlace{-1400.0f, -2700.0f, 1000.5f};

    DemoWorld();

    const scenario::Scenario &scenario() const { return m_scenario; }
    // Advances the player by seconds and marks what lies within reach as the game would.
    void step(std::span<std::uint8_t> block, double seconds);

private:
    struct Collectible
    {
        gamelink::ItemKind kind;
        int number; // within its kind, as the scan numbers it
        int record; // index in its table
        float x, y; // world units
    };

    void build();
    bool stillListed(std::span<const std::uint8_t> block, const Collectible &c) const;
    std::size_t nearestWaypoint(float x, float y) const;

    scenario::Scenario m_scenario;
    std::vector<Collectible> m_collectibles;
    std::vector<std::array<float, 2>> m_route;
    // Moves the player to p, facing along the way he went.
    void place(std::span<std::uint8_t> block, const std::array<float, 3> &p, float dx, float dy);

    std::size_t m_next = 1;
    std::array<float, 3> m_position{};
    double m_clock = 0.0; // seconds of the demo's own time
    bool m_paused = false;
    bool m_pausedOnce = false;
    double m_insideUntil = -1.0; // while inside, when he comes out
    std::array<float, 3> m_door{};
};
