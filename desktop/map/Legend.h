#pragma once

#include "gamelink/ItemKind.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

namespace desktop {

// What the map's marks mean: each collectible kind's icon, its name and how many are left (with
// those in cities not open yet), and, as the ? or F1 key shows it, the keys. It fills the side
// bars of a window wider than its map and lies over the map on a key.
class Legend : public QWidget
{
    Q_OBJECT

public:
    using Counts = std::array<qsizetype, gamelink::itemKindCount>;

    explicit Legend(QWidget *parent = nullptr);

    void setIcons(const std::array<QImage, gamelink::itemKindCount> &icons);
    void setCounts(const Counts &left, const Counts &locked);
    void setKeysShown(bool shown);
    bool keysShown() const { return m_keysShown; }
    // The keys alone, for a second side bar.
    void setKindsShown(bool shown);

    // The rows as text, top to bottom: "tags 58 (20 locked)", then with the keys "N  the nearest".
    QStringList lines() const;
    // The keys and what each does, in the order of the manual's table.
    static const std::vector<std::pair<QString, QString>> &keys();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rowHeight() const;

    std::array<QImage, gamelink::itemKindCount> m_icons;
    Counts m_left{};
    Counts m_locked{};
    bool m_keysShown = false;
    bool m_kindsShown = true;
};

} // namespace desktop
