#include "desktop/map/Velmap.h"

#include "desktop/StatusText.h"
#include "desktop/Style.h"
#include "desktop/map/KeyCommand.h"
#include "desktop/map/Picking.h"
#include "desktop/map/SpriteRuns.h"
#include "gamelink/Geometry.h"
#include "gamelink/ItemKind.h"
#include "gamelink/MapEdge.h"
#include "hunt/LeftCounts.h"
#include "hunt/Nearest.h"

#include <GL/gl.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace desktop {

Q_LOGGING_CATEGORY(mapLoad, "velmap.map", QtWarningMsg)

namespace {

constexpr float iconHalf = style::iconHalf;

void setColour(const QColor &colour, double alpha = 1.0)
{
    glColor4f(float(colour.redF()), float(colour.greenF()), float(colour.blueF()),
              float(colour.alphaF() * alpha));
}

} // namespace

Velmap::Velmap(int size, MapImages images, std::unique_ptr<gamelink::ProcessMemory> memory,
               QWidget *parent)
    : Velmap(size, std::move(images),
             *new SessionClock(*new session::GameSession(std::move(memory))), *new HuntChoices,
             parent)
{
    m_ownSession.reset(&m_session);
    m_ownClock.reset(&m_looks);
    m_ownChoices.reset(&m_choices);
}

Velmap::Velmap(int size, MapImages images, SessionClock &clock, HuntChoices &choices,
               QWidget *parent)
    : QOpenGLWidget(parent), m_looks(clock), m_session(clock.session()), m_choices(choices),
      m_shot(m_session.snapshot()), m_state(size, choices), m_images(std::move(images)),
      m_statusLine(this), m_legend(this), m_keys(this)
{
    // Display lists and immediate mode need a compatibility context.
    QSurfaceFormat surface = format();
    surface.setRenderableType(QSurfaceFormat::OpenGL);
    surface.setProfile(QSurfaceFormat::CompatibilityProfile);
    surface.setVersion(2, 1);
    setFormat(surface);

    // The first size; the user may make it bigger, and the map stays the largest square in it.
    resize(size, size);
    connect(this, &QOpenGLWidget::frameSwapped, this, &Velmap::sharpenMap);
    // With the route on, the cue leads to the route's next stop, not to whatever is nearest. The
    // cue looks more often than the map refreshes, so the route takes a collect in at that look.
    // A choice another face changed shows here too. Queued, so that the map's own input, which
    // rebuilds anyway, has drawn the change by then.
    connect(&m_choices, &HuntChoices::changed, this, &Velmap::showChoices, Qt::QueuedConnection);

    m_statusLine.setObjectName(QStringLiteral("statusLine"));
    // What is written over the map is there to be read: clicks go through to the map beneath.
    for (QWidget *written : std::initializer_list<QWidget *>{&m_statusLine, &m_legend, &m_keys})
        written->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_keys.setObjectName(QStringLiteral("keys"));
    m_keys.setKindsShown(false);
    m_keys.setKeysShown(true);
    m_legend.hide();
    m_keys.hide();
    giveLegendIcons();
    m_clock.start();
    // A held answer ends, and the end of a situation is told, between the game's ticks too.
    m_statusTimer.setInterval(250);
    connect(&m_statusTimer, &QTimer::timeout, this, &Velmap::showStatus);
    m_statusTimer.start();
}

Velmap::~Velmap()
{
    m_looks.release(this);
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
    m_choices.setLiveView(on);
    if (on && m_glReady)
        startLooks();
}

void Velmap::startLooks()
{
    // Asked again, the looks keep their phase.
    m_looks.ask(
        this, gamelink::TrailRule::intervalMs,
        [this](const session::GameSession::Refreshed &looked) {
            m_shot = looked.snapshot;
            showLook();
        },
        true);
}

void Velmap::stopLooks()
{
    m_looks.release(this);
}

void Velmap::showChoices()
{
    // Behind the teleport question the view stays; the question's end rebuilds.
    if (!m_glReady || QApplication::activeModalWidget() != nullptr ||
        !ShownScene::of(*m_shot, m_state).differsFrom(m_drawn))
        return;
    buildScene(m_shot->found());
    showRoute();
    update();
}

bool Velmap::setSound(bool on)
{
    m_choices.setSound(on);
    // The cue that follows the choices may have refused it.
    return m_choices.sound() == on;
}

void Velmap::updatePath()
{
    m_shot = m_looks.refreshNow(true).snapshot;
    showLook();
}

void Velmap::showLook()
{
    const bool found = m_shot->found();
    if (!m_choices.liveView()) {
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
    if (found && !m_choices.routeOn())
        showSituation();
    showRoute();
    repaintNow();
}

void Velmap::showRoute()
{
    if (QApplication::activeModalWidget() != nullptr)
        return;
    if (!m_choices.routeOn() || m_shot->status() != gamelink::LinkStatus::Ok) {
        m_hold.setRoute({}, now());
        showStatus();
        return;
    }
    // Measured from the door or paused, the route's figures would tell of a CJ who is not there.
    if (showSituation()) {
        m_hold.setRoute({}, now());
        showStatus();
        return;
    }
    if (!m_shot->playerKnown()) {
        m_hold.setRoute({}, now());
        setStatus(StatusText::playerNotFound());
        return;
    }
    m_choices.updateRoute(*m_shot);
    m_hold.setRoute(StatusText::route(m_choices.route()), now());
    showStatus();
}

void Velmap::repaintNow()
{
    repaint();
}

void Velmap::mousePressEvent(QMouseEvent *event)
{
    m_hold.input(now());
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
    const bool wasFollowing = m_choices.following();
    const bool rebuild = m_state.mouseMove(event->position().toPoint());
    if (wasFollowing && !m_choices.following())
        setStatus(StatusText::following(false));
    if (rebuild)
        rebuildScene();
    repaintNow();
}

void Velmap::wheelEvent(QWheelEvent *event)
{
    m_hold.input(now());
    m_state.wheel(event->angleDelta().y());
    rebuildScene();
    repaintNow();
}

void Velmap::keyPressEvent(QKeyEvent *event)
{
    m_hold.input(now());
    if (event->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    if (event->key() == Qt::Key_O) {
        emit overlayKey();
        return;
    }
    if (event->key() == Qt::Key_Question || event->key() == Qt::Key_F1) {
        m_legendAsked = !m_legendAsked;
        placeLegend();
        return;
    }
    const auto title = KeyCommand::apply(m_state, m_looks, event->key(), event->modifiers());
    m_shot = m_session.snapshot();
    if (!m_choices.routeOn())
        m_hold.setRoute({}, now());
    // What the player asked for is held; a toggle's word gives way to the route's line.
    const bool asked = event->key() == Qt::Key_N || event->key() == Qt::Key_C ||
                       ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_0 &&
                        event->key() <= Qt::Key_6);
    if (title && asked)
        answer(*title);
    else if (title)
        setStatus(*title);
    // What N names is ringed, also where follow keeps the view on CJ.
    if (event->key() == Qt::Key_N && m_shot->status() == gamelink::LinkStatus::Ok &&
        m_shot->playerKnown())
        if (const auto nearest = hunt::Nearest::find(m_shot->items(), shownKinds()))
            m_named = nearest->item;
    // Turned on again, the route is planned anew from where CJ then stands.
    rebuildScene();
    // A key's own answer stays; any other key shows why CJ is drawn where he is.
    if (!title && m_shot->status() == gamelink::LinkStatus::Ok)
        showSituation();
    repaintNow();
}

bool Velmap::showSituation()
{
    const gamelink::GameSituation &game = m_shot->situation();
    const StatusHold::Situation situation = game.inside()       ? StatusHold::Situation::Inside
                                            : game.halted()     ? StatusHold::Situation::Paused
                                            : game.inCutscene() ? StatusHold::Situation::Cutscene
                                                                : StatusHold::Situation::Playing;
    m_hold.setSituation(situation, now());
    showStatus();
    return situation != StatusHold::Situation::Playing;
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
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowStateChange) {
        placeStatusLine();
        placeLegend();
    }
}

void Velmap::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_hold.input(now());
    if (refreshGame() && !m_state.isDragging()) {
        const auto click = Picking::clickToMap(m_state, event->position().toPoint());
        // A copy: the question box below runs the trail timer, which replaces the list.
        if (const auto picked = Picking::pick(m_shot->items(), shownKinds(), click)) {
            m_state.view().centerOn(*picked, 0.75f);
            showItemInfo(*picked);
            m_named = *picked;
            // A save is no game to move CJ in; else the game's situation may forbid it.
            const auto refusal = m_shot->origin().kind == session::Origin::Kind::Save
                                     ? std::optional(gamelink::LinkStatus::FromSave)
                                     : StatusText::teleportRefusal(m_shot->situation());
            if (event->button() == Qt::RightButton && refusal &&
                picked->kind != gamelink::ItemKind::CJ) {
                // The game would put him in the void or fight its script: no question to ask.
                answer(StatusText::teleportRefused(*picked, *refusal));
            } else if (event->button() == Qt::RightButton) {
                rebuildScene();
                repaintNow();
                if (picked->kind != gamelink::ItemKind::CJ) {
                    QMessageBox question(QMessageBox::Question, tr("Teleport?"),
                                         StatusText::teleportQuestion(*picked),
                                         QMessageBox::Yes | QMessageBox::No, this);
                    question.setDefaultButton(QMessageBox::NoButton);
                    placeBeside(question, *picked);
                    if (question.exec() == QMessageBox::Yes) {
                        const auto done = m_session.teleport(*picked);
                        if (done.outcome != session::GameSession::TeleportOutcome::Done)
                            answer(StatusText::teleportFailed(done.status, m_shot->release()));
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
    giveLegendIcons();
    makeCurrent();
    uploadImages();
    update();
}

void Velmap::resizeGL(int w, int h)
{
    m_state.resize({w, h});
    placeStatusLine();
    placeLegend();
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
    const QColor ground = style::ground;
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
#if defined(__GLIBC__)
        // Once the full map has reached the screen, the freed images and what the driver built
        // for the first frames sit in malloc's arenas for a reuse that does not come: the map
        // loads again only for a new context. Queued, so that the frame has been handed on first.
        if (m_shownMapEdge == m_fullMapEdge)
            QMetaObject::invokeMethod(
                this, [] { malloc_trim(0); }, Qt::QueuedConnection);
#endif
    }
}

void Velmap::rebuildScene()
{
    if (!m_glReady)
        return;
    buildScene(refreshGame());
}

bool Velmap::refreshGame()
{
    m_shot = m_looks.refreshNow().snapshot;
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
        if (m_choices.following() && m_shot->playerKnown())
            m_state.view().centerOn(items.front(), 1.0f);
        // Under the icons, and before them, as following may widen the view and so their size.
        if (m_choices.routeOn() && m_shot->playerKnown()) {
            m_choices.updateRoute(*m_shot);
            if (m_choices.following())
                keepNextStopInView();
            drawRoute();
        }
        const gamelink::GameSituation &situation = m_shot->situation();
        // The camera and CJ's facing mean nothing at the door he went in by, nor where a scene
        // moved him.
        const bool facingShown = m_choices.liveView() &&
                                 shownKinds().contains(gamelink::ItemKind::CJ) &&
                                 !situation.inside() && !situation.inCutscene();
        // Under the icons, so that the line never hides what it leads through.
        if (m_state.flags() & MapState::trailBit)
            drawTrail();
        if (facingShown && situation.view)
            drawViewWedge(items.front(), *situation.view);
        const auto runs = SpriteRuns::visible(items, shownKinds());
        const auto playerRun = [](const SpriteRuns::Run &run) {
            return run.kind == gamelink::ItemKind::CJ;
        };
        for (const SpriteRuns::Run &run : runs) {
            // CJ comes last, over all of them.
            if (!playerRun(run))
                drawRun(run, run.locked, 1.0f);
        }
        drawRings();
        for (const SpriteRuns::Run &run : runs) {
            // Faint where he went in.
            if (playerRun(run))
                drawRun(run, situation.inside(), style::playerScale);
        }
        if (facingShown && situation.heading)
            drawHeadingPointer(items.front(), *situation.heading);
        startLooks();
        {
            const hunt::LeftCounts::Counts left = hunt::LeftCounts::of(items);
            const hunt::LeftCounts::Counts locked = hunt::LeftCounts::lockedOf(items);
            Legend::Counts shownLeft{};
            Legend::Counts shownLocked{};
            std::copy(left.begin(), left.end(), shownLeft.begin());
            std::copy(locked.begin(), locked.end(), shownLocked.begin());
            m_legend.setCounts(shownLeft, shownLocked);
            placeLegend();
        }
        if (m_titleShowsFailure && !(m_shot->playerKnown() && showSituation()))
            setStatus(StatusText::found(*m_shot));
    } else {
        // Live view goes on ticking, so that it picks the game up without input.
        if (m_choices.liveView())
            startLooks();
        else
            stopLooks();
        // A failure is said at once, over any answer.
        m_hold.say(m_shot->status() == gamelink::LinkStatus::NotRunning
                       ? StatusText::notRunning()
                       : StatusText::notFound(*m_shot),
                   now(), true);
        // Said again at every rebuild, over whatever the title was set to meanwhile.
        m_shownLine.clear();
        showStatus();
        m_titleShowsFailure = true;
    }
    glEndList();
    if (previous != 0)
        glDeleteLists(previous, 1);
    m_drawn = ShownScene::of(*m_shot, m_state);
}

void Velmap::drawRun(const SpriteRuns::Run &run, bool faint, float size)
{
    const auto &items = m_shot->items();
    // Blended always: the icons are round on a transparent ground. Faint: out of the hunt until
    // the story opens its city, or CJ shown where he went in.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, faint ? 0.5f : 1.0f);
    glBindTexture(GL_TEXTURE_2D, m_iconTextures[gamelink::kindIndex(run.kind)]);
    glBegin(GL_QUADS);
    for (std::size_t i = run.begin; i < run.end; ++i)
        drawSprite(items[i].x, items[i].y, size);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
}

std::optional<gamelink::MapItem> Velmap::named() const
{
    if (!m_named)
        return std::nullopt;
    // The list is read anew at every refresh: the item is found again by its kind and number,
    // and once collected it is named no more.
    for (const gamelink::MapItem &item : m_shot->items())
        if (item.kind == m_named->kind && item.number == m_named->number &&
            item.kind != gamelink::ItemKind::CJ)
            return item;
    return std::nullopt;
}

void Velmap::drawRing(const gamelink::MapItem &item, const QColor &colour)
{
    // Around the icon, the same size on the screen at every zoom, in a dark casing.
    const double r =
        double(iconHalf) * 1.45 * double(m_state.view().scale()) * gamelink::worldPerMap;
    constexpr int steps = 32;
    constexpr double turn = 2 * std::numbers::pi / steps;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const auto &[c, width] : {std::pair{style::casing, 6.0f}, std::pair{colour, 3.0f}}) {
        glLineWidth(width);
        setColour(c);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < steps; ++i)
            glVertex3f(float(double(item.x) + r * std::cos(i * turn)),
                       -float(double(item.y) + r * std::sin(i * turn)), 1);
        glEnd();
    }
    glLineWidth(3);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

void Velmap::drawRings()
{
    if (m_choices.routeOn() && m_shot->playerKnown())
        if (const auto next = m_choices.route().next())
            drawRing(next->item, style::route);
    if (const auto item = named(); item && shownKinds().contains(item->kind))
        drawRing(*item, style::namedRing);
}

void Velmap::drawSprite(float x, float y, float size)
{
    const float h = iconHalf * size * m_state.view().scale() * gamelink::worldPerMap;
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
    setColour(style::trail);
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
    const auto outline = [&] {
        glVertex3f(player.x, -player.y, 1);
        for (int i = 0; i <= steps; ++i) {
            // Compass bearings: 0 along +y, 90 along +x.
            const double bearing = view - halfWidth + 2.0 * halfWidth * i / steps;
            glVertex3f(float(double(player.x) + reach * gamelink::Geometry::east(bearing)),
                       -float(double(player.y) + reach * gamelink::Geometry::north(bearing)), 1);
        }
    };
    // A pale fill alone vanished on the pale map: white with a dark edge shows on both.
    setColour(style::wedgeFill);
    glBegin(GL_TRIANGLE_FAN);
    outline();
    glEnd();
    glLineWidth(1.5f);
    setColour(style::wedgeEdge);
    glBegin(GL_LINE_LOOP);
    outline();
    glEnd();
    glLineWidth(3);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

void Velmap::drawHeadingPointer(const gamelink::MapItem &player, double heading)
{
    // Just outside CJ's icon, in the icon's own measure.
    const double h = double(iconHalf) * double(style::playerScale) *
                     double(m_state.view().scale()) * gamelink::worldPerMap;
    const double ax = gamelink::Geometry::east(heading);
    const double ay = gamelink::Geometry::north(heading);
    auto vertex = [&](double along, double across) {
        glVertex3f(float(double(player.x) + along * ax + across * ay),
                   -float(double(player.y) + along * ay - across * ax), 1);
    };
    glDisable(GL_TEXTURE_2D);
    // White in a dark edge, as the wedge: tip, base and half width of each triangle.
    struct Layer
    {
        QColor colour;
        double tip, base, half;
    };
    for (const Layer &layer :
         {Layer{style::casing, 1.75, 1.0, 0.55}, Layer{style::pointer, 1.66, 1.06, 0.4}}) {
        setColour(layer.colour);
        glBegin(GL_TRIANGLES);
        vertex(layer.tip * h, 0.0);
        vertex(layer.base * h, layer.half * h);
        vertex(layer.base * h, -layer.half * h);
        glEnd();
    }
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Velmap::drawRoute()
{
    const auto &stops = m_choices.route().stops();
    if (stops.empty())
        return;
    const gamelink::MapItem &player = m_shot->player();
    const std::size_t strong = std::min(stops.size(), style::strongLegs);
    glDisable(GL_TEXTURE_2D);
    // The rest of the hunt, faint, first, so that the next legs lie over it where they cross.
    if (stops.size() > strong) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineWidth(2);
        setColour(style::route, style::fadedRoute);
        glBegin(GL_LINE_STRIP);
        for (std::size_t i = strong - 1; i < stops.size(); ++i)
            glVertex3f(stops[i].item.x, -stops[i].item.y, 1);
        glEnd();
        glLineWidth(3);
        glDisable(GL_BLEND);
    }
    // The next legs in a dark casing, which holds the cyan apart from the pale land and the sea.
    for (const auto &[colour, width] :
         {std::pair{style::casing, 6.0f}, std::pair{style::route, 3.0f}}) {
        glLineWidth(width);
        setColour(colour);
        glBegin(GL_LINE_STRIP);
        glVertex3f(player.x, -player.y, 1);
        for (std::size_t i = 0; i < strong; ++i)
            glVertex3f(stops[i].item.x, -stops[i].item.y, 1);
        glEnd();
    }
    glLineWidth(3);
    // Textured quads take the current colour as their modulation.
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Velmap::keepNextStopInView()
{
    const auto next = m_choices.route().next();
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
    const gamelink::KindSet kinds = m_choices.kinds();
    return m_shot->playerKnown() ? kinds : kinds.without(gamelink::ItemKind::CJ);
}

void Velmap::showItemInfo(const gamelink::MapItem &item)
{
    answer(StatusText::itemInfo(item));
}

qint64 Velmap::now() const
{
    return m_clock.elapsed();
}

void Velmap::setStatus(const QString &title)
{
    m_hold.say(title, now());
    m_titleShowsFailure = false;
    showStatus();
}

void Velmap::answer(const QString &text)
{
    m_hold.answer(text, now());
    m_titleShowsFailure = false;
    showStatus();
}

void Velmap::showStatus()
{
    // Only what changed is shown: a title set from outside stays until the map says more.
    const QString line = m_hold.line(now());
    if (line == m_shownLine)
        return;
    m_shownLine = line;
    setWindowTitle(line);
}

void Velmap::placeBeside(QWidget &box, const gamelink::MapItem &item)
{
    // Beside the item, not over it: to its right where the screen has room, else to its left,
    // a ring's width away.
    box.adjustSize();
    const QSize size = box.sizeHint().expandedTo(box.size());
    const QPoint global =
        mapToGlobal(m_state.view().mapToWidget(View::toMap(item.x), View::toMap(item.y)).toPoint());
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry()
                              : QRect(global - QPoint(2000, 2000), QSize(4000, 4000));
    const int gap = std::max(24, int(0.03 * m_state.view().square().width()));
    int x = global.x() + gap;
    if (x + size.width() > area.right())
        x = global.x() - gap - size.width();
    const int y = std::clamp(global.y() - size.height() / 2, area.top(),
                             std::max(area.top(), area.bottom() - size.height()));
    box.move(std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width())), y);
}

void Velmap::giveLegendIcons()
{
    // The icons are laid out bottom-up for the textures.
    std::array<QImage, gamelink::itemKindCount> icons;
    for (std::size_t k = 0; k < icons.size(); ++k)
        icons[k] = m_images.icons[k].mirrored(false, true);
    m_legend.setIcons(icons);
}

void Velmap::placeLegend()
{
    const QRect square = m_state.view().square();
    const int top = square.top() + (m_statusLine.isVisible() ? m_statusLine.height() : 0) + 12;
    const int leftBar = square.left();
    const int rightBar = width() - square.right() - 1;
    // Larger letters in wide bars, so that they are filled rather than dotted.
    for (Legend *legend : {&m_legend, &m_keys}) {
        QFont font = legend->font();
        const int pixels = std::clamp(std::min(leftBar, rightBar) / 24, 13, 22);
        if (font.pixelSize() != pixels) {
            font.setPixelSize(pixels);
            legend->setFont(font);
        }
    }
    // Full screen and big windows: the bars beside the map square hold the legend and the
    // keys, rather than lie empty.
    const bool side = leftBar >= m_legend.sizeHint().width() + 16;
    const bool keysBeside = side && rightBar >= m_keys.sizeHint().width() + 16;
    m_legend.setKeysShown(m_legendAsked && !keysBeside);
    const QSize legend = m_legend.sizeHint();
    if (side)
        m_legend.setGeometry((leftBar - legend.width()) / 2, top, legend.width(), legend.height());
    else
        m_legend.setGeometry(square.left() + 8, top, legend.width(), legend.height());
    m_legend.setVisible(side || m_legendAsked);
    const QSize keys = m_keys.sizeHint();
    m_keys.setGeometry(square.right() + 1 + (rightBar - keys.width()) / 2, top, keys.width(),
                       keys.height());
    m_keys.setVisible(keysBeside);
    m_legend.raise();
    m_keys.raise();
}

void Velmap::placeStatusLine()
{
    m_statusLine.setStatus(windowTitle());
    m_statusLine.setVisible(!windowTitle().isEmpty());
    m_statusLine.placeAt(rect(), true);
    m_statusLine.raise();
}

} // namespace desktop
