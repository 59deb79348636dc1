#pragma once

#include "desktop/ImageLoader.h"
#include "desktop/overlay/Overlay.h"
#include "session/GameSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace desktop {

class Velmap;

// Opens and closes the overlay: for --overlay once, for the map window's O key each time. Its
// images are decoded anew at each opening, off the GUI thread, and go with it when it closes.
class OverlayToggle : public QObject
{
    Q_OBJECT

public:
    // folder: the images' (MapImages::chooseFolder); map: the window whose kinds and route it
    // shows and whose O key toggles it, or none. The overlay looks through the session.
    OverlayToggle(Overlay::Options options, QString folder, session::GameSession &session,
                  Velmap *map = nullptr);
    ~OverlayToggle() override;

    void toggle();
    Overlay *overlay() const { return m_overlay.get(); }

private:
    Overlay::Options m_options;
    QString m_folder;
    session::GameSession &m_session;
    QPointer<Velmap> m_map;
    std::unique_ptr<Overlay> m_overlay;
    std::unique_ptr<ImageLoader> m_loader;
};

} // namespace desktop
