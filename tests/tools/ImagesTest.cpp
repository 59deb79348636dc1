#include "gamelink/ItemKind.h"
#include "gamelink/TextTable.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QString sourceDir = QStringLiteral(VELMAP_SOURCE_DIR);

QString name(std::string_view base)
{
    return QString::fromLatin1(base.data(), qsizetype(base.size())) + QStringLiteral(".png");
}

QStringList imageNames()
{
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
    const QImage small = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.pixelColor(0, 0);
}

TEST(ImagesTest, generatorRedrawsTheCommittedImages)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess run;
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
        EXPECT_EQ(made.convertToFormat(QImage::Format_ARGB32),
                  committed.convertToFormat(QImage::Format_ARGB32))
            << "images/ is stale: rebuild the velmap_images target";
    }
    const QImage appIcon(out.filePath(QStringLiteral("velmap.png")));
    EXPECT_EQ(appIcon.convertToFormat(QImage::Format_ARGB32),
              QImage(sourceDir + QStringLiteral("/packaging/velmap.png"))
                  .convertToFormat(QImage::Format_ARGB32));
}

// Icons are drawn without blending: a transparent pixel would show its colour, so every image
// must be opaque; each is a power-of-two square so scaling does not blur it.
TEST(ImagesTest, committedImagesAreOpaquePowerOfTwoSquares)
{
    for (const QString &file : imageNames()) {
        SCOPED_TRACE(file.toStdString());
        const QImage image(sourceDir + QStringLiteral("/images/") + file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(image.width() & (image.width() - 1), 0);
        EXPECT_TRUE(fullyOpaque(image));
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
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
