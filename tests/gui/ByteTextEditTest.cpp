// The send area's soft breaks as the user meets them: marked so that they
// never pass for line breaks, and edited as the bytes on either side.
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>

#include "gui/ByteTextEdit.h"

namespace {

// 1024 'a' then 'b' to 'e': one soft break between the last 'a' and 'b'.
ByteString LongLine() { return ByteString(ByteTextEdit::SoftLineLength, 'a') + "bcde"; }

} // namespace

class ByteTextEditTest : public QObject {
    Q_OBJECT

    ByteTextEdit edit;

    // The caret on the first character after the soft break.
    QTextCursor AfterBreak() const { return QTextCursor(edit.document()->findBlockByNumber(1)); }

private slots:
    void init()
    {
        edit.resize(500, 300);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setText8(LongLine() + "\r\nshort");
        QCOMPARE(edit.document()->blockCount(), 2);  // the line break shares the second block
    }

    void softBreakCarriesAMarkAndALineBreakNone()
    {
        const QTextBlock first = edit.document()->firstBlock();
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        QTest::qWait(1);
        const QRect mark = edit.softBreakMarkRect(first);
        QVERIFY(!mark.isEmpty());
        QVERIFY(edit.softBreakMarkRect(first.next()).isEmpty());

        // Something is painted there, over the background.
        const QImage shot = edit.viewport()->grab().toImage();
        const QColor background = edit.palette().color(QPalette::Base);
        int inked = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                inked += shot.pixelColor(x, y) != background;
        QVERIFY(inked > mark.width());
    }

    void backspaceAfterTheBreakDeletesTheByteBeforeIt()
    {
        edit.setTextCursor(AfterBreak());
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength - 1, 'a') + "bcde\r\nshort");
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength - 2, 'a') + "bcde\r\nshort");
        QTest::keyClicks(&edit, "X");
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength - 2, 'a') + "Xbcde\r\nshort");
    }

    void deleteBeforeTheBreakDeletesTheByteAfterIt()
    {
        QTextCursor caret = AfterBreak();
        caret.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 2);
        edit.setTextCursor(caret);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength, 'a') + "cde\r\nshort");
        QTest::keyClicks(&edit, "X");
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength, 'a') + "Xcde\r\nshort");
    }

    void caretNeverRestsInsideTheBreak()
    {
        // Left from the continuation lands before the mark; typing goes where the caret shows.
        edit.setTextCursor(AfterBreak());
        QTest::keyClick(&edit, Qt::Key_Left);
        QTest::keyClicks(&edit, "X");
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength, 'a') + "Xbcde\r\nshort");
        QVERIFY(!edit.softBreakMarkRect(edit.document()->firstBlock()).isEmpty());

        // Right from before the mark steps over the whole break.
        QTest::keyClick(&edit, Qt::Key_Right);
        QTest::keyClicks(&edit, "Y");
        QCOMPARE(edit.text8(), ByteString(ByteTextEdit::SoftLineLength, 'a') + "XYbcde\r\nshort");

        // A caret put just behind the mark (a click past the line's end) moves before it.
        QTextCursor inside = AfterBreak();
        inside.movePosition(QTextCursor::PreviousCharacter);
        edit.setTextCursor(inside);
        QVERIFY(edit.textCursor().position() == inside.position() - 1);
    }
};

QTEST_MAIN(ByteTextEditTest)
#include "ByteTextEditTest.moc"
