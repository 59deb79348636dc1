#pragma once

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

// A game link on a memory image that holds a scenario; the image stays reachable for the test
// after the link (or a widget) has taken ownership.
struct LinkFixture
{
    explicit LinkFixture(const scenario::Scenario &s = scenario::Scenario::basic())
    {
        auto owned = std::make_unique<gamelink::MemoryImage>();
        image = owned.get();
        s.writeTo(*image);
        memory = std::move(owned);
    }

    // The game changes its tables under a running link.
    void rewrite(const scenario::Scenario &s)
    {
        std::vector<std::uint8_t> block(scenario::Scenario::size);
        s.writeTo(block);
        image->poke(scenario::Scenario::base, block.data(), block.size());
    }

    // The game changes part of its state in place, through one of Scenario's setters.
    void edit(const std::function<void(std::span<std::uint8_t>)> &change)
    {
        std::vector<std::uint8_t> block(scenario::Scenario::size);
        image->peek(scenario::Scenario::base, block.data(), block.size());
        change(block);
        image->poke(scenario::Scenario::base, block.data(), block.size());
    }

    // World units, as the game stores them.
    void movePlayer(float x, float y, float z)
    {
        const auto position =
            scenario::Scenario::playerMatrixAddress + gamelink::layout::matrixPosition;
        image->pokeValue(position, x);
        image->pokeValue(position + 4, y);
        image->pokeValue(position + 8, z);
    }

    std::array<float, 3> playerWorld() const
    {
        const auto position =
            scenario::Scenario::playerMatrixAddress + gamelink::layout::matrixPosition;
        return {image->peekValue<float>(position), image->peekValue<float>(position + 4),
                image->peekValue<float>(position + 8)};
    }

    gamelink::MemoryImage *image = nullptr;
    std::unique_ptr<gamelink::ProcessMemory> memory;
};
