#pragma once

#include <QApplication>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>

// A wheel turn over the middle of a 512 x 512 map, as the mouse sends it.
inline void sendWheel(QWidget *widget, int delta)
{
    const QPointF pos(256, 256);
    QWheelEvent wheel(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}
