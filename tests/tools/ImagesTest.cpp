/*
 * Checks the committed PNGs in images/ and the packaged application icon against a fresh run of
 * the image generator, then checks the committed images themselves. The map must be an opaque
 * power-of-two square and each kind's icon a round disc on a clear ground; icons must keep
 * distinct mean colours when shrunk, and the trail and route colours, read from the page's script,
 * must stay far in RGB from each other and from every icon's disc colour. imageNames fixes the
 * order: the map first, then one icon per item kind, and later tests drop or single out that first
 * entry by position. main forces Qt's offscreen platform when none is set.
 */
#include "gamelink/ItemKind.h"
#include "gamelink/TextTable.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

const QString sourceDir = QStringLiteral(VELMAP_SOURCE_DIR);

QString name(std::string_view base)
{
    // The string_view is read by its size, so it need not end in a null character.
    return QString::fromLatin1(base.data(), qsizetype(base.size())) + QStringLiteral(".png");
}

QStringList imageNames()
{
    // The map comes first, then kinds 0 to itemKindCount-1 in enum order.
    QStringList names{name(gamelink::TextTable::mapImageName)};
    for (int k = 0; k < gamelink::itemKindCount; ++k)
        names << name(gamelink::TextTable::kindName(static_cast<gamelink::ItemKind>(k)));
    return names;
}

bool fullyOpaque(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return false;
    return true;
}

// The colour an icon shows when the map shrinks it to a handful of pixels.
QColor meanColour(const QImage &image)
{
    // Smooth scaling to one pixel averages the whole image, alpha included.
    const QImage small = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.pixelColor(0, 0);
}

TEST(ImagesTest, generatorRedrawsTheCommittedImages)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess run;
    // The generator takes the output folder and the path for the application icon.
    run.start(QStringLiteral(VELMAP_MKIMAGES),
              {out.path(), out.filePath(QStringLiteral("velmap.png"))});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    QStringList names = imageNames();
    for (const QString &file : names) {
        SCOPED_TRACE(file.toStdString());
        const QImage made(out.filePath(file));
        const QImage committed(sourceDir + QStringLiteral("/images/") + file);
        ASSERT_FALSE(made.isNull());
        ASSERT_FALSE(committed.isNull());
        // Both sides are converted to ARGB32 so only pixel values are compared, not storage
        // formats.
        EXPECT_EQ(made.convertToFormat(QImage::Format_ARGB32),
                  committed.convertToFormat(QImage::Format_ARGB32))
            << "images/ is stale: rebuild the velmap_images target";
    }
    const QImage appIcon(out.filePath(QStringLiteral("velmap.png")));
    EXPECT_EQ(appIcon.convertToFormat(QImage::Format_ARGB32),
              QImage(sourceDir + QStringLiteral("/packaging/velmap.png"))
                  .convertToFormat(QImage::Format_ARGB32));
}

// Each image is a power-of-two square so scaling does not blur it. The map is opaque; an icon is
// a round blip on a transparent ground, so that icons that overlap show each other's edges and the
// map's names between them: its corners clear, its disc opaque to the rim.
TEST(ImagesTest, committedImagesArePowerOfTwoSquaresWithRoundIcons)
{
    const QStringList names = imageNames();
    for (const QString &file : names) {
        SCOPED_TRACE(file.toStdString());
        const QImage image(sourceDir + QStringLiteral("/images/") + file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        // A power of two has one bit set: 64 & 63 is 0, but 48 & 47 is 32.
        EXPECT_EQ(image.width() & (image.width() - 1), 0);
        if (file == names.front()) {
            EXPECT_TRUE(fullyOpaque(image));
            continue;
        }
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        const double r = argb.width() / 2.0;
        // Outside the inscribed disc lies 1 - π/4, about 21.5 percent of the square; requiring
        // more than a sixth leaves room for the rim band that is not counted.
        int clear = 0;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                // Pixel centres sit at +0.5, measured from the square's centre at r, r.
                const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
                const int alpha = qAlpha(argb.pixel(x, y));
                // Pixels between r-1.5 and r+0.5 form the antialiased rim and may have any alpha.
                if (d < r - 1.5)
                    EXPECT_EQ(alpha, 255) << x << "," << y;
                else if (d > r + 0.5) {
                    EXPECT_EQ(alpha, 0) << x << "," << y;
                    ++clear;
                }
            }
        // The corners: a fifth of the square lies outside its disc.
        EXPECT_GT(clear, argb.width() * argb.height() / 6);
    }
}

// The disc's colour: the one most of an icon's opaque pixels have.
QColor discColour(const QImage &icon)
{
    // Only fully opaque pixels are counted, so the rim's blended colours and the clear corners do
    // not vote.
    std::map<QRgb, int> counts;
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) == 255)
                ++counts[argb.pixel(x, y)];
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
    // An icon with no opaque pixel gives an invalid QColor.
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

double colourDistance(const QColor &a, const QColor &b)
{
    // Euclidean distance in RGB, from 0 up to about 441 for black against white.
    return std::hypot(std::hypot(a.red() - b.red(), a.green() - b.green()), a.blue() - b.blue());
}

// The trail and the route are lines among the icons: each must be told from every kind's colour
// at a glance, and from the other. The page names them in its script.
TEST(ImagesTest, trailAndRouteColoursStandApartFromTheKinds)
{
    QFile script(sourceDir + QStringLiteral("/webmap/web/app.js"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    std::vector<std::pair<QString, QColor>> lines;
    for (const QString &name : {QStringLiteral("trailColor"), QStringLiteral("routeColor")}) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("const %1 = '(#[0-9a-f]{6})'").arg(name)).match(text);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        lines.emplace_back(name, QColor(m.captured(1)));
    }
    EXPECT_GT(colourDistance(lines[0].second, lines[1].second), 100.0);
    QStringList names = imageNames();
    // The map is dropped, leaving only kind icons.
    names.removeFirst();
    for (const QString &file : names) {
        const QColor disc = discColour(QImage(sourceDir + QStringLiteral("/images/") + file));
        for (const auto &[name, colour] : lines)
            EXPECT_GT(colourDistance(disc, colour), 100.0)
                << name.toStdString() << " " << colour.name().toStdString() << " looks like "
                << file.toStdString() << "'s " << disc.name().toStdString();
    }
}

TEST(ImagesTest, iconsKeepDistinctColoursAtMapSize)
{
    std::vector<QColor> colours;
    QStringList names = imageNames();
    names.removeFirst();
    for (const QString &file : names)
        colours.push_back(meanColour(QImage(sourceDir + QStringLiteral("/images/") + file)));
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::size_t j = i + 1; j < colours.size(); ++j) {
            // The same RGB distance as colourDistance, on the shrunk mean colours.
            const double distance = std::hypot(std::hypot(colours[i].red() - colours[j].red(),
                                                          colours[i].green() - colours[j].green()),
                                               colours[i].blue() - colours[j].blue());
            EXPECT_GT(distance, 40.0) << names[int(i)].toStdString() << " and "
                                      << names[int(j)].toStdString() << " look alike";
        }
}

} // namespace

int main(int argc, char **argv)
{
    // No display is needed to read images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application exists before any test runs and before gtest parses the arguments.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
