/*
 * Drives StatusHold through timed sequences of answers, input, said text, route lines and game
 * situations, then checks which parts the status line shows at a later millisecond. It also checks
 * that line() equals those parts joined by " · ". The table-driven holds test feeds each Step to
 * the matching method in order, while situationEnds and situationBesideAnswer script situations
 * directly. Together they pin the rules: an answer is held for 5000 ms beside the route, and input
 * ends it early. During the hold, ordinary said text waits and urgent text does not, and a
 * situation's ended line lasts StatusHold::endedMs.
 */
#include "desktop/StatusHold.h"

#include <QTest>

using desktop::StatusHold;
using Situation = StatusHold::Situation;

namespace {

const QString counts = QStringLiteral("left: tags 58, snapshots 50, horseshoes 50, oysters 50");
const QString route = QStringLiteral("route: 276 to find, 49.1 km; next tag #12, 588 m away");
const QString found = QStringLiteral("GTA:SA found: 1.0 US");

// One step of a run: at a time, something happens to the line.
struct Step
{
    // Milliseconds on the same clock that parts() and line() are later asked at.
    qint64 at;
    // Urgent goes through say() with its third argument true; NoRoute clears the route by passing
    // an empty text to setRoute().
    enum { Answer, Input, Say, Urgent, Route, NoRoute } what;
    QString text;
};

} // namespace

// Registers the step list with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Step>)

class StatusHoldTest : public QObject
{
    Q_OBJECT

private slots:
    void holds_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QStringList>("parts");
        // The route is set before the answer and refreshed every second. The answer at 100 stays
        // beside it until 100 + 5000 = 5100 ms, so at 3100 both show with the answer first, and at
        // 5100 only the route.
        const QList<Step> answeredWithRoute{{0, Step::Route, route},
                                            {100, Step::Answer, counts},
                                            {1100, Step::Route, route},
                                            {2100, Step::Route, route},
                                            {3100, Step::Route, route}};
        QTest::newRow("an answer beside the route 3 s later")
            << answeredWithRoute << qint64(3100) << QStringList{counts, route};
        QTest::newRow("gives way to the route after 5 s")
            << answeredWithRoute << qint64(5100) << QStringList{route};
        // With no route to take over, the answer is still shown a minute later.
        QTest::newRow("without a route it stays")
            << QList<Step>{{0, Step::Answer, counts}} << qint64(60000) << QStringList{counts};
        // Input at 900 cuts the answer's hold short, so at 1000 only the route is left.
        QTest::newRow("the next input ends the hold") << QList<Step>{{0, Step::Route, route},
                                                                     {100, Step::Answer, counts},
                                                                     {900, Step::Input, {}}}
                                                      << qint64(1000) << QStringList{route};
        // The answer at 0 holds ordinary said text back until 0 + 5000 ms: at 4900 the answer is
        // still shown, at 5000 the said line replaces it.
        QTest::newRow("what the program says waits for the hold")
            << QList<Step>{{0, Step::Answer, counts}, {1000, Step::Say, found}} << qint64(4900)
            << QStringList{counts};
        QTest::newRow("and shows once it ends")
            << QList<Step>{{0, Step::Answer, counts}, {1000, Step::Say, found}} << qint64(5000)
            << QStringList{found};
        // Urgent text skips the hold and shows 1 ms after it is said.
        QTest::newRow("a failure shows at once")
            << QList<Step>{{0, Step::Answer, counts}, {1000, Step::Urgent, found}} << qint64(1001)
            << QStringList{found};
        QTest::newRow("a new answer replaces the held one")
            << QList<Step>{{0, Step::Answer, counts}, {1000, Step::Answer, QStringLiteral("b")}}
            << qint64(1001) << QStringList{QStringLiteral("b")};
        // At 6000 the 5000 ms hold from 0 has lapsed, so said text replaces the answer directly.
        QTest::newRow("without a hold what is said replaces it")
            << QList<Step>{{0, Step::Answer, counts}, {6000, Step::Say, found}} << qint64(6001)
            << QStringList{found};
        // Said text outside a hold is not kept against the route: the next setRoute at 600 takes
        // the line back.
        QTest::newRow("a key's word gives way to the route's next line")
            << QList<Step>{{0, Step::Route, route},
                           {100, Step::Say, QStringLiteral("route on.")},
                           {600, Step::Route, route}}
            << qint64(601) << QStringList{route};
        // Clearing the route leaves the answer in place, seven seconds after it was given, since
        // nothing else is there to show.
        QTest::newRow("the route off, the answer read stays")
            << QList<Step>{{0, Step::Route, route},
                           {10, Step::Answer, counts},
                           {7000, Step::NoRoute, {}}}
            << qint64(7001) << QStringList{counts};
    }

    void holds()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(qint64, at);
        StatusHold hold;
        for (const Step &step : steps) {
            switch (step.what) {
            case Step::Answer:
                hold.answer(step.text, step.at);
                break;
            case Step::Input:
                hold.input(step.at);
                break;
            case Step::Say:
                hold.say(step.text, step.at);
                break;
            case Step::Urgent:
                hold.say(step.text, step.at, true);
                break;
            case Step::Route:
                hold.setRoute(step.text, step.at);
                break;
            case Step::NoRoute:
                hold.setRoute({}, step.at);
                break;
            }
        }
        // The join check ties line() to parts() for every row, so the two can never drift apart.
        QTEST(hold.parts(at), "parts");
        QCOMPARE(hold.line(at), hold.parts(at).join(QStringLiteral(" · ")));
    }

    void situationEnds_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("after");
        QTest::newRow("inside") << Situation::Inside
                                << QStringLiteral("CJ is inside: shown where he went in.")
                                << QStringLiteral("CJ is outside again.");
        QTest::newRow("paused") << Situation::Paused << QStringLiteral("game paused.")
                                << QStringLiteral("game running again.");
        QTest::newRow("cutscene") << Situation::Cutscene << QStringLiteral("cutscene running.")
                                  << QStringLiteral("game running again.");
    }

    void situationEnds()
    {
        QFETCH(Situation, situation);
        QFETCH(QString, during);
        QFETCH(QString, after);
        StatusHold hold;
        hold.say(found, 0);
        // Entering a situation replaces the said found line with the situation's own line.
        hold.setSituation(situation, 1000);
        QCOMPARE(hold.parts(2000), QStringList{during});
        hold.setSituation(Situation::Playing, 9000);
        // Not the found line, which reads as if the game had been lost.
        QCOMPARE(hold.line(9000), after);
        QCOMPARE(hold.line(60000), after);
        // Beside the route's line for a moment.
        hold.setRoute(route, 9500);
        // The ended line counts endedMs from 9000, when play resumed. 9500 + endedMs - 501 = 8999
        // + endedMs is still inside that span, so it shows after the route line; at 9000 + endedMs
        // it is gone.
        QCOMPARE(hold.parts(9500 + StatusHold::endedMs - 501), (QStringList{route, after}));
        QCOMPARE(hold.parts(9000 + StatusHold::endedMs), QStringList{route});
        // A failure: said at once, and the situation no longer holds.
        hold.setSituation(situation, 20000);
        hold.say(QStringLiteral("GTA:SA NOT running?!"), 20001, true);
        QCOMPARE(hold.line(20002), QStringLiteral("GTA:SA NOT running?!"));
    }

    void situationBesideAnswer()
    {
        StatusHold hold;
        hold.setRoute(route, 0);
        hold.setSituation(Situation::Paused, 0);
        hold.answer(counts, 10);
        // The pause was set before the answer, yet all three parts show in this order: answer,
        // route, then the situation's line.
        QCOMPARE(hold.parts(3000), (QStringList{counts, route, QStringLiteral("game paused.")}));
        // Returning to play swaps the paused line for the ended line and leaves the answer and the
        // route alone.
        hold.setSituation(Situation::Playing, 3000);
        QCOMPARE(hold.parts(3001),
                 (QStringList{counts, route, QStringLiteral("game running again.")}));
        // An answer given in a situation, a refusal, goes with it once its hold ends.
        hold.setRoute({}, 10000);
        hold.setSituation(Situation::Inside, 10000);
        hold.answer(QStringLiteral("no teleport while CJ is inside"), 10000);
        hold.setSituation(Situation::Playing, 11000);
        // The refusal answered at 10000 is held until 15000: at 12000 it sits beside the
        // outside-again line, at 15000 only that line remains.
        QCOMPARE(hold.parts(12000), (QStringList{QStringLiteral("no teleport while CJ is inside"),
                                                 QStringLiteral("CJ is outside again.")}));
        QCOMPARE(hold.parts(15000), QStringList{QStringLiteral("CJ is outside again.")});
    }
};

// No application object is created, since these checks need no GUI or event loop.
QTEST_APPLESS_MAIN(StatusHoldTest)
#include "StatusHoldTest.moc"
