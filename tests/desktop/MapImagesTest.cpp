#include "desktop/MapImages.h"

#include "desktop/ImageLoader.h"
#include "desktop/map/Velmap.h"
#include "tests/desktop/LargePng.h"
#include "tests/desktop/LinkFixture.h"
#include "tests/desktop/SendWheel.h"
#include "tests/desktop/TestImages.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QOpenGLWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstring>

using desktop::MapImages;
using desktop::Velmap;

namespace {

const QColor gridColour = testimages::gridColor;

// A folder of the test icons and a generated map of the given edge.
bool writeFolder(const QString &folder, int mapEdge)
{
    return testimages::writeAll(folder) && largepng::write(folder + "/map.png", mapEdge);
}

// The colour a texel of the stored (bottom-up RGBA) texture holds at image position (x, y).
QColor texel(const QImage &texture, int x, int y)
{
    const uchar *p = texture.constScanLine(texture.height() - 1 - y) + 4 * x;
    return QColor(p[0], p[1], p[2]);
}

// Grey levels of the frame in a square around its centre.
struct Levels
{
    int darkest = 255;
    int lightest = 0;
};

Levels centreLevels(const QImage &frame, int half)
{
    Levels levels;
    for (int y = 256 - half; y < 256 + half; ++y) {
        for (int x = 256 - half; x < 256 + half; ++x) {
            const QColor c = frame.pixelColor(x, y);
            const int grey = std::max({c.red(), c.green(), c.blue()});
            levels.darkest = std::min(levels.darkest, grey);
            levels.lightest = std::max(levels.lightest, grey);
        }
    }
    return levels;
}

// The map's block file made beside it by velmap-mkmap, as a player makes it.
bool writeBlocks(const QString &folder)
{
    QProcess mkmap;
    mkmap.start(QStringLiteral(VELMAP_MKMAP),
                {QStringLiteral("--force"), QStringLiteral("--blocks"), folder + "/map.png"});
    return mkmap.waitForFinished(120000) && mkmap.exitStatus() == QProcess::NormalExit &&
           mkmap.exitCode() == 0;
}

// The mean and the largest difference of any colour channel in the frames' map square.
std::pair<double, int> difference(const QImage &a, const QImage &b)
{
    long long sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            for (const int d : {p.red() - q.red(), p.green() - q.green(), p.blue() - q.blue()}) {
                sum += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return {double(sum) / (3.0 * a.width() * a.height()), largest};
}

std::unique_ptr<gamelink::ProcessMemory> noGame()
{
    LinkFixture fixture;
    fixture.image->setAttachResult(gamelink::AttachResult::NotRunning);
    return std::move(fixture.memory);
}

} // namespace

class MapImagesTest : public QObject
{
    Q_OBJECT

private slots:
    void textureEdge_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("edge");
        QTest::newRow("1000 x 700") << QSize(1000, 700) << 512;
        QTest::newRow("512 x 512") << QSize(512, 512) << 512;
        QTest::newRow("513 x 20") << QSize(513, 20) << 512;
        QTest::newRow("300 x 2100") << QSize(300, 2100) << 2048;
        QTest::newRow("1 x 1") << QSize(1, 1) << 1;
        QTest::newRow("32 x 32") << QSize(32, 32) << 32;
        QTest::newRow("3 x 1") << QSize(3, 1) << 2;
    }
    void textureEdge()
    {
        QFETCH(QSize, image);
        QTEST(MapImages::textureEdge(image.width(), image.height()), "edge");
    }

    void textureIsSquareRgbaBottomUp()
    {
        const QImage texture = MapImages::toTexture(testimages::quadrantMap(1000, 700));
        QCOMPARE(texture.size(), QSize(512, 512));
        QCOMPARE(texture.format(), QImage::Format_RGBA8888);
        // Stretched without keeping the aspect ratio, rows stored from the bottom up: the first
        // stored row is the image's bottom edge.
        const uchar *first = texture.constScanLine(0);
        QCOMPARE(QColor(first[0], first[1], first[2]), testimages::bottomLeft);
        QCOMPARE(int(first[3]), 255);
        const uchar *last = texture.constScanLine(511) + 511 * 4;
        QCOMPARE(QColor(last[0], last[1], last[2]), testimages::topRight);
    }

    // Which file the error names: the map first, then the icons in kind order.
    void loadOrder_data()
    {
        QTest::addColumn<QString>("broken");   // file to spoil; empty: remove the folder
        QTest::addColumn<QByteArray>("bytes"); // its new content; empty with "remove": delete
        QTest::addColumn<QString>("named");
        QTest::newRow("no folder") << "" << QByteArray() << "map.png";
        QTest::newRow("map missing") << "map.png" << QByteArray("remove") << "map.png";
        QTest::newRow("tag missing") << "tag.png" << QByteArray("remove") << "tag.png";
        QTest::newRow("jump missing") << "jump.png" << QByteArray("remove") << "jump.png";
        QTest::newRow("zero bytes") << "map.png" << QByteArray("") << "map.png";
        QTest::newRow("garbage") << "oyster.png" << QByteArray("not a picture at all")
                                 << "oyster.png";
        QTest::newRow("truncated") << "CJ.png" << QByteArray("truncate") << "CJ.png";
    }
    void loadOrder()
    {
        QFETCH(QString, broken);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/images/";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(testimages::writeAll(folder));
        if (broken.isEmpty()) {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (bytes == "remove") {
            QVERIFY(QFile::remove(folder + broken));
        } else {
            QFile file(folder + broken);
            QByteArray content = bytes;
            if (bytes == "truncate") {
                QVERIFY(file.open(QIODevice::ReadOnly));
                content = file.readAll().left(60);
                file.close();
            }
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        MapImages images;
        QString failed;
        QVERIFY(!images.load(folder, &failed));
        QFETCH(QString, named);
        QCOMPARE(failed, folder + named);
    }

    void loadsEveryImage()
    {
        QTemporaryDir dir;
        QVERIFY(testimages::writeAll(dir.path()));
        MapImages images;
        QString failed;
        QVERIFY(images.load(dir.path() + "/", &failed));
        QCOMPARE(images.map.size(), QSize(256, 256));
        for (const QImage &icon : images.icons)
            QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(images.icons[3].pixelColor(0, 0), testimages::iconColors[3]);
        // The map's mipmap levels come with it, 128 down to 1.
        QCOMPARE(images.mapLevels.size(), std::size_t(8));
        QCOMPARE(images.mapLevels.front().size(), QSize(128, 128));
        QCOMPARE(images.mapLevels.back().size(), QSize(1, 1));
    }

    // Each level is the one above it halved, every texel the rounded mean of four, each channel
    // on its own (alpha too).
    void levelsHalveTheOneAbove()
    {
        QImage texture(4, 4, QImage::Format_RGBA8888);
        const uchar rows[4][16] = {
            {0, 0, 0, 255, 1, 10, 100, 255, 8, 8, 8, 0, 8, 8, 8, 0},
            {0, 0, 1, 255, 1, 10, 100, 255, 8, 8, 8, 0, 8, 8, 8, 4},
            {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255},
            {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255},
        };
        for (int y = 0; y < 4; ++y)
            std::memcpy(texture.scanLine(y), rows[y], 16);
        const std::vector<QImage> levels = MapImages::halvings(texture);
        QCOMPARE(levels.size(), std::size_t(2));
        QCOMPARE(levels[0].size(), QSize(2, 2));
        QCOMPARE(levels[1].size(), QSize(1, 1));
        const auto bytes = [](const QImage &image, int y) {
            return QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)),
                              image.width() * 4);
        };
        // (0 + 1 + 0 + 1) / 4 = 0.5 rounds up, (0 + 0 + 0 + 4) / 4 = 1.
        QCOMPARE(bytes(levels[0], 0), QByteArray("\x01\x05\x32\xff\x08\x08\x08\x01", 8));
        QCOMPARE(bytes(levels[0], 1), QByteArray("\xff\x00\x00\xff\x40\x40\x40\xff", 8));
        // From the level above, not from the texture: (1 + 8 + 255 + 64) / 4 = 82.
        QCOMPARE(bytes(levels[1], 0), QByteArray("\x52\x13\x1f\xc0", 4));
    }

    void folders()
    {
        QCOMPARE(MapImages::searchFolders("/opt/velmap/bin"),
                 (QStringList{"./images/", "/opt/velmap/share/velmap/images/",
                              "/opt/velmap/bin/images/"}));
        // A folder counts by the map it holds, not by existing.
        QTemporaryDir dir;
        const QString missing = dir.path() + "/nothing/";
        const QString unrelated = dir.path() + "/photos/";
        const QString complete = dir.path() + "/images/";
        QVERIFY(QDir().mkpath(unrelated));
        QVERIFY(testimages::quadrantMap().save(unrelated + "CJ.png"));
        QVERIFY(QDir().mkpath(complete + "map.png/")); // a folder of that name is no map either
        QVERIFY(QDir().mkpath(dir.path() + "/maps/"));
        const QString maps = dir.path() + "/maps/";
        QVERIFY(testimages::writeAll(maps));
        QCOMPARE(MapImages::chooseFolder({missing, maps}), maps);
        QCOMPARE(MapImages::chooseFolder({unrelated, maps}), maps);
        QCOMPARE(MapImages::chooseFolder({complete, unrelated, maps}), maps);
        QCOMPARE(MapImages::chooseFolder({maps, missing}), maps);
        QCOMPARE(MapImages::chooseFolder({unrelated, missing}), unrelated);
        QCOMPARE(MapImages::chooseFolder({missing, unrelated}), missing);
    }

    void mapEdge_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("maxTextureSize");
        QTest::addColumn<int>("edge");
        QTest::newRow("shipped") << QSize(1024, 1024) << 16384 << 1024;
        QTest::newRow("above the cap") << QSize(16384, 16384) << 16384 << 8192;
        QTest::newRow("at the cap") << QSize(8192, 8192) << 16384 << 8192;
        QTest::newRow("GL limit below") << QSize(8192, 8192) << 4096 << 4096;
        QTest::newRow("GL limit not a power of two") << QSize(5000, 3000) << 3000 << 2048;
        QTest::newRow("between powers") << QSize(6000, 6000) << 16384 << 4096;
        QTest::newRow("long side counts") << QSize(300, 10000) << 16384 << 8192;
    }
    void mapEdge()
    {
        QFETCH(QSize, image);
        QFETCH(int, maxTextureSize);
        QTEST(MapImages::mapEdge(image.width(), image.height(), maxTextureSize), "edge");
    }

    // Beyond Qt's 128 MB limit and the texture cap: read at 8192 while decoding, upright.
    void largestMapOpensScaled()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/map.png";
        QVERIFY(largepng::write(path, 16384));
        const int limit = QImageReader::allocationLimit();
        const QImage map = MapImages::readMap(path, 16384);
        QCOMPARE(QImageReader::allocationLimit(), limit);
        QCOMPARE(map.size(), QSize(8192, 8192));
        QCOMPARE(map.format(), QImage::Format_RGBA8888);
        QVERIFY(testimages::near(texel(map, 10, 10), testimages::topLeft));
        QVERIFY(testimages::near(texel(map, 8180, 10), testimages::topRight));
        QVERIFY(testimages::near(texel(map, 10, 8180), testimages::bottomLeft));
        QVERIFY(testimages::near(texel(map, 8180, 8180), testimages::bottomRight));
        // Still refused by any other read: the limit was raised for the map alone.
        QImageReader other(path);
        QImage image;
        QVERIFY(!other.read(&image));
    }

    // An 8192 map: the window shows the grid colour while it decodes, the GUI thread stays free,
    // then the map shows, mipmapped when the whole of it is in view and sharp when zoomed in.
    void largeMapDraws()
    {
        QTemporaryDir dir;
        QVERIFY(writeFolder(dir.path(), 8192));
        Velmap map(512, MapImages{}, noGame());
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QVERIFY(map.isValid());
        QVERIFY(!map.isMapShown());
        const QImage waiting = map.grabFramebuffer();
        QVERIFY(testimages::near(waiting.pixelColor(10, 10), gridColour, 2));
        QVERIFY(testimages::near(waiting.pixelColor(256, 256), gridColour, 2));
        QVERIFY(map.windowTitle().isEmpty());

        desktop::ImageLoader loader;
        QSignalSpy finished(&loader, &desktop::ImageLoader::finished);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        loader.start(dir.path() + "/", map.maxTextureSize());
        QVERIFY(finished.wait(60000));
        // A decode of seconds: a blocked GUI thread would have seen no tick at all.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(loader.succeeded());
        QSignalSpy frames(&map, &QOpenGLWidget::frameSwapped);
        map.setImages(loader.takeImages());
        QVERIFY(map.isMapShown());
        QCOMPARE(map.windowTitle(), QString("GTA:SA NOT running?!"));
        // The coarse levels show at once; 2048, 4096 and 8192 follow, a frame each.
        QVERIFY(!map.isMapSharp());
        QTRY_VERIFY_WITH_TIMEOUT(map.isMapSharp(), 30000);
        QVERIFY2(frames.count() >= 3, qPrintable(QString::number(frames.count())));

        const QImage whole = map.grabFramebuffer();
        QVERIFY(testimages::near(whole.pixelColor(10, 10), testimages::topLeft));
        QVERIFY(testimages::near(whole.pixelColor(501, 10), testimages::topRight));
        QVERIFY(testimages::near(whole.pixelColor(10, 501), testimages::bottomLeft));
        QVERIFY(testimages::near(whole.pixelColor(501, 501), testimages::bottomRight));
        // 16 texels a pixel: the stripes (one white in three) average to a third of white; a
        // texture without mipmaps samples two texels and shows black, white and halves.
        const Levels far = centreLevels(whole, 24);
        QVERIFY2(far.darkest >= 60 && far.lightest <= 110,
                 qPrintable(QString("%1..%2").arg(far.darkest).arg(far.lightest)));

        sendWheel(&map, 4000);
        QCOMPARE(map.state().view().scale(), desktop::View::minScale);
        // 1.25 pixels a texel: the stripes themselves.
        const Levels near = centreLevels(map.grabFramebuffer(), 24);
        QVERIFY2(near.darkest <= 30 && near.lightest >= 200,
                 qPrintable(QString("%1..%2").arg(near.darkest).arg(near.lightest)));
    }

    // Where the GL takes S3TC (Mesa's llvmpipe does) the map's block file is the texture: the
    // picture is the image's within what BC1 loses, the whole map as its middle seen close.
    void blockFileShowsTheImagesPicture_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<double>("meanBound");
        QTest::addColumn<int>("largestBound");
        // Two colours to a block: BC1 holds them as they are.
        QTest::newRow("test map") << false << 0.5 << 4;
        // Lettering and thin lines over smooth ground: BC1's four colours to a block show.
        QTest::newRow("shipped map") << true << 2.0 << 64;
    }

    void blockFileShowsTheImagesPicture()
    {
        QFETCH(bool, shipped);
        QFETCH(double, meanBound);
        QFETCH(int, largestBound);
        QTemporaryDir dir;
        QVERIFY(writeFolder(dir.path(), 1024));
        if (shipped) {
            QVERIFY(QFile::remove(dir.path() + "/map.png"));
            QVERIFY(QFile::copy(VELMAP_SOURCE_DIR "/images/map.png", dir.path() + "/map.png"));
        }
        QVERIFY(writeBlocks(dir.path()));
        Velmap fromImage(512, MapImages{}, noGame());
        Velmap fromBlocks(512, MapImages{}, noGame());
        for (Velmap *map : {&fromImage, &fromBlocks}) {
            map->show();
            QVERIFY(QTest::qWaitForWindowExposed(map));
        }
        if (!fromBlocks.takesBlocks())
            QSKIP("the GL takes no S3TC");
        for (const bool blocks : {false, true}) {
            MapImages images;
            QString failed;
            QVERIFY2(images.load(dir.path() + "/", &failed, fromBlocks.maxTextureSize(), blocks),
                     qPrintable(failed));
            QCOMPARE(images.blockLevels.empty(), !blocks);
            QCOMPARE(images.map.isNull(), blocks);
            if (blocks) {
                QCOMPARE(images.blockLevels.front().width, 1024);
                // Half a byte a pixel, an eighth of the image's four; the levels a third more.
                QVERIFY(images.blockFile.size() <= qsizetype(1024 * 1024 / 2 * 4 / 3 + 64));
            }
            Velmap &map = blocks ? fromBlocks : fromImage;
            map.setImages(std::move(images));
            QTRY_VERIFY_WITH_TIMEOUT(map.isMapSharp(), 30000);
        }
        if (!shipped) {
            const QImage shown = fromBlocks.grabFramebuffer();
            QVERIFY(testimages::near(shown.pixelColor(10, 10), testimages::topLeft));
            QVERIFY(testimages::near(shown.pixelColor(501, 501), testimages::bottomRight));
        }
        for (const int notches : {0, 4000}) {
            if (notches) {
                sendWheel(&fromImage, notches);
                sendWheel(&fromBlocks, notches);
            }
            const auto [mean, largest] =
                difference(fromImage.grabFramebuffer(), fromBlocks.grabFramebuffer());
            qInfo("block file against image, %s: mean difference %.2f, largest %d of 255",
                  notches ? "the middle close up" : "the whole map", mean, largest);
            QVERIFY2(mean < meanBound && largest <= largestBound,
                     qPrintable(QString("mean %1, largest %2").arg(mean).arg(largest)));
        }
    }

    // The block file serves only when it is not older than the image and whole; else the image.
    void blockFileServesOnlyWhenItCan_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("warning");
        QTest::newRow("made after the image") << "" << true << "";
        QTest::newRow("older than the image") << "older" << false << "";
        QTest::newRow("none") << "remove" << false << "";
        QTest::newRow("cut short") << "cut" << false << "map.dds: cut short";
        QTest::newRow("another format") << "format" << false << "map.dds: not BC1 (DXT1) blocks";
    }

    void blockFileServesOnlyWhenItCan()
    {
        QFETCH(QString, spoil);
        QFETCH(bool, served);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QVERIFY(writeFolder(dir.path(), 64));
        QVERIFY(writeBlocks(dir.path()));
        const QString blocks = dir.path() + "/map.dds";
        QFile file(blocks);
        if (spoil == "older") {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                     QFileDevice::FileModificationTime));
        } else if (spoil == "remove") {
            QVERIFY(file.remove());
        } else if (spoil == "cut") {
            QVERIFY(file.resize(file.size() - 1));
        } else if (spoil == "format") {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(87));
            file.write("5");
        }
        file.close();
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(warning)));
        MapImages images;
        QString failed;
        QVERIFY(images.load(dir.path() + "/", &failed, 8192, true));
        QCOMPARE(!images.blockLevels.empty(), served);
        QCOMPARE(images.map.isNull(), served);
        // A GL without S3TC is never handed blocks.
        MapImages plain;
        QVERIFY(plain.load(dir.path() + "/", &failed, 8192, false));
        QVERIFY(plain.blockLevels.empty());
        QCOMPARE(plain.map.width(), 64);
    }

    // The decoded map is dropped after its upload; a new context asks for it and gets it again.
    void recreatedContextDecodesAgain()
    {
        QTemporaryDir dir;
        QVERIFY(writeFolder(dir.path(), 256));
        QWidget first;
        first.setLayout(new QVBoxLayout);
        auto *map = new Velmap(512, MapImages{}, noGame());
        first.layout()->addWidget(map);
        desktop::ImageLoader loader;
        connect(&loader, &desktop::ImageLoader::finished, map,
                [&] { map->setImages(loader.takeImages()); });
        QSignalSpy needed(map, &Velmap::mapNeeded);
        connect(map, &Velmap::mapNeeded, &loader,
                [&] { loader.start(dir.path() + "/", map->maxTextureSize()); });
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        loader.start(dir.path() + "/", map->maxTextureSize());
        QTRY_VERIFY(map->isMapShown());
        QCOMPARE(needed.count(), 0);
        QVERIFY(testimages::near(map->grabFramebuffer().pixelColor(10, 10), testimages::topLeft));

        QWidget second;
        second.setLayout(new QVBoxLayout);
        second.layout()->addWidget(map);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTRY_COMPARE(needed.count(), 1);
        QTRY_VERIFY(map->isMapShown());
        const QImage frame = map->grabFramebuffer();
        QVERIFY(testimages::near(frame.pixelColor(10, 10), testimages::topLeft));
        QVERIFY(testimages::near(frame.pixelColor(501, 501), testimages::bottomRight));
    }
};

QTEST_MAIN(MapImagesTest)
#include "MapImagesTest.moc"
