#pragma once

#include "desktop/HuntChoices.h"
#include "desktop/ImageLoader.h"
#include "desktop/SessionClock.h"
#include "desktop/overlay/Overlay.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace desktop {

// Opens and closes the overlay: for --overlay once, for the map window's O key each time. Its
// images are decoded anew at each opening, off the GUI thread, and go with it when it closes.
class OverlayToggle : public QObject
{
    Q_OBJECT

public:
    // folder: the images' (MapImages::chooseFolder); choices: the hunter's, whose kinds and
    // route it shows, or none for every kind. The overlay looks through the clock.
    OverlayToggle(Overlay::Options options, QString folder, SessionClock &clock,
                  HuntChoices *choices = nullptr);
    ~OverlayToggle() override;

    void toggle();
    Overlay *overlay() const { return m_overlay.get(); }

private:
    Overlay::Options m_options;
    QString m_folder;
    SessionClock &m_clock;
    QPointer<HuntChoices> m_choices;
    std::unique_ptr<Overlay> m_overlay;
    std::unique_ptr<ImageLoader> m_loader;
};

} // namespace desktop
