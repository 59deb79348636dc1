/*
 * Restores the window's saved geometry from QSettings when constructed, then filters the window's
 * own events. Resizes, moves and state changes restart a 300 ms single-shot timer, so a drag
 * writes its result once after it settles. A close saves at once. forget removes the whole
 * "window" group, which holds the one geometry key.
 */
#include "app/WindowSettings.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace {

const QString geometryKey = QStringLiteral("window/geometry");

} // namespace

WindowSettings::WindowSettings(QWidget *window) : QObject(window), m_window(window)
{
    const QByteArray saved = QSettings().value(geometryKey).toByteArray();
    if (!saved.isEmpty())
        m_window->restoreGeometry(saved);
    m_saveSoon.setSingleShot(true);
    m_saveSoon.setInterval(300);
    connect(&m_saveSoon, &QTimer::timeout, this, &WindowSettings::save);
    m_window->installEventFilter(this);
}

void WindowSettings::forget()
{
    QSettings().remove(QStringLiteral("window"));
}

bool WindowSettings::eventFilter(QObject *watched, QEvent *event)
{
    // Ignores events while the window is hidden, such as those before it first shows.
    if (watched == m_window && m_window->isVisible()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            m_saveSoon.start();
            break;
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    // Passes every event on unchanged; the filter only watches.
    return QObject::eventFilter(watched, event);
}

void WindowSettings::save()
{
    // Stops the timer so that a save triggered by a close is not repeated by a pending one.
    m_saveSoon.stop();
    QSettings().setValue(geometryKey, m_window->saveGeometry());
}
