/*
 * Builds the label line as name, comma and distance, shortening the name first, and falling back
 * to the distance alone when too little of the name would fit.
 */
#include "desktop/overlay/OverlayLabel.h"

namespace desktop {

QString OverlayLabel::fit(const QString &name, const QString &distance,
                          const QFontMetricsF &metrics, double width)
{
    if (distance.isEmpty())
        return metrics.elidedText(name, Qt::ElideRight, width);
    const QString tail = QStringLiteral(", ") + distance;
    const QString whole = name + tail;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // The name gets only the width the tail leaves, so on this path the tail itself is never cut.
    const QString shortName =
        metrics.elidedText(name, Qt::ElideRight, width - metrics.horizontalAdvance(tail));
    // An ellipsis alone names nothing: the distance alone says more.
    if (shortName.size() <= 1)
        return metrics.elidedText(distance, Qt::ElideRight, width);
    return shortName + tail;
}

} // namespace desktop
