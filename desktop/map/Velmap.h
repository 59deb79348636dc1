#pragma once

#include "desktop/HuntChoices.h"
#include "desktop/MapImages.h"
#include "desktop/SessionClock.h"
#include "desktop/StatusHold.h"
#include "desktop/map/Legend.h"
#include "desktop/map/MapState.h"
#include "desktop/map/ShownScene.h"
#include "desktop/map/SpriteRuns.h"
#include "desktop/map/StatusStrip.h"
#include "gamelink/KindSet.h"
#include "gamelink/ProcessMemory.h"
#include "hunt/Route.h"
#include "session/GameSession.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QOpenGLWidget>
#include <QTimer>
#include <array>
#include <memory>

namespace desktop {

// The map window: draws the map, the icons of what the game still holds and the player's trail,
// and turns input into view changes, filters, look-ups and teleports. The window title is the
// status line. The rules live in MapState, KeyCommand, Picking and StatusText.
class Velmap : public QOpenGLWidget
{
    Q_OBJECT

public:
    // The images are uploaded at the first showing; a null map leaves the window the grid colour
    // until setImages. It looks at the game through the clock and keeps its choices in the
    // hunter's, both of which it shares with the other views of the same game.
    Velmap(int size, MapImages images, SessionClock &clock, HuntChoices &choices,
           QWidget *parent = nullptr);
    // With a session, a clock and choices of its own on the memory provider.
    Velmap(
        int size, MapImages images,
        std::unique_ptr<gamelink::ProcessMemory> memory = gamelink::ProcessMemory::createPlatform(),
        QWidget *parent = nullptr);
    ~Velmap() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const MapState &state() const { return m_state; }
    // What the map shows: the session's snapshot of its last look.
    const session::SnapshotPtr &snapshot() const { return m_shot; }
    const session::Trail &trail() const { return *m_shot->trail; }
    session::GameSession &gameSession() { return m_session; }
    SessionClock &sessionClock() { return m_looks; }
    HuntChoices &choices() { return m_choices; }
    // The map's own looks, which also take the trail's points: whether it asks the clock for
    // them, when the next comes and how often.
    bool isTrailTimerActive() const { return m_looks.asks(this); }
    int trailTimerRemainingMs() const { return m_looks.remainingMs(this); }
    int trailTimerIntervalMs() const { return m_looks.intervalMs(this); }
    // The route while it is on, as the last refresh left it; its next stop is what CJ heads for.
    const hunt::Route &route() const { return m_choices.route(); }
    // What N or the last pick named, as the current list holds it; nothing once collected.
    std::optional<gamelink::MapItem> named() const;

    // F11: full screen on the screen the window is on, and back. The status shows whole in a
    // strip along the top edge, as the title bar cuts it or is gone.
    void toggleFullScreen();
    const QLabel &statusLine() const { return m_statusLine; }
    const Legend &legend() const { return m_legend; }
    const Legend &keysLegend() const { return m_keys; }

    // Live view from the start, as the L key turns it on.
    void setLiveView(bool on);
    // The proximity sound, as the B key asks the hunter's choices for it; false when the cue
    // that follows them found no audio output (and the title says why).
    bool setSound(bool on);

    // Hands over decoded images: uploaded at once when the context is there, else at its start.
    void setImages(MapImages images);
    // The map is uploaded and the scene drawn over it.
    bool isMapShown() const { return m_glReady; }
    // Every level of the map is uploaded: it shows in full detail.
    bool isMapSharp() const { return m_glReady && m_nextMapLevel == 0; }
    // The map levels up to this edge go up at once, the finer ones a frame each.
    static constexpr int firstMapEdge = 1024;
    // The context's limit, known after the first showing; until then the map's own cap.
    int maxTextureSize() const { return m_maxTextureSize; }
    // Whether the context takes BC1 blocks (S3TC), so that the map may come from its block file.
    bool takesBlocks() const { return m_s3tc; }
    // The GL extension that names BC1 (DXT1) textures.
    static constexpr const char *blocksExtension = "GL_EXT_texture_compression_s3tc";

signals:
    // A recreated context needs the map again: with a receiver for this, the decoded map is
    // dropped after its upload rather than kept for the whole run.
    void mapNeeded();
    // The O key: the minimap over the game opens or closes, as the program makes it.
    void overlayKey();

public slots:
    // One of the map's own looks now, as the clock runs them.
    void updatePath();
    // What the map says by itself or a toggle's word; answer() holds what the player asked
    // for (StatusHold's rule). Both set the title and the strip.
    void setStatus(const QString &title);
    void answer(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    unsigned int uploadTexture(const QImage &image);
    void uploadImages();
    // The next finer level of the map, after a frame of the coarser ones.
    void uploadMapLevel();
    // The map's block file as its texture: every level at once, as nothing is to be decoded.
    void uploadBlocks();
    void sharpenMap();
    void finishMap();
    void rebuildScene();
    // The rebuild after a refresh that has already run.
    void buildScene(bool found);
    void repaintNow();
    void drawSprite(float x, float y, float size = 1.0f);
    void drawRun(const SpriteRuns::Run &run, bool faint, float size);
    // The ring on what N or a pick named, and the route's next stop's.
    void drawRing(const gamelink::MapItem &item, const QColor &colour);
    void drawRings();
    void drawTrail();
    // Live view: where the camera looks, a faint wedge from CJ, and a pointer beside his icon
    // along his facing. Compass bearings in degrees.
    void drawViewWedge(const gamelink::MapItem &player, double view);
    void drawHeadingPointer(const gamelink::MapItem &player, double heading);
    void drawRoute();
    // Follow widens the view, when it must, to hold the route's next stop beside CJ.
    void keepNextStopInView();
    // A tick's title while the route is on.
    void showRoute();
    void showItemInfo(const gamelink::MapItem &item);
    // Indoors or paused, the title says so and true is returned; playing again, a title that
    // said so gives way.
    bool showSituation();
    // The kinds drawing and picking show.
    gamelink::KindSet shownKinds() const;
    // A fresh look at the game now, for an input.
    bool refreshGame();
    // The map's own looks, at the trail's pace, while the game is found or live view is on.
    void startLooks();
    // What the map makes of one of its own looks.
    void showLook();
    void stopLooks();
    // A choice changed, by this map's input or another face's: rebuilt from the snapshot shown
    // where the picture would differ.
    void showChoices();
    void showStatus();
    void placeStatusLine();
    void placeLegend();
    void giveLegendIcons();
    // The teleport question beside the item it asks about.
    void placeBeside(QWidget &box, const gamelink::MapItem &item);
    qint64 now() const;

    unsigned int m_mapTexture = 0;
    std::array<unsigned int, gamelink::itemKindCount> m_iconTextures{};
    unsigned int m_sceneList = 0;
    std::unique_ptr<session::GameSession> m_ownSession;
    std::unique_ptr<SessionClock> m_ownClock;
    std::unique_ptr<HuntChoices> m_ownChoices;
    SessionClock &m_looks;
    session::GameSession &m_session;
    HuntChoices &m_choices;
    session::SnapshotPtr m_shot;
    MapState m_state;
    MapImages m_images;
    StatusStrip m_statusLine;
    // Each kind's icon, name and count in the left side bar where there is room, and the keys
    // in the right one; over the map on ? or F1.
    Legend m_legend;
    Legend m_keys;
    bool m_legendAsked = false;
    StatusHold m_hold;
    QElapsedTimer m_clock;
    QTimer m_statusTimer;
    QString m_shownLine;
    // The map's levels being uploaded, finest first, and the finest one uploaded so far.
    std::vector<QImage> m_mapLevels;
    int m_nextMapLevel = 0;
    int m_shownMapEdge = 0;
    int m_fullMapEdge = 0;
    int m_drawnMapEdge = 0;
    // What the current scene list shows.
    ShownScene m_drawn;
    bool m_glReady = false;
    // The title reports why the game cannot be read, or nothing was said yet: the next rebuild
    // that finds the game says so.
    bool m_titleShowsFailure = true;
    bool m_mapDropped = false;
    std::optional<gamelink::MapItem> m_named;
    int m_maxTextureSize = MapImages::maxMapEdge;
    bool m_s3tc = false;
    // The map texture's rows run from the top (a block file), not from the bottom (an image).
    bool m_mapTopDown = false;
};

} // namespace desktop
