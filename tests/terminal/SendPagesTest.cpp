// The send area's page store, its view rules and the command-file rules,
// without a window.
#include <QTest>

#include "TestSupport.h"
#include "gui/CommandFile.h"
#include "terminal/SendPages.h"

using namespace std::string_literals;

// Lets QTest data columns and QFETCH carry ByteString values.
Q_DECLARE_METATYPE(ByteString)

class SendPagesTest : public QObject {
    Q_OBJECT

private slots:
    void textPageSurvivesHexViewAndPageChanges()
    {
        SendPageStore store;
        const ByteString typed = "<\\x02>L\r\nE\r\n";

        // Switching to hex writes each byte as two digits and a space and keeps line breaks as
        // they are, so "<\x02>L" becomes "02 4C ".
        HexToggleResult toHex = store.hexBoxToggled(true, typed);
        QCOMPARE(toHex.outcome, HexToggle::ToHex);
        QCOMPARE(toHex.text, "02 4C \r\n45 \r\n"s);

        ByteString page;
        // turnPage stores the text leaving the screen, with its hex flag, in the current page and
        // writes the page arrived at into its last argument; 0 means the turn went ahead.
        QCOMPARE(store.turnPage(+1, toHex.text, true, page), 0);
        QCOMPARE(store.CurrentPage, 1);
        QCOMPARE(page, ""s);
        // The same string is both the empty page 1 being left and where the returned page is
        // written.
        QCOMPARE(store.turnPage(-1, page, true, page), 0);
        QCOMPARE(page, toHex.text);
        // Page 0 remembers it was stored as hex, so coming back with the box ticked shows it
        // unchanged.
        QVERIFY(store.PageIsHex[0]);

        HexToggleResult toText = store.hexBoxToggled(false, page);
        QCOMPARE(toText.outcome, HexToggle::ToText);
        QCOMPARE(toText.text, typed);
        QVERIFY(!store.PageIsHex[0]);
    }

    // A page comes back in the form the box has on arrival and is converted only if its stored
    // form differs; when the forms match it is shown as stored, so "1 a" is not padded and
    // "<\x4G>" is not rejected.
    void pageIsShownInTheFormOfTheBox_data()
    {
        QTest::addColumn<bool>("storedAsHex");
        QTest::addColumn<ByteString>("stored");
        QTest::addColumn<bool>("boxTicked");
        QTest::addColumn<ByteString>("shown");
        QTest::newRow("hex reached as text") << true << "01 41 \r\n42 "s << false << "<\\x01>A\r\nB"s;
        QTest::newRow("text reached as hex") << false << "<\\x01>A\r\nB"s << true << "01 41 \r\n42 "s;
        QTest::newRow("hex reached as hex") << true << "1 a"s << true << "1 a"s;
        QTest::newRow("text reached as text") << false << "<\\x4G>"s << false << "<\\x4G>"s;
    }

    void pageIsShownInTheFormOfTheBox()
    {
        QFETCH(bool, storedAsHex);
        QFETCH(ByteString, stored);
        QFETCH(bool, boxTicked);
        QFETCH(ByteString, shown);

        SendPageStore store;
        ByteString page;
        QCOMPARE(store.turnPage(+1, stored, storedAsHex, page), 0);
        QCOMPARE(store.turnPage(-1, page, boxTicked, page), 0);
        QCOMPARE(page, shown);
        QCOMPARE(store.PageIsHex[0], boxTicked);
    }

    void invalidHexViewKeepsThePage_data()
    {
        QTest::addColumn<ByteString>("hexView");
        QTest::addColumn<int>("code");
        // -2 marks a group of more than two digits and -1 a character outside 0-F; a single digit
        // on each side of a line break is accepted.
        QTest::newRow("three digits") << "01 234"s << -2;
        QTest::newRow("not a digit") << "12 G4"s << -1;
        QTest::newRow("single digits across lines") << "0\r\n1"s << 0;
    }

    void invalidHexViewKeepsThePage()
    {
        QFETCH(ByteString, hexView);
        QFETCH(int, code);

        SendPageStore store;
        store.SendPages[0] = "earlier";
        store.SaveFileName = "kept.txt";
        ByteString page = "untouched";
        QCOMPARE(store.turnPage(+1, hexView, true, page), code);
        // A refused view leaves everything as it was: no turn, nothing stored, the save name and
        // the out string untouched. An accepted one turns the page and forgets the save name.
        if (code < 0) {
            QCOMPARE(store.CurrentPage, 0);
            QCOMPARE(store.SendPages[0], "earlier"s);
            QCOMPARE(store.SaveFileName, "kept.txt"s);
            QCOMPARE(page, "untouched"s);
        } else {
            QCOMPARE(store.CurrentPage, 1);
            QCOMPARE(store.SaveFileName, ""s);
        }
    }

    void refusedSwitchToTextIgnoresTheReTick()
    {
        SendPageStore store;
        store.PageIsHex[0] = true;
        // "123" is three digits, so the switch to text is refused with -2 and the page stays hex.
        HexToggleResult refused = store.hexBoxToggled(false, "123");
        QCOMPARE(refused.outcome, HexToggle::Refused);
        QCOMPARE(refused.code, -2);
        QVERIFY(store.PageIsHex[0]);

        // The window ticks the box again, which reports the change once more.
        QCOMPARE(store.hexBoxToggled(true, "123").outcome, HexToggle::Ignored);
        QVERIFY(store.PageIsHex[0]);

        HexToggleResult later = store.hexBoxToggled(false, "12 3");
        QCOMPARE(later.outcome, HexToggle::ToText);
        // A single digit counts as a byte, so "3" becomes 0x03, and both bytes come back as
        // escapes.
        QCOMPARE(later.text, "<\\x12><\\x03>"s);
        // The guard that made the re-tick Ignored ends at zero.
        QCOMPARE(store.HexToggleGuard, 0);
    }

    void clearingTheBoxOnAnEmptyAreaChangesNothing()
    {
        SendPageStore store;
        store.PageIsHex[0] = true;
        // With nothing typed there is nothing to convert, so unticking is ignored and the page
        // stays hex.
        QCOMPARE(store.hexBoxToggled(false, "").outcome, HexToggle::Ignored);
        QVERIFY(store.PageIsHex[0]);
    }

    void pagesEndAtBothEnds()
    {
        SendPageStore store;
        ByteString page;
        QVERIFY(!store.canGoPrevious());
        // Turning back from the first page returns 0 but stays on page 0, as turning forward from
        // the last page does below.
        QCOMPARE(store.turnPage(-1, "x", false, page), 0);
        QCOMPARE(store.CurrentPage, 0);
        for (int i = 1; i < PageCount; ++i)
            store.turnPage(+1, "page", false, page);
        QCOMPARE(store.CurrentPage, PageCount - 1);
        QVERIFY(!store.canGoNext());
        QVERIFY(store.canGoPrevious());
        store.turnPage(+1, "last", false, page);
        QCOMPARE(store.CurrentPage, PageCount - 1);
    }

    void pageLabels()
    {
        // PageLabel takes a zero-based index and shows it one-based; the first page's fixed label
        // has a space before its comma.
        QCOMPARE(PageLabel(1), "Page: 2, Total: 20"s);
        QCOMPARE(PageLabel(19), "Page: 20, Total: 20"s);
        QCOMPARE(std::string(FirstPageLabel), "Page: 1 , Total: 20"s);
    }

    void pageBytes_data()
    {
        QTest::addColumn<ByteString>("shown");
        QTest::addColumn<bool>("hexView");
        QTest::addColumn<int>("code");
        QTest::addColumn<ByteString>("bytes");
        QTest::newRow("CR escape") << "<\\x0D>"s << false << 0 << "\r"s;
        QTest::newRow("CR hex") << "0D"s << true << 0 << "\r"s;
        QTest::newRow("SOH escape") << "<\\x01>"s << false << 0 << "\x01"s;
        QTest::newRow("single digits") << "1 2 ab"s << true << 0 << "\x01\x02\xAB"s;
        QTest::newRow("line break in hex") << "41\r\n42"s << true << 0 << "A\r\nB"s;
        // The s suffix keeps the zero byte, so the expected string has length 2.
        QTest::newRow("zero byte") << "00 41"s << true << 0 << "\0A"s;
        // On a refused view the output is emptied, replacing "stale".
        QTest::newRow("three digits") << "123 4"s << true << -2 << ""s;
        QTest::newRow("not a digit") << "12 G4"s << true << -1 << ""s;
        QTest::newRow("comma") << "12,34"s << true << -1 << ""s;
    }

    void pageBytes()
    {
        QFETCH(ByteString, shown);
        QFETCH(bool, hexView);
        QFETCH(int, code);
        QFETCH(ByteString, bytes);
        ByteString got = "stale";
        QCOMPARE(PageBytes(shown, hexView, got), code);
        QCOMPARE(got, bytes);
    }

    void fileBytesAsPage()
    {
        const ByteString file = "\x01" "A\r\n";
        // The text form escapes the control byte but keeps CR and LF; the hex form writes every
        // byte, CR and LF included, as two digits and a space.
        QCOMPARE(PageFromBytes(file, false), "<\\x01>A\r\n"s);
        QCOMPARE(PageFromBytes(file, true), "01 41 0D 0A "s);
    }

    void checkMessages()
    {
        // The page, save and send checks each word codes -2 and -1 in their own way, and these
        // exact strings are pinned.
        QCOMPARE(std::string(PageCheckMessage(-2)),
                 "A nonstandard usage,the format that you input must be one or two characters without spaces!"s);
        QCOMPARE(std::string(PageCheckMessage(-1)),
                 "A nonstandard usage,the characters that you inputed must be between \"0\" and \"F\"!"s);
        QCOMPARE(std::string(SaveCheckMessage(-2)),
                 "Can't save the file,the format that you input must be one or two characters without spaces!"s);
        QCOMPARE(std::string(SaveCheckMessage(-1)),
                 "Can't save the file,the characters that you inputed must be between \"0\" and \"F\"!"s);
        QCOMPARE(std::string(SendCheckMessage(-2)), "Input error, please input one or two continuous characters"s);
        QCOMPARE(std::string(SendCheckMessage(-1)), "Invalid data inputed!"s);
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("textFilter");
        QTest::addColumn<QString>("written");
        // With the text filter only the file name is lower-cased, and .txt is added unless it
        // already ends that way, so "Notes.txt.bak" gets a second suffix; the folder keeps its
        // case.
        QTest::newRow("text filter") << "/tmp/Work/Test" << true << "/tmp/Work/test.txt";
        QTest::newRow("upper-case suffix") << "/tmp/Work/LABEL.TXT" << true << "/tmp/Work/label.txt";
        QTest::newRow("already .txt") << "/tmp/a.txt" << true << "/tmp/a.txt";
        QTest::newRow("other suffix") << "/tmp/Notes.txt.bak" << true << "/tmp/notes.txt.bak.txt";
        QTest::newRow("any file") << "/tmp/Work/Test" << false << "/tmp/Work/Test";
        QTest::newRow("any file, upper case") << "/tmp/LABEL.PRN" << false << "/tmp/LABEL.PRN";
    }

    void saveNames()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, textFilter);
        QFETCH(QString, written);
        QCOMPARE(SaveNameFor(chosen, textFilter), written);
    }

    void commandFilesHoldRawBytes()
    {
        TempDir dir;
        const QString path = QString::fromStdString(dir.file("page.txt"));
        // The length is passed because the bytes begin with a zero, which would end a C string at
        // once.
        const ByteString bytes("\x00\x01\r\n\xFF\x80 end", 9);
        QVERIFY(WriteCommandFile(path, bytes));
        QCOMPARE(ReadCommandFile(path).value_or("missing"), bytes);
        // The shorter second write must replace the file, leaving no tail of the first.
        QVERIFY(WriteCommandFile(path, "x"));
        QCOMPARE(ReadCommandFile(path).value_or("missing"), "x"s);
    }

    void unwritableAndUnreadableFiles()
    {
        TempDir dir;
        QVERIFY(!WriteCommandFile(QString::fromStdString(dir.file("no/such/folder.txt")), "x"));
        // /dev/full opens but fails every write for lack of space, so here only the write itself
        // can fail.
        QVERIFY(!WriteCommandFile("/dev/full", "bytes that find no room"));
        QVERIFY(!ReadCommandFile(QString::fromStdString(dir.file("missing.txt"))).has_value());
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application, and a Q_OBJECT class declared in a
// .cpp needs its moc output included at the end.
QTEST_GUILESS_MAIN(SendPagesTest)
#include "SendPagesTest.moc"
