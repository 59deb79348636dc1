#include "tools/mkimages/IconPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

using gamelink::ItemKind;

namespace {

// Icons are designed on a 32-unit square and scaled to the requested edge.
constexpr qreal designEdge = 32.0;

const QColor rimColour(0x1c, 0x1c, 0x20);
const QColor symbolLight(0xff, 0xff, 0xff);
const QColor symbolDark(0x1c, 0x1c, 0x20);

struct Badge
{
    QColor disc;
    QColor symbol;
};

Badge badgeFor(ItemKind kind)
{
    switch (kind) {
    case ItemKind::CJ:
        return {QColor(0x2e, 0xb8, 0x3a), symbolLight};
    case ItemKind::Tag:
        return {QColor(0xc8, 0x34, 0xd0), symbolLight};
    case ItemKind::Snapshot:
        return {QColor(0x2c, 0x68, 0xe0), symbolLight};
    case ItemKind::Horseshoe:
        return {QColor(0xf2, 0xb4, 0x1c), symbolDark};
    case ItemKind::Oyster:
        return {QColor(0xea, 0xe6, 0xf0), symbolDark};
    case ItemKind::Jump:
        return {QColor(0xe6, 0x42, 0x28), symbolLight};
    }
    return {Qt::gray, symbolLight};
}

// A round blip on a transparent ground, as the game's radar draws them, so that overlapping icons
// stay readable and the map shows between them. The dark rim holds it apart from pale ground.
void drawBadge(QPainter &p, const QColor &disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(rimColour);
    p.drawEllipse(QPointF(16, 16), 15.75, 15.75);
    p.setBrush(disc);
    p.drawEllipse(QPointF(16, 16), 14.25, 14.25);
}

// The player's blip has a white ring inside the dark one, which shows on every ground, dark or
// pale, and marks him apart from every item; the symbol shrinks with the disc.
void drawPlayerBadge(QPainter &p, const QColor &disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(rimColour);
    p.drawEllipse(QPointF(16, 16), 15.75, 15.75);
    p.setBrush(symbolLight);
    p.drawEllipse(QPointF(16, 16), 14.5, 14.5);
    p.setBrush(disc);
    p.drawEllipse(QPointF(16, 16), 12.25, 12.25);
    constexpr qreal shrink = 12.25 / 14.25;
    p.translate(16, 16);
    p.scale(shrink, shrink);
    p.translate(-16, -16);
}

void drawPlayer(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(16, 10.5), 4.6, 4.6);
    QPainterPath body;
    body.moveTo(7.5, 26.5);
    body.cubicTo(7.5, 17.5, 24.5, 17.5, 24.5, 26.5);
    body.closeSubpath();
    p.drawPath(body);
}

void drawSprayCan(QPainter &p, const QColor &c, const QColor &disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(9, 13, 9.5, 14), 2, 2);
    p.drawRect(QRectF(11, 9.5, 5.5, 3.5));
    p.setBrush(disc);
    p.drawRect(QRectF(9, 17, 9.5, 2));
    // The spray: a fan of dots leaving the nozzle.
    p.setBrush(c);
    const std::array<QPointF, 5> dots{QPointF(21, 8.5), QPointF(24, 11), QPointF(21.5, 12.5),
                                      QPointF(25, 7), QPointF(25.5, 14.5)};
    for (const QPointF &d : dots)
        p.drawEllipse(d, 1.5, 1.5);
}

void drawCamera(QPainter &p, const QColor &c, const QColor &disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6, 11.5, 20, 13.5), 2.5, 2.5);
    p.drawRect(QRectF(11.5, 8.5, 8, 4));
    p.setBrush(disc);
    p.drawEllipse(QPointF(16, 18.25), 4.6, 4.6);
    p.setBrush(c);
    p.drawEllipse(QPointF(16, 18.25), 2.2, 2.2);
}

void drawHorseshoe(QPainter &p, const QColor &c)
{
    QPen pen(c, 5.0, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A "U", open at the top, with flat heels.
    QPainterPath shoe;
    shoe.moveTo(9.5, 8);
    shoe.lineTo(9.5, 15);
    shoe.arcTo(QRectF(9.5, 8.5, 13, 15), 180, 180);
    shoe.lineTo(22.5, 8);
    p.drawPath(shoe);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(6.5, 6.5, 6, 2.5));
    p.drawRect(QRectF(19.5, 6.5, 6, 2.5));
}

void drawShell(QPainter &p, const QColor &c, const QColor &disc)
{
    // A scallop: a fan with ribs above a small hinge.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath fan;
    fan.moveTo(16, 25);
    fan.lineTo(6.5, 14);
    fan.cubicTo(7, 5.5, 25, 5.5, 25.5, 14);
    fan.closeSubpath();
    p.drawPath(fan);
    p.drawRect(QRectF(12.5, 23.5, 7, 3.5));
    QPen rib(disc, 1.3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(rib);
    for (const QPointF &end : {QPointF(10.5, 10.5), QPointF(16, 8.5), QPointF(21.5, 10.5)})
        p.drawLine(QPointF(16, 22.5), end);
}

void drawRamp(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF ramp;
    ramp << QPointF(4.5, 25.5) << QPointF(15, 25.5) << QPointF(15, 17.5);
    p.drawPolygon(ramp);
    // The flight path over the gap, ending in an arrow head.
    QPen path(c, 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(path);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(13, 14.5);
    arc.cubicTo(16, 5, 23, 6, 25, 15);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF head;
    head << QPointF(21, 15) << QPointF(28, 14) << QPointF(25.5, 21);
    p.drawPolygon(head);
}

} // namespace

QImage IconPainter::drawIcon(ItemKind kind, int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(edge / designEdge, edge / designEdge);
    const Badge badge = badgeFor(kind);
    if (kind == ItemKind::CJ)
        drawPlayerBadge(p, badge.disc);
    else
        drawBadge(p, badge.disc);
    switch (kind) {
    case ItemKind::CJ:
        drawPlayer(p, badge.symbol);
        break;
    case ItemKind::Tag:
        drawSprayCan(p, badge.symbol, badge.disc);
        break;
    case ItemKind::Snapshot:
        drawCamera(p, badge.symbol, badge.disc);
        break;
    case ItemKind::Horseshoe:
        drawHorseshoe(p, badge.symbol);
        break;
    case ItemKind::Oyster:
        drawShell(p, badge.symbol, badge.disc);
        break;
    case ItemKind::Jump:
        drawRamp(p, badge.symbol);
        break;
    }
    return image;
}

QImage IconPainter::drawAppIcon(int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(edge / 256.0, edge / 256.0);

    // A rounded tile of map: sea, a piece of land, the grid.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7f, 0x9d, 0xb3));
    p.drawPath(tile);
    p.setClipPath(tile);
    QPainterPath land;
    land.moveTo(40, 8);
    land.cubicTo(70, 70, 30, 130, 60, 180);
    land.cubicTo(80, 215, 150, 205, 190, 240);
    land.lineTo(248, 248);
    land.lineTo(248, 8);
    land.closeSubpath();
    p.setBrush(QColor(0xdc, 0xd6, 0xc6));
    p.drawPath(land);
    p.setPen(QPen(QColor(0x55, 0x60, 0x6c, 150), 3));
    for (int i = 1; i < 4; ++i) {
        const qreal at = 8 + i * 60.0;
        p.drawLine(QPointF(at, 8), QPointF(at, 248));
        p.drawLine(QPointF(8, at), QPointF(248, at));
    }

    // The trail, ending at the player.
    QPainterPath trail;
    trail.moveTo(212, 214);
    trail.cubicTo(150, 210, 210, 150, 170, 130);
    trail.cubicTo(140, 115, 120, 130, 96, 92);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trail);
    p.setClipping(false);

    p.setPen(QPen(QColor(0x2a, 0x33, 0x3c), 8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tile);

    // The player's badge, large, so the icon reads at small sizes too.
    const QPointF centre(96, 92);
    const QImage player = drawIcon(ItemKind::CJ, 112);
    QPainterPath round;
    round.addEllipse(centre, 52, 52);
    p.setClipPath(round);
    p.drawImage(QRectF(centre - QPointF(56, 56), QSizeF(112, 112)), player);
    p.setClipping(false);
    p.setPen(QPen(QColor(0x1c, 0x1c, 0x20), 6));
    p.drawEllipse(centre, 52, 52);
    return image;
}
