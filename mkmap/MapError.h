#pragma once

#include <stdexcept>
#include <string>

namespace mkmap {

// A failure the user can act on: a missing file, a corrupt archive or tile, an unwritable output.
// The text is complete and ready to print.
class MapError : public std::runtime_error
{
public:
    explicit MapError(const std::string &text) : std::runtime_error(text) {}
};

} // namespace mkmap
