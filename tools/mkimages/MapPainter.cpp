/*
 * Paints a square map of the game world as layers: sea fill, a land outline with the bay cut out,
 * town ellipses clipped to that land, a coastline stroke, a labelled grid, region names and a
 * north arrow. Every helper places things through a Frame, which maps world coordinates from -3000
 * to 3000 on both axes onto an edge-by-edge image. Pen widths and font sizes are written per 1024
 * pixels and scaled by edge, so the picture looks the same at any size. Each layer paints over the
 * ones before it, so the order in drawMap decides what stays visible.
 */
#include "tools/mkimages/MapPainter.h"

#include "tools/scenario/WorldOutline.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <vector>

namespace {

// The world square spans -worldHalf to +worldHalf on each axis, and that span fills the whole
// image.
constexpr qreal worldHalf = 3000.0;
constexpr int gridStep = 500;

const QColor seaColour(0x9c, 0xb2, 0xc2);
const QColor landColour(0xdd, 0xd8, 0xcb);
const QColor townColour(0xcc, 0xc4, 0xb4);
const QColor coastColour(0x6d, 0x86, 0x99);
const QColor gridColour(0x4c, 0x55, 0x60, 110);
const QColor axisColour(0x3a, 0x42, 0x4c, 170);
const QColor inkColour(0x26, 0x2b, 0x31);
const QColor haloColour(0xf4, 0xf2, 0xec, 220);

// World units to image pixels: +y up, -x left.
class Frame
{
public:
    explicit Frame(int edge) : m_edge(edge) {}
    QPointF at(qreal x, qreal y) const
    {
        // Example at edge 1024: world (0, 0) maps to (512, 512), and (3000, 3000) maps to (1024,
        // 0). The y term is flipped because image rows grow downward.
        return {(x + worldHalf) / (2 * worldHalf) * m_edge,
                (worldHalf - y) / (2 * worldHalf) * m_edge};
    }
    // Example: at edge 1024, 500 world units are 85.33 pixels.
    qreal length(qreal worldUnits) const { return worldUnits / (2 * worldHalf) * m_edge; }
    // A smooth closed outline through the midpoints of the given corners.
    QPainterPath shape(const std::vector<QPointF> &worldPoints) const
    {
        std::vector<QPointF> p;
        for (const QPointF &w : worldPoints)
            p.push_back(at(w.x(), w.y()));
        // Each corner acts only as a quadratic control point, and the path runs between midpoints
        // of neighbouring corners, so it bends near the corners without touching them. The list
        // must be non-empty, because mid takes indices modulo n.
        const std::size_t n = p.size();
        const auto mid = [&](std::size_t i) { return (p[i % n] + p[(i + 1) % n]) / 2; };
        QPainterPath path;
        // The path starts at the midpoint of the last and first corners, which is also where the
        // final quadTo ends, so the outline closes without a seam.
        path.moveTo(mid(n - 1));
        for (std::size_t i = 0; i < n; ++i)
            path.quadTo(p[i], mid(i));
        path.closeSubpath();
        return path;
    }

private:
    int m_edge;
};

// Our own rough outline of the land; the bay between the west city and the north-west county is
// cut out of it.
QPainterPath landShape(const Frame &f)
{
    const QPainterPath main = f.shape({
        {-2780, 2720},  {-2300, 2860},  {-1700, 2800},  {-1100, 2900},  {-400, 2860},
        {300, 2930},    {1100, 2880},   {1900, 2930},   {2600, 2860},   {2880, 2650},
        {2930, 1900},   {2860, 1100},   {2920, 300},    {2870, -500},   {2930, -1300},
        {2880, -2100},  {2940, -2600},  {2650, -2880},  {2000, -2860},  {1500, -2740},
        {1150, -2500},  {900, -2150},   {500, -2020},   {100, -1980},   {-300, -2280},
        {-800, -2600},  {-1400, -2780}, {-2000, -2830}, {-2550, -2700}, {-2870, -2350},
        {-2920, -1700}, {-2960, -900},  {-2930, -100},  {-2960, 700},   {-2900, 1380},
        {-2960, 1750},  {-2900, 2250},
    });
    std::vector<QPointF> bayCorners;
    for (const auto &[x, y] : scenario::world::bay)
        bayCorners.emplace_back(x, y);
    const QPainterPath bay = f.shape(bayCorners);
    // simplified merges the subpaths that subtraction leaves behind into one clean outline, so
    // filling and stroking it draws no inner edges.
    return main.subtracted(bay).simplified();
}

void drawTowns(QPainter &p, const Frame &f)
{
    p.setPen(Qt::NoPen);
    p.setBrush(townColour);
    // drawMap clips this call to the land, so any part of an ellipse over sea or the bay is cut
    // away.
    for (const scenario::world::Ellipse &t : scenario::world::cities)
        p.drawEllipse(f.at(t.x, t.y), f.length(t.rx), f.length(t.ry));
}

void drawHaloText(QPainter &p, const QPointF &centre, const QString &text, const QFont &font,
                  const QColor &ink, qreal halo)
{
    const QFontMetricsF metrics(font);
    // The x term shifts left by half the advance. The baseline is set so the midpoint between
    // ascent and descent lands on centre.y, which centres the text on the point in both
    // directions.
    const QPointF baseline(centre.x() - metrics.horizontalAdvance(text) / 2,
                           centre.y() + (metrics.ascent() - metrics.descent()) / 2);
    QPainterPath path;
    path.addText(baseline, font, text);
    QPainterPathStroker stroker;
    stroker.setWidth(halo);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(haloColour);
    // The stroke around the glyph outlines is filled first in the pale halo colour, and the glyphs
    // go on top. This leaves a rim of halo/2 around each letter, which keeps text readable over
    // grid lines and coast.
    p.drawPath(stroker.createStroke(path));
    p.setBrush(ink);
    p.drawPath(path);
}

void drawGrid(QPainter &p, const Frame &f, int edge)
{
    for (int v = -int(worldHalf) + gridStep; v < int(worldHalf); v += gridStep) {
        p.setPen(
            QPen(v == 0 ? axisColour : gridColour, v == 0 ? edge / 512.0 * 1.5 : edge / 1024.0));
        // vx gives the column of the vertical line at x = v, and hy gives the row of the
        // horizontal line at y = v.
        const QPointF vx = f.at(v, 0);
        const QPointF hy = f.at(0, v);
        p.drawLine(QPointF(vx.x(), 0), QPointF(vx.x(), edge));
        p.drawLine(QPointF(0, hy.y()), QPointF(edge, hy.y()));
    }
    QFont font("DejaVu Sans");
    font.setPixelSize(qRound(edge * 17.0 / 1024));
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const qreal margin = edge * 6.0 / 1024;
    for (int v = -int(worldHalf) + gridStep; v < int(worldHalf); v += gridStep) {
        const QString label = QString::number(v);
        const qreal half = metrics.horizontalAdvance(label) / 2;
        // x along the top and bottom edges, y along the left and right edges.
        const qreal x = f.at(v, 0).x();
        const qreal y = f.at(0, v).y();
        // Top and bottom labels are centred half a text height plus a margin in from the edge.
        // Left and right labels are inset by the margin plus half their width.
        const qreal rise = metrics.height() / 2 + margin;
        drawHaloText(p, QPointF(x, rise), label, font, inkColour, edge * 4.0 / 1024);
        drawHaloText(p, QPointF(x, edge - rise), label, font, inkColour, edge * 4.0 / 1024);
        drawHaloText(p, QPointF(margin + half, y), label, font, inkColour, edge * 4.0 / 1024);
        drawHaloText(p, QPointF(edge - margin - half, y), label, font, inkColour,
                     edge * 4.0 / 1024);
    }
}

void drawRegions(QPainter &p, const Frame &f, int edge)
{
    QFont city("DejaVu Sans");
    city.setPixelSize(qRound(edge * 36.0 / 1024));
    city.setBold(true);
    QFont county("DejaVu Sans");
    county.setPixelSize(qRound(edge * 24.0 / 1024));
    county.setItalic(true);
    county.setLetterSpacing(QFont::PercentageSpacing, 106);
    const QColor cityInk(0x22, 0x26, 0x2c);
    const QColor countyInk(0x5a, 0x4a, 0x36);
    struct Name
    {
        const char *text;
        qreal x, y;
        bool isCity;
    };
    // Each name is centred on its world point. Cities get a larger bold face, counties an italic
    // one.
    const Name names[] = {
        {"Los Santos", 1650, -1600, true},     {"San Fierro", -2150, 250, true},
        {"Las Venturas", 2050, 1800, true},    {"Red County", 1250, -250, false},
        {"Flint County", -700, -1550, false},  {"Whetstone", -2150, -2050, false},
        {"Tierra Robada", -1600, 2150, false}, {"Bone County", 350, 1750, false},
    };
    for (const Name &n : names) {
        const QFont &font = n.isCity ? city : county;
        drawHaloText(p, f.at(n.x, n.y), QString::fromLatin1(n.text), font,
                     n.isCity ? cityInk : countyInk, edge * (n.isCity ? 7.0 : 5.0) / 1024);
    }
}

void drawNorthArrow(QPainter &p, const Frame &f, int edge)
{
    // Example at edge 1024: the tip lands near (935, 48), in the top-right corner. The arrow's
    // barbs reach 30*s below the tip and its notch 22*s, and the "N" is centred 46*s below.
    const QPointF tip = f.at(2480, 2720);
    const qreal s = edge / 1024.0;
    QPolygonF arrow;
    arrow << tip << tip + QPointF(-11 * s, 30 * s) << tip + QPointF(0, 22 * s)
          << tip + QPointF(11 * s, 30 * s);
    p.setPen(QPen(haloColour, 3 * s));
    p.setBrush(inkColour);
    p.drawPolygon(arrow);
    QFont font("DejaVu Sans");
    font.setPixelSize(qRound(edge * 20.0 / 1024));
    font.setBold(true);
    drawHaloText(p, tip + QPointF(0, 46 * s), QStringLiteral("N"), font, inkColour, 4 * s);
}

} // namespace

QImage MapPainter::drawMap(int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    // The sea is the background, and every other layer is painted over it.
    image.fill(seaColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const Frame f(edge);

    const QPainterPath land = landShape(f);
    p.setPen(Qt::NoPen);
    p.setBrush(landColour);
    p.drawPath(land);
    // save and restore confine the land clip to the towns, so the coastline and later layers are
    // not clipped.
    p.save();
    p.setClipPath(land);
    drawTowns(p, f);
    p.restore();
    // The coast is stroked after the towns so it covers town edges along the shore.
    p.setPen(QPen(coastColour, edge * 2.0 / 1024));
    p.setBrush(Qt::NoBrush);
    p.drawPath(land);

    drawGrid(p, f, edge);
    drawRegions(p, f, edge);
    drawNorthArrow(p, f, edge);
    return image;
}
