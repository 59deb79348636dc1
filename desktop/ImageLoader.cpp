#include "desktop/ImageLoader.h"

#include <QThread>

namespace desktop {

ImageLoader::ImageLoader(QObject *parent) : QObject(parent) {}

ImageLoader::~ImageLoader()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ImageLoader::start(const QString &folder, int maxTextureSize, bool blocks)
{
    if (m_thread)
        return;
    m_ok = false;
    m_failedPath.clear();
    // The worker writes the results only; they are read after its end, on this thread.
    m_thread = QThread::create([this, folder, maxTextureSize, blocks] {
        MapImages images;
        QString failed;
        m_ok = images.load(folder, &failed, maxTextureSize, blocks);
        m_images = std::move(images);
        m_failedPath = failed;
    });
    // Queued: QThread's finished is emitted on the worker thread.
    connect(
        m_thread, &QThread::finished, this,
        [this] {
            m_thread->wait();
            delete m_thread;
            m_thread = nullptr;
            emit finished();
        },
        Qt::QueuedConnection);
    m_thread->start();
}

} // namespace desktop
