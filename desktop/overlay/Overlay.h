#pragma once

#include "desktop/HuntChoices.h"
#include "desktop/MapImages.h"
#include "desktop/SessionClock.h"
#include "desktop/overlay/OverlayPlacement.h"
#include "desktop/overlay/OverlayPlatform.h"
#include "desktop/overlay/OverlayProjection.h"
#include "gamelink/KindSet.h"
#include "gamelink/ProcessMemory.h"
#include "session/GameSession.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace desktop {

// The minimap over the game: a small disc around CJ, turned with the camera, that stays on top
// and lets every click and key through to the game. It asks the session clock for a look ten
// times a second while the game is found; with the hunter's choices it shows their kinds and
// route, as the map window does.
class Overlay : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        int size = OverlayProjection::defaultSize;
        // Off the game's HUD unless chosen.
        OverlayPlacement::Place corner = OverlayPlacement::defaultPlace;
        double range = OverlayProjection::defaultRange;
        // The map's, where a compositing manager blends it with the game.
        double opacity = 0.7;
        // The X display Qt shows the overlay on; empty for $DISPLAY.
        QByteArray display;
    };
    // From a screen corner, in pixels at scale 1.
    static constexpr int margin = 24;
    // Four looks a second while the game is found, every other one reading only CJ and the
    // camera: CJ's disc moves a pixel or two a look on foot, and beside the map the overlay
    // adds about a sixth to the game's memory calls. A missing game is looked for once a
    // second.
    static constexpr int tickMs = 250;
    static constexpr int wholeEveryMs = 500;
    static constexpr int idleTickMs = 1000;
    // The opacity option, in percent.
    static constexpr double minOpacity = 10.0;
    static constexpr double maxOpacity = 100.0;

    Overlay(Options options, SessionClock &clock, QWidget *parent = nullptr);
    // With a session and a clock of its own on the memory provider.
    explicit Overlay(
        Options options,
        std::unique_ptr<gamelink::ProcessMemory> memory = gamelink::ProcessMemory::createPlatform(),
        QWidget *parent = nullptr);
    ~Overlay() override;

    // The map and the icons as the loader lays them out for textures.
    void setImages(const MapImages &images);
    // Shows the kinds and the route the hunter chose, while they last.
    void follow(HuntChoices *choices);

    const session::SnapshotPtr &snapshot() const { return m_shot; }
    const QString &text() const { return m_shown.text; }
    bool composited() const { return m_shown.composited; }
    // Paints so far, for tests and the benchmark of what the overlay costs.
    int paints() const { return m_paints; }
    // The rule of the last refresh.
    OverlayProjection projection() const;
    // How much of the map shows over the ground: less as it is magnified past twice its size,
    // where its letters would smear, down to style::faintestMap.
    double mapFade() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a paint shows: a refresh that changes none of it paints nothing.
    struct Shown
    {
        bool found = false;
        bool images = false;
        bool composited = false;
        QString text;
        // The label's two parts: what it names, and how far off that is (empty when none).
        QString name;
        QString distance;
        // "inside", "paused", "cutscene": why CJ holds still.
        QString situation;
        gamelink::KindSet kinds;
        // CJ in quarters of a pixel, the bearings in tenths of a degree.
        long px = 0;
        long py = 0;
        std::optional<long> view;
        std::optional<long> heading;
        std::vector<gamelink::MapItem> items;
        std::vector<gamelink::MapItem> legs;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    // A snapshot to show: the clock's, or the newest one again when the choices change.
    void take(const session::SnapshotPtr &shot);
    void ask(int intervalMs);
    void place();
    Shown look(bool found);
    gamelink::KindSet shownKinds() const;
    // Everything the window shows, into a frame of its size that starts transparent; it reads
    // the window's state and changes none of it, so it may run while the window's thread waits.
    void paintFrame(QPainter &painter);
    void paintMap(QPainter &painter, const OverlayProjection &projection);
    void paintRoute(QPainter &painter, const OverlayProjection &projection);
    void paintItems(QPainter &painter, const OverlayProjection &projection);
    void paintPlayer(QPainter &painter, const OverlayProjection &projection);
    void paintText(QPainter &painter);
    void paintNorth(QPainter &painter, const OverlayProjection &projection);
    void paintSituation(QPainter &painter);

    Options m_options;
    std::unique_ptr<session::GameSession> m_ownSession;
    std::unique_ptr<SessionClock> m_ownClock;
    SessionClock &m_clock;
    session::GameSession &m_session;
    session::SnapshotPtr m_shot;
    OverlayPlatform m_platform;
    QPointer<HuntChoices> m_choices;
    QImage m_mapImage;
    std::array<QImage, gamelink::itemKindCount> m_icons;
    std::array<QColor, gamelink::itemKindCount> m_kindColours;
    Shown m_shown;
    int m_paints = 0;
    int m_ticks = 0;
    bool m_composited = false;
};

} // namespace desktop
