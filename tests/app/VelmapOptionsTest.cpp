/*
 * Checks velmap's command-line parsing against a table of command lines. Each row gives the
 * arguments and either the exact error text or the overlay size, range and opacity expected.
 * options() builds a C-style argv with the program name in front, calls VelmapOptions::parse, and
 * compares the error before any values. displayGoesToQt checks that an overlay display becomes
 * Qt's own -platform and -display arguments, placed before whatever velmap does not take.
 * helpComesFromTheTable checks that usage() lists every option of table() and that
 * CommandLine::parse recognises each one.
 */
#include "app/VelmapOptions.h"

#include <QTest>

// velmap's one option table: what it takes, what it refuses, what it hands on to Qt.
class VelmapOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    // The command line's overlay options: bad values are refused with what they take.
    void options_data()
    {
        // Rows that expect an error carry zeros for size, range and opacity; options() returns
        // before fetching them.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("opacity");
        // With no arguments the defaults hold: 256 pixels, 200 world units across and opacity 0.7.
        QTest::newRow("none") << QStringList{} << QString() << 256 << 200.0 << 0.7;
        // Opacity is given as a percentage and read back as a fraction, so 55 becomes 0.55.
        QTest::newRow("all") << QStringList{"--overlay",  "--overlay-size",
                                            "512",        "--overlay-range",
                                            "1000",       "--overlay-opacity",
                                            "55",         "--overlay-corner",
                                            "bottom-left"}
                             << QString() << 512 << 1000.0 << 0.55;
        // The limits themselves are accepted: size 128, range 2000, and opacity 100, which gives
        // 1.0.
        QTest::newRow("bounds") << QStringList{"--overlay-size",    "128",
                                               "--overlay-range",   "2000",
                                               "--overlay-opacity", "100"}
                                << QString() << 128 << 2000.0 << 1.0;
        // One message shared by every size row that fails: too small, not whole, or empty after =.
        const QString size = "--overlay-size takes a whole number of pixels from 128 to 1024";
        QTest::newRow("size too small")
            << QStringList{"--overlay-size", "127"} << size << 0 << 0.0 << 0.0;
        QTest::newRow("size not whole")
            << QStringList{"--overlay-size", "200.5"} << size << 0 << 0.0 << 0.0;
        QTest::newRow("size missing")
            << QStringList{"--overlay-size"} << "--overlay-size needs a value" << 0 << 0.0 << 0.0;
        QTest::newRow("range too far")
            << QStringList{"--overlay-range", "2001"}
            << "--overlay-range takes a distance across from 100 to 2000 world units" << 0 << 0.0
            << 0.0;
        QTest::newRow("opacity as a fraction")
            << QStringList{"--overlay-opacity", "0.7"}
            << "--overlay-opacity takes a percentage from 10 to 100" << 0 << 0.0 << 0.0;
        QTest::newRow("unknown corner")
            << QStringList{"--overlay-corner", "middle"}
            << "--overlay-corner takes left, top-left, top, top-right, right, bottom-right, bottom "
               "or bottom-left"
            << 0 << 0.0 << 0.0;
        QTest::newRow("misspelt") << QStringList{"--overlay-sise", "300"}
                                  << "unknown option --overlay-sise; see --help" << 0 << 0.0 << 0.0;
        // --overlay and --sound are refused together, and the message points to running the sound
        // with --no-window.
        QTest::newRow("with the sound")
            << QStringList{"--overlay", "--sound"}
            << "--overlay shows the overlay alone: for the sound beside it, run velmap --sound "
               "--no-window too"
            << 0 << 0.0 << 0.0;
        // Values joined with = parse like separate words, and options that are not given keep
        // their defaults.
        QTest::newRow("a value after =")
            << QStringList{"--overlay-corner=top-left", "--overlay-size=300"} << QString() << 300
            << 200.0 << 0.7;
        QTest::newRow("an empty value after =")
            << QStringList{"--overlay-size="} << size << 0 << 0.0 << 0.0;
        QTest::newRow("a switch given a value")
            << QStringList{"--sound=1"} << "--sound takes no value" << 0 << 0.0 << 0.0;
        QTest::newRow("a typo of an option")
            << QStringList{"--livevew"} << "unknown option --livevew; see --help" << 0 << 0.0
            << 0.0;
        QTest::newRow("a stray word")
            << QStringList{"some-file.txt"} << "unexpected argument some-file.txt; see --help" << 0
            << 0.0 << 0.0;
        QTest::newRow("the sound alone without the sound")
            << QStringList{"--no-window"}
            << "--no-window needs --sound: without a window only the sound is left" << 0 << 0.0
            << 0.0;
        // Words after -- are not read as options, so the bad size 5 is never refused and the
        // defaults remain.
        QTest::newRow("after the end of options")
            << QStringList{"--", "--overlay-size", "5"} << QString() << 256 << 200.0 << 0.7;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // bytes owns the encoded strings and argv only points into them, so bytes must stay alive
        // and unchanged until parse returns.
        std::vector<QByteArray> bytes{"velmap"};
        for (const QString &a : arguments)
            bytes.push_back(a.toLocal8Bit());
        std::vector<const char *> argv;
        for (const QByteArray &b : bytes)
            argv.push_back(b.constData());
        const auto parsed = VelmapOptions::parse(int(argv.size()), argv.data());
        // An empty expected error means the parse must succeed; a row with a message stops here
        // and never checks the values.
        QCOMPARE(QString::fromStdString(parsed.error), error);
        if (!error.isEmpty())
            return;
        QFETCH(int, size);
        QFETCH(double, range);
        QFETCH(double, opacity);
        QCOMPARE(parsed.overlay.size, size);
        QCOMPARE(parsed.overlay.range, range);
        QCOMPARE(parsed.overlay.opacity, opacity);
    }

    // Qt goes to the named display; the rest of the line is passed on as it came.
    void displayGoesToQt()
    {
        const char *argv[] = {"velmap", "--overlay", "--overlay-display", ":7",
                              "-style", "x",         "-reverse"};
        const auto parsed = VelmapOptions::parse(7, argv);
        QCOMPARE(parsed.error, std::string());
        QCOMPARE(parsed.overlay.display, QByteArray(":7"));
        // The program name comes first, then -platform xcb -display :7 added by parse, then -style
        // x -reverse in their original order, with velmap's own options removed.
        const std::vector<std::string> expected{"velmap", "-platform", "xcb", "-display",
                                                ":7",     "-style",    "x",   "-reverse"};
        QCOMPARE(parsed.qtArguments, expected);
    }

    // --help is the table: every option the parser takes is listed, with its value's name.
    void helpComesFromTheTable()
    {
        const std::string help = VelmapOptions::usage();
        for (const CommandLine::Option &option : VelmapOptions::table()) {
            // The help line for an option is two spaces, then the alias and a comma if there is
            // one, then the name; it is searched for right after a newline.
            const std::string line =
                "  " + (option.alias.empty() ? std::string() : std::string(option.alias) + ", ") +
                std::string(option.name);
            QVERIFY2(help.find("\n" + line) != std::string::npos, option.name.data());
            // Each option is followed by the word 1, so options that need a value are given one.
            const char *argv[] = {"velmap", option.name.data(), "1"};
            QVERIFY2(CommandLine::parse(VelmapOptions::table(), 3, argv).has(option.name),
                     option.name.data());
        }
    }
};

// Parsing needs no application object, so the test runs without one.
QTEST_APPLESS_MAIN(VelmapOptionsTest)
#include "VelmapOptionsTest.moc"
