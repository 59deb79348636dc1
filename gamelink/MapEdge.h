#pragma once

namespace gamelink {

// The largest edge in pixels the map image is shown at: 256 MB of pixels, at 8192 already more
// detail than a 512 window shows at the closest zoom. The map view caps its texture at it, and the
// map maker tells its users that a larger map is scaled down to it; neither needs the other.
inline constexpr int maxMapEdge = 8192;

} // namespace gamelink
