/*
 * Draws the map's legend as a translucent rounded panel: one row per item kind with its icon,
 * plural name and count left (with how many are locked), then optionally the key table below a
 * blank row. The owner feeds it icons and counts through the setters and chooses which sections
 * show; each setter repaints, and those that change the rows also call updateGeometry so the owner
 * can re-place it by sizeHint. sizeHint, lines and paintEvent all walk the same rows in the same
 * order from kind 1 upward, so a row added to one must be added to the others.
 */
#include "desktop/map/Legend.h"

#include "gamelink/TextTable.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace desktop {

namespace {

constexpr int pad = 8;
constexpr int iconGap = 8;

// The table's name with an "s" added, read as Latin-1.
QString plural(int kind)
{
    const std::string_view name = gamelink::TextTable::kindName(kind);
    return QString::fromLatin1(name.data(), qsizetype(name.size())) + QLatin1Char('s');
}

// Gives "58" with nothing locked and "58 (20 locked)" otherwise, so a kind with no locked items
// keeps a short count.
QString countText(qsizetype left, qsizetype locked)
{
    QString text = QString::number(left);
    if (locked > 0)
        text += QStringLiteral(" (%1 locked)").arg(locked);
    return text;
}

} // namespace

Legend::Legend(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("legend"));
    // Clicks pass through to the map beneath; 13 px is only the starting size, since the owner may
    // set another font later.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
}

void Legend::setIcons(const std::array<QImage, gamelink::itemKindCount> &icons)
{
    m_icons = icons;
    update();
}

void Legend::setCounts(const Counts &left, const Counts &locked)
{
    // Counts come in at every rebuild of the scene, so equal counts skip the repaint.
    if (left == m_left && locked == m_locked)
        return;
    m_left = left;
    m_locked = locked;
    update();
}

void Legend::setKeysShown(bool shown)
{
    m_keysShown = shown;
    // The rows shown change the size hint, so the layout is told as well as the paint.
    updateGeometry();
    update();
}

void Legend::setKindsShown(bool shown)
{
    m_kindsShown = shown;
    updateGeometry();
    update();
}

const std::vector<std::pair<QString, QString>> &Legend::keys()
{
    // Built once on first use and shared by every legend and by callers of keys().
    static const std::vector<std::pair<QString, QString>> all{
        {QStringLiteral("Drag, wheel"), QStringLiteral("pan, zoom")},
        {QStringLiteral("Arrows, + −"), QStringLiteral("move, zoom")},
        {QStringLiteral("C"), QStringLiteral("centre on CJ")},
        {QStringLiteral("1 … 6"), QStringLiteral("show or hide a kind")},
        {QStringLiteral("Ctrl+1 … 6"), QStringLiteral("that kind alone, counted")},
        {QStringLiteral("P, Ctrl+P"), QStringLiteral("trail, clear it")},
        {QStringLiteral("L"), QStringLiteral("live view")},
        {QStringLiteral("F"), QStringLiteral("follow CJ")},
        {QStringLiteral("B"), QStringLiteral("proximity sound")},
        {QStringLiteral("N"), QStringLiteral("the nearest, ringed")},
        {QStringLiteral("R"), QStringLiteral("route")},
        {QStringLiteral("Ctrl+0"), QStringLiteral("count what is left")},
        {QStringLiteral("O"), QStringLiteral("overlay over the game")},
        {QStringLiteral("F11"), QStringLiteral("full screen")},
        {QStringLiteral("Double-click"), QStringLiteral("name it; right: teleport")},
        {QStringLiteral("?, F1"), QStringLiteral("this legend")},
    };
    return all;
}

QStringList Legend::lines() const
{
    QStringList rows;
    // Kind index 0 gets no row. Putting m_kindsShown in the loop condition makes a legend that
    // shows only keys produce no kind rows at all.
    for (int kind = 1; m_kindsShown && kind < gamelink::itemKindCount; ++kind) {
        const auto k = static_cast<std::size_t>(kind);
        rows << plural(kind) + QLatin1Char(' ') + countText(m_left[k], m_locked[k]);
    }
    if (m_keysShown)
        for (const auto &[key, action] : keys())
            rows << key + QStringLiteral("  ") + action;
    return rows;
}

int Legend::rowHeight() const
{
    // Never below 18 px. A font whose line spacing is 12 still gets 18, while one of 20 gets 23.
    return std::max(18, QFontMetrics(font()).lineSpacing() + 3);
}

void Legend::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // rowHeight and every text width depend on the font, so a new font must reach the owner's
    // placement through a fresh size hint.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

QSize Legend::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    // A kind row is the icon (as wide as a row is high), a gap, the name, a gap and the count, so
    // the widest row sets the width.
    for (int kind = 1; m_kindsShown && kind < gamelink::itemKindCount; ++kind) {
        const auto k = static_cast<std::size_t>(kind);
        width = std::max(width, rowHeight() + iconGap + metrics.horizontalAdvance(plural(kind)) +
                                    iconGap +
                                    metrics.horizontalAdvance(countText(m_left[k], m_locked[k])));
    }
    // Starting at -1 without kinds cancels the spacer row added below. With 16 keys that gives -1
    // + 17 = 16 rows; with kinds shown, the extra row is the blank line between the two sections.
    int rows = m_kindsShown ? gamelink::itemKindCount - 1 : -1;
    if (m_keysShown) {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        int keyWidth = 0;
        int actionWidth = 0;
        for (const auto &[key, action] : keys()) {
            // Keys are measured in bold because they are painted in bold.
            keyWidth = std::max(keyWidth, boldMetrics.horizontalAdvance(key));
            actionWidth = std::max(actionWidth, metrics.horizontalAdvance(action));
        }
        width = std::max(width, keyWidth + iconGap + actionWidth);
        rows += int(keys().size()) + 1;
    }
    return {width + 2 * pad, rows * rowHeight() + 2 * pad};
}

void Legend::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x18, 0x20, 215));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const int row = rowHeight();
    const int icon = row - 4;
    int y = pad;
    // Same row order as sizeHint; y advances one row per kind.
    for (int kind = 1; m_kindsShown && kind < gamelink::itemKindCount; ++kind, y += row) {
        const auto k = static_cast<std::size_t>(kind);
        // The icon is 4 px smaller than the row and centred in it vertically.
        const QRect iconBox(pad, y + (row - icon) / 2, icon, icon);
        if (!m_icons[k].isNull())
            p.drawImage(iconBox, m_icons[k]);
        const QRect textBox(pad + icon + iconGap, y, width() - 2 * pad - icon - iconGap, row);
        // What the story has not opened yet is dimmer, as its icons are.
        p.setPen(m_left[k] > 0 && m_left[k] == m_locked[k] ? QColor(0xa0, 0xa6, 0xb0)
                                                           : QColor(Qt::white));
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, plural(kind));
        // Name and count share one box, the name flush left and the count flush right.
        p.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter, countText(m_left[k], m_locked[k]));
    }
    if (!m_keysShown)
        return;
    if (m_kindsShown)
        y += row;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    int keyWidth = 0;
    // The widest key sets one column, so that every action starts at the same x.
    for (const auto &entry : keys())
        keyWidth = std::max(keyWidth, boldMetrics.horizontalAdvance(entry.first));
    for (const auto &[key, action] : keys()) {
        p.setPen(QColor(0xff, 0xd2, 0x3f));
        p.setFont(bold);
        p.drawText(QRect(pad, y, keyWidth + iconGap, row), Qt::AlignLeft | Qt::AlignVCenter, key);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(QRect(pad + keyWidth + iconGap, y, width() - 2 * pad - keyWidth - iconGap, row),
                   Qt::AlignLeft | Qt::AlignVCenter, action);
        y += row;
    }
}

} // namespace desktop
