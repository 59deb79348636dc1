#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mapblocks {

// One mipmap level in a block file: its size in pixels and where its blocks lie in the file.
struct BlockLevel
{
    int width = 0;
    int height = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// The map as BC1 (DXT1) blocks, the form GPUs take without decoding at an eighth of the pixels'
// memory, with every mipmap level down to 1 x 1, laid out as a DDS file: the 128-byte header,
// then each level's blocks, rows of blocks from the top (north) down, each level half the one
// before (rounded down, at least 1).
class BlockFile
{
public:
    static constexpr std::size_t headerBytes = 128;
    static constexpr std::size_t blockBytes = 8;
    // What a file may claim: a map larger than this is refused rather than allocated.
    static constexpr int maxEdge = 16384;

    // Bytes of the blocks that cover width x height pixels, 4 x 4 to a block.
    static std::size_t blocksBytes(int width, int height);
    // Level 0 first, each with its place in the file.
    static std::vector<BlockLevel> levels(int width, int height);
    // The header of a file with every level of a width x height map.
    static std::vector<std::uint8_t> header(int width, int height);
    // The levels a file holds, checked against its length; empty, with the reason in *error, for
    // bytes that are no such file: another format, no full set of levels, cut short.
    static std::vector<BlockLevel> parse(std::span<const std::uint8_t> file, std::string *error);
    // The same from the file's first headerBytes (or more) and its length, so that a reader need
    // read only the levels it takes.
    static std::vector<BlockLevel> parse(std::span<const std::uint8_t> header,
                                         std::uint64_t fileSize, std::string *error);
};

} // namespace mapblocks
