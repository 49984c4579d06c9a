/*
 * Converts between byte strings and the edit control's text, adding soft breaks on the way in and
 * taking them out on the way out. Every way in (setText8, insertAtCaret8, appendAtEnd8, pasting)
 * passes the text through WithSoftBreaks with the characters already on the caret's line, and
 * every way out (text8, copying) through WithoutSoftBreaks, so callers never see the breaks.
 */
#include "terminal/ByteTextEdit.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include "codec/DisplayText.h"

namespace {

constexpr QChar SoftBreakMark(0x200B);  // zero-width space
const QString SoftBreak = QString(SoftBreakMark) + QChar('\n');

// The end of a soft line that starts at `start` with `room` characters left:
// just after its last space, if that leaves the line at least half full; 0 if
// there is none.
qsizetype EndAfterSpace(QStringView text, qsizetype start, qsizetype room)
{
    // Looks back from the room's end but no further than its middle: with room 1024 it tries
    // text[start+1023] down to text[start+512] and returns the index just past the space found.
    for (qsizetype end = start + room; end > start + room / 2; --end) {
        if (text[end - 1] == QChar(' '))
            return end;
    }
    return 0;
}

} // namespace

ByteTextEdit::ByteTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

QString ByteTextEdit::WithoutSoftBreaks(QString shown)
{
    if (!shown.contains(SoftBreakMark))
        return shown;
    // Whole soft breaks go first, then any lone mark left where an edit removed its paragraph
    // break.
    shown.replace(SoftBreak, QString());
    shown.remove(SoftBreakMark);
    return shown;
}

QString ByteTextEdit::WithSoftBreaks(QStringView text, qsizetype usedOnFirstLine)
{
    QString out;
    // Room for the text plus a two-character break at most every half line, since breaks at spaces
    // can come that often.
    out.reserve(text.size() + text.size() / (SoftLineLength / 2) * 2 + 2);
    qsizetype used = usedOnFirstLine;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype lineEnd = text.indexOf(QChar('\n'), i);
        if (lineEnd < 0)
            lineEnd = text.size();
        // Example: a 2500-character line without spaces, starting a fresh line, is cut into 1024,
        // 1024 and 452 characters.
        while (used + (lineEnd - i) > SoftLineLength) {
            const qsizetype room = SoftLineLength - used;
            // room is zero or less when the line before the text is already full; then the text
            // starts on a fresh line.
            qsizetype end = room > 0 ? EndAfterSpace(text, i, room) : 0;
            if (end == 0 && used > 0) {
                // Rather than cut a word or a byte pair, start it on a fresh line.
                out += SoftBreak;
                used = 0;
                continue;
            }
            if (end == 0)
                end = text[i + room - 1].isHighSurrogate() ? i + room - 1 : i + room;
            out += text.sliced(i, end - i);
            out += SoftBreak;
            i = end;
            used = 0;
        }
        out += text.sliced(i, lineEnd - i);
        if (lineEnd < text.size())
            out += QChar('\n');
        i = lineEnd + 1;
        used = 0;
    }
    return out;
}

ByteString ByteTextEdit::text8() const
{
    return DisplayToBytes(WithoutSoftBreaks(toPlainText()));
}

void ByteTextEdit::setText8(ByteView text)
{
    setPlainText(WithSoftBreaks(BytesToDisplay(text)));
}

void ByteTextEdit::insertAtCaret8(ByteView text)
{
    QTextCursor caret = textCursor();
    caret.insertText(WithSoftBreaks(BytesToDisplay(text), caret.positionInBlock()));
    setTextCursor(caret);
}

void ByteTextEdit::appendAtEnd8(size_t dropChars, ByteView text)
{
    QScrollBar* scroll = verticalScrollBar();
    // Checked before the edit, since the maximum can grow with the new text.
    const bool followEnd = scroll->value() == scroll->maximum();

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    while (dropChars > 0 && !end.atStart()) {
        // A soft break is no character of the text: step over it.
        if (end.atBlockStart() && end.block().previous().text().endsWith(SoftBreakMark)) {
            end.deletePreviousChar();
            end.deletePreviousChar();
            continue;
        }
        end.deletePreviousChar();
        --dropChars;
    }
    // positionInBlock counts what stands on the last line after the drop, so the new text's first
    // soft break falls where that line reaches SoftLineLength.
    end.insertText(WithSoftBreaks(BytesToDisplay(text), end.positionInBlock()));
    end.endEditBlock();

    if (followEnd)
        scroll->setValue(scroll->maximum());
}

bool ByteTextEdit::isEmpty() const
{
    return document()->isEmpty();
}

QMimeData* ByteTextEdit::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(WithoutSoftBreaks(textCursor().selection().toPlainText()));
    return data;
}

void ByteTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QTextCursor caret = textCursor();
    // Breaks that came with the pasted text are taken out and placed again for the caret's line.
    caret.insertText(WithSoftBreaks(WithoutSoftBreaks(source->text()), caret.positionInBlock()));
    setTextCursor(caret);
    ensureCursorVisible();
}
