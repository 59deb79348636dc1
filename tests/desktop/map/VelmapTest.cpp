/*
 * Drives the Velmap widget through a LinkFixture's in-memory game image and checks what the user
 * would see. Each test opens a 512-pixel map over a scenario, then sends keys, mouse and wheel
 * events or changes the image's attach result and memory. It then checks the window title, the
 * MapState view, the trail, the timer and the pixels of the grabbed framebuffer. open() builds the
 * fixture, hands its memory to a new Velmap and keeps a raw pointer to the image, so each test can
 * steer what the map reads; cleanup() drops the question poll, the map and the fixture after every
 * test. Map units are world units divided by 6000, and pixel checks compare against the quadrant
 * and icon colours written by testimages.
 */
#include "desktop/map/Velmap.h"

#include "desktop/StatusText.h"
#include "desktop/Style.h"
#include "desktop/cue/ProximityCue.h"
#include "tests/desktop/LinkFixture.h"
#include "tests/desktop/SendWheel.h"
#include "tests/desktop/TestImages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

using desktop::MapState;
using desktop::StatusText;
using desktop::Velmap;
using gamelink::AttachResult;

namespace {

// Looks up the test colour of an item kind by using the kind's enum value as an index into
// testimages::iconColors.
QColor iconColor(gamelink::ItemKind kind)
{
    return testimages::iconColors[static_cast<std::size_t>(kind)];
}

// The player at world (-1200, 600); one snapshot at (1200, -1800) and one tag at (600, 1200).
scenario::Scenario drawScenario()
{
    // In map units (world divided by 6000) the player lies at (-0.2, 0.1), the snapshot at (0.2,
    // -0.3) and the tag at (0.1, 0.2), the places the drawing and picking tests expect.
    scenario::Scenario s;
    s.player = {-1200.0f, 600.0f, 0.0f};
    // The pickup's coordinates are eight times the world position given above: 9600 / 8 = 1200 and
    // -14400 / 8 = -1800.
    s.pickups = {{9600, -14400, 0, gamelink::layout::modelSnapshot, 3}};
    s.tags = {{600.0f, 1200.0f, 48.0f, 0.0f, 0, false}};
    return s;
}

// Counts the pixels of a colour and tells whether all lie within radius of centre.
struct ColorSpread
{
    // Number of pixels near the colour anywhere in the frame, whatever their place.
    int count = 0;
    // Set once any such pixel lies further than radius from centre on either axis; callers that
    // pass radius 0 read only count.
    bool outside = false;
};

// Scans every pixel with a tolerance of 4 and measures the distance per axis from the pixel's
// centre (x + 0.5), so the bound is a square of side 2 × radius, not a circle. For a 15.36-pixel
// icon, radius 8.5 leaves almost a pixel of slack on each side.
ColorSpread spread(const QImage &frame, QColor color, QPointF centre, double radius)
{
    ColorSpread result;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (!testimages::near(frame.pixelColor(x, y), color, 4))
                continue;
            ++result.count;
            if (std::abs(x + 0.5 - centre.x()) > radius || std::abs(y + 0.5 - centre.y()) > radius)
                result.outside = true;
        }
    }
    return result;
}

// Reports whether the frame shows nothing but the four quadrant colours of the map texture,
// sampling every third pixel on both axes, about 171 × 171 reads for a 512 frame. Any icon or
// trail pixel off the seams makes it false.
bool onlyMap(const QImage &frame)
{
    for (int y = 0; y < frame.height(); y += 3) {
        for (int x = 0; x < frame.width(); x += 3) {
            const QColor c = frame.pixelColor(x, y);
            using namespace testimages;
            // The seams between quadrants blend; everything else is one of the four.
            const bool seam = std::abs(x - 256) < 4 || std::abs(y - 256) < 4 || x < 2 || y < 2 ||
                              x > 509 || y > 509;
            // Bands within four pixels of the midline 256 and two pixels of each border are
            // skipped, which fits only a 512-pixel frame.
            if (!seam && !near(c, topLeft) && !near(c, topRight) && !near(c, bottomLeft) &&
                !near(c, bottomRight))
                return false;
        }
    }
    return true;
}

// Sends only the press, never a release, straight to the widget, so the map sees exactly one
// KeyPress carrying the given modifiers and auto-repeat flag.
void sendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(widget, &press);
}

} // namespace

// Each private slot is one test or its _data table; the members below hold the objects of the
// current test and are reset in cleanup().
class VelmapTest : public QObject
{
    Q_OBJECT

private:
    // The texture files are written here once in initTestCase; the directory lives as long as the
    // test object.
    QTemporaryDir m_dir;
    // Loaded once from m_dir and passed to every Velmap that open() creates.
    desktop::MapImages m_images;
    std::unique_ptr<Velmap> m_map;
    // Points into the fixture owned by m_ownedFixture; valid only between open() and cleanup().
    gamelink::MemoryImage *m_image = nullptr;
    LinkFixture *m_fixture = nullptr;
    std::unique_ptr<LinkFixture> m_ownedFixture;
    // Owned so cleanup() can delete a poll whose question never appeared.
    std::unique_ptr<QTimer> m_questionPoll;

    // Runs answer on the question box once it is open; cleanup stops a poll that found none.
    void whenQuestionOpens(std::function<void(QMessageBox *)> answer)
    {
        // A fresh timer replaces and deletes any earlier one. A modal QMessageBox runs its own
        // event loop inside the call that opened it, so the test's next statement waits until the
        // box closes; this timer fires inside that nested loop.
        m_questionPoll = std::make_unique<QTimer>();
        QTimer *poll = m_questionPoll.get();
        // The raw poll pointer stays valid while m_questionPoll owns the timer; answer is captured
        // by value.
        connect(poll, &QTimer::timeout, [poll, answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Stopped before answering, so the answer runs once even when it waits and lets
                // events run.
                poll->stop();
                answer(box);
            }
        });
        // Checks every 20 ms for an active modal message box.
        poll->start(20);
    }

    // Builds everything a test needs for one scenario and returns the shown map, or nullptr if the
    // window never became exposed, which callers turn into a failure with QVERIFY(map).
    Velmap *open(const scenario::Scenario &s, AttachResult attach = AttachResult::Attached)
    {
        m_ownedFixture = std::make_unique<LinkFixture>(s);
        m_fixture = m_ownedFixture.get();
        m_image = m_fixture->image;
        // Set before the Velmap is built, so the map's first read of the game already meets this
        // result; NotRunning gives the "NOT running" title from the start.
        m_image->setAttachResult(attach);
        // The fixture's memory moves into the map, while the fixture itself stays in
        // m_ownedFixture, so m_image and m_fixture can go on changing what the map reads.
        m_map = std::make_unique<Velmap>(512, m_images, std::move(m_fixture->memory));
        m_map->show();
        if (!QTest::qWaitForWindowExposed(m_map.get()))
            return nullptr;
        return m_map.get();
    }

    // Converts map units to pixels of the 512 window through the map's current view, so expected
    // icon places follow every zoom and pan.
    QPointF pixelOf(float mapX, float mapY) const
    {
        return m_map->state().view().mapToPixel(mapX, mapY, 512);
    }

    // The player to a place in map units.
    void movePlayerTo(QPointF p)
    {
        // World coordinates are map units times 6000: map 0.3 puts the player at world 1800.
        m_fixture->movePlayer(float(p.x()) * 6000, float(p.y()) * 6000, 0);
    }

    // The trail's line drawn between two places in map units.
    bool trailBetween(const QImage &frame, QPointF p, QPointF q) const
    {
        // Samples only the midpoint pixel of the segment p–q with a tolerance of 30; where no
        // segment is drawn, the midpoint shows map colour instead.
        const QPointF mid = pixelOf(float((p.x() + q.x()) / 2), float((p.y() + q.y()) / 2));
        return testimages::near(frame.pixelColor(mid.toPoint()), desktop::style::trail, 30);
    }

private slots:
    void initTestCase()
    {
        // Writes the test texture files into the temporary directory; load() reads them with a
        // trailing slash on the path and puts its failure text into failed.
        QVERIFY(testimages::writeAll(m_dir.path()));
        QString failed;
        QVERIFY2(m_images.load(m_dir.path() + "/", &failed), qPrintable(failed));
    }

    void cleanup()
    {
        // Poll first, then the map, then the fixture: the reverse of the order open() creates them
        // in.
        m_questionPoll.reset();
        m_map.reset();
        m_ownedFixture.reset();
    }

    void notRunningShowsTheUprightMapAlone()
    {
        // Opened as not running, the map has no game to read, so no trail timer runs and only the
        // texture is drawn.
        Velmap *map = open(drawScenario(), AttachResult::NotRunning);
        QVERIFY(map);
        // The window, its size hints and the framebuffer all have the 512 pixels passed to Velmap
        // in open().
        QCOMPARE(map->size(), QSize(512, 512));
        QCOMPARE(map->sizeHint(), QSize(512, 512));
        QCOMPARE(map->minimumSizeHint(), QSize(512, 512));
        QCOMPARE(map->windowTitle(), QString("GTA:SA NOT running?!"));
        QVERIFY(!map->isTrailTimerActive());
        const QImage frame = map->grabFramebuffer();
        QCOMPARE(frame.size(), QSize(512, 512));
        // Each sample sits ten pixels in from a corner, well inside its quadrant.
        QVERIFY(testimages::near(frame.pixelColor(10, 10), testimages::topLeft));
        QVERIFY(testimages::near(frame.pixelColor(501, 10), testimages::topRight));
        QVERIFY(testimages::near(frame.pixelColor(10, 501), testimages::bottomLeft));
        QVERIFY(testimages::near(frame.pixelColor(501, 501), testimages::bottomRight));
        // Up to the edges (the outermost pixels blend with the wrapped texels).
        QVERIFY(testimages::near(frame.pixelColor(2, 2), testimages::topLeft));
        QVERIFY(testimages::near(frame.pixelColor(509, 509), testimages::bottomRight));
        QVERIFY(onlyMap(frame));
    }

    // Each failure of the link gets its own title, and stops the trail as not running does.
    void linkProblems_data()
    {
        // Enums travel as int columns and are cast back in the test.
        QTest::addColumn<int>("attach");
        QTest::addColumn<int>("release");
        QTest::addColumn<QString>("title");
        QTest::newRow("access refused")
            << int(AttachResult::AccessDenied) << int(gamelink::GameRelease::V10US)
            << StatusText::linkProblem(gamelink::LinkStatus::AccessDenied, {});
        QTest::newRow("unsupported release")
            << int(AttachResult::Attached) << int(gamelink::GameRelease::Steam30)
            << StatusText::linkProblem(gamelink::LinkStatus::UnsupportedRelease,
                                       gamelink::GameRelease::Steam30);
        QTest::newRow("no signature")
            << int(AttachResult::Attached) << int(gamelink::GameRelease::Unknown)
            << StatusText::linkProblem(gamelink::LinkStatus::UnknownProcess, {});
    }
    void linkProblems()
    {
        QFETCH(int, attach);
        QFETCH(int, release);
        QFETCH(QString, title);
        // Opened attached first, so a trail point and a running timer exist before the failure.
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // One manual tick records the player once.
        map->updatePath();
        QCOMPARE(map->trail().points().size(), 1);
        QVERIFY(map->isTrailTimerActive());
        // The game changes under the running map.
        scenario::Scenario s = drawScenario();
        s.release = gamelink::GameRelease(release);
        // The fixture rewrites the game image in place; the map meets the new release on its next
        // read.
        m_fixture->rewrite(s);
        m_image->setAttachResult(AttachResult(attach));
        // Q forces a rebuild, which reads the game again and meets the changed attach result or
        // release.
        QTest::keyClick(map, Qt::Key_Q);
        QCOMPARE(map->windowTitle(), title);
        QVERIFY(!map->isTrailTimerActive());
        // The failure clears the trail as well as stopping the timer, and only the texture remains
        // on screen.
        QVERIFY(map->trail().isEmpty());
        QVERIFY(onlyMap(map->grabFramebuffer()));
    }

    // Once the game can be read again the title says so, unless a command has just set one.
    void titleWhenTheGameReturns_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        // Two kinds of failure come before the game returns; each row's key is pressed once the
        // game can be read again.
        const int gone = int(AttachResult::NotRunning);
        const int denied = int(AttachResult::AccessDenied);
        QTest::newRow("not running, then Q") << gone << int(Qt::Key_Q) << "GTA:SA found: 1.0 US";
        QTest::newRow("refused, then Q") << denied << int(Qt::Key_Q) << "GTA:SA found: 1.0 US";
        // Commands that set their own title win over the "found" title on that same rebuild.
        QTest::newRow("not running, then 3") << gone << int(Qt::Key_3) << "snapshots invisible";
        QTest::newRow("not running, then C") << gone << int(Qt::Key_C) << "CJ #0 at (-1200/600/0)";
    }
    void titleWhenTheGameReturns()
    {
        QFETCH(int, failure);
        QFETCH(int, key);
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // Found at the start: the title says so rather than showing the program's name.
        QCOMPARE(map->windowTitle(), QString("GTA:SA found: 1.0 US"));
        // The failure is set and a rebuild shows it; the title must have left "found".
        m_image->setAttachResult(AttachResult(failure));
        QTest::keyClick(map, Qt::Key_Q);
        QVERIFY(map->windowTitle() != QString("GTA:SA found: 1.0 US"));
        m_image->setAttachResult(AttachResult::Attached);
        // The game can be read again; this key makes the rebuild that finds it.
        QTest::keyClick(map, Qt::Key(key));
        QTEST(map->windowTitle(), "title");
        // Said once: the next rebuild leaves a title that is no failure alone.
        map->setWindowTitle("picked");
        // With the game still readable, a rebuild leaves a title set by hand: the found title
        // comes only on the first success after a failure.
        QTest::keyClick(map, Qt::Key_Q);
        QCOMPARE(map->windowTitle(), QString("picked"));
    }

    // Live view ticks on while the game is away, and finds it without input.
    void liveViewPicksTheGameUp()
    {
        // Opened not running, so the timer starts stopped until live view is switched on.
        Velmap *map = open(drawScenario(), AttachResult::NotRunning);
        QVERIFY(map);
        QVERIFY(!map->isTrailTimerActive());
        // L turns live view on; the timer then runs every 500 ms although the game is still
        // missing.
        QTest::keyClick(map, Qt::Key_L);
        QCOMPARE(map->windowTitle(), QString("GTA:SA NOT running?!"));
        QVERIFY(map->isTrailTimerActive());
        QCOMPARE(map->trailTimerIntervalMs(), 500);
        QVERIFY(onlyMap(map->grabFramebuffer()));
        // No key is pressed from here: QTRY_COMPARE waits while the timer ticks, until one tick
        // attaches and changes the title.
        m_image->setAttachResult(AttachResult::Attached);
        QTRY_COMPARE(map->windowTitle(), QString("GTA:SA found: 1.0 US"));
        const QImage frame = map->grabFramebuffer();
        // More than 150 of an icon's roughly 15.36 × 15.36 = 236 pixels in tag colour near (0.1,
        // 0.2) show that the tick also redrew the items.
        QVERIFY(spread(frame, iconColor(gamelink::ItemKind::Tag), pixelOf(0.1f, 0.2f), 8.5).count >
                150);
        QCOMPARE(map->trailTimerIntervalMs(), 500);

        // The game goes again: a tick reports it. With live view off the next rebuild stops the
        // timer, as without live view.
        m_image->setAttachResult(AttachResult::NotRunning);
        // A tick notices the loss on its own; live view keeps the timer running through it.
        QTRY_COMPARE(map->windowTitle(), QString("GTA:SA NOT running?!"));
        QVERIFY(map->isTrailTimerActive());
        // Turning live view off with L rebuilds, and that rebuild, still not running, stops the
        // timer.
        QTest::keyClick(map, Qt::Key_L);
        QVERIFY(!map->isTrailTimerActive());
    }

    // Follow: every rebuild centres the view on the player at the current scale, within the
    // view's limits; a pan ends it.
    void followCentresThePlayer()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // Seven zoom steps in; the exact scale is read back rather than assumed.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(map, Qt::Key_PageUp);
        const float scale = map->state().view().scale();
        // h is the furthest the view's centre may lie from 0 at this scale, half of the map's side
        // left out of sight; with steps of 0.9, scale about 0.48 gives h about 0.26.
        const float h = 0.5f - 0.5f * scale;
        // Above 0.25 the player's map coordinates 0.2, 0.1 and later 0.1 all lie within the
        // limits, so the first centres are exact.
        QVERIFY(h > 0.25f);
        QTest::keyClick(map, Qt::Key_F);
        QCOMPARE(map->windowTitle(), QString("following CJ."));
        // centerX holds the map x negated: the player at map (-0.2, 0.1) gives centre (0.2, 0.1).
        QCOMPARE(map->state().view().centerX(), 0.2f);
        QCOMPARE(map->state().view().centerY(), 0.1f);

        // Without live view the view follows at each input.
        m_fixture->movePlayer(600.0f, -600.0f, 0.0f);
        QTest::keyClick(map, Qt::Key_Q);
        // World (600, -600) is map (0.1, -0.1), hence centre (-0.1, -0.1).
        QCOMPARE(map->state().view().centerX(), -0.1f);
        QCOMPARE(map->state().view().centerY(), -0.1f);
        // Following keeps the zoom; only the centre moves.
        QCOMPARE(map->state().view().scale(), scale);
        QImage frame = map->grabFramebuffer();
        // The player's icon now lies at the window centre, pixel (256, 256).
        QVERIFY(spread(frame, iconColor(gamelink::ItemKind::CJ), {256, 256}, 8.5).count > 150);
        // 2950 / 6000 ≈ 0.49 exceeds h, so both axes stop at the limit -h rather than on the
        // player.
        m_fixture->movePlayer(2950.0f, -2950.0f, 0.0f);
        sendWheel(map, 0); // a rebuild by the mouse, too
        QCOMPARE(map->state().view().centerX(), -h);
        QCOMPARE(map->state().view().centerY(), -h);

        // A click without a move keeps following; a pan drag ends it.
        QTest::mouseClick(map, Qt::LeftButton, {}, {200, 200});
        // A press and release at one spot is a click, not a pan, so following stays on.
        QVERIFY(map->choices().following());
        QTest::mousePress(map, Qt::LeftButton, {}, {200, 200});
        QTest::mouseMove(map, {220, 200});
        QTest::mouseRelease(map, Qt::LeftButton, {}, {220, 200});
        QVERIFY(!map->choices().following());
        QCOMPARE(map->windowTitle(), QString("not following CJ."));
        // After the pan, a rebuild with the player moved must leave the centre where the drag put
        // it.
        const float panned = map->state().view().centerX();
        m_fixture->movePlayer(0.0f, 0.0f, 0.0f);
        QTest::keyClick(map, Qt::Key_Q);
        QCOMPARE(map->state().view().centerX(), panned);
    }

    // The choices are the hunter's, shared with the other faces: what another face changes shows
    // on the map without any input there, and B ends with the sound off where the cue finds no
    // audio output, the title saying why.
    void choicesOfOtherFacesShow()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // The map's own HuntChoices; changing it from here stands for another face changing it.
        desktop::HuntChoices &choices = map->choices();
        // The cue reads the map's session clock, and its failed signal is routed below into the
        // map's title through answer().
        desktop::ProximityCue cue(
            map->sessionClock(), [] { return gamelink::KindSet::all(); }, nullptr);
        cue.follow(choices);
        connect(&cue, &desktop::ProximityCue::failed, map,
                [map](const QString &reason) { map->answer(StatusText::noAudioOutput(reason)); });
        const QColor snapshot = iconColor(gamelink::ItemKind::Snapshot);
        // Radius 0 only counts: the snapshot's colour is on screen before the change.
        QVERIFY(spread(map->grabFramebuffer(), snapshot, {}, 0).count > 150);

        // The kinds are set directly, without any event to the map; the state flags must change at
        // once and the picture once the map repaints.
        choices.setKinds(gamelink::KindSet::all().without(gamelink::ItemKind::Snapshot));
        // Hiding snapshots clears the 0x4 bit, as in the keys test, where key 3 turns 0x13f into
        // 0x13b.
        QCOMPARE(map->state().flags(), 0x13f & ~0x4);
        QTRY_COMPARE(spread(map->grabFramebuffer(), snapshot, {}, 0).count, 0);
        // Turning the route on is also picked up without input; the title then begins with the
        // route summary.
        choices.setRouteOn(true);
        QTRY_VERIFY2(map->windowTitle().startsWith("route: 1 to find, "),
                     qPrintable(map->windowTitle()));
        QCOMPARE(map->route().stops().size(), 1u);

        // B toggles sound through the shared choices; the cue's failure puts the no-audio text
        // first in the title, before the " · " separator.
        QTest::keyClick(map, Qt::Key_B);
        QVERIFY(!choices.sound());
        QCOMPARE(map->windowTitle().section(QString(" · "), 0, 0),
                 StatusText::noAudioOutput("no sound device"));
        // setSound reports false when sound cannot be switched on.
        QVERIFY(!map->setSound(true));
    }

    // While the teleport question is open, live view records the trail but rebuilds nothing,
    // so the view behind the question stays; after the answer it follows again.
    void questionHoldsTheLiveView()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // Live view on, then follow, so every tick would otherwise recentre the view on the
        // player.
        QTest::keyClick(map, Qt::Key_L);
        QTest::keyClick(map, Qt::Key_F);
        // Waits for the first recorded point, so the answer below sees a running trail.
        QTRY_VERIFY(!map->trail().isEmpty());
        QImage before, during;
        float centerX = 0, centerY = 0;
        std::size_t recordedBefore = 0, recordedDuring = 0;
        bool viewStayed = false;
        whenQuestionOpens([&](QMessageBox *box) {
            before = map->grabFramebuffer();
            centerX = map->state().view().centerX();
            centerY = map->state().view().centerY();
            recordedBefore = map->trail().points().size();
            // The player moves while the question is open, so a rebuild would recentre the view to
            // (-0.1, -0.1).
            m_fixture->movePlayer(600.0f, -600.0f, 0.0f);
            // Two ticks at least.
            for (int i = 0; i < 30 && map->trail().points().size() == recordedBefore; ++i)
                QTest::qWait(100);
            // A further 600 ms, more than one 500 ms interval, so any rebuild a tick might do has
            // had time to show.
            QTest::qWait(600);
            recordedDuring = map->trail().points().size();
            during = map->grabFramebuffer();
            viewStayed = map->state().view().centerX() == centerX &&
                         map->state().view().centerY() == centerY;
            // Answering No writes nothing, and the map may follow again.
            box->button(QMessageBox::No)->click();
        });
        // A right double-click on the tag opens the teleport question; this call returns only
        // after the poll above has clicked No.
        QTest::mouseDClick(map, Qt::RightButton, {}, pixelOf(0.1f, 0.2f).toPoint());
        QVERIFY(!before.isNull());
        // Exactly one point was added while the question was open, yet the framebuffer must match
        // the one grabbed before.
        QCOMPARE(recordedDuring, recordedBefore + 1);
        QVERIFY(viewStayed);
        QVERIFY(during == before);
        // After the answer, the following catches up with the moved player.
        QTRY_COMPARE(map->state().view().centerX(), -0.1f);
        QCOMPARE(map->state().view().centerY(), -0.1f);
    }

    void iconsLieWhereTheViewPutsThem_data()
    {
        QTest::addColumn<QList<int>>("keys");
        // Rows vary the view: full scale, C's zoom on the player, and a zoomed view moved by arrow
        // keys.
        QTest::newRow("whole map") << QList<int>{};
        QTest::newRow("zoomed on the player") << QList<int>{Qt::Key_C};
        QTest::newRow("zoomed and shifted")
            << QList<int>{Qt::Key_PageUp, Qt::Key_Right, Qt::Key_Down};
    }
    void iconsLieWhereTheViewPutsThem()
    {
        QFETCH(QList<int>, keys);
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        QVERIFY(map->isTrailTimerActive());
        for (int key : keys)
            QTest::keyClick(map, Qt::Key(key));
        const QImage frame = map->grabFramebuffer();
        struct Expected
        {
            gamelink::ItemKind kind;
            float x, y;
        };
        const Expected expected[] = {{gamelink::ItemKind::CJ, -0.2f, 0.1f},
                                     {gamelink::ItemKind::Snapshot, 0.2f, -0.3f},
                                     {gamelink::ItemKind::Tag, 0.1f, 0.2f}};
        for (const Expected &e : expected) {
            // CJ half as large again as an item.
            const double size =
                e.kind == gamelink::ItemKind::CJ ? double(desktop::style::playerScale) : 1.0;
            const QPointF centre = pixelOf(e.x, e.y);
            // m is an icon's half side rounded up to 8 pixels, times playerScale for CJ; an icon
            // centred nearer an edge than m counts as out of sight, and its colour must then be
            // absent.
            const double m = 8 * size;
            const bool onScreen =
                centre.x() > m && centre.x() < 512 - m && centre.y() > m && centre.y() < 512 - m;
            // Pixels of the icon's colour beyond 8.5 × size of the expected centre mean it was
            // drawn elsewhere.
            const ColorSpread s = spread(frame, iconColor(e.kind), centre, 8.5 * size);
            QVERIFY2(!s.outside, qPrintable(QString("kind %1 drawn elsewhere").arg(int(e.kind))));
            if (onScreen) {
                // 15.36 pixels a side at every scale, CJ's 23.04.
                const double low = 14 * size;
                const double high = 17 * size;
                // With the side 15.36 the area is about 236, so 14² to 17² pixels (441 to 650 for
                // CJ at 1.5 times) allow for blending at the edges.
                QVERIFY2(s.count >= low * low && s.count <= high * high,
                         qPrintable(QString("kind %1: %2 pixels").arg(int(e.kind)).arg(s.count)));
                // The centre pixel itself must carry the colour, not just a ring around it.
                QVERIFY(testimages::near(frame.pixelColor(centre.toPoint()), iconColor(e.kind)));
            } else {
                QCOMPARE(s.count, 0);
            }
        }
    }

    // The timer keeps its phase: a rebuild while it runs does not start its interval anew.
    void rebuildLeavesTheRunningTimerAlone()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        QVERIFY(map->isTrailTimerActive());
        // Waits until under 300 ms remain; had the rebuild restarted the timer, the remaining time
        // would jump back up past before.
        QTRY_VERIFY(map->trailTimerRemainingMs() < 300);
        const int before = map->trailTimerRemainingMs();
        QTest::keyClick(map, Qt::Key_Q);
        QVERIFY(map->isTrailTimerActive());
        QVERIFY(map->trailTimerRemainingMs() <= before);
    }

    void hiddenKindDrawsNothing()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // Key 3 hides snapshots only; the tag and the player are still drawn at their places.
        QTest::keyClick(map, Qt::Key_3);
        QCOMPARE(map->windowTitle(), QString("snapshots invisible"));
        const QImage frame = map->grabFramebuffer();
        // Radius 0 with no centre: any snapshot-coloured pixel at all fails.
        QCOMPARE(spread(frame, iconColor(gamelink::ItemKind::Snapshot), {}, 0).count, 0);
        QVERIFY(spread(frame, iconColor(gamelink::ItemKind::Tag), pixelOf(0.1f, 0.2f), 8.5).count >
                150);
        QVERIFY(spread(frame, iconColor(gamelink::ItemKind::CJ), pixelOf(-0.2f, 0.1f), 8.5).count >
                150);
    }

    void trailRunsFromThePlayerThroughTheRecordedPoints()
    {
        scenario::Scenario s = drawScenario();
        // No items, so only the player's icon and the trail colour are on screen.
        s.pickups.clear();
        s.tags.clear();
        Velmap *map = open(s);
        QVERIFY(map);
        // Recorded at A, then B; the player now stands at C.
        const QPointF a(-0.3, 0.3), b(0.3, 0.3), c(0.3, -0.3);
        // Each updatePath call is one manual tick recording the player's current place.
        movePlayerTo(a);
        map->updatePath();
        movePlayerTo(b);
        map->updatePath();
        movePlayerTo(c);
        // Q rebuilds, so the frame shows the player at c, reached without a recording tick.
        QTest::keyClick(map, Qt::Key_Q);
        QImage frame = map->grabFramebuffer();
        // The line runs from the player at c to the newest point b, then on to a; nothing closes a
        // back to c.
        QVERIFY(trailBetween(frame, c, b));
        QVERIFY(trailBetween(frame, b, a));
        QVERIFY(!trailBetween(frame, a, c));

        // Hidden, the trail goes on recording; shown again, it draws every point.
        QTest::keyClick(map, Qt::Key_P);
        QCOMPARE(map->windowTitle(), QString("path invisible."));
        frame = map->grabFramebuffer();
        QVERIFY(!trailBetween(frame, c, b));
        QVERIFY(!trailBetween(frame, b, a));
        // The tick while hidden still records c, the third point.
        map->updatePath();
        QCOMPARE(map->trail().points().size(), 3);
        const QPointF d(-0.3, -0.3);
        // Moved to d without recording; shown again, the path draws d to c from the live player
        // and then all three recorded points.
        movePlayerTo(d);
        QTest::keyClick(map, Qt::Key_P);
        QCOMPARE(map->windowTitle(), QString("path visible."));
        frame = map->grabFramebuffer();
        QVERIFY(trailBetween(frame, d, c));
        QVERIFY(trailBetween(frame, c, b));
        QVERIFY(trailBetween(frame, b, a));
    }

    // The game goes between two ticks and the next one is found still loading: its player was
    // never read. His item at (0, 0) is not drawn, not picked, not centred on and not recorded,
    // and the trail's line does not start there. Once read, he is all of that again.
    void unreadPlayerIsNowhere()
    {
        scenario::Scenario s = drawScenario();
        s.pickups.clear();
        s.tags.clear();
        Velmap *map = open(s);
        QVERIFY(map);
        // The same A and B as the trail test, with C kept for when the game has loaded.
        const QPointF a(-0.3, 0.3), b(0.3, 0.3), c(0.3, -0.3);
        movePlayerTo(a);
        map->updatePath();
        movePlayerTo(b);
        map->updatePath();
        // One tick with the game gone drops the trail.
        m_image->setAttachResult(AttachResult::NotRunning);
        map->updatePath();
        m_image->setAttachResult(AttachResult::Attached);
        // Back, but with the player pointer 0, as while a game is loading; this tick reads no
        // player.
        m_image->pokeValue(gamelink::layout::playerPointer, std::uint32_t{0});
        map->updatePath();
        // The game that went away took its trail along; the unread CJ adds nothing to it.
        QVERIFY(map->trail().isEmpty());
        QTest::keyClick(map, Qt::Key_Q);
        QImage frame = map->grabFramebuffer();
        // No segment may run from map (0, 0), where an unread player's zero coordinates would put
        // him, to the old point b.
        QVERIFY(!trailBetween(frame, {0, 0}, b));
        // No pixel of the player's colour anywhere.
        QCOMPARE(spread(frame, iconColor(gamelink::ItemKind::CJ), {}, 0).count, 0);

        // C cannot zoom to an unknown player: the title asks to load a game and the scale stays 1.
        QTest::keyClick(map, Qt::Key_C);
        QCOMPARE(map->windowTitle(), QString("CJ not found yet: load a game"));
        QCOMPARE(map->state().view().scale(), 1.0f);
        map->setWindowTitle("before");
        // A double-click on (0, 0) finds no player to pick, so the title and scale stay.
        QTest::mouseDClick(map, Qt::LeftButton, {}, pixelOf(0, 0).toPoint());
        QCOMPARE(map->windowTitle(), QString("before"));
        QCOMPARE(map->state().view().scale(), 1.0f);
        // Zoom in and pan left so the centre leaves 0; following an unread player must not move
        // it.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(map, Qt::Key_PageUp);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(map, Qt::Key_Left);
        const float centerX = map->state().view().centerX();
        QVERIFY(centerX > 0.02f);
        QTest::keyClick(map, Qt::Key_F);
        QCOMPARE(map->state().view().centerX(), centerX);

        // The game has loaded.
        m_image->pokeValue(gamelink::layout::playerPointer, scenario::Scenario::playerAddress);
        // The player pointer is restored to the scenario's player address first, as when loading
        // ends.
        movePlayerTo(c);
        map->updatePath();
        // The first point after loading is c itself: 0.3 × 6000 = 1800.
        QCOMPARE(map->trail().points().size(), 1);
        QCOMPARE(map->trail().points().front().x, float(c.x()) * 6000);
        // F toggles following off; twenty notches back (-2400) zoom out to the limit of 1.
        QTest::keyClick(map, Qt::Key_F); // off again, and the whole map, to see him
        sendWheel(map, -120 * 20);
        QCOMPARE(map->state().view().scale(), 1.0f);
        frame = map->grabFramebuffer();
        // The player is drawn again at c, map (0.3, -0.3).
        QVERIFY(spread(frame, iconColor(gamelink::ItemKind::CJ), pixelOf(0.3f, -0.3f), 8.5).count >
                100);
        // From there the line follows him.
        movePlayerTo(b);
        map->updatePath();
        QTest::keyClick(map, Qt::Key_Q);
        // The line now starts at the player at b and ends at the one recorded point c.
        QVERIFY(trailBetween(map->grabFramebuffer(), b, c));
    }

    void emptyTrailDrawsNoLine()
    {
        scenario::Scenario s = drawScenario();
        s.pickups.clear();
        s.tags.clear();
        Velmap *map = open(s);
        QVERIFY(map);
        // With no items and no recorded point, a rebuild must draw no pixel of the trail colour
        // anywhere.
        QTest::keyClick(map, Qt::Key_Q);
        const ColorSpread line = spread(map->grabFramebuffer(), desktop::style::trail, {}, 0);
        QCOMPARE(line.count, 0);
    }

    void leftDragKeepsThePointUnderTheCursor()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        sendWheel(map, 120 * 12); // one large turn: 1 - 1440 / 2048
        // 0.296875 is exact in binary floating point, so QCOMPARE can match it directly.
        QCOMPARE(map->state().view().scale(), 0.296875f);
        // attachCount counts the map's reads of the game; taken now to show that the pan adds
        // none.
        const int attaches = m_image->attachCount();
        const QPoint from(200, 300);
        // The map point under the pressed pixel, computed with the state's size.
        const QPointF before =
            map->state().view().pixelToMap(from.x(), from.y(), map->state().size());
        QTest::mousePress(map, Qt::LeftButton, {}, from);
        QTest::mouseMove(map, from + QPoint(10, 0));
        QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(10, 0));
        // After a 10-pixel drag the same map point must lie under the moved cursor, within 1e-6.
        const QPointF after =
            map->state().view().pixelToMap(from.x() + 10, from.y(), map->state().size());
        QVERIFY(std::abs(after.x() - before.x()) < 1e-6);
        QVERIFY(std::abs(after.y() - before.y()) < 1e-6);
        QCOMPARE(m_image->attachCount(), attaches); // a pan only repaints
    }

    void mouse_data()
    {
        QTest::addColumn<float>("scale"); // set through the keyboard's zoom steps from 1
        QTest::addColumn<QString>("script");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("expectedScale");
        QTest::addColumn<int>("rebuilds");
        // Commands: L/R/M press left/right/middle (buttons accumulate), l/r release, > move 10
        // right, ^ move 171 up, W wheel notch forward.
        QTest::newRow("left drag at 0.5") << 0.5f << "L>l" << 0.009765625f << 0.5f << 0;
        // The row above: at scale 0.5, 10 pixels of 512 move the centre by 10 / 512 × 0.5 =
        // 0.009765625, and a pan reads no game. This row: 171 pixels up from scale 1 reaches 0.05,
        // the same floor where C's halving stops in playerKeyFiveTimes, with one rebuild.
        QTest::newRow("right drag 171 up") << 1.0f << "R^r" << 0.0f << 0.05f << 1;
        // One notch of 120 gives 1 - 120 / 2048 = 0.94140625.
        QTest::newRow("wheel notch") << 1.0f << "W" << 0.0f << 0.94140625f << 1;
        // Left then right pressed, right released: the move that follows pans nothing.
        QTest::newRow("right release ends the pan") << 0.5f << "LRr>" << 0.0f << 0.5f << 0;
        // The middle button neither pans nor zooms.
        QTest::newRow("middle starts nothing") << 0.5f << "M>^" << 0.0f << 0.5f << 0;
    }
    void mouse()
    {
        QFETCH(float, scale);
        QFETCH(QString, script);
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        // Halve the scale with two steps of 0.9 and the rest by wheel is inexact; centring on
        // the player with C gives exactly 0.5 but moves the centre, so undo that by key steps is
        // inexact too. Instead reach 0.5 by a right drag of 85 pixels up.
        if (scale != 1.0f) {
            // 85 pixels up from scale 1 gives 0.5 exactly, which the QCOMPARE below confirms.
            QTest::mousePress(map, Qt::RightButton, {}, {256, 300});
            QTest::mouseMove(map, {256, 215});
            QTest::mouseRelease(map, Qt::RightButton, {}, {256, 215});
        }
        QCOMPARE(map->state().view().scale(), scale);
        const int attaches = m_image->attachCount();
        // Every script starts at (256, 400), so 171 up still lands inside the window, at y 229.
        QPoint pos(256, 400);
        Qt::MouseButtons held;
        // held mirrors the buttons pressed but not yet released, so they can be let go at the end.
        for (QChar op : script) {
            switch (op.toLatin1()) {
            case 'L':
                held |= Qt::LeftButton;
                QTest::mousePress(map, Qt::LeftButton, {}, pos);
                break;
            case 'R':
                held |= Qt::RightButton;
                QTest::mousePress(map, Qt::RightButton, {}, pos);
                break;
            case 'M':
                held |= Qt::MiddleButton;
                QTest::mousePress(map, Qt::MiddleButton, {}, pos);
                break;
            case 'l':
                held &= ~Qt::LeftButton;
                QTest::mouseRelease(map, Qt::LeftButton, {}, pos);
                break;
            case 'r':
                held &= ~Qt::RightButton;
                QTest::mouseRelease(map, Qt::RightButton, {}, pos);
                break;
            case '>':
                pos += QPoint(10, 0);
                QTest::mouseMove(map, pos);
                break;
            case '^':
                pos -= QPoint(0, 171);
                QTest::mouseMove(map, pos);
                break;
            case 'W':
                sendWheel(map, 120);
                break;
            }
        }
        // A wheel-only script sends no press or move, so the last mouse position is not checked
        // for it.
        if (script != "W")
            QCOMPARE(map->state().lastMouse(), pos);
        QTEST(map->state().view().centerX(), "centerX");
        QTEST(map->state().view().scale(), "expectedScale");
        QTEST(m_image->attachCount() - attaches, "rebuilds");
        // Releasing whatever is still held leaves no drag behind.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (held & b)
                QTest::mouseRelease(map, b, {}, pos);
        }
        // With every button released, the flags are back to their initial value: no drag mode is
        // left set.
        QCOMPARE(map->state().flags(), MapState::initialFlags);
    }

    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("attaches");
        // Modifiers travel as ints in the table and are cast back to KeyboardModifiers.
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        // Rows give the keys, modifiers, auto-repeat, whether the game runs, then the expected
        // flags, title and number of attaches the keys cause.
        QTest::newRow("3 hides snapshots") << QList<int>{Qt::Key_3} << none << false << true
                                           << 0x13b << "snapshots invisible" << 1;
        QTest::newRow("3 twice") << QList<int>{Qt::Key_3, Qt::Key_3} << none << false << true
                                 << 0x13f << "snapshots visible" << 2;
        QTest::newRow("3 held: every repeat flips")
            << QList<int>{Qt::Key_3, Qt::Key_3, Qt::Key_3} << none << true << true << 0x13b
            << "snapshots invisible" << 3;
        QTest::newRow("shift 6 is 6") << QList<int>{Qt::Key_6} << int(Qt::ShiftModifier) << false
                                      << true << 0x11f << "jumps invisible" << 1;
        // Ctrl with a number highlights that kind; the flags then hold one bit, and the title
        // counts how many of the kind are left.
        QTest::newRow("ctrl 2 highlights tags") << QList<int>{Qt::Key_2} << ctrl << false << true
                                                << 0x2 << "tags highlighted. (12 left)" << 1;
        QTest::newRow("ctrl 1 highlights the player")
            << QList<int>{Qt::Key_1} << ctrl << false << true << 0x1 << "CJs highlighted. (1 left)"
            << 1;
        QTest::newRow("ctrl alt 4") << QList<int>{Qt::Key_4} << int(ctrl | Qt::AltModifier) << false
                                    << true << 0x8 << "horseshoes highlighted. (2 left)" << 1;
        QTest::newRow("P hides the path")
            << QList<int>{Qt::Key_P} << none << false << true << 0x3f << "path invisible." << 1;
        QTest::newRow("P twice") << QList<int>{Qt::Key_P, Qt::Key_P} << none << false << true
                                 << 0x13f << "path visible." << 2;
        QTest::newRow("ctrl P clears")
            << QList<int>{Qt::Key_P} << ctrl << false << true << 0x13f << "path cleared." << 1;
        QTest::newRow("Q names nothing, still rebuilds")
            << QList<int>{Qt::Key_Q} << none << false << true << 0x13f << "" << 1;
        QTest::newRow("ctrl left is left")
            << QList<int>{Qt::Key_Left} << ctrl << false << true << 0x13f << "" << 1;
        // C makes two attaches where the other attached rows make one per key.
        QTest::newRow("C describes the player") << QList<int>{Qt::Key_C} << ctrl << false << true
                                                << 0x13f << "CJ #0 at (1500/-1000/20)" << 2;
        // Not running, the flag change still happens but the title reports the missing game.
        QTest::newRow("not running: 3") << QList<int>{Qt::Key_3} << none << false << false << 0x13b
                                        << "GTA:SA NOT running?!" << 1;
        QTest::newRow("not running: ctrl 2 counts nothing")
            << QList<int>{Qt::Key_2} << ctrl << false << false << 0x2 << "GTA:SA NOT running?!"
            << 1;
        QTest::newRow("not running: C") << QList<int>{Qt::Key_C} << none << false << false << 0x13f
                                        << "GTA:SA NOT running?!" << 2;
    }
    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, running);
        scenario::Scenario s = scenario::Scenario::basic();
        // Nine tags are added to the basic scenario, so the tag count in the title includes them.
        for (int i = 0; i < 9; ++i)
            s.tags.push_back({float(i) * 100, 300.0f, 0.0f, 0.0f, 0, false});
        Velmap *map = open(s, running ? AttachResult::Attached : AttachResult::NotRunning);
        QVERIFY(map);
        // Emptied, so rows expecting "" show that the key set no title.
        map->setWindowTitle(QString());
        const int attaches = m_image->attachCount();
        QSignalSpy titles(map, &QWidget::windowTitleChanged);
        // Every key after the first takes the row's auto-repeat flag; the first is always a fresh
        // press.
        for (int key : keys)
            sendKey(map, key, Qt::KeyboardModifiers(modifiers), autoRepeat && key != keys.front());
        QTEST(map->state().flags(), "flags");
        QTEST(map->windowTitle(), "title");
        QTEST(m_image->attachCount() - attaches, "attaches");
        // Not running, no key zooms: C leaves the scale at 1.
        if (!running) {
            QCOMPARE(map->state().view().scale(), 1.0f);
        }
    }

    void highlightCountsTheListBeforeTheRebuild()
    {
        Velmap *map = open(scenario::Scenario::basic());
        QVERIFY(map);
        // Two snapshots are listed; one more appears in the game before the key.
        m_image->pokeValue<std::uint8_t>(gamelink::layout::pickupArray + 3 * 32 + 28, 3);
        // The change is only in the game's memory; the map's list lacks it until a rebuild.
        sendKey(map, Qt::Key_3, Qt::ControlModifier);
        // The first Ctrl+3 counts the list as it was, 2, and its rebuild reads the third; the
        // second press counts 3.
        QCOMPARE(map->windowTitle(), QString("snapshots highlighted. (2 left)"));
        sendKey(map, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(map->windowTitle(), QString("snapshots highlighted. (3 left)"));
    }

    void playerKeyFiveTimes()
    {
        Velmap *map = open(scenario::Scenario::basic());
        QVERIFY(map);
        // Each C halves the scale from 1 until it stops at the floor 0.05.
        const float expected[] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.05f, 0.05f};
        for (float scale : expected) {
            QTest::keyClick(map, Qt::Key_C);
            QCOMPARE(map->state().view().scale(), scale);
            QCOMPARE(map->windowTitle(), QString("CJ #0 at (1500/-1000/20)"));
        }
        // Centred on the basic player at world (1500, -1000): the negated map x is -1500 / 6000 =
        // -0.25.
        QCOMPARE(map->state().view().centerX(), -0.25f);
        QCOMPARE(map->state().view().centerY(), -1000 / 6000.0f);
    }

    void leftDoubleClickNamesTheItem_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        // The right button on the player names him without opening the teleport question.
        QTest::newRow("right on the player asks nothing") << int(Qt::RightButton);
    }
    void leftDoubleClickNamesTheItem()
    {
        QFETCH(int, button);
        scenario::Scenario s = drawScenario();
        Velmap *map = open(s);
        QVERIFY(map);
        bool asked = false;
        // Any question that opens marks asked, which fails the row.
        whenQuestionOpens([&](QMessageBox *box) {
            asked = true;
            box->button(QMessageBox::No)->click();
        });
        // Tag for the left button, the player for the right.
        const QPointF target =
            button == Qt::LeftButton ? pixelOf(0.1f, 0.2f) : pixelOf(-0.2f, 0.1f);
        const int attaches = m_image->attachCount();
        // Offset 3 right and 4 up: five pixels from the icon's centre.
        QTest::mouseDClick(map, Qt::MouseButton(button), {}, target.toPoint() + QPoint(3, -4));
        // A pick zooms from 1 to 0.75.
        QCOMPARE(map->state().view().scale(), 0.75f);
        if (button == Qt::LeftButton) {
            QCOMPARE(map->windowTitle(), QString("tag #0 at (600/1200/48)"));
            // The game is read twice for the tag and three times for the player, as these counts
            // fix.
            QCOMPARE(m_image->attachCount() - attaches, 2);
        } else {
            QCOMPARE(map->windowTitle(), QString("CJ #0 at (-1200/600/0)"));
            QCOMPARE(m_image->attachCount() - attaches, 3);
        }
        QVERIFY(!asked);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Resized by the window system through the X server: the map becomes the largest centred
    // square with the grid colour beside it, and picking and the wheel work in the new size.
    void resizedByTheWindowSystem()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        QProcess xdotool;
        // xdotool resizes the real window, and --sync waits until the window system has applied
        // it.
        xdotool.start("xdotool",
                      {"windowsize", "--sync", QString::number(map->winId()), "1024", "768"});
        // Waits at most 10 seconds.
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
        QTRY_COMPARE(map->size(), QSize(1024, 768));
        // The largest square in 1024 × 768 is 768 wide, centred with (1024 - 768) / 2 = 128 pixels
        // on each side.
        const QRect square(128, 0, 768, 768);
        QTRY_COMPARE(map->state().view().square(), square);

        const QImage frame = map->grabFramebuffer();
        QCOMPARE(frame.size(), QSize(1024, 768));
        // Points left of 128 and right of 896 show the grid colour, a few pixels away from the
        // square's edges.
        for (const QPoint beside :
             {QPoint(5, 384), QPoint(127 - 3, 10), QPoint(896 + 3, 700), QPoint(1018, 760)})
            QVERIFY(testimages::near(frame.pixelColor(beside), testimages::gridColor, 2));
        // Each quadrant colour is checked a few pixels inside the square's corners.
        QVERIFY(testimages::near(frame.pixelColor(128 + 3, 3), testimages::topLeft));
        QVERIFY(testimages::near(frame.pixelColor(896 - 4, 3), testimages::topRight));
        QVERIFY(testimages::near(frame.pixelColor(128 + 3, 764), testimages::bottomLeft));
        QVERIFY(testimages::near(frame.pixelColor(896 - 4, 764), testimages::bottomRight));
        // The tag's icon covers 0.03 of the edge, 23.04 pixels.
        const QPointF tag = map->state().view().mapToWidget(0.1f, 0.2f);
        // mapToWidget gives the tag's centre in the resized widget, the 128-pixel offset included.
        const ColorSpread s = spread(frame, iconColor(gamelink::ItemKind::Tag), tag, 12.5);
        QVERIFY(!s.outside);
        // 0.03 × 768 = 23.04, so between 22² and 24² pixels.
        QVERIFY2(s.count >= 22 * 22 && s.count <= 24 * 24, qPrintable(QString::number(s.count)));

        // 10 pixels beside the icon's centre: outside the 512 window's pick limit, inside this.
        QTest::mouseDClick(map, Qt::LeftButton, {}, tag.toPoint() + QPoint(10, -10));
        // The pick names the tag and zooms to 0.75, as in the 512 window.
        QCOMPARE(map->windowTitle(), QString("tag #0 at (600/1200/48)"));
        QCOMPARE(map->state().view().scale(), 0.75f);

        // The wheel zooms about the centre: the map point there stays there.
        const QPointF centre = QRectF(square).center();
        // The map point at the square's centre, read before and after the wheel, must not move.
        const QPointF before = map->state().view().widgetToMap(centre);
        sendWheel(map, 120);
        // One notch from 0.75: 0.75 × (1 - 120 / 2048).
        QCOMPARE(map->state().view().scale(), float(0.75 * (1 - 120.0 / 2048)));
        const QPointF after = map->state().view().widgetToMap(centre);
        QVERIFY(std::abs(after.x() - before.x()) < 1e-6);
        QVERIFY(std::abs(after.y() - before.y()) < 1e-6);
    }

    void doubleClickBesideEverythingPicksNothing()
    {
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        map->setWindowTitle("before");
        // Nine pixels right of the tag's centre in the 512 window, more than half its 15.36-pixel
        // side: nothing is picked, and the title and scale stay.
        QTest::mouseDClick(map, Qt::RightButton, {}, pixelOf(0.1f, 0.2f).toPoint() + QPoint(9, 0));
        QCOMPARE(map->windowTitle(), QString("before"));
        QCOMPARE(map->state().view().scale(), 1.0f);
    }

    // The question names the item; what the answer does, with the game changing meanwhile.
    void teleportQuestion_data()
    {
        // Rows give the answer, what happens in the game while the question is open, the expected
        // final title and whether the player moved.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("moved");
        const QString tag = "tag #0 at (600/1200/48)";
        QTest::newRow("no writes nothing") << "No"
                                           << "" << tag << false;
        QTest::newRow("yes moves the player") << "Yes"
                                              << "" << tag << true;
        // A tick that moves the tag while the question is open must not change where the player
        // goes.
        QTest::newRow("a tick while open keeps the target") << "Yes"
                                                            << "tick" << tag << true;
        QTest::newRow("player unreadable")
            << "Yes"
            << "null player"
            << "Couldn't teleport, the player could not be read: wait until the game has loaded"
            << false;
        QTest::newRow("write refused")
            << "Yes"
            << "bad matrix"
            << "Couldn't teleport, GTA:SA refused the new position: see docs/permissions.md"
            << false;
        QTest::newRow("access refused")
            << "Yes"
            << "denied" << StatusText::linkProblem(gamelink::LinkStatus::AccessDenied, {}) << false;
        QTest::newRow("game gone") << "Yes"
                                   << "gone"
                                   << "GTA:SA NOT running?!" << false;
    }
    void teleportQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(QString, meanwhile);
        QFETCH(bool, moved);
        Velmap *map = open(drawScenario());
        QVERIFY(map);
        QString text, title;
        bool yesDefault = true;
        QRect boxPlace;
        whenQuestionOpens([&](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            yesDefault = box->defaultButton() != nullptr;
            boxPlace = box->frameGeometry();
            // Everything here runs while the question is open, before the answer is clicked.
            if (meanwhile == "tick") {
                // The tag moves away in the game and the timer replaces the list.
                const auto entity = scenario::Scenario::tagEntities;
                // Moves the tag entity's position field in the game and runs a tick, which
                // replaces the map's list; Yes must still use the place named in the question.
                m_image->pokeValue(entity + gamelink::layout::entityPosition, -2000.0f);
                map->updatePath();
            } else if (meanwhile == "null player") {
                // A null player pointer leaves the player unreadable.
                m_image->pokeValue(gamelink::layout::playerPointer, std::uint32_t{0});
            } else if (meanwhile == "bad matrix") {
                // A bad matrix value makes the game refuse the position write.
                m_image->pokeValue(scenario::Scenario::playerAddress +
                                       gamelink::layout::playerMatrixOffset,
                                   std::uint32_t{0x100});
            } else if (meanwhile == "denied") {
                m_image->setAttachResult(AttachResult::AccessDenied);
            } else if (meanwhile == "gone") {
                m_image->setAttachResult(AttachResult::NotRunning);
            }
            // Clicking closes the modal box; the map then acts on the answer.
            box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        QSignalSpy titles(map, &QWidget::windowTitleChanged);
        // Earlier reads and writes are dropped, so only those of the double-click and its answer
        // are counted.
        m_image->clearAccesses();
        // A right double-click on the tag asks whether to teleport; the call returns after the
        // poll has answered.
        QTest::mouseDClick(map, Qt::RightButton, {}, pixelOf(0.1f, 0.2f).toPoint());
        QCOMPARE(title, QString("Teleport?"));
        QVERIFY(text.startsWith("Teleport CJ to tag #0 ?\n\nAttention:"));
        // The question stands on the screen beside the tag, which the double-click centred,
        // leaving it in sight.
        const QPoint tag = map->mapToGlobal(map->rect().center());
        // The double-click centres the tag, so its screen position is the window's centre.
        const int gap =
            std::min(std::abs(boxPlace.left() - tag.x()), std::abs(tag.x() - boxPlace.right()));
        // The box must lie wholly on the screen, not cover the tag, stand within 80 pixels of it
        // horizontally, and lie near it vertically.
        QVERIFY2(map->screen()->geometry().contains(boxPlace) && !boxPlace.contains(tag) &&
                     gap <= 80 && std::abs(boxPlace.center().y() - tag.y()) <= boxPlace.height(),
                 qPrintable(QString("box at %1,%2 %3x%4, tag at %5,%6")
                                .arg(boxPlace.x())
                                .arg(boxPlace.y())
                                .arg(boxPlace.width())
                                .arg(boxPlace.height())
                                .arg(tag.x())
                                .arg(tag.y())));
        // Neither Yes nor No is the default button.
        QVERIFY(!yesDefault);
        QTEST(map->windowTitle(), "title");
        // Counts successful writes only; a refused write adds nothing.
        const auto writes = std::count_if(
            m_image->accesses().begin(), m_image->accesses().end(), [](const auto &a) {
                return a.type == gamelink::MemoryImage::AccessType::Write && a.ok;
            });
        // x, y and z in one write, so the game never holds half a move.
        QCOMPARE(writes, moved ? 1 : 0);
        const auto player = m_fixture->playerWorld();
        if (moved) {
            // One unit back from the tag's heading 0, lifted by 0.05.
            QCOMPARE(player[0], 599.0f);
            QCOMPARE(player[1], 1200.0f);
            QCOMPARE(player[2], 48.05f);
        } else if (meanwhile != "bad matrix") {
            QCOMPARE(player[0], -1200.0f);
        }
        // The final title reports the missing game, but the teleport failure was shown first; the
        // spy caught that title.
        if (meanwhile == "gone") {
            QVERIFY(titles.contains(QList<QVariant>{"Couldn't teleport, GTA:SA NOT running?!"}));
        }
    }
};

QTEST_MAIN(VelmapTest)
#include "VelmapTest.moc"
