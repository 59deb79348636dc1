#pragma once

#include "desktop/MapImages.h"

#include <QObject>
#include <QString>
#include <memory>

class QThread;

namespace desktop {

// Decodes the images off the GUI thread, so that the window shows at once whatever the map's
// size; the result is handed over on the GUI thread, where the textures are made.
class ImageLoader : public QObject
{
    Q_OBJECT

public:
    explicit ImageLoader(QObject *parent = nullptr);
    // Waits for a decode still running.
    ~ImageLoader() override;

    // Starts decoding the folder's images (see MapImages::load; with blocks the map's block file
    // serves where it can); finished follows on this object's thread. A start while one runs is
    // ignored.
    void start(const QString &folder, int maxTextureSize, bool blocks = false);

    // Valid after finished: whether every image was read, the first that was not, the images.
    bool succeeded() const { return m_ok; }
    const QString &failedPath() const { return m_failedPath; }
    MapImages takeImages() { return std::move(m_images); }

signals:
    void finished();

private:
    QThread *m_thread = nullptr;
    MapImages m_images;
    QString m_failedPath;
    bool m_ok = false;
};

} // namespace desktop
