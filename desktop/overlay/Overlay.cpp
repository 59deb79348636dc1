/*
 * Shows a round, always-on-top minimap disc over the game that takes neither input nor focus.
 * Snapshots arrive from a SessionClock through take. take asks for a faster or slower tick,
 * condenses the snapshot through look into a Shown summary, and updates only when that summary
 * differs from the last one. paintEvent then draws into an offscreen image, on a pool thread when
 * one is free, in layers: map, route, items with rim arrows, the player, a north mark, the
 * situation line and the text band. setImages and follow supply the map image, icons and hunt
 * choices that look and the painters read.
 */
#include "desktop/overlay/Overlay.h"

#include "desktop/StatusText.h"
#include "desktop/Style.h"
#include "desktop/overlay/OverlayLabel.h"
#include "desktop/overlay/RimArrows.h"
#include "gamelink/Geometry.h"
#include "gamelink/MapEdge.h"
#include "gamelink/TextTable.h"
#include "hunt/Nearest.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace desktop {

namespace {

// Copies exactly size bytes as Latin-1, so the view needs no terminating null.
QString latin(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// "tag #12" and "240 m": all a line along the bottom of a small disc holds.
QString nameOf(const gamelink::MapItem &item)
{
    return latin(gamelink::TextTable::kindName(item.kind)) + QStringLiteral(" #") +
           QString::number(item.number);
}

QString metres(double worldDistance)
{
    // Truncated toward zero, so 240.9 shows as "240 m".
    return QString::number(std::trunc(worldDistance), 'f', 0) + QStringLiteral(" m");
}

// The icon's own colour, for the arrow that stands for it on the rim.
QColor meanColour(const QImage &icon)
{
    // Each channel is weighted by alpha, so transparent pixels add nothing: an opaque red pixel
    // beside a fully transparent black one gives pure red. A fully transparent or empty icon has
    // no weight and gets white.
    double r = 0, g = 0, b = 0, weight = 0;
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(line[x]) / 255.0;
            r += qRed(line[x]) * a;
            g += qGreen(line[x]) * a;
            b += qBlue(line[x]) * a;
            weight += a;
        }
    }
    if (weight <= 0)
        return Qt::white;
    return QColor(int(r / weight), int(g / weight), int(b / weight));
}

long tenths(double degrees)
{
    // Angles are kept in rounded tenths of a degree, so 12.34 and 12.31 both become 123 and
    // compare equal in Shown.
    return std::lround(degrees * 10.0);
}

} // namespace

Overlay::Overlay(Options options, std::unique_ptr<gamelink::ProcessMemory> memory, QWidget *parent)
    : Overlay(std::move(options), *new SessionClock(*new session::GameSession(std::move(memory))),
              parent)
{
    // Hands the objects behind the two references to the owning pointers, so the session and clock
    // created above are deleted with the overlay.
    m_ownSession.reset(&m_session);
    m_ownClock.reset(&m_clock);
}

// Flags for a frameless tool window that stays on top, takes no focus, passes input through and is
// placed without the window manager.
Overlay::Overlay(Options options, SessionClock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                          Qt::BypassWindowManagerHint),
      m_options(std::move(options)), m_clock(clock), m_session(clock.session()),
      m_shot(m_session.snapshot()), m_platform(this, m_options.display)
{
    setWindowTitle(QStringLiteral("velmap overlay"));
    setObjectName(QStringLiteral("overlay"));
    // Where a compositing manager runs, what the disc doesn't cover shows the game.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_options.size, m_options.size);
    m_kindColours.fill(Qt::white);
    place();
    ask(tickMs);
    // Takes a fresh snapshot at once instead of waiting for the clock's first tick.
    take(m_clock.refreshNow().snapshot);
}

Overlay::~Overlay()
{
    // The clock's callback captures this, so the registration ends with the widget.
    m_clock.release(this);
}

void Overlay::ask(int intervalMs)
{
    if (m_clock.intervalMs(this) == intervalMs)
        return;
    m_clock.release(this);
    m_clock.ask(
        this, intervalMs,
        [this](const session::GameSession::Refreshed &looked) { take(looked.snapshot); }, false,
        intervalMs < wholeEveryMs ? wholeEveryMs : 0);
}

void Overlay::setImages(const MapImages &images)
{
    // The finest level that still costs little: 300 m of a 4096 map across a 256 disc is
    // already more than a pixel each.
    constexpr int edge = 4096;
    // Starts from the full map and walks mapLevels in order until an image is at most 4096 wide:
    // an 8192 map with levels of 4096 and 2048 yields the 4096 one. If none is that narrow, the
    // last level is kept.
    const QImage *map = &images.map;
    for (const QImage &level : images.mapLevels) {
        if (map->width() <= edge)
            break;
        map = &level;
    }
    // Flipped top to bottom and made opaque RGB32; a null choice leaves the previous map image in
    // place.
    if (!map->isNull())
        m_mapImage = map->mirrored(false, true).convertToFormat(QImage::Format_RGB32);
    // Icons are 7% of the disc and at least 12 pixels: a 256 disc gives 17. They are stored at
    // twice that edge and drawn down.
    const int icon = std::max(12, m_options.size * 7 / 100);
    for (std::size_t kind = 0; kind < m_icons.size(); ++kind) {
        if (images.icons[kind].isNull())
            continue;
        const QImage upright = images.icons[kind].mirrored(false, true);
        m_kindColours[kind] = meanColour(upright);
        m_icons[kind] =
            upright.scaled(icon * 2, icon * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    take(m_session.snapshot());
}

void Overlay::follow(HuntChoices *choices)
{
    // Cuts every connection from the old choices to this overlay, so only the followed choices can
    // trigger a take.
    if (m_choices)
        disconnect(m_choices, nullptr, this, nullptr);
    m_choices = choices;
    if (choices)
        connect(choices, &HuntChoices::changed, this, [this] { take(m_session.snapshot()); });
    take(m_session.snapshot());
}

gamelink::KindSet Overlay::shownKinds() const
{
    return m_choices ? m_choices->kinds() : gamelink::KindSet::all();
}

OverlayProjection Overlay::projection() const
{
    const gamelink::WorldPoint cj = m_shot->items().empty()
                                        ? gamelink::WorldPoint{}
                                        : gamelink::WorldPoint::of(m_shot->player());
    return OverlayProjection(width(), m_options.range, m_shot->situation().view, cj.x, cj.y);
}

bool Overlay::event(QEvent *event)
{
    // The base class handles the event first. The platform is prepared once a native window exists
    // or changes, and the window moves back to its corner on a screen change.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::WinIdChange:
    case QEvent::Show:
        m_platform.prepare();
        break;
    case QEvent::ScreenChangeInternal:
        place();
        break;
    default:
        break;
    }
    return handled;
}

void Overlay::place()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(OverlayPlacement::rect(m_options.corner, screen->geometry(), m_options.size, margin)
             .topLeft());
}

void Overlay::take(const session::SnapshotPtr &shot)
{
    m_shot = shot;
    const bool found = m_shot->found();
    // Ticks faster while the game is found and slower while it isn't.
    ask(found ? tickMs : idleTickMs);
    Shown now = look(found);
    // Snapshots that change nothing drawn cost no repaint.
    if (now == m_shown)
        return;
    // Before the first paint the shape is set on every take, so it is set even when the new flag
    // equals the summary's initial one.
    const bool roundnessChanged = now.composited != m_shown.composited || m_paints == 0;
    m_shown = std::move(now);
    // Without a compositing manager the window is opaque: a round shape lets the corners show
    // the game.
    if (roundnessChanged) {
        if (m_shown.composited)
            clearMask();
        else
            setMask(QRegion(rect(), QRegion::Ellipse));
    }
    update();
}

Overlay::Shown Overlay::look(bool found)
{
    Shown shown;
    // The compositor's selection is looked at once a second: it seldom changes.
    if (m_ticks++ % (1000 / tickMs) == 0 || m_paints == 0)
        m_composited = m_platform.composited();
    shown.composited = m_composited;
    shown.images = !m_mapImage.isNull();
    shown.found = found && m_shot->playerKnown();
    // A platform message replaces everything else and shows on the plain dark disc.
    if (const QString hidden = m_platform.hidden(); !hidden.isEmpty()) {
        shown.found = false;
        shown.text = hidden;
        return shown;
    }
    if (!found) {
        shown.text = StatusText::notFound(*m_shot);
        return shown;
    }
    if (!m_shot->playerKnown()) {
        shown.text = StatusText::playerNotFound();
        return shown;
    }
    const auto &items = m_shot->items();
    const gamelink::GameSituation &situation = m_shot->situation();
    const OverlayProjection rule = projection();
    // The first item is the player; the rest are copied below as the items to show.
    const gamelink::WorldPoint from = gamelink::WorldPoint::of(items.front());
    const QPointF cj = rule.toPixel(from.x, from.y);
    shown.kinds = shownKinds();
    // Stored in quarter pixels, so 100.3 becomes 401 and CJ's position counts as changed only at
    // quarter-pixel resolution.
    shown.px = std::lround(cj.x() * 4);
    shown.py = std::lround(cj.y() * 4);
    if (situation.view)
        shown.view = tenths(*situation.view);
    if (situation.heading)
        shown.heading = tenths(*situation.heading);
    shown.items.assign(items.begin() + 1, items.end());
    // With a route on, the first strongLegs stops become the legs drawn, and the text names the
    // first stop with its straight-line distance from the player. Otherwise it names the nearest
    // item of a shown kind, or says nothing is left.
    if (m_choices && m_choices->routeOn() && !m_choices->route().stops().empty()) {
        const auto &stops = m_choices->route().stops();
        for (std::size_t i = 0; i < std::min(stops.size(), style::strongLegs); ++i)
            shown.legs.push_back(stops[i].item);
        const gamelink::MapItem &next = stops.front().item;
        shown.name = QStringLiteral("next ") + nameOf(next);
        shown.distance = metres(from.distanceTo(gamelink::WorldPoint::of(next)));
    } else if (const auto nearest = hunt::Nearest::find(items, shown.kinds)) {
        shown.name = nameOf(nearest->item);
        shown.distance = metres(nearest->worldDistance);
    } else {
        shown.name = StatusText::nothingLeft();
    }
    if (rule.northUp())
        shown.name = QStringLiteral("north up: ") + shown.name;
    shown.text =
        shown.distance.isEmpty() ? shown.name : shown.name + QStringLiteral(", ") + shown.distance;
    // Only one reason shows: inside first, then paused, then cutscene.
    if (situation.inside())
        shown.situation = QStringLiteral("inside");
    else if (situation.halted())
        shown.situation = QStringLiteral("paused");
    else if (situation.inCutscene())
        shown.situation = QStringLiteral("cutscene");
    return shown;
}

void Overlay::paintEvent(QPaintEvent *)
{
    ++m_paints;
    const qreal ratio = devicePixelRatioF();
    // The frame is sized in device pixels, so it stays sharp on a scaled screen.
    QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    const auto paintAll = [&] {
        QPainter painter(&frame);
        paintFrame(painter);
    };
    // Qt's raster engine hands the spans of a turned or faded image to its global thread pool
    // in small batches and waits for each: for a disc this small, the many wakes a frame cost
    // more than the drawing. Painted from a thread of that pool, it draws them itself; this
    // thread waits for the one hand-off, and paints the frame itself where no thread is free.
    QSemaphore painted;
    // The task captures frame and painted by reference; acquire returns only after the task
    // releases, so both outlive it.
    if (QThreadPool::globalInstance()->tryStart([&] {
            paintAll();
            painted.release();
        }))
        painted.acquire();
    else
        paintAll();
    QPainter painter(this);
    // Source mode copies the frame's alpha too, so transparent corners replace what the window
    // showed before instead of blending over it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), frame);
}

void Overlay::paintFrame(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath disc;
    disc.addEllipse(QRectF(rect()));
    painter.setClipPath(disc);
    // Blended where a compositing manager runs; where none runs, alpha means nothing to the
    // screen and would only darken the map.
    const double opacity = m_shown.composited ? m_options.opacity : 1.0;
    if (!m_shown.found) {
        painter.setOpacity(opacity);
        // Without a found player, only a dark disc and the text are drawn.
        painter.fillRect(rect(), QColor(20, 22, 26));
        painter.setOpacity(1.0);
        paintText(painter);
        return;
    }
    const OverlayProjection rule = projection();
    // The ground and the map as one layer, so that the opacity is the map's and not the
    // ground's shown through it again.
    const qreal ratio = devicePixelRatioF();
    // An opaque layer: paintMap fills it with the ground before the map goes on.
    QImage layer(size() * ratio, QImage::Format_RGB32);
    layer.setDevicePixelRatio(ratio);
    {
        QPainter map(&layer);
        map.setRenderHint(QPainter::SmoothPixmapTransform);
        paintMap(map, rule);
    }
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer);
    painter.setOpacity(1.0);
    // Later layers cover earlier ones: the route lies under the items, the items under the player,
    // and the north mark and labels on top.
    paintRoute(painter, rule);
    paintItems(painter, rule);
    paintPlayer(painter, rule);
    paintNorth(painter, rule);
    paintSituation(painter);
    paintText(painter);
    // The outline is drawn unclipped and inset by one pixel, so its 2-pixel stroke fits inside the
    // widget.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 200), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void Overlay::paintMap(QPainter &painter, const OverlayProjection &rule)
{
    painter.fillRect(rect(), style::ground);
    if (m_mapImage.isNull())
        return;
    const gamelink::WorldPoint cj = gamelink::WorldPoint::of(m_shot->player());
    const double world = gamelink::worldPerMap;
    painter.save();
    // Image pixels to world units (north at row 0), to CJ's offset, to pixels, turned.
    painter.translate(rule.centre());
    painter.rotate(-rule.up());
    painter.scale(rule.scale(), rule.scale());
    painter.translate(-world / 2 - cj.x, -world / 2 + cj.y);
    painter.scale(world / m_mapImage.width(), world / m_mapImage.height());
    // Only the part around CJ: the disc's diagonal holds whatever the turn brings in.
    const double perPixel = m_mapImage.width() / world;
    // In image pixels, the square reaching range world units each way from CJ, clipped to the
    // image; only that part is drawn.
    const double reach = m_options.range * perPixel;
    const QPointF at((cj.x + world / 2) * perPixel, (world / 2 - cj.y) * perPixel);
    const QRect source = QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach)
                             .toAlignedRect()
                             .intersected(m_mapImage.rect());
    painter.setOpacity(mapFade());
    if (!source.isEmpty())
        painter.drawImage(source.topLeft(), m_mapImage, source);
    painter.restore();
}

double Overlay::mapFade() const
{
    if (m_mapImage.isNull())
        return 1.0;
    // Magnified more than twice, the map's letters smear into blurs that the eye reads before
    // the icons: the map fades toward the ground as it is magnified, and keeps its shapes.
    const double magnified =
        (width() / m_options.range) / (m_mapImage.width() / double(gamelink::worldPerMap));
    return std::clamp(2.0 / magnified, style::faintestMap, 1.0);
}

void Overlay::paintNorth(QPainter &painter, const OverlayProjection &rule)
{
    // A mark riding the rim where north lies, as the game's radar has one.
    const double w = width();
    const double r = w / 2;
    const double mark = std::max(7.0, w * 0.045);
    // sin and -cos put angle 0 at the top and turn clockwise. On a 256 disc the mark's radius is
    // 11.52 and its centre lies 114.48 from the middle.
    const double a = rule.screenAngle(0.0) * std::numbers::pi / 180.0;
    const QPointF at = rule.centre() + QPointF(std::sin(a), -std::cos(a)) * (r - mark - 2);
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    painter.setBrush(style::casing);
    painter.drawEllipse(at, mark, mark);
    QFont font = painter.font();
    font.setPixelSize(int(mark * 1.3));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(at - QPointF(mark, mark), QSizeF(2 * mark, 2 * mark)), Qt::AlignCenter,
                     QStringLiteral("N"));
    painter.restore();
}

void Overlay::paintSituation(QPainter &painter)
{
    if (m_shown.situation.isEmpty())
        return;
    // A small line above CJ: why he holds still.
    const double w = width();
    QFont font = painter.font();
    font.setPixelSize(std::max(9, int(w * 0.045)));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 2;
    const double textWidth = metrics.horizontalAdvance(m_shown.situation) + height;
    // The band sits at 26% of the height, above the centre where CJ is. Its own height is added as
    // padding so the round ends clear the text.
    const QRectF band((w - textWidth) / 2, w * 0.26 - height / 2, textWidth, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(band, height / 2, height / 2);
    painter.setPen(QColor(0xff, 0xd2, 0x3f));
    painter.drawText(band, Qt::AlignCenter, m_shown.situation);
}

void Overlay::paintRoute(QPainter &painter, const OverlayProjection &rule)
{
    if (m_shown.legs.empty())
        return;
    QPolygonF line{rule.centre()};
    for (const gamelink::MapItem &stop : m_shown.legs) {
        const gamelink::WorldPoint at = gamelink::WorldPoint::of(stop);
        line << rule.toPixel(at.x, at.y);
    }
    painter.setBrush(Qt::NoBrush);
    // In a dark casing, as on the map.
    const double pen = std::max(2.0, width() / 100.0);
    for (const auto &[colour, w] :
         {std::pair{style::casing, pen * 2}, std::pair{style::route, pen}}) {
        painter.setPen(QPen(colour, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }
    // The next stop ringed, where it lies within the disc.
    const double ring = std::max(12, width() * 7 / 100) * 0.8;
    // line[1] is the first stop; where it lies outside the disc, the clip hides its ring.
    painter.drawEllipse(line[1], ring, ring);
}

void Overlay::paintItems(QPainter &painter, const OverlayProjection &rule)
{
    const auto &items = m_shot->items();
    std::optional<std::size_t> next;
    if (!m_shown.legs.empty()) {
        // The search starts at the second item, as the first is the player; next stays empty when
        // the first leg is not among them.
        const auto found = std::find(items.begin() + 1, items.end(), m_shown.legs.front());
        if (found != items.end())
            next = static_cast<std::size_t>(found - items.begin());
    }
    const double icon = std::max(12, width() * 7 / 100);
    const double arrow = icon * 0.45;
    const auto marks = rule.marks(items, m_shown.kinds, next, icon / 2);
    // Beyond the disc: those about the same way share one arrow, which says how many.
    std::vector<RimArrows::Pointer> pointers;
    std::vector<const OverlayProjection::Mark *> rim;
    const gamelink::WorldPoint cj = gamelink::WorldPoint::of(items.front());
    for (const OverlayProjection::Mark &mark : marks) {
        if (!mark.onRim)
            continue;
        rim.push_back(&mark);
        pointers.push_back({mark.angle, cj.distanceTo(gamelink::WorldPoint::of(items[mark.index])),
                            next && mark.index == *next});
    }
    const double inset = icon / 2;
    for (const RimArrows::Arrow &merged : RimArrows::merge(pointers)) {
        // pointers and rim grow together, so the index that merge returns as nearest picks the
        // matching mark in rim.
        const gamelink::MapItem &item = items[rim[merged.nearest]->index];
        const double a = merged.angle * std::numbers::pi / 180.0;
        const QPointF at =
            rule.centre() + QPointF(std::sin(a), -std::cos(a)) * (rule.radius() - inset);
        painter.save();
        painter.translate(at);
        painter.rotate(merged.angle);
        painter.setPen(QPen(QColor(0, 0, 0, 220), 1.5));
        painter.setBrush(m_kindColours[static_cast<std::size_t>(item.kind)]);
        painter.drawPolygon(QPolygonF{QPointF(0, -arrow), QPointF(arrow * 0.8, arrow * 0.6),
                                      QPointF(-arrow * 0.8, arrow * 0.6)});
        painter.restore();
        if (merged.count > 1) {
            // The count just inside the arrow, upright.
            QFont font = painter.font();
            font.setPixelSize(std::max(8, int(arrow * 1.1)));
            font.setBold(true);
            painter.setFont(font);
            // The count box goes 1.9 arrow lengths toward the centre and is not turned.
            const QPointF label = at - QPointF(std::sin(a), -std::cos(a)) * (arrow * 1.9);
            const QRectF box(label - QPointF(arrow * 1.4, arrow * 0.8),
                             QSizeF(arrow * 2.8, arrow * 1.6));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 170));
            painter.drawRoundedRect(box, arrow * 0.8, arrow * 0.8);
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, QString::number(merged.count));
        }
    }
    for (const OverlayProjection::Mark &mark : marks) {
        const gamelink::MapItem &item = items[mark.index];
        const auto kind = gamelink::kindIndex(item.kind);
        if (mark.onRim)
            continue;
        const QRectF place(mark.at.x() - icon / 2, mark.at.y() - icon / 2, icon, icon);
        painter.setOpacity(item.locked ? 0.5 : 1.0);
        // A kind without an icon gets a dot half the icon's edge, in its colour.
        if (m_icons[kind].isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_kindColours[kind]);
            painter.drawEllipse(place.adjusted(icon / 4, icon / 4, -icon / 4, -icon / 4));
        } else {
            painter.drawImage(place, m_icons[kind]);
        }
        painter.setOpacity(1.0);
    }
}

void Overlay::paintPlayer(QPainter &painter, const OverlayProjection &rule)
{
    // 0.6 of the icon edge: 10.2 on a 256 disc, where the icon is 17.
    const double size = std::max(12, width() * 7 / 100) * 0.6;
    painter.save();
    painter.translate(rule.centre());
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::white);
    const auto heading = m_shot->situation().heading;
    if (!heading) {
        painter.drawEllipse(QPointF(0, 0), size / 2, size / 2);
        painter.restore();
        return;
    }
    painter.rotate(rule.screenAngle(*heading));
    // Longer than wide, so that its tip tells the way at a glance.
    painter.drawPolygon(QPolygonF{QPointF(0, -size * 1.2), QPointF(size * 0.6, size * 0.6),
                                  QPointF(0, size * 0.25), QPointF(-size * 0.6, size * 0.6)});
    painter.restore();
}

void Overlay::paintText(QPainter &painter)
{
    if (m_shown.text.isEmpty())
        return;
    const double w = width();
    QFont font = painter.font();
    font.setPixelSize(std::max(9, int(w * 0.05)));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 4;
    const double top = w * 0.84 - height / 2;
    // The chord at the band's middle is all the width the disc has there.
    const double r = w / 2;
    const double dy = top + height / 2 - r;
    // With w 256 and a band height of 19, the middle lies 87.04 below the centre and the chord is
    // 2·√(16384 - 7576) - 8 ≈ 179.7. max(0, ...) keeps a middle beyond the radius from taking a
    // negative root.
    const double chord = 2 * std::sqrt(std::max(0.0, r * r - dy * dy)) - 8;
    const QRectF band((w - chord) / 2, top, chord, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(band, height / 2, height / 2);
    painter.setPen(Qt::white);
    // The distance kept, the name shortened where the band is short.
    painter.drawText(
        band, Qt::AlignCenter,
        m_shown.name.isEmpty()
            ? metrics.elidedText(m_shown.text, Qt::ElideRight, chord - height / 2)
            : OverlayLabel::fit(m_shown.name, m_shown.distance, metrics, chord - height / 2));
}

} // namespace desktop
