#pragma once

#include <QLabel>

namespace desktop {

// The status line inside the window, along its edge: the title's text whole, wrapped on two
// lines where one is too short, the letters made smaller only as far as two lines need. The
// window's title is cut by the window manager at its own width; this is not.
class StatusStrip : public QLabel
{
    Q_OBJECT

public:
    static constexpr int lines = 2;
    static constexpr int largestPixels = 13;
    static constexpr int smallestPixels = 9;
    static constexpr int padding = 4;

    explicit StatusStrip(QWidget *parent = nullptr);

    // The text, and the letters' size that holds it at the strip's width.
    void setStatus(const QString &text);
    // Along the top or the bottom of the parent, the whole width; its height fits the text.
    void placeAt(const QRect &area, bool top);
    // The letters' size in pixels that holds the text within two lines of that width: the
    // largest that does, else the smallest (where even that needs a third line, it wraps on).
    static int pixelsFor(const QString &text, const QFont &font, int width);
    // The height of so many lines of the font's text, as word wrap lays them out.
    static int heightOf(int lineCount, const QFont &font);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    void setLetters(int pixels);
};

} // namespace desktop
