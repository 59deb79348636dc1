#include "webmap/TerminalQr.h"

#include <memory>
#include <qrencode.h>

namespace webmap {

std::string TerminalQr::render(const std::string &text)
{
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    constexpr int quiet = 2;
    // Dark modules print as spaces on a light block, so the code reads on dark terminals too.
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= width)
            return false;
        return (code->data[y * width + x] & 1) != 0;
    };
    std::string out;
    for (int y = -quiet; y < width + quiet; y += 2) {
        for (int x = -quiet; x < width + quiet; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);
            if (top && bottom)
                out += ' ';
            else if (top)
                out += "\u2584"; // lower half light
            else if (bottom)
                out += "\u2580"; // upper half light
            else
                out += "\u2588";
        }
        out += '\n';
    }
    return out;
}

} // namespace webmap
