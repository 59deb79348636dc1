#pragma once

#include <string>

namespace webmap {

// A text as a QR code drawn with block characters, two modules a character cell, with the quiet
// zone phone cameras need. Empty when the text can't be encoded.
class TerminalQr
{
public:
    static std::string render(const std::string &text);
};

} // namespace webmap
