#include "desktop/overlay/OverlayToggle.h"

#include <cstdio>

namespace desktop {

namespace {

// The overlay draws a few hundred metres across a few hundred pixels: a map of this edge is
// sharp there, and a quarter of the largest map's memory.
constexpr int overlayMapEdge = 4096;

} // namespace

OverlayToggle::OverlayToggle(Overlay::Options options, QString folder, SessionClock &clock,
                             HuntChoices *choices)
    : m_options(std::move(options)), m_folder(std::move(folder)), m_clock(clock), m_choices(choices)
{
}

OverlayToggle::~OverlayToggle() = default;

void OverlayToggle::toggle()
{
    if (m_overlay) {
        m_loader.reset();
        m_overlay.reset();
        return;
    }
    m_overlay = std::make_unique<Overlay>(m_options, m_clock);
    if (m_choices)
        m_overlay->follow(m_choices);
    m_loader = std::make_unique<ImageLoader>();
    connect(m_loader.get(), &ImageLoader::finished, this, [this] {
        // Without images the overlay still shows CJ, the items' places and the text.
        if (!m_loader->succeeded())
            std::fprintf(stderr, "velmap: couldn't load %s: the overlay shows no map\n",
                         qPrintable(m_loader->failedPath()));
        else if (m_overlay)
            m_overlay->setImages(m_loader->takeImages());
    });
    m_loader->start(m_folder, overlayMapEdge);
    m_overlay->show();
}

} // namespace desktop
