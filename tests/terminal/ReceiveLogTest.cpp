// The receive area's model and its edit control: replies appended piece by
// piece show exactly as the whole would, in both views, and long lines stay
// cheap to show without changing the text.
#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>

#include "codec/stringoperation.h"
#include "gui/ByteTextEdit.h"
#include "terminal/ReceiveLog.h"

using namespace std::string_literals;

// Lets QFETCH carry ByteString rows.
Q_DECLARE_METATYPE(ByteString)

namespace {

// Applies a change to a plain string the way the edit control applies it.
void Apply(ByteString& shown, const ReceiveLog::Change& change)
{
    // A change never drops more than is shown; dropChars removes the provisional tail, such as a
    // trailing escape, before the new text is added.
    QVERIFY(change.dropChars <= shown.size());
    shown.resize(shown.size() - change.dropChars);
    shown += change.text;
}

int LongestBlock(const ByteTextEdit& edit)
{
    int longest = 0;
    // length() counts the block's closing separator, hence the minus one.
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
        longest = std::max(longest, b.length() - 1);
    return longest;
}

} // namespace

class ReceiveLogTest : public QObject {
    Q_OBJECT

private slots:
    void piecesShowAsTheWhole_data()
    {
        QTest::addColumn<ByteString>("bytes");
        QTest::newRow("CR LF") << "line one\r\nline two\r\n"s;
        QTest::newRow("lone CR and LF") << "a\rb\nc\r"s;
        QTest::newRow("zero bytes") << ByteString("A\0B\0\0", 5);
        QTest::newRow("double-byte text") << "\xB0\xA1\xB0\xA2 \xB0"s;
        QTest::newRow("lead byte runs") << "\xB0\xB0\xB0\x80\xC1\xC1\xC1\xC1\xC1\r"s;
        QTest::newRow("spelled escape") << "<\\x41>"s;
        ByteString all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        // All 256 values twice, so pieces also cut across the point where the second run begins.
        QTest::newRow("every byte") << all + all;
    }

    void piecesShowAsTheWhole()
    {
        QFETCH(ByteString, bytes);
        for (bool hex : {false, true}) {
            for (int seed = 0; seed < 40; ++seed) {
                QRandomGenerator random(seed);
                ReceiveLog log;
                log.setHexView(hex);
                ByteString shown;
                for (size_t at = 0; at < bytes.size();) {
                    // Seed 0 feeds one byte at a time; other seeds cut pieces of 1 to 5 bytes
                    // (bounded excludes 6), and substr clips a piece that runs past the end.
                    const size_t piece = seed == 0 ? 1 : random.bounded(1, 6);
                    Apply(shown, log.append(ByteView(bytes).substr(at, piece)));
                    at += piece;
                }
                // The changes must add up to the full render, the log must keep the bytes
                // unchanged, and the render must equal converting the whole input at once.
                QCOMPARE(shown, log.render());
                QCOMPARE(log.bytes(), bytes);
                QCOMPARE(log.render(), hex ? ReceivedBytesToHex(bytes) : BytesToText(bytes));
            }
        }
    }

    void zeroByteIsShownAndNothingAfterItIsCut()
    {
        ReceiveLog log;
        ByteString shown;
        Apply(shown, log.append(ByteString("OK\0rest\r\n", 9)));
        QCOMPARE(shown, "OK<\\x00>rest\r\n"s);
        log.setHexView(true);
        // In hex view each byte is two digits and a space, yet CR LF still shows as a real line
        // break.
        QCOMPARE(log.render(), "4F 4B 00 72 65 73 74 \r\n"s);
    }

    void lineBreakSplitAcrossReads()
    {
        for (bool hex : {false, true}) {
            ReceiveLog log;
            log.setHexView(hex);
            ByteString shown;
            Apply(shown, log.append("A\r"));
            // A CR at the end of a read shows as an escape (hex view: 0D) until the next read;
            // once LF follows, that tail is dropped and a real break replaces it.
            QCOMPARE(shown, hex ? "41 0D "s : "A<\\x0D>"s);
            Apply(shown, log.append("\nB"));
            QCOMPARE(shown, hex ? "41 \r\n42 "s : "A\r\nB"s);
        }
    }

    void switchingViewsKeepsTheBytes()
    {
        ReceiveLog log;
        const ByteString bytes("\x02Y\r\n\0\xB0", 6);
        log.append(bytes);
        for (bool hex : {true, false, true}) {
            log.setHexView(hex);
            QCOMPARE(log.bytes(), bytes);
        }
        ByteString shown = log.render();
        // After the view switches, an appended byte still gives a change that lands exactly on the
        // current render.
        Apply(shown, log.append("\xA1"));
        QCOMPARE(shown, log.render());
        log.clear();
        QCOMPARE(log.render(), ""s);
        // After clear nothing is shown, so the next change has nothing to drop.
        QCOMPARE(log.append("x").dropChars, size_t(0));
    }

    void longLinesAreShownInShortBlocksWithTheSameText()
    {
        ByteString bytes;
        // i * 7 wraps around, cycling through the byte values; hex shows three characters per
        // byte.
        for (int i = 0; i < 40000; ++i)
            bytes += char(i * 7);
        const ByteString hexView = BytesToHex(bytes);  // one line of 120000 characters

        ByteTextEdit edit;
        edit.setText8(hexView);
        QCOMPARE(edit.text8(), hexView);
        // Soft breaks keep every block within SoftLineLength plus one, while text8 still returns
        // the text without them.
        QVERIFY(LongestBlock(edit) <= ByteTextEdit::SoftLineLength + 1);

        // The shown text may spell a byte differently (an escape for a byte
        // without a character of its own), never change it.
        edit.setText8(BytesToText(bytes));
        // TextToBytes undoes the escapes, so comparing bytes checks the round trip even where a
        // byte is spelled as an escape.
        QCOMPARE(TextToBytes(edit.text8()), bytes);
        QVERIFY(LongestBlock(edit) <= ByteTextEdit::SoftLineLength + 1);
    }

    void softBreaksNeverReachTheText()
    {
        const QString mixed = QString(3000, QChar('A')) + "\n" + QString(5, QChar('b')) + "\n"
                              + QString::fromUtf8("啊").repeated(2500) + "\n\n" + QString("0D ").repeated(900);
        // used is where the line already stands before the text; the values include starting
        // exactly at and past SoftLineLength.
        for (int used : {0, 1, 500, ByteTextEdit::SoftLineLength, ByteTextEdit::SoftLineLength + 40}) {
            const QString shown = ByteTextEdit::WithSoftBreaks(mixed, used);
            QCOMPARE(ByteTextEdit::WithoutSoftBreaks(shown), mixed);
            qsizetype lineLength = used;
            for (QChar c : shown) {
                lineLength = c == QChar('\n') ? 0 : lineLength + 1;
                QVERIFY(lineLength <= std::max(used, ByteTextEdit::SoftLineLength) + 3);
            }
        }
    }

    void appendingDropsTheProvisionalTailAcrossASoftBreak()
    {
        ByteTextEdit edit;
        ReceiveLog log;
        // The x's stop three short of SoftLineLength, so the six-character escape of the CR
        // crosses the soft break, and the following LF must drop it from there.
        ByteString bytes(ByteTextEdit::SoftLineLength - 3, 'x');
        bytes += '\r';  // its escape straddles the soft break
        for (const ByteString& piece : {bytes, "\n"s, "\x01\r"s, "\r\n"s}) {
            const ReceiveLog::Change change = log.append(piece);
            edit.appendAtEnd8(change.dropChars, change.text);
            QCOMPARE(edit.text8(), log.render());
        }
    }

    void appendingLeavesTheCaretWhereTheUserPutIt()
    {
        ByteTextEdit edit;
        edit.setText8("first reply\r\n");
        QTextCursor caret = edit.textCursor();
        caret.setPosition(3);
        edit.setTextCursor(caret);
        edit.appendAtEnd8(0, "41 42 ");
        QCOMPARE(edit.text8(), "first reply\r\n41 42 "s);
        // Text added after the caret leaves it at position 3.
        QCOMPARE(edit.textCursor().position(), 3);
    }

    void clipboardGetsTheTextWithoutSoftBreaks()
    {
        const ByteString hexView = BytesToHex(ByteString(2000, '\x41'));
        ByteTextEdit source;
        source.setText8(hexView);
        source.selectAll();
        source.copy();
        // The copied text is the hex view exactly, with none of the soft breaks added for display.
        QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(hexView.data(), hexView.size()));

        ByteTextEdit target;
        target.setText8("<\\x02>");
        target.moveCursor(QTextCursor::End);
        target.paste();
        // Pasted text is split into short blocks again, and text8 joins it seamlessly to what was
        // there.
        QCOMPARE(target.text8(), "<\\x02>" + hexView);
        QVERIFY(LongestBlock(target) <= ByteTextEdit::SoftLineLength + 1);

        // Text from elsewhere may break its lines with CR LF.
        QApplication::clipboard()->setText("\r\nx\r\ny\rz");
        target.paste();
        // CR LF pairs stay as they are, and the lone CR before z comes back as CR LF.
        QCOMPARE(target.text8(), "<\\x02>" + hexView + "\r\nx\r\ny\r\nz");
    }

    void insertingAtTheCaretReplacesTheSelection()
    {
        ByteTextEdit edit;
        edit.setText8("A<\\x01>B");
        QTextCursor caret = edit.textCursor();
        caret.setPosition(1);
        // Selects positions 1 to 7, the whole six-character escape, which insertAtCaret8 then
        // replaces.
        caret.setPosition(7, QTextCursor::KeepAnchor);
        edit.setTextCursor(caret);
        edit.insertAtCaret8("<\\x02>");
        QCOMPARE(edit.text8(), "A<\\x02>B"s);
    }
};

// QTEST_MAIN creates the QApplication that the edit controls and the clipboard need.
QTEST_MAIN(ReceiveLogTest)
#include "ReceiveLogTest.moc"
