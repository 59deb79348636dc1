#pragma once

#include <QFontMetricsF>
#include <QString>

namespace desktop {

// The overlay's label under CJ: what it names and how far off that is. Where the line is too
// long for the disc, the name is shortened and the distance kept, since the distance is what the
// player reads it for while he drives.
class OverlayLabel
{
public:
    // "tag #12 at (1500/-600/12), 240 m", or as much of the name as fits before ", 240 m".
    static QString fit(const QString &name, const QString &distance, const QFontMetricsF &metrics,
                       double width);
};

} // namespace desktop
