#pragma once

#include "gamelink/ItemKind.h"
#include "tools/scenario/Scenario.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// A whole game's worth of collectibles around the three cities and the roads between them, and a
// player who drives a loop through the cities, collecting what he passes. A position written from
// outside (a teleport) is noticed, and the drive goes on from there.
class DemoWorld
{
public:
    static constexpr float speed = 50.0f;         // world units per second
    static constexpr float collectRadius = 40.0f; // world units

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
    std::size_t m_next = 1;
    std::array<float, 3> m_position{};
};
