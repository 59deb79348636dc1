#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// The map window's size, place and full-screen state, kept across runs in the user's settings
// (QSettings' standard per-user place). Saved shortly after every change rather than at the end,
// so that a run that is killed or crashes keeps what the user last chose.
class WindowSettings : public QObject
{
    Q_OBJECT

public:
    // Restores what an earlier run saved, then watches the window.
    explicit WindowSettings(QWidget *window);

    // --reset-window: the next start is the first size again.
    static void forget();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void save();

    QWidget *m_window;
    QTimer m_saveSoon;
};
