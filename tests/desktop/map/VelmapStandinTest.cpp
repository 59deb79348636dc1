// The map widget beside the stand-in game: the game's memory is read and written across the
// process boundary by the platform's provider.

#include "desktop/StatusText.h"
#include "desktop/Style.h"
#include "desktop/cue/ProximityCue.h"
#include "desktop/map/Velmap.h"
#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/Geometry.h"
#include "gamelink/LinuxMemory.h"
#include "gamelink/TextTable.h"
#include "sound/SoundOutput.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/StandinProcess.h"
#include "tools/scenario/Scenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

using desktop::Velmap;

namespace {

struct WorldItem
{
    int kind;
    float x, y; // world units
};

// What the basic scenario lists, and two records it does not list.
const WorldItem listed[] = {
    {0, 1500, -1000}, {2, 1000, 1000},  {2, 500, -1500},  {3, -2000, 500}, {3, 1500, 2000},
    {1, 100, 200},    {1, 2000, -2500}, {5, -2000, 1000}, {5, 2500, 2500},
};
const WorldItem unlisted[] = {{2, -1000, -1000}, {1, -1200, 800}, {5, 500, 500}};

QPointF pixelOf(const Velmap &map, float worldX, float worldY)
{
    return map.state().view().mapToPixel(worldX / 6000.0f, worldY / 6000.0f, 512);
}

int pixelsNear(const QImage &frame, QColor color, QPointF centre, int radius, int tolerance = 4)
{
    int count = 0;
    for (int y = int(centre.y()) - radius; y <= int(centre.y()) + radius; ++y)
        for (int x = int(centre.x()) - radius; x <= int(centre.x()) + radius; ++x)
            if (frame.rect().contains(x, y) &&
                testimages::near(frame.pixelColor(x, y), color, tolerance))
                ++count;
    return count;
}

// An icon at half opacity over the map's colour there.
QColor halfOver(QColor icon, QColor map)
{
    return QColor((icon.red() + map.red()) / 2, (icon.green() + map.green()) / 2,
                  (icon.blue() + map.blue()) / 2);
}

// The test map's colour at a world place.
QColor mapColorAt(float worldX, float worldY)
{
    return worldY > 0 ? (worldX < 0 ? testimages::topLeft : testimages::topRight)
                      : (worldX < 0 ? testimages::bottomLeft : testimages::bottomRight);
}

const QColor white(255, 255, 255);

// A sound device that takes the samples at the pace they would play and keeps none.
class SilentOutput final : public sound::SoundOutput
{
public:
    std::string open() override { return {}; }
    std::string write(std::span<const std::int16_t> samples) override
    {
        std::this_thread::sleep_for(
            std::chrono::microseconds(samples.size() / channels * 1000000 / sampleRate));
        return {};
    }
    void close() override {}
};

} // namespace

class VelmapStandinTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    desktop::MapImages m_images;
    std::unique_ptr<QTimer> m_questionPoll;

    void whenQuestionOpens(std::function<void(QMessageBox *)> answer)
    {
        m_questionPoll = std::make_unique<QTimer>();
        QTimer *poll = m_questionPoll.get();
        connect(poll, &QTimer::timeout, [poll, answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                poll->stop();
                answer(box);
            }
        });
        poll->start(20);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testimages::writeAll(m_dir.path()));
        QString failed;
        QVERIFY2(m_images.load(m_dir.path() + "/", &failed), qPrintable(failed));
    }

    void cleanup() { m_questionPoll.reset(); }

    void showsTheGamesItems()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QVERIFY(map.isTrailTimerActive());
        QCOMPARE(map.windowTitle(), QString("GTA:SA found: 1.0 US"));
        const QImage frame = map.grabFramebuffer();
        for (const WorldItem &item : listed) {
            const QColor color = testimages::iconColors[std::size_t(item.kind)];
            QVERIFY2(
                pixelsNear(frame, color, pixelOf(map, item.x, item.y), 7) > 150,
                qPrintable(QString("kind %1 at %2/%3").arg(item.kind).arg(item.x).arg(item.y)));
        }
        for (const WorldItem &item : unlisted) {
            const QColor color = testimages::iconColors[std::size_t(item.kind)];
            QCOMPARE(pixelsNear(frame, color, pixelOf(map, item.x, item.y), 7), 0);
        }

        // The game quits: the next key reports it and empties the trail.
        map.updatePath();
        QCOMPARE(map.trail().points().size(), 1);
        game.kill();
        QTest::keyClick(&map, Qt::Key_Q);
        QCOMPARE(map.windowTitle(), QString("GTA:SA NOT running?!"));
        QVERIFY(map.trail().isEmpty());
        QVERIFY(!map.isTrailTimerActive());
    }

    // CJ on a tag: his icon, half as large again as the tag's, lies over it, and over his trail
    // and the route, so that the tag shows nowhere.
    void playerOnTop()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_R);
        QCOMPARE(game.command("move 130 230 10"), std::string("ok"));
        map.updatePath();
        QCOMPARE(game.command("move 100 200 10"), std::string("ok"));
        map.updatePath();
        QTest::keyClick(&map, Qt::Key_Q);
        const QImage frame = map.grabFramebuffer();
        const QColor cj = testimages::iconColors[0];
        const QColor tag = testimages::iconColors[1];
        const QPointF at = pixelOf(map, 100, 200);
        QVERIFY(testimages::near(frame.pixelColor(at.toPoint()), cj));
        QCOMPARE(pixelsNear(frame, tag, at, 12), 0);
        // An item's icon is 0.03 of the edge, 15 px; his half as large again, 23 px.
        const int his = pixelsNear(frame, cj, at, 14);
        const int item = pixelsNear(frame, testimages::iconColors[2], pixelOf(map, 1000, 1000), 14);
        QVERIFY2(his > 2.0 * item && his < 2.6 * item,
                 qPrintable(QString("%1 against %2").arg(his).arg(item)));
    }

    // N rings what it names, also while follow keeps the view on CJ, and says it; the ring goes
    // once the item is collected.
    void namedItemRinged()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_F);
        QTest::keyClick(&map, Qt::Key_N);
        QCOMPARE(map.windowTitle(), QString("snapshot #2 at (500/-1500/5), 1118 m away"));
        QVERIFY(map.named());
        QCOMPARE(map.named()->number, 2);
        const QColor ring = desktop::style::namedRing;
        const auto ringPixels = [&] {
            const QImage frame = map.grabFramebuffer();
            const QPointF at = pixelOf(map, 500, -1500);
            // On the ring around the icon, outside the icon itself.
            int count = 0;
            for (int dy = -16; dy <= 16; ++dy)
                for (int dx = -16; dx <= 16; ++dx)
                    if (std::hypot(dx, dy) > 9 && std::hypot(dx, dy) < 14 &&
                        testimages::near(frame.pixelColor((at + QPointF(dx, dy)).toPoint()), ring,
                                         30))
                        ++count;
            return count;
        };
        QVERIFY2(ringPixels() > 40, qPrintable(QString::number(ringPixels())));
        QCOMPARE(game.command("collect snapshot 2"), std::string("ok"));
        QTest::keyClick(&map, Qt::Key_Q);
        QVERIFY(!map.named());
        QCOMPARE(ringPixels(), 0);
    }

    // With the route on, an answer is not overwritten by the route's line at the next tick: 3 s
    // of ticks later the counts are still in the title, with the route's line beside them.
    void answerHeldBesideTheRoute()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_L);
        QTest::keyClick(&map, Qt::Key_R);
        QTRY_VERIFY(map.windowTitle().startsWith("route: "));
        QTest::keyClick(&map, Qt::Key_0, Qt::ControlModifier);
        const QString counts = map.windowTitle().section(" · ", 0, 0);
        QVERIFY2(counts.startsWith("left: tags "), qPrintable(counts));
        QCOMPARE(game.command("move 1400 -900 20"), std::string("ok"));
        QTest::qWait(3000);
        QVERIFY(map.isTrailTimerActive());
        QVERIFY2(map.windowTitle().startsWith(counts + " · route: "),
                 qPrintable(map.windowTitle()));
        QCOMPARE(map.statusLine().text(), map.windowTitle());
        // The next input: the answer gives way at the next tick.
        QTest::keyClick(&map, Qt::Key_Q);
        QTRY_VERIFY_WITH_TIMEOUT(map.windowTitle().startsWith("route: "), 3000);
    }

    // Ctrl+0 at the start of a new game, San Fierro and Las Venturas not open yet: the longest
    // line the map says fits the 512 px window's strip whole, on two lines.
    void stripHoldsTheCounts()
    {
        StandinProcess game({"--scenario", "demo"});
        QVERIFY(game.ready());
        QCOMPARE(game.command("cities 0"), std::string("ok"));
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_0, Qt::ControlModifier);
        const QString title = map.windowTitle();
        QVERIFY2(title.startsWith("left: ") && title.count(" locked)") >= 3, qPrintable(title));
        const QLabel &strip = map.statusLine();
        QVERIFY(strip.isVisible());
        QCOMPARE(strip.text(), title);
        QCOMPARE(strip.width(), 512);
        const QFontMetrics metrics(strip.font());
        const QRect text = metrics.boundingRect(QRect(0, 0, strip.contentsRect().width(), 4096),
                                                Qt::TextWordWrap, title);
        QVERIFY2(text.height() <= desktop::StatusStrip::heightOf(2, strip.font()) + 2,
                 qPrintable(QString::number(text.height())));
        QVERIFY(strip.contentsRect().height() >= text.height());
        QVERIFY(strip.font().pixelSize() >= desktop::StatusStrip::smallestPixels);
    }

    // With the project's own images beside the demo game: its world is listed and the player's
    // drive leaves a trail (the line itself is checked against the test images).
    void besideTheDemo()
    {
        StandinProcess game({"--scenario", "demo"});
        QVERIFY(game.ready());
        desktop::MapImages images;
        QString failed;
        QVERIFY2(images.load(VELMAP_SOURCE_DIR "/images/", &failed), qPrintable(failed));
        Velmap map(512, images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QVERIFY(map.snapshot()->items().size() > 300);
        QTRY_VERIFY_WITH_TIMEOUT(map.trail().points().size() >= 3, 10000);
        QTest::keyClick(&map, Qt::Key_Q);
        QCOMPARE(map.windowTitle(), QString("GTA:SA found: 1.0 US"));
    }

    // The game shows its menu: the player pointer is null until a game is loaded. CJ is not
    // drawn, not recorded and not centred on; once the game has loaded he is all of that.
    void playerUnreadThenRead()
    {
        StandinProcess game({"--null-player"});
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QCOMPARE(map.windowTitle(), QString("GTA:SA found: 1.0 US"));
        const QColor cj = testimages::iconColors[0];
        const QPointF whole(256, 256);
        QCOMPARE(pixelsNear(map.grabFramebuffer(), cj, whole, 256), 0);
        QVERIFY(map.isTrailTimerActive());
        QTest::qWait(1200); // two ticks
        QVERIFY(map.trail().isEmpty());
        QTest::keyClick(&map, Qt::Key_C);
        QCOMPARE(map.windowTitle(), QString("CJ not found yet: load a game"));
        QCOMPARE(map.state().view().scale(), 1.0f);

        // The game has loaded: its player pointer is set.
        gamelink::LinuxMemory memory;
        QCOMPARE(memory.attach(gamelink::GameLink::windowTitle), gamelink::AttachResult::Attached);
        const std::uint32_t player = scenario::Scenario::playerAddress;
        QVERIFY(memory.write(gamelink::layout::playerPointer, &player, sizeof player));
        memory.close();
        QTRY_COMPARE(map.trail().points().size(), 1);
        QCOMPARE(map.trail().points().front().x, 1500.0f);
        QCOMPARE(map.trail().points().front().y, -1000.0f);
        QTest::keyClick(&map, Qt::Key_Q);
        const QImage frame = map.grabFramebuffer();
        QVERIFY(pixelsNear(frame, cj, pixelOf(map, 1500, -1000), 7) > 150);
        QCOMPARE(pixelsNear(frame, cj, pixelOf(map, 0, 0), 7), 0);
        QTest::keyClick(&map, Qt::Key_C);
        QCOMPARE(map.windowTitle(), QString("CJ #0 at (1500/-1000/20)"));
    }

    // The game is stopped and started again: once it is found the title says so, with the
    // release it reads; a title that a command set stays.
    void titleAfterTheGameComesBack()
    {
        std::optional<StandinProcess> game(std::in_place);
        QVERIFY(game->ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QCOMPARE(map.windowTitle(), QString("GTA:SA found: 1.0 US"));
        game.reset();
        QTest::keyClick(&map, Qt::Key_Q);
        QCOMPARE(map.windowTitle(), QString("GTA:SA NOT running?!"));
        game.emplace(std::vector<std::string>{"--release", "eu"});
        QVERIFY(game->ready());
        QTest::keyClick(&map, Qt::Key_Q);
        QCOMPARE(map.windowTitle(), QString("GTA:SA found: 1.0 EU / downgraded"));

        game.reset();
        QTest::keyClick(&map, Qt::Key_3);
        QCOMPARE(map.windowTitle(), QString("GTA:SA NOT running?!"));
        game.emplace();
        QVERIFY(game->ready());
        QTest::keyClick(&map, Qt::Key_3);
        QCOMPARE(map.windowTitle(), QString("snapshots visible"));
    }

    // The stand-in's player moves. With live view on, the tick that reads him there also redraws
    // the map: the frame shows CJ at the new place with no input. With it off the frame keeps
    // the picture of the last input, as before.
    void liveView_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void liveView()
    {
        QFETCH(bool, live);
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        if (live) {
            QTest::keyClick(&map, Qt::Key_L);
            QCOMPARE(map.windowTitle(), QString("live view on."));
        }
        // The trail tells the ticks apart: its first point is the start, its second the tick
        // that read the move.
        QTRY_COMPARE(map.trail().points().size(), 1);
        QCOMPARE(game.command("move -1500 1500 0"), std::string("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(map.trail().points().size(), 2, 5000);
        const QImage frame = map.grabFramebuffer();
        const QColor cj = testimages::iconColors[0];
        const int there = pixelsNear(frame, cj, pixelOf(map, -1500, 1500), 7);
        const int before = pixelsNear(frame, cj, pixelOf(map, 1500, -1000), 7);
        if (live) {
            QVERIFY2(there > 120, qPrintable(QString::number(there)));
            QCOMPARE(before, 0);
        } else {
            QCOMPARE(there, 0);
            QVERIFY2(before > 120, qPrintable(QString::number(before)));
        }
    }

    // The game's player is the ped, or the vehicle he sits in, whatever the camera looks at.
    // In a cutscene the camera follows an actor elsewhere: CJ stays drawn, trailed and measured
    // at the ped. In a vehicle parked elsewhere he is all of that at the vehicle, and a teleport
    // moves the vehicle with him in it and leaves the ped's own matrix alone.
    void playerEntity_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<float>>("cj");    // world units, where he is drawn
        QTest::addColumn<QList<float>>("other"); // where he must not be
        QTest::addColumn<QString>("nearest");
        QTest::addColumn<QString>("moved"); // what the teleport writes: "player" or "vehicle"
        const QList<float> ped{1500.0f, -1000.0f};
        const QList<float> elsewhere{-1500.0f, 1500.0f};
        QTest::newRow("cutscene") << "cutscene -1500 1500 5" << ped << elsewhere
                                  << "snapshot #2 at (500/-1500/5), 1118 m away"
                                  << "player";
        QTest::newRow("in a vehicle")
            << "seat -1500 1500 5" << elsewhere << ped << "jump #0 at (-2000/1000/50), 708 m away"
            << "vehicle";
    }
    void playerEntity()
    {
        QFETCH(QString, mode);
        QFETCH(QList<float>, cj);
        QFETCH(QList<float>, other);
        QFETCH(QString, nearest);
        QFETCH(QString, moved);
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(mode.toStdString()), std::string("ok"));
        const std::array<float, 3> pedBefore = game.player();
        const std::array<float, 3> cameraBefore = game.position("camera");
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_Q);
        const QImage frame = map.grabFramebuffer();
        const QColor cjColor = testimages::iconColors[0];
        QVERIFY(pixelsNear(frame, cjColor, pixelOf(map, cj[0], cj[1]), 7) > 150);
        QCOMPARE(pixelsNear(frame, cjColor, pixelOf(map, other[0], other[1]), 7), 0);
        QTRY_VERIFY(!map.trail().isEmpty());
        for (const gamelink::PathPoint &p : map.trail().points()) {
            QCOMPARE(p.x, cj[0]);
            QCOMPARE(p.y, cj[1]);
        }
        QTest::keyClick(&map, Qt::Key_N);
        QCOMPARE(map.windowTitle(), nearest);

        // To the snapshot at (500, -1500, 5), lifted by 0.05.
        whenQuestionOpens([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseDClick(&map, Qt::RightButton, {}, pixelOf(map, 500, -1500).toPoint());
        const std::array<float, 3> there{500.0f, -1500.0f, 5.05f};
        const std::array<float, 3> written = game.position(moved.toStdString());
        for (std::size_t i = 0; i < 3; ++i)
            QVERIFY2(std::abs(written[i] - there[i]) < 1e-3,
                     qPrintable(QString("axis %1: %2").arg(i).arg(written[i])));
        if (moved == "vehicle")
            QCOMPARE(game.player(), pedBefore);
        else
            QCOMPARE(game.position("camera"), cameraBefore); // the actor stays where he is
        // The refresh after the answer reads him back where he was sent.
        const auto item = map.snapshot()->items().front();
        QVERIFY(std::abs(item.x - 500.0f) < 1e-2);
        QVERIFY(std::abs(item.y + 1500.0f) < 1e-2);
    }

    void teleportQuestion_data()
    {
        QTest::addColumn<float>("itemX"); // world units of the item double-clicked
        QTest::addColumn<float>("itemY");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("collectMeanwhile");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QList<float>>("player"); // where the game's player stands afterwards
        const QList<float> unmoved{1500.0f, -1000.0f, 20.0f};
        // A tag is approached one unit against its heading (0.5 rad), every item lifted by 0.05.
        const QList<float> atTag{100.0f - std::cos(0.5f), 200.0f - std::sin(0.5f), 10.05f};
        QTest::newRow("yes to a tag") << 100.0f << 200.0f << "Yes" << false << "tag #0 ?" << atTag;
        QTest::newRow("yes to a snapshot")
            << 500.0f << -1500.0f << "Yes" << false << "snapshot #2 ?"
            << QList<float>{500.0f, -1500.0f, 5.05f};
        QTest::newRow("no") << 100.0f << 200.0f << "No" << false << "tag #0 ?" << unmoved;
        QTest::newRow("collected while asking")
            << 100.0f << 200.0f << "Yes" << true << "tag #0 ?" << atTag;
    }
    void teleportQuestion()
    {
        QFETCH(float, itemX);
        QFETCH(float, itemY);
        QFETCH(QString, answer);
        QFETCH(bool, collectMeanwhile);
        QFETCH(QString, question);
        QFETCH(QList<float>, player);
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QString text;
        bool listChanged = false;
        bool overItem = true;
        whenQuestionOpens([&](QMessageBox *box) {
            text = box->text();
            // Beside the item it asks about, which the pick centred, not over it.
            const QPoint item = map.mapToGlobal(map.state().view().square().center());
            overItem = box->frameGeometry().adjusted(-8, -8, 8, 8).contains(item);
            if (collectMeanwhile) {
                // The tag is sprayed while the question is open; a trail tick reads the game.
                game.command("collect tag 0");
                map.updatePath();
                const auto items = map.snapshot()->items();
                listChanged = std::none_of(items.begin(), items.end(), [](const auto &i) {
                    return i.kind == gamelink::ItemKind::Tag && i.number == 0;
                });
            }
            box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        QTest::mouseDClick(&map, Qt::RightButton, {}, pixelOf(map, itemX, itemY).toPoint());
        QVERIFY2(text.startsWith("Teleport CJ to " + question), qPrintable(text));
        QVERIFY(!overItem);
        QCOMPARE(listChanged, collectMeanwhile);
        const auto p = game.player();
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(p[std::size_t(i)] - player[i]) < 1e-3,
                     qPrintable(QString("axis %1: %2, expected %3")
                                    .arg(i)
                                    .arg(p[std::size_t(i)])
                                    .arg(player[i])));
        // The refresh after the answer reads the new position back.
        const auto cj = map.snapshot()->items().front();
        QVERIFY(std::abs(cj.x - player[0]) < 1e-2);
    }

    // CJ goes into an interior, where the game moves him into its own space far up and away, or
    // a cutscene moves him for its scene. The map keeps him where he went in (dimmed at the
    // door), the trail takes no point, N measures from there and the title says why. He comes
    // out elsewhere: all goes on, with no line from where he went in to there.
    void awayAndBack_data()
    {
        QTest::addColumn<QString>("enter");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("dimmed");
        QTest::addColumn<QString>("title"); // while away
        QTest::addColumn<QString>("back");  // once he is back
        QTest::newRow("an interior") << "area 3"
                                     << "area 0" << true << "CJ is inside: shown where he went in."
                                     << "CJ is outside again.";
        QTest::newRow("a cutscene") << "scene on"
                                    << "scene off" << false << "cutscene running."
                                    << "game running again.";
    }
    void awayAndBack()
    {
        QFETCH(QString, enter);
        QFETCH(QString, leave);
        QFETCH(bool, dimmed);
        QFETCH(QString, title);
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_L);
        QTRY_COMPARE(map.trail().points().size(), 1);
        QCOMPARE(game.command("move 1000 -1000 20"), std::string("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(map.trail().points().size(), 2, 5000);

        QCOMPARE(game.command(enter.toStdString()), std::string("ok"));
        QCOMPARE(game.command("move -400 -2600 1020"), std::string("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!map.snapshot()->situation().playing(), 5000);
        QTest::qWait(1200); // two ticks away
        QCOMPARE(map.windowTitle(), title);
        QCOMPARE(map.trail().points().size(), 2);
        const QColor cj = testimages::iconColors[0];
        const QImage away = map.grabFramebuffer();
        const QPointF door = pixelOf(map, 1000, -1000);
        const QColor faint = halfOver(cj, mapColorAt(1000, -1000));
        QCOMPARE(pixelsNear(away, faint, door, 7, 6) > 150, dimmed);
        QCOMPARE(pixelsNear(away, cj, door, 7) > 150, !dimmed);
        QCOMPARE(pixelsNear(away, cj, pixelOf(map, -400, -2600), 7, 60), 0);
        // From the door: snapshot #2 at (500, -1500, 5) is 707 units off, the interior's place
        // 1740 off it.
        // The answer, with why CJ is drawn where he is beside it.
        QTest::keyClick(&map, Qt::Key_N);
        QCOMPARE(map.windowTitle(), "snapshot #2 at (500/-1500/5), 707 m away · " + title);
        QTest::keyClick(&map, Qt::Key_Q);
        QVERIFY2(map.windowTitle().endsWith(title), qPrintable(map.windowTitle()));

        // Out by another door across the map.
        QCOMPARE(game.command("move -1500 1500 20"), std::string("ok"));
        QCOMPARE(game.command(leave.toStdString()), std::string("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(map.trail().points().size(), 3, 5000);
        // Told that he is back, not that the game was found, as if it had been lost.
        QFETCH(QString, back);
        QTRY_VERIFY2(map.windowTitle().endsWith(back), qPrintable(map.windowTitle()));
        QVERIFY(!map.windowTitle().contains("GTA:SA found"));
        QVERIFY(!map.trail().joinsOlder(0));
        QVERIFY(map.trail().joinsOlder(1));
        // Far enough for the line to show beside his icon, which lies over it.
        QCOMPARE(game.command("move -1100 1500 20"), std::string("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(map.trail().points().size(), 4, 5000);
        QTest::keyClick(&map, Qt::Key_Q);
        const QImage out = map.grabFramebuffer();
        QVERIFY(pixelsNear(out, cj, pixelOf(map, -1100, 1500), 7) > 150);
        QCOMPARE(pixelsNear(out, faint, door, 7, 6), 0);
        QCOMPARE(pixelsNear(out, cj, door, 7), 0);
        // The line before and the line after are drawn; none between the door and the exit.
        const QColor trail = desktop::style::trail;
        QVERIFY(pixelsNear(out, trail, pixelOf(map, 1250, -1000), 2, 30) > 0);
        QVERIFY(pixelsNear(out, trail, pixelOf(map, -1350, 1500), 2, 30) > 0);
        for (const float t : {0.3f, 0.5f, 0.7f}) {
            const QPointF between = pixelOf(map, 1000 - 2500 * t, -1000 + 2500 * t);
            QVERIFY2(pixelsNear(out, trail, between, 3, 30) == 0, qPrintable(QString::number(t)));
        }
    }

    // While CJ is inside, the game paused or its menu open, or a cutscene runs, the right
    // double-click names the item and why there is no teleport; no question is asked and the
    // game's player is left where he is.
    void teleportRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reason");
        QTest::newRow("inside") << "area 3"
                                << "no teleport while CJ is inside";
        QTest::newRow("user pause") << "pause user"
                                    << "no teleport while the game is paused";
        QTest::newRow("code pause") << "pause code"
                                    << "no teleport while the game is paused";
        QTest::newRow("menu") << "menu on"
                              << "no teleport while the game is paused";
        QTest::newRow("cutscene") << "scene on"
                                  << "no teleport while a cutscene runs";
    }
    void teleportRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, reason);
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QCOMPARE(game.command(command.toStdString()), std::string("ok"));
        const std::array<float, 3> before = game.player();
        bool asked = false;
        whenQuestionOpens([&asked](QMessageBox *box) {
            asked = true;
            box->button(QMessageBox::Yes)->click();
        });
        QTest::mouseDClick(&map, Qt::RightButton, {}, pixelOf(map, 500, -1500).toPoint());
        QCOMPARE(map.windowTitle(), "snapshot #2 at (500/-1500/5); " + reason);
        QTest::qWait(200);
        QVERIFY(!asked);
        QCOMPARE(game.player(), before);

        // Playing again, the question comes and the answer is carried out.
        const std::string undo = command.startsWith("area")    ? "area 0"
                                 : command.startsWith("pause") ? "pause off"
                                 : command.startsWith("menu")  ? "menu off"
                                                               : "scene off";
        QCOMPARE(game.command(undo), std::string("ok"));
        QTest::mouseDClick(&map, Qt::RightButton, {}, pixelOf(map, 500, -1500).toPoint());
        QTRY_VERIFY(asked);
        const std::array<float, 3> after = game.player();
        QVERIFY2(std::abs(after[0] - 500.0f) < 1e-3 && std::abs(after[1] + 1500.0f) < 1e-3,
                 qPrintable(QString("%1/%2").arg(after[0]).arg(after[1])));
    }

    // Early in the story the collectibles in Las Venturas, then in San Fierro too, are drawn at
    // half opacity and left out of the route and N; when the stat rises they are back in.
    void lockedItems()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QTest::keyClick(&map, Qt::Key_R);
        const std::size_t everything = map.snapshot()->items().size() - 1;
        QCOMPARE(map.route().stops().size(), everything);

        // Las Venturas: the snapshot at (1000, 1000), the horseshoe at (1500, 2000) and the jump
        // at (2500, 2500); San Fierro: the horseshoe at (-2000, 500), the jump at (-2000, 1000).
        const WorldItem cityItems[] = {
            {2, 1000, 1000}, {3, 1500, 2000}, {5, 2500, 2500}, {3, -2000, 500}, {5, -2000, 1000}};
        auto shownHalf = [&](const QImage &frame, const WorldItem &item) {
            const QColor color = testimages::iconColors[std::size_t(item.kind)];
            const QPointF at = pixelOf(map, item.x, item.y);
            return pixelsNear(frame, halfOver(color, mapColorAt(item.x, item.y)), at, 7, 6) > 150 &&
                   pixelsNear(frame, color, at, 7) == 0;
        };
        auto shownFull = [&](const QImage &frame, const WorldItem &item) {
            const QColor color = testimages::iconColors[std::size_t(item.kind)];
            return pixelsNear(frame, color, pixelOf(map, item.x, item.y), 7) > 150;
        };
        const struct
        {
            int cities;
            int locked; // how many of cityItems, from the first, are locked
        } stages[] = {{1, 3}, {0, 5}, {2, 0}};
        for (const auto &stage : stages) {
            QCOMPARE(game.command("cities " + std::to_string(stage.cities)), std::string("ok"));
            QTest::keyClick(&map, Qt::Key_Q);
            const QImage frame = map.grabFramebuffer();
            for (int i = 0; i < 5; ++i) {
                const WorldItem &item = cityItems[i];
                QVERIFY2(i < stage.locked ? shownHalf(frame, item) : shownFull(frame, item),
                         qPrintable(QString("cities %1, kind %2 at %3/%4")
                                        .arg(stage.cities)
                                        .arg(item.kind)
                                        .arg(item.x)
                                        .arg(item.y)));
            }
            // The route plans anew with what is open, and N looks among it alone.
            const auto items = map.snapshot()->items();
            const auto open = std::size_t(std::count_if(
                items.begin() + 1, items.end(), [](const auto &item) { return !item.locked; }));
            QVERIFY(open <= everything - std::size_t(stage.locked));
            QCOMPARE(map.route().stops().size(), open);
            for (const auto &stop : map.route().stops())
                QVERIFY(!stop.item.locked);
            QTest::keyClick(&map, Qt::Key_N);
            const QString nearest = map.windowTitle();
            const bool lockedNamed = std::any_of(
                map.snapshot()->items().begin(), map.snapshot()->items().end(),
                [&nearest](const gamelink::MapItem &item) {
                    return item.locked &&
                           nearest.startsWith(desktop::StatusText::itemInfo(item) + ",");
                });
            QVERIFY2(!lockedNamed, qPrintable(nearest));
        }
    }

    // With live view on, a faint wedge from CJ along the camera's view and a pointer beside his
    // icon along his heading, each following the game; a camera that looks straight down names
    // no bearing, and no wedge is drawn.
    void viewWedge()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const QColor ground = mapColorAt(1500, -1000);
        // Along each compass bearing, 25 to 40 pixels out: how many are no longer the map.
        auto tinted = [&](const QImage &frame, double bearing, int from = 25) {
            const QPointF cj = pixelOf(map, 1500, -1000);
            int count = 0;
            for (int r = from; r <= from + 15; ++r) {
                const double a = bearing * 3.14159265358979323846 / 180.0;
                const QPoint p = (cj + QPointF(r * std::sin(a), -r * std::cos(a))).toPoint();
                if (!testimages::near(frame.pixelColor(p), ground, 4))
                    ++count;
            }
            return count;
        };
        auto pointerAt = [&](const QImage &frame, double bearing) {
            const QPointF cj = pixelOf(map, 1500, -1000);
            const double a = bearing * 3.14159265358979323846 / 180.0;
            return pixelsNear(frame, white, cj + QPointF(14 * std::sin(a), -14 * std::cos(a)), 2,
                              30);
        };
        QCOMPARE(game.command("view 90"), std::string("ok"));
        QCOMPARE(game.command("heading 180"), std::string("ok"));
        QTest::keyClick(&map, Qt::Key_Q);
        // Not live: neither is drawn.
        QImage frame = map.grabFramebuffer();
        QCOMPARE(tinted(frame, 90), 0);
        QCOMPARE(pointerAt(frame, 180), 0);

        QTest::keyClick(&map, Qt::Key_L);
        frame = map.grabFramebuffer();
        QCOMPARE(tinted(frame, 90), 16);
        QCOMPARE(tinted(frame, 90 + 20), 16);
        QCOMPARE(tinted(frame, 90 + 40), 0);
        QCOMPARE(tinted(frame, 270), 0);
        QVERIFY(pointerAt(frame, 180) > 0);
        QCOMPARE(pointerAt(frame, 0), 0);

        // The game turns: the next ticks redraw without input.
        QCOMPARE(game.command("view 300"), std::string("ok"));
        QCOMPARE(game.command("heading 45"), std::string("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(tinted(map.grabFramebuffer(), 300), 16, 5000);
        frame = map.grabFramebuffer();
        QCOMPARE(tinted(frame, 90), 0);
        QVERIFY(pointerAt(frame, 45) > 0);
        QCOMPARE(pointerAt(frame, 180), 0);

        // Zoomed in twice as close, the wedge reaches as far on the screen, not twice as far.
        QTest::keyClick(&map, Qt::Key_C);
        QCOMPARE(map.state().view().scale(), 0.5f);
        frame = map.grabFramebuffer();
        QCOMPARE(tinted(frame, 300), 16);
        QCOMPARE(tinted(frame, 300, 60), 0);
        QVERIFY(pointerAt(frame, 45) > 0);

        QCOMPARE(game.command("view 0 0 -1"), std::string("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(tinted(map.grabFramebuffer(), 300), 0, 5000);
        QVERIFY(!map.snapshot()->situation().view);
        QVERIFY(pointerAt(map.grabFramebuffer(), 45) > 0);
    }

    // R beside the stand-in: the line runs from CJ through the stops in the shortest order, the
    // next five legs strong and the rest faint; each tick titles the map with the next stop; a
    // collect leaves the route at the next refresh; R again takes the line away.
    void route()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const QImage off = map.grabFramebuffer();
        QTest::keyClick(&map, Qt::Key_R);
        QCOMPARE(map.windowTitle(), QString("route on."));

        // Brute force over the listed collectibles, from CJ.
        const auto items = map.snapshot()->items();
        const gamelink::WorldPoint cj = gamelink::WorldPoint::of(items.front());
        std::vector<gamelink::MapItem> best(items.begin() + 1, items.end());
        QVERIFY(best.size() >= 8);
        auto lengthOf = [&](const std::vector<gamelink::MapItem> &order) {
            double length = 0.0;
            gamelink::WorldPoint from = cj;
            for (const auto &item : order) {
                length += from.distanceTo(gamelink::WorldPoint::of(item));
                from = gamelink::WorldPoint::of(item);
            }
            return length;
        };
        auto byPlace = [](const gamelink::MapItem &a, const gamelink::MapItem &b) {
            return std::tie(a.kind, a.number) < std::tie(b.kind, b.number);
        };
        std::vector<gamelink::MapItem> order = best;
        std::sort(order.begin(), order.end(), byPlace);
        double shortest = lengthOf(order);
        while (std::next_permutation(order.begin(), order.end(), byPlace)) {
            if (const double length = lengthOf(order); length < shortest - 1e-6) {
                shortest = length;
                best = order;
            }
        }
        const auto &stops = map.route().stops();
        QCOMPARE(stops.size(), best.size());
        for (std::size_t i = 0; i < best.size(); ++i)
            QCOMPARE(stops[i].item, best[i]);

        const QImage on = map.grabFramebuffer();
        const QColor strong = desktop::style::route;
        QPointF from = pixelOf(map, 1500, -1000);
        for (std::size_t i = 0; i < best.size(); ++i) {
            const QPointF to = pixelOf(map, best[i].x, best[i].y);
            const QPointF middle = (from + to) / 2;
            const int strongPixels = pixelsNear(on, strong, middle, 2);
            const QColor was = off.pixelColor(middle.toPoint());
            const QColor is = on.pixelColor(middle.toPoint());
            if (i < 5)
                QVERIFY2(strongPixels > 3, qPrintable(QString("leg %1").arg(i)));
            else
                QVERIFY2(strongPixels == 0 && !testimages::near(is, was, 12),
                         qPrintable(QString("leg %1").arg(i)));
            from = to;
        }
        // No leg from CJ straight to the last stop.
        const QPointF chord = (pixelOf(map, 1500, -1000) + from) / 2;
        QCOMPARE(pixelsNear(on, strong, chord, 2), 0);

        map.updatePath();
        auto distance = [](double d) {
            return d < 1000 ? QString::number(std::trunc(d)) + " m"
                            : QString::number(std::trunc(d / 100) / 10, 'f', 1) + " km";
        };
        const QString next = desktop::StatusText::itemInfo(best.front());
        QCOMPARE(map.windowTitle(),
                 QString("route: %1 to find, %2; next %3, %4 away")
                     .arg(QString::number(best.size()), distance(shortest), next,
                          distance(cj.distanceTo(gamelink::WorldPoint::of(best.front())))));

        // The next stop collected: the next tick's refresh leaves it out.
        const std::string kindName(gamelink::TextTable::kindName(best.front().kind));
        QCOMPARE(game.command("collect " + kindName + " " + std::to_string(best.front().number)),
                 std::string("ok"));
        map.updatePath();
        QCOMPARE(map.route().stops().size(), best.size() - 1);
        for (const auto &stop : map.route().stops())
            QVERIFY(!(stop.item == best.front()));
        QVERIFY2(map.windowTitle().startsWith(QString("route: %1 to find, ").arg(best.size() - 1)),
                 qPrintable(map.windowTitle()));
        QCOMPARE(map.route().fullPlans(), 1);

        QTest::keyClick(&map, Qt::Key_R);
        QCOMPARE(map.windowTitle(), QString("route off."));
        QCOMPARE(pixelsNear(map.grabFramebuffer(), strong, QRectF(0, 0, 512, 512).center(), 256),
                 0);
        map.updatePath();
        QCOMPARE(map.windowTitle(), QString("route off."));
    }

    // Beside the default CJ the nearest collectible and the route's first stop differ: the cue
    // leads along the route while it is on, to its new next stop after a collect, and back to
    // the nearest once R turns it off.
    void cueLeadsAlongTheRoute()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        session::GameSession session;
        desktop::SessionClock clock(session);
        desktop::HuntChoices choices;
        Velmap map(512, m_images, clock, choices);
        desktop::ProximityCue cue(
            clock, [] { return gamelink::KindSet::all(); }, std::make_unique<SilentOutput>());
        cue.follow(choices);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QVERIFY(map.setSound(true));
        const auto target = [&cue]() -> std::optional<gamelink::MapItem> {
            cue.look();
            const auto &step = cue.lastStep();
            return step.target ? std::optional(step.target->item) : std::nullopt;
        };
        const std::optional<gamelink::MapItem> nearest = target();
        QVERIFY(nearest);

        QTest::keyClick(&map, Qt::Key_R);
        std::optional<gamelink::MapItem> led = target();
        QVERIFY(led && map.route().next());
        QCOMPARE(*led, map.route().next()->item);
        QVERIFY2(!(*led == *nearest), "the route starts at the nearest: the case shows nothing");

        const gamelink::MapItem first = *led;
        const std::string kindName(gamelink::TextTable::kindName(first.kind));
        QCOMPARE(game.command("collect " + kindName + " " + std::to_string(first.number)),
                 std::string("ok"));
        led = target();
        QVERIFY(led && map.route().next());
        QVERIFY(!(*led == first));
        QCOMPARE(*led, map.route().next()->item);

        QTest::keyClick(&map, Qt::Key_R);
        QCOMPARE(target(), nearest);
    }
};

QTEST_MAIN(VelmapStandinTest)
#include "VelmapStandinTest.moc"
