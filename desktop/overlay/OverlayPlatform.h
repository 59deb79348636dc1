#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QWidget;

namespace desktop {

// What keeps the overlay over the game beyond Qt's window flags, in the desktop's own terms: on
// X11 the Steam Deck's overlay property, the raise after another window's and whether a
// compositing manager runs; on Windows the extended styles and the exclusive full screen, over
// which no window shows. One source file per platform holds its headers.
class OverlayPlatform : public QObject
{
public:
    // display: the X display Qt shows the window on; empty for $DISPLAY.
    OverlayPlatform(QWidget *window, const QByteArray &display);
    ~OverlayPlatform() override;

    // After every creation of the native window, and Qt makes one anew on some flag changes.
    void prepare();
    // Whether the desktop blends windows with what lies below them.
    bool composited();
    // Why the overlay can't be seen right now, in the overlay's own words; empty when it can.
    QString hidden();

    static inline const QString exclusiveFullScreen =
        QStringLiteral("the game is in exclusive full screen: set it to windowed or borderless to "
                       "see the overlay");

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

} // namespace desktop
