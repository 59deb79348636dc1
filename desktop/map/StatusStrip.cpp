/*
 * Keeps the status label's text whole within two wrapped lines by picking its letter size.
 * setStatus and width changes call fit, which asks pixelsFor for the largest size that holds the
 * text and applies it through the style sheet. placeAt sizes the strip to its width first, so that
 * fit measures at that width, then sets its height from the chosen letters.
 */
#include "desktop/map/StatusStrip.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace desktop {

namespace {

int wrappedHeight(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    // The height of 1 << 20 leaves room for any amount of text, so only the wrapped height is
    // measured.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

} // namespace

int StatusStrip::heightOf(int lineCount, const QFont &font)
{
    const QFontMetrics metrics(font);
    // One line's height plus the spacing for each further line, so two lines come to height +
    // lineSpacing.
    return metrics.height() + (lineCount - 1) * metrics.lineSpacing();
}

StatusStrip::StatusStrip(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("statusStrip"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLetters(largestPixels);
}

void StatusStrip::setLetters(int pixels)
{
    // The size in the style sheet, which would otherwise put its own font over setFont's.
    setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 170); color: white; "
                                 "padding: %1px 8px; font-size: %2px; }")
                      .arg(padding)
                      .arg(pixels));
    // Applies the style sheet's font now, so that font() and heightForWidth read the new size
    // straight away.
    ensurePolished();
}

int StatusStrip::pixelsFor(const QString &text, const QFont &font, int width)
{
    QFont f = font;
    // Tries 13 down to 10 px; 9 is returned without measuring, since nothing smaller is tried.
    for (int pixels = largestPixels; pixels > smallestPixels; --pixels) {
        f.setPixelSize(pixels);
        // The box may reach a pixel or two past the last line.
        if (wrappedHeight(text, f, width) <= heightOf(lines, f) + 2)
            return pixels;
    }
    return smallestPixels;
}

void StatusStrip::setStatus(const QString &text)
{
    // The same text keeps its letters, so no refit is needed.
    if (text == this->text())
        return;
    setText(text);
    fit();
}

void StatusStrip::placeAt(const QRect &area, bool top)
{
    // Takes the area's width first, so that fit measures the text at the width it will have.
    setGeometry(area.left(), area.top(), area.width(), height());
    fit();
    const int h = heightForWidth(area.width());
    // At the bottom, the strip's last row is the area's last row.
    setGeometry(area.left(), top ? area.top() : area.bottom() + 1 - h, area.width(), h);
}

void StatusStrip::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Only a new width can change the wrap; placeAt's own height change does not refit.
    if (event->oldSize().width() != event->size().width())
        fit();
}

void StatusStrip::fit()
{
    // The text's own width: the label's less its padding on either side.
    const int width = std::max(1, this->width() - 16);
    const int pixels = pixelsFor(text(), font(), width);
    if (pixels != font().pixelSize())
        setLetters(pixels);
}

} // namespace desktop
