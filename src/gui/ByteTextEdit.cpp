#include "gui/ByteTextEdit.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include "gui/DisplayText.h"

namespace {

constexpr QChar SoftBreakMark(0x200B);  // zero-width space
const QString SoftBreak = QString(SoftBreakMark) + QChar('\n');
constexpr QChar LineBreakInBlock(QChar::LineSeparator);

// The end of a soft line that starts at `start` with `room` characters left:
// just after its last space, if that leaves the line at least half full; 0 if
// there is none.
qsizetype EndAfterSpace(QStringView text, qsizetype start, qsizetype room)
{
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
    shown.replace(LineBreakInBlock, QChar('\n'));
    shown.replace(QChar::ParagraphSeparator, QChar('\n'));
    if (shown.contains(QChar('\r'))) {  // pasted from elsewhere
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QChar('\r'), QChar('\n'));
    }
    if (!shown.contains(SoftBreakMark))
        return shown;
    shown.replace(SoftBreak, QString());
    shown.remove(SoftBreakMark);
    return shown;
}

QString ByteTextEdit::WithSoftBreaks(QStringView text, qsizetype usedInBlock)
{
    QString out;
    out.reserve(text.size() + text.size() / (SoftLineLength / 2) * 2 + 2);
    qsizetype used = usedInBlock;
    qsizetype i = 0;
    for (;;) {
        qsizetype lineEnd = text.indexOf(QChar('\n'), i);
        if (lineEnd < 0)
            lineEnd = text.size();
        while (used + (lineEnd - i) > SoftLineLength) {
            const qsizetype room = SoftLineLength - used;
            qsizetype end = room > 0 ? EndAfterSpace(text, i, room) : 0;
            if (end == 0 && used > 0) {
                // Rather than cut a word or a byte pair, start it in a fresh block.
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
        used += lineEnd - i;
        if (lineEnd == text.size())
            return out;
        // Short lines share a block: the document pays per block, not per character.
        if (used < SoftLineLength) {
            out += LineBreakInBlock;
            ++used;
        } else {
            out += QChar('\n');
            used = 0;
        }
        i = lineEnd + 1;
    }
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
    caret.insertText(WithSoftBreaks(WithoutSoftBreaks(source->text()), caret.positionInBlock()));
    setTextCursor(caret);
    ensureCursorVisible();
}
