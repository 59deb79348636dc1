#include "mapview/Velmap.h"

#include "gamelink/Geometry.h"
#include "gamelink/ItemKind.h"
#include "gamelink/MapEdge.h"
#include "mapview/KeyCommand.h"
#include "mapview/Picking.h"
#include "mapview/SpriteRuns.h"
#include "mapview/StatusText.h"
#include "mapview/Style.h"

#include <GL/gl.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace mapview {

Q_LOGGING_CATEGORY(mapLoad, "velmap.map", QtWarningMsg)

namespace {

constexpr float iconHalf = Style::iconHalf;

void setColour(const QColor &colour, double alpha = 1.0)
{
    glColor4f(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), float(alpha));
}

} // namespace

Velmap::Velmap(int size, MapImages images, std::unique_ptr<gamelink::ProcessMemory> memory,
               QWidget *parent, std::unique_ptr<sound::SoundOutput> soundOutput)
    : Velmap(size, std::move(images), *new session::GameSession(std::move(memory)), parent,
             std::move(soundOutput))
{
    m_ownSession.reset(&m_session);
}

Velmap::Velmap(int size, MapImages images, session::GameSession &session, QWidget *parent,
               std::unique_ptr<sound::SoundOutput> soundOutput)
    : QOpenGLWidget(parent), m_session(session), m_shot(session.snapshot()), m_state(size),
      m_cue(
          session, [this] { return m_state.kinds(); }, std::move(soundOutput)),
      m_images(std::move(images)), m_statusLine(this)
{
    // Display lists and immediate mode need a compatibility context.
    QSurfaceFormat surface = format();
    surface.setRenderableType(QSurfaceFormat::OpenGL);
    surface.setProfile(QSurfaceFormat::CompatibilityProfile);
    surface.setVersion(2, 1);
    setFormat(surface);

    m_trailTimer.setSingleShot(false);
    // The first size; the user may make it bigger, and the map stays the largest square in it.
    resize(size, size);
    connect(&m_trailTimer, &QTimer::timeout, this, &Velmap::updatePath);
    connect(this, &QOpenGLWidget::frameSwapped, this, &Velmap::sharpenMap);
    // With the route on, the cue leads to the route's next stop, not to whatever is nearest. The
    // cue looks more often than the map refreshes, so the route takes a collect in at that look.
    m_cue.setStop([this]() -> std::optional<gamelink::MapItem> {
        const session::SnapshotPtr shot = m_session.snapshot();
        if (!m_state.routeOn() || shot->status() != gamelink::LinkStatus::Ok ||
            !shot->playerKnown())
            return std::nullopt;
        m_route.update(shot->items(), shownKinds());
        const auto next = m_route.next();
        return next ? std::optional(next->item) : std::nullopt;
    });
    connect(&m_cue, &ProximityCue::failed, this, [this](const QString &reason) {
        m_state.setSound(false);
        setStatus(StatusText::noAudioOutput(reason));
    });
    connect(&m_cue, &ProximityCue::directionUnknown, this, &Velmap::setStatus);

    m_statusLine.setObjectName(QStringLiteral("statusLine"));
    m_statusLine.setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0, 0, 0, 160); color: white; padding: 3px 8px; }"));
    m_statusLine.setTextFormat(Qt::PlainText);
    m_statusLine.setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusLine.hide();
}

Velmap::~Velmap()
{
    // The textures and lists go with the context.
    makeCurrent();
}

QSize Velmap::sizeHint() const
{
    return {m_state.size(), m_state.size()};
}

QSize Velmap::minimumSizeHint() const
{
    return {m_state.size(), m_state.size()};
}

void Velmap::setLiveView(bool on)
{
    m_state.setLiveView(on);
    if (on && m_glReady && !m_trailTimer.isActive())
        m_trailTimer.start(gamelink::TrailRule::intervalMs);
}

bool Velmap::setSound(bool on)
{
    m_state.setSound(on);
    syncSound();
    return m_state.sound() == on;
}

void Velmap::syncSound()
{
    if (m_state.sound() == m_cue.isOn())
        return;
    const QString reason = m_cue.setOn(m_state.sound());
    if (reason.isEmpty())
        return;
    // The map goes on without it; the next B tries again.
    m_state.setSound(false);
    setStatus(StatusText::noAudioOutput(reason));
}

void Velmap::updatePath()
{
    const bool found = refreshGame(true);
    if (!m_state.liveView()) {
        showRoute();
        return;
    }
    // The teleport question runs this tick inside its own loop: a rebuild now would move the
    // view behind the question. The trail goes on recording.
    if (QApplication::activeModalWidget() != nullptr)
        return;
    if (!ShownScene::of(*m_shot, m_state).differsFrom(m_drawn))
        return;
    buildScene(found);
    if (found && !m_state.routeOn())
        showSituation();
    showRoute();
    repaintNow();
}

void Velmap::showRoute()
{
    if (!m_state.routeOn() || m_shot->status() != gamelink::LinkStatus::Ok ||
        QApplication::activeModalWidget() != nullptr)
        return;
    // Measured from the door or paused, the route's figures would tell of a CJ who is not there.
    if (showSituation())
        return;
    if (!m_shot->playerKnown()) {
        setStatus(StatusText::playerNotFound());
        return;
    }
    m_route.update(m_shot->items(), shownKinds());
    setStatus(StatusText::route(m_route));
}

void Velmap::repaintNow()
{
    repaint();
}

void Velmap::mousePressEvent(QMouseEvent *event)
{
    m_state.mousePress(event->buttons(), event->position().toPoint());
    repaintNow();
}

void Velmap::mouseReleaseEvent(QMouseEvent *)
{
    m_state.mouseRelease();
    repaintNow();
}

void Velmap::mouseMoveEvent(QMouseEvent *event)
{
    const bool wasFollowing = m_state.following();
    const bool rebuild = m_state.mouseMove(event->position().toPoint());
    if (wasFollowing && !m_state.following())
        setStatus(StatusText::following(false));
    if (rebuild)
        rebuildScene();
    repaintNow();
}

void Velmap::wheelEvent(QWheelEvent *event)
{
    m_state.wheel(event->angleDelta().y());
    rebuildScene();
    repaintNow();
}

void Velmap::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    if (event->key() == Qt::Key_O) {
        emit overlayKey();
        return;
    }
    const bool routeWasOn = m_state.routeOn();
    const auto title = KeyCommand::apply(m_state, m_session, event->key(), event->modifiers());
    m_shot = m_session.snapshot();
    if (title)
        setStatus(*title);
    // Turned on again, the route is planned anew from where CJ then stands.
    if (m_state.routeOn() != routeWasOn)
        m_route.clear();
    syncSound();
    rebuildScene();
    // A key's own answer stays; any other key shows why CJ is drawn where he is.
    if (!title && m_shot->status() == gamelink::LinkStatus::Ok)
        showSituation();
    repaintNow();
}

bool Velmap::showSituation()
{
    if (const auto text = StatusText::situation(m_shot->situation())) {
        if (windowTitle() != *text)
            setStatus(*text);
        m_titleShowsSituation = true;
        return true;
    }
    // He is out and playing again: the title no longer holds.
    if (m_titleShowsSituation)
        setStatus(StatusText::found(*m_shot));
    return false;
}

void Velmap::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void Velmap::changeEvent(QEvent *event)
{
    QOpenGLWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        m_statusLine.setText(windowTitle());
    if (event->type() == QEvent::WindowStateChange) {
        m_statusLine.setVisible(isFullScreen());
        m_statusLine.setText(windowTitle());
    }
    if (m_statusLine.isVisible()) {
        m_statusLine.setGeometry(0, 0, width(), m_statusLine.sizeHint().height());
        m_statusLine.raise();
    }
}

void Velmap::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (refreshGame() && !m_state.isDragging()) {
        const auto click = Picking::clickToMap(m_state, event->position().toPoint());
        // A copy: the question box below runs the trail timer, which replaces the list.
        if (const auto picked = Picking::pick(m_shot->items(), shownKinds(), click)) {
            m_state.view().centerOn(*picked, 0.75f);
            showItemInfo(*picked);
            // A save is no game to move CJ in; else the game's situation may forbid it.
            const auto refusal = m_shot->origin().kind == session::Origin::Kind::Save
                                     ? std::optional(gamelink::LinkStatus::FromSave)
                                     : StatusText::teleportRefusal(m_shot->situation());
            if (event->button() == Qt::RightButton && refusal &&
                picked->kind != gamelink::ItemKind::CJ) {
                // The game would put him in the void or fight its script: no question to ask.
                setStatus(StatusText::teleportRefused(*picked, *refusal));
                // It holds as long as the situation does.
                m_titleShowsSituation = true;
            } else if (event->button() == Qt::RightButton) {
                rebuildScene();
                repaintNow();
                if (picked->kind != gamelink::ItemKind::CJ) {
                    const auto answer = QMessageBox::question(
                        this, tr("Teleport?"), StatusText::teleportQuestion(*picked),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
                    if (answer == QMessageBox::Yes) {
                        const auto done = m_session.teleport(*picked);
                        if (done.outcome != session::GameSession::TeleportOutcome::Done)
                            setStatus(StatusText::teleportFailed(done.status, m_shot->release()));
                    }
                }
            }
        }
    }
    rebuildScene();
    repaintNow();
}

unsigned int Velmap::uploadTexture(const QImage &image)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.constBits());
    return name;
}

void Velmap::uploadMapLevel()
{
    const int level = --m_nextMapLevel;
    const QImage &image = m_mapLevels[static_cast<std::size_t>(level)];
    glBindTexture(GL_TEXTURE_2D, m_mapTexture);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.constBits());
    // The texture is complete from the finest level uploaded so far down to 1 x 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level);
    m_shownMapEdge = image.width();
}

void Velmap::uploadBlocks()
{
    // GL 1.3's entry point, which Qt resolves where the GL library does not export it (Windows).
    QOpenGLFunctions *gl = context()->functions();
    constexpr GLenum compressedRgbDxt1 = 0x83F0; // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
    const std::vector<mapblocks::BlockLevel> &levels = m_images.blockLevels;
    for (std::size_t i = 0; i < levels.size(); ++i)
        gl->glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), compressedRgbDxt1, levels[i].width,
                                   levels[i].height, 0, GLsizei(levels[i].size),
                                   m_images.blockFile.constData() + levels[i].offset);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, int(levels.size()) - 1);
    m_mapTopDown = true;
    m_nextMapLevel = 0;
    m_fullMapEdge = m_shownMapEdge = levels.front().width;
}

void Velmap::sharpenMap()
{
    if (m_nextMapLevel <= 0 || !m_glReady)
        return;
    makeCurrent();
    uploadMapLevel();
    if (m_nextMapLevel == 0)
        finishMap();
    update();
}

void Velmap::finishMap()
{
    m_mapLevels.clear();
    if (isSignalConnected(QMetaMethod::fromSignal(&Velmap::mapNeeded))) {
        m_images.map = QImage();
        m_images.mapLevels.clear();
        m_images.blockFile.clear();
        m_images.blockLevels.clear();
        m_mapDropped = true;
    }
}

void Velmap::initializeGL()
{
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3);
    glDisable(GL_DEPTH_TEST);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0)
        m_maxTextureSize = maxSize;
    m_s3tc = context()->hasExtension(blocksExtension);

    // Qt calls this again with a fresh context should it ever have to recreate one, and the names
    // of the old context mean nothing there.
    m_sceneList = 0;
    m_glReady = false;
    // A context recreated on a new top-level window comes without a resize, and so without the
    // projection that resizeGL sets.
    resizeGL(width(), height());
    if (!m_images.map.isNull() || !m_images.blockLevels.empty())
        uploadImages();
    else if (m_mapDropped)
        emit mapNeeded();
}

void Velmap::uploadImages()
{
    // Blocks read for a context that took them, and this one does not: the image instead.
    if (!m_images.blockLevels.empty() && !m_s3tc) {
        m_images.blockFile.clear();
        m_images.blockLevels.clear();
        m_mapDropped = true;
        emit mapNeeded();
        return;
    }
    const bool blocks = !m_images.blockLevels.empty();
    if (!blocks && m_images.mapLevels.empty())
        m_images.mapLevels = MapImages::halvings(m_images.map);
    // Decoded before the context's limit was known (a recreated context may also have another):
    // the levels it can't hold are left out.
    m_mapLevels.clear();
    if (!blocks && m_images.map.width() <= m_maxTextureSize)
        m_mapLevels.push_back(m_images.map);
    for (const QImage &level : m_images.mapLevels) {
        if (level.width() <= m_maxTextureSize)
            m_mapLevels.push_back(level);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    m_mapTexture = name;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A large map drawn into a small square shimmers and aliases without mipmaps.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    m_mapTopDown = false;
    if (blocks) {
        uploadBlocks();
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, int(m_mapLevels.size()) - 1);
        // Coarsest first: the levels up to a screenful at once, so that a picture shows at the
        // first frame; each finer one after a frame was shown (sharpenMap), so the map sharpens.
        m_nextMapLevel = int(m_mapLevels.size());
        m_fullMapEdge = m_mapLevels.front().width();
        while (
            m_nextMapLevel > 0 &&
            (m_mapLevels[std::size_t(m_nextMapLevel - 1)].width() <= firstMapEdge || !isVisible()))
            uploadMapLevel();
    }
    for (std::size_t kind = 0; kind < m_iconTextures.size(); ++kind)
        m_iconTextures[kind] = uploadTexture(m_images.icons[kind]);
    if (m_nextMapLevel == 0)
        finishMap();
    m_glReady = true;
    rebuildScene();
}

void Velmap::setImages(MapImages images)
{
    m_images = std::move(images);
    if (!isValid())
        return;
    makeCurrent();
    uploadImages();
    update();
}

void Velmap::resizeGL(int w, int h)
{
    m_state.resize({w, h});
    m_statusLine.setGeometry(0, 0, w, m_statusLine.sizeHint().height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.5, 0.5, 0.5, -0.5, -5, 5);
    glMatrixMode(GL_MODELVIEW);
}

void Velmap::paintGL()
{
    const View &view = m_state.view();
    const double scale = view.scale();
    // Around the map square, and over it while the map is still being decoded: the colour of
    // its grid lines, a calm neutral.
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, qRound(width() * ratio), qRound(height() * ratio));
    const QColor ground = Style::ground();
    glClearColor(float(ground.redF()), float(ground.greenF()), float(ground.blueF()), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // In the framebuffer's own pixels, so that a high-density screen gets the map's detail.
    const QRect square = view.square();
    glViewport(qRound(square.x() * ratio),
               qRound((height() - square.y() - square.height()) * ratio),
               qRound(square.width() * ratio), qRound(square.height() * ratio));
    glLoadIdentity();
    glTranslated(view.centerX() / scale, view.centerY() / scale, 1);
    glScaled(1 / scale, 1 / scale, 1);
    // The scene is built in world units; the view above is in map units.
    glScaled(1.0 / gamelink::worldPerMap, 1.0 / gamelink::worldPerMap, 1);
    if (m_sceneList != 0)
        glCallList(m_sceneList);
    // For the start-up benchmark: when the map's first pixels and its full detail were drawn.
    if (m_glReady && m_drawnMapEdge != m_shownMapEdge) {
        m_drawnMapEdge = m_shownMapEdge;
        qCInfo(mapLoad, "map drawn at %d of %d px%s", m_shownMapEdge, m_fullMapEdge,
               m_mapTopDown ? " from its block file" : "");
    }
}

void Velmap::rebuildScene()
{
    if (!m_glReady)
        return;
    buildScene(refreshGame());
}

bool Velmap::refreshGame(bool lookForTrail)
{
    m_shot = m_session.refresh(lookForTrail).snapshot;
    return m_shot->found();
}

void Velmap::buildScene(bool found)
{
    if (!m_glReady)
        return;
    // Input handlers run outside the GL callbacks, where Qt leaves no context current.
    makeCurrent();
    const GLuint previous = m_sceneList;
    m_sceneList = glGenLists(1);
    glNewList(m_sceneList, GL_COMPILE);

    glBindTexture(GL_TEXTURE_2D, m_mapTexture);
    // The texture's first row is the south edge of an image's, the north edge of a block file's.
    const float south = m_mapTopDown ? 1.0f : 0.0f;
    const float north = 1.0f - south;
    glBegin(GL_QUADS);
    constexpr float edge = gamelink::worldPerMap / 2;
    glTexCoord2f(1, south);
    glVertex3f(edge, edge, 1);
    glTexCoord2f(1, north);
    glVertex3f(edge, -edge, 1);
    glTexCoord2f(0, north);
    glVertex3f(-edge, -edge, 1);
    glTexCoord2f(0, south);
    glVertex3f(-edge, edge, 1);
    glEnd();

    if (found) {
        const auto &items = m_shot->items();
        if (m_state.following() && m_shot->playerKnown())
            m_state.view().centerOn(items.front(), 1.0f);
        // Under the icons, and before them, as following may widen the view and so their size.
        if (m_state.routeOn() && m_shot->playerKnown()) {
            m_route.update(items, shownKinds());
            if (m_state.following())
                keepNextStopInView();
            drawRoute();
        }
        const gamelink::GameSituation &situation = m_shot->situation();
        // The camera and CJ's facing mean nothing at the door he went in by, nor where a scene
        // moved him.
        const bool facingShown = m_state.liveView() &&
                                 shownKinds().contains(gamelink::ItemKind::CJ) &&
                                 !situation.inside() && !situation.inCutscene();
        if (facingShown && situation.view)
            drawViewWedge(items.front(), *situation.view);
        for (const SpriteRuns::Run &run : SpriteRuns::visible(items, shownKinds())) {
            // Faint: out of the hunt until the story opens its city, or CJ shown where he went
            // in.
            const bool faint =
                run.locked || (run.kind == gamelink::ItemKind::CJ && situation.inside());
            if (faint) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glColor4f(1, 1, 1, 0.5f);
            }
            glBindTexture(GL_TEXTURE_2D, m_iconTextures[gamelink::kindIndex(run.kind)]);
            glBegin(GL_QUADS);
            for (std::size_t i = run.begin; i < run.end; ++i)
                drawSprite(items[i].x, items[i].y);
            glEnd();
            if (faint) {
                glColor4f(1, 1, 1, 1);
                glDisable(GL_BLEND);
            }
        }
        if (facingShown && situation.heading)
            drawHeadingPointer(items.front(), *situation.heading);
        if (!m_trailTimer.isActive())
            m_trailTimer.start(gamelink::TrailRule::intervalMs);
        if (m_state.flags() & MapState::trailBit)
            drawTrail();
        if (m_titleShowsFailure && !(m_shot->playerKnown() && showSituation()))
            setStatus(StatusText::found(*m_shot));
    } else {
        // Live view goes on ticking, so that it picks the game up without input.
        if (m_state.liveView()) {
            if (!m_trailTimer.isActive())
                m_trailTimer.start(gamelink::TrailRule::intervalMs);
        } else {
            m_trailTimer.stop();
        }
        if (m_shot->status() == gamelink::LinkStatus::NotRunning)
            showNotRunning({});
        else
            setWindowTitle(StatusText::notFound(*m_shot));
        m_titleShowsFailure = true;
    }
    glEndList();
    if (previous != 0)
        glDeleteLists(previous, 1);
    m_drawn = ShownScene::of(*m_shot, m_state);
}

void Velmap::drawSprite(float x, float y)
{
    const float h = iconHalf * m_state.view().scale() * gamelink::worldPerMap;
    glTexCoord2f(1, 1);
    glVertex3f(x + h, -(y + h), 1);
    glTexCoord2f(1, 0);
    glVertex3f(x + h, -(y - h), 1);
    glTexCoord2f(0, 0);
    glVertex3f(x - h, -(y - h), 1);
    glTexCoord2f(0, 1);
    glVertex3f(x - h, -(y + h), 1);
}

void Velmap::drawTrail()
{
    const session::Trail &trail = *m_shot->trail;
    const auto &points = trail.points();
    if (points.empty())
        return;
    glDisable(GL_TEXTURE_2D);
    setColour(Style::trail());
    glBegin(GL_LINE_STRIP);
    // A player not read in this game session has no place to start the line from, nor one who
    // is away from where the line broke off.
    if (m_shot->playerKnown() && !trail.breakPending()) {
        const gamelink::PathPoint p = m_shot->playerPosition();
        glVertex3f(p.x, -p.y, 1);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        glVertex3f(points[i].x, -points[i].y, 1);
        if (i + 1 < points.size() && !trail.joinsOlder(i)) {
            glEnd();
            glBegin(GL_LINE_STRIP);
        }
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void Velmap::drawViewWedge(const gamelink::MapItem &player, double view)
{
    // A fixed reach on the screen, as the icons have, so that it stays short at every zoom.
    const double reach = 0.1 * double(m_state.view().scale()) * gamelink::worldPerMap;
    constexpr double halfWidth = 30.0;
    constexpr int steps = 12;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 0.85f, 0.3f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(player.x, -player.y, 1);
    for (int i = 0; i <= steps; ++i) {
        // Compass bearings: 0 along +y, 90 along +x.
        const double bearing = view - halfWidth + 2.0 * halfWidth * i / steps;
        glVertex3f(float(double(player.x) + reach * gamelink::Geometry::east(bearing)),
                   -float(double(player.y) + reach * gamelink::Geometry::north(bearing)), 1);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

void Velmap::drawHeadingPointer(const gamelink::MapItem &player, double heading)
{
    // Just outside the icon's square, in the icon's own measure.
    const double h = iconHalf * double(m_state.view().scale()) * gamelink::worldPerMap;
    const double ax = gamelink::Geometry::east(heading);
    const double ay = gamelink::Geometry::north(heading);
    auto vertex = [&](double along, double across) {
        glVertex3f(float(double(player.x) + along * ax + across * ay),
                   -float(double(player.y) + along * ay - across * ax), 1);
    };
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    vertex(2.2 * h, 0.0);
    vertex(1.45 * h, 0.6 * h);
    vertex(1.45 * h, -0.6 * h);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void Velmap::drawRoute()
{
    const auto &stops = m_route.stops();
    if (stops.empty())
        return;
    const gamelink::MapItem &player = m_shot->player();
    const std::size_t strong = std::min(stops.size(), Style::strongLegs);
    glDisable(GL_TEXTURE_2D);
    // The rest of the hunt, faint, first, so that the next legs lie over it where they cross.
    if (stops.size() > strong) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineWidth(2);
        setColour(Style::route(), Style::fadedRoute);
        glBegin(GL_LINE_STRIP);
        for (std::size_t i = strong - 1; i < stops.size(); ++i)
            glVertex3f(stops[i].item.x, -stops[i].item.y, 1);
        glEnd();
        glLineWidth(3);
        glDisable(GL_BLEND);
    }
    setColour(Style::route());
    glBegin(GL_LINE_STRIP);
    glVertex3f(player.x, -player.y, 1);
    for (std::size_t i = 0; i < strong; ++i)
        glVertex3f(stops[i].item.x, -stops[i].item.y, 1);
    glEnd();
    // Textured quads take the current colour as their modulation.
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Velmap::keepNextStopInView()
{
    const auto next = m_route.next();
    if (!next)
        return;
    const gamelink::MapItem &player = m_shot->player();
    const float reach =
        View::toMap(std::max(std::abs(next->item.x - player.x), std::abs(next->item.y - player.y)));
    // CJ stays at the centre; the stop's whole icon (half an edge of 0.015 scale) within the
    // edge, with a little room beyond.
    const float needed = reach / 0.45f;
    View &view = m_state.view();
    if (view.scale() < needed)
        view.setView(view.centerX(), view.centerY(), needed);
}

gamelink::KindSet Velmap::shownKinds() const
{
    // The player's item holds no place of his until he was read: neither drawn nor picked.
    const gamelink::KindSet kinds = m_state.kinds();
    return m_shot->playerKnown() ? kinds : kinds.without(gamelink::ItemKind::CJ);
}

void Velmap::showNotRunning(const QString &prefix)
{
    setStatus(StatusText::notRunning(prefix));
}

void Velmap::showItemInfo(const gamelink::MapItem &item)
{
    setStatus(StatusText::itemInfo(item));
}

void Velmap::setStatus(const QString &title)
{
    setWindowTitle(title);
    m_titleShowsFailure = false;
    m_titleShowsSituation = false;
}

} // namespace mapview
