/*
 * These tests check how MapImages turns the map picture into a GPU texture and loads its pictures
 * from a folder. textureEdge picks the square's edge, and toTexture stretches the image to it as
 * RGBA, stored bottom row first. load reads map.png and then the icons, and on failure names the
 * first file it could not read. searchFolders lists the candidate folders, and chooseFolder picks
 * the first one that actually holds a map file. The pictures themselves come from the testimages
 * helpers.
 */
#include "mapview/MapImages.h"

#include "TestImages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using mapview::MapImages;

class MapImagesTest : public QObject
{
    Q_OBJECT

private slots:
    // The edge is the largest power of two not above the image's longer side: 1000 gives 512, 2100
    // gives 2048, and 3 gives 2.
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
        // QTEST fetches the expected value from the "edge" column itself.
        QTEST(MapImages::textureEdge(image.width(), image.height()), "edge");
    }

    void textureIsSquareRgbaBottomUp()
    {
        // A 1000 x 700 image gets a 512 edge, as in the first textureEdge row.
        const QImage texture = MapImages::toTexture(testimages::quadrantMap(1000, 700));
        QCOMPARE(texture.size(), QSize(512, 512));
        QCOMPARE(texture.format(), QImage::Format_RGBA8888);
        // Stretched without keeping the aspect ratio, rows stored from the bottom up: the first
        // stored row is the image's bottom edge.
        const uchar *first = texture.constScanLine(0);
        QCOMPARE(QColor(first[0], first[1], first[2]), testimages::bottomLeft);
        QCOMPARE(int(first[3]), 255);
        // At 4 bytes a pixel, 511 * 4 skips to the last pixel of the last stored row, which is the
        // image's top right.
        const uchar *last = texture.constScanLine(511) + 511 * 4;
        QCOMPARE(QColor(last[0], last[1], last[2]), testimages::topRight);
    }

    // Which file the error names: the map first, then the icons in kind order.
    void loadOrder_data()
    {
        QTest::addColumn<QString>("broken");   // file to spoil; empty: remove the folder
        QTest::addColumn<QByteArray>("bytes"); // its new content; empty with "remove": delete
        QTest::addColumn<QString>("named");
        // With the whole folder gone, the error still names the first file load tries, map.png.
        QTest::newRow("no folder") << "" << QByteArray() << "map.png";
        QTest::newRow("map missing") << "map.png" << QByteArray("remove") << "map.png";
        QTest::newRow("tag missing") << "tag.png" << QByteArray("remove") << "tag.png";
        QTest::newRow("jump missing") << "jump.png" << QByteArray("remove") << "jump.png";
        QTest::newRow("zero bytes") << "map.png" << QByteArray("") << "map.png";
        QTest::newRow("garbage") << "oyster.png" << QByteArray("not a picture at all")
                                 << "oyster.png";
        // "truncate" keeps only the first 60 bytes of the valid CJ.png that writeAll made.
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
            // The valid file is read before it is reopened with Truncate, which would empty it
            // first.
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
        // load must fail and report the full path, folder joined directly to the file name.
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
        // load joins folder and name with nothing between, as the failed path in loadOrder shows,
        // so the slash is added here.
        QVERIFY(images.load(dir.path() + "/", &failed));
        QCOMPARE(images.map.size(), QSize(256, 256));
        for (const QImage &icon : images.icons)
            QCOMPARE(icon.size(), QSize(32, 32));
        // Icon 3 shows the fourth fixture colour, so the icons stay in the order they were
        // written.
        QCOMPARE(images.icons[3].pixelColor(0, 0), testimages::iconColors[3]);
    }

    void folders()
    {
        // The folders are the relative one first, then the share folder beside the bin folder's
        // parent.
        QCOMPARE(MapImages::searchFolders("/opt/velmap/bin"),
                 (QStringList{"./images/", "/opt/velmap/share/velmap/images/"}));
        // A folder counts by the map it holds, not by existing.
        QTemporaryDir dir;
        const QString missing = dir.path() + "/nothing/";
        const QString unrelated = dir.path() + "/photos/";
        const QString complete = dir.path() + "/images/";
        QVERIFY(QDir().mkpath(unrelated));
        // This folder holds a PNG, but not map.png.
        QVERIFY(testimages::quadrantMap().save(unrelated + "CJ.png"));
        QVERIFY(QDir().mkpath(complete + "map.png/")); // a folder of that name is no map either
        QVERIFY(QDir().mkpath(dir.path() + "/maps/"));
        const QString maps = dir.path() + "/maps/";
        QVERIFY(testimages::writeAll(maps));
        // chooseFolder returns the first folder that holds a map, whatever its place in the list.
        QCOMPARE(MapImages::chooseFolder({missing, maps}), maps);
        QCOMPARE(MapImages::chooseFolder({unrelated, maps}), maps);
        // A folder named map.png is passed over like a missing file.
        QCOMPARE(MapImages::chooseFolder({complete, unrelated, maps}), maps);
        QCOMPARE(MapImages::chooseFolder({maps, missing}), maps);
        // When no folder holds a map, the first one in the list comes back, whether it exists or
        // not, as the next line shows too.
        QCOMPARE(MapImages::chooseFolder({unrelated, missing}), unrelated);
        QCOMPARE(MapImages::chooseFolder({missing, unrelated}), missing);
    }
};

QTEST_GUILESS_MAIN(MapImagesTest)
#include "MapImagesTest.moc"
