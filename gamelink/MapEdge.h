#pragma once

namespace gamelink {

// The largest edge in pixels the map image is shown at: 256 MB of pixels, at 8192 already more
// detail than a 512 window shows at the closest zoom. The map view caps its texture at it, and the
// map maker tells its users that a larger map is scaled down to it; neither needs the other.
inline constexpr int maxMapEdge = 8192;

// The map square spans the world: this many world units along each edge, centred on the origin,
// so map units (the square from -0.5 to 0.5) are world units divided by it. Only drawing and
// picking on the map use map units.
inline constexpr float worldPerMap = 6000.0f;

} // namespace gamelink
