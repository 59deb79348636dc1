#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

// Answers the modal question box once it is open: the box runs its own event loop, so the test
// has to reach it from a timer. Resetting it stops a poll that found no box.
class QuestionAnswerer
{
public:
    void whenOpen(std::function<void(QMessageBox *)> answer)
    {
        m_poll = std::make_unique<QTimer>();
        QTimer *poll = m_poll.get();
        QObject::connect(poll, &QTimer::timeout, [poll, answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                poll->stop();
                answer(box);
            }
        });
        poll->start(20);
    }

    void reset() { m_poll.reset(); }

private:
    std::unique_ptr<QTimer> m_poll;
};
