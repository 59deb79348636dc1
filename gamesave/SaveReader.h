#pragma once

#include "gamesave/SaveContents.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace gamesave {

// Reads the game's PC save files. Only ever reads: whatever the file holds, nothing is written
// and nothing but a result comes back.
class SaveReader
{
public:
    enum class Problem {
        None,
        NotASave,   // no markers, or the blocks do not fit the game's
        Damaged,    // the checksum does not match
        CutShort,   // fewer bytes than a save has
        Unreadable, // the file cannot be opened or read
        Changing,   // the file kept changing while it was read
    };

    struct Result
    {
        Problem problem = Problem::None;
        std::string text; // for the status line; empty when the save was read
        std::optional<SaveContents> contents;

        bool ok() const { return problem == Problem::None; }
    };

    // The bytes of a file; name is how the texts call it ("GTASAsf3.b").
    static Result parse(std::span<const std::uint8_t> bytes, const std::string &name);
    // Reads the file whole and parses it. A file that changes while it is read (its size or time
    // differ before and after) is read again, a few times at most, so that no result mixes two
    // saves.
    static Result readFile(const std::filesystem::path &file);

    // Where each of the 28 blocks' data starts, found so that the bytes "BLOCK" inside a block's
    // data do not shift the ones after it; none when the blocks do not fit the game's.
    static std::optional<std::array<std::uint32_t, 28>>
    findBlocks(std::span<const std::uint8_t> data);
};

} // namespace gamesave
