#pragma once

#include "desktop/map/View.h"
#include "gamelink/MapItem.h"
#include "tests/app/AppProcess.h"
#include "tests/desktop/BasicWorld.h"
#include "tests/desktop/TestImages.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QScreen>
#include <array>
#include <cmath>

// What a test of a velmap window checks with.
namespace mapwindow {

// An item at a place in world units, for clicking and centring.
inline gamelink::MapItem at(float worldX, float worldY)
{
    gamelink::MapItem item;
    item.x = worldX;
    item.y = worldY;
    return item;
}

inline int pixelsNear(const QImage &frame, QColor color, QPoint centre, int radius)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (frame.rect().contains(x, y) && testimages::near(frame.pixelColor(x, y), color, 4))
                ++count;
    return count;
}

inline bool near(const std::array<float, 3> &p, float x, float y, float z)
{
    return std::abs(p[0] - x) < 1e-3f && std::abs(p[1] - y) < 1e-3f && std::abs(p[2] - z) < 1e-3f;
}

inline QString text(const std::array<float, 3> &p)
{
    return QString("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2]);
}

} // namespace mapwindow

// A velmap window on the test display, driven as a user drives it, with the view it should hold
// followed step by step so that the test knows where the icons are.
class MapWindow
{
public:
    MapWindow() = default;
    explicit MapWindow(qulonglong window)
        : m_window(window), m_origin(appprocess::windowPosition(window))
    {
    }

    qulonglong id() const { return m_window; }
    desktop::View &view() { return m_view; }

    void keys(const QString &keys) const
    {
        appprocess::xdotool({"windowfocus", "--sync", QString::number(m_window)});
        appprocess::xdotool({"key", "--delay", "50", keys});
    }

    void doubleClick(int button, const gamelink::MapItem &item) const
    {
        const QPoint p =
            m_view.mapToPixel(desktop::View::toMap(item.x), desktop::View::toMap(item.y), 512)
                .toPoint() +
            m_origin;
        appprocess::xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()),
                             "click", "--repeat", "2", "--delay", "60", QString::number(button)});
    }

    QImage grab() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(WId(m_window)).toImage();
    }

    // Where an item of the basic world lies in the window under the followed view.
    QPoint pixelOf(const basicworld::WorldItem &item) const
    {
        return m_view.mapToPixel(item.x / 6000.0f, item.y / 6000.0f, 512).toPoint();
    }

    // The window may be mapped before its first paint has reached the screen: the frame once
    // CJ shows at his place in the basic world.
    QImage grabFirstPaint() const
    {
        QImage shown;
        const QPoint player = pixelOf(basicworld::listed[0]);
        for (int attempt = 0; attempt < 100; ++attempt) {
            shown = grab();
            if (mapwindow::pixelsNear(shown, testimages::iconColors[0], player, 7) > 150)
                break;
            QTest::qWait(100);
        }
        return shown;
    }

    // An icon for each item the basic world still holds, none for the rest: empty, or what the
    // frame got wrong.
    QString iconsWrong(const QImage &shown) const
    {
        auto count = [&](const basicworld::WorldItem &item) {
            return mapwindow::pixelsNear(shown, testimages::iconColors[std::size_t(item.kind)],
                                         pixelOf(item), 7);
        };
        auto where = [](const basicworld::WorldItem &item) {
            return QString("kind %1 at %2/%3").arg(item.kind).arg(item.x).arg(item.y);
        };
        for (const basicworld::WorldItem &item : basicworld::listed)
            if (count(item) <= 150)
                return "no icon for " + where(item);
        for (const basicworld::WorldItem &item : basicworld::unlisted)
            if (count(item) != 0)
                return "an icon for the unlisted " + where(item);
        return {};
    }

private:
    qulonglong m_window = 0;
    QPoint m_origin;
    desktop::View m_view;
};
