#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The scenario block mapped at the game's own addresses, so that a 32-bit pointer the game stores
// means the same address in this process. Pages can be made unreadable for the link while this
// process still reaches them through withAccess.
class GameBlock
{
public:
    // Throws std::runtime_error when the addresses are taken.
    GameBlock();
    ~GameBlock();
    GameBlock(const GameBlock &) = delete;
    GameBlock &operator=(const GameBlock &) = delete;

    // False when the address lies outside the block.
    bool protect(std::uint32_t address);
    // Runs work with every page readable and writable again.
    void withAccess(const std::function<void(std::span<std::uint8_t>)> &work);

private:
    std::uint8_t *m_data = nullptr;
    std::vector<std::uint32_t> m_protectedPages;
};
