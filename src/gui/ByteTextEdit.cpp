/*
 * Edits byte text as display characters in a plain text editor and splits long lines with soft
 * breaks. A soft break is a zero-width space followed by a real newline, so the mark ends one
 * block and the text continues in the next. WithSoftBreaks adds these breaks wherever text enters
 * the editor (setting, inserting, appending, pasting), and WithoutSoftBreaks strips them wherever
 * text leaves it (text8, copying). The caret and key handlers make the mark and its break act as
 * if absent, and paintEvent draws a hooked arrow at each one.
 */
#include "gui/ByteTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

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
    // Example: start 0, room 10 and "abcdef ghij" return 7, just after the space; with the only
    // space at index 3 the loop stops above 5 and returns 0.
    for (qsizetype end = start + room; end > start + room / 2; --end) {
        if (text[end - 1] == QChar(' '))
            return end;
    }
    return 0;
}

bool EndsInSoftBreak(const QTextBlock& block)
{
    // The next block must exist, so a mark in the document's last block does not count as a soft
    // break.
    return block.isValid() && block.next().isValid() && block.text().endsWith(SoftBreakMark);
}

// The caret stands just before a soft break's mark.
bool BeforeSoftBreak(const QTextCursor& caret)
{
    const QTextBlock block = caret.block();
    // block.length() counts the block separator, so in "ab" plus the mark, length 4, the caret
    // before the mark is at position 2.
    return EndsInSoftBreak(block) && caret.positionInBlock() == block.length() - 2;
}

// The caret stands at the start of the block that continues a soft-broken one.
bool AfterSoftBreak(const QTextCursor& caret)
{
    return caret.atBlockStart() && EndsInSoftBreak(caret.block().previous());
}

} // namespace

ByteTextEdit::ByteTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ByteTextEdit::keepCaretOutOfSoftBreaks);
}

void ByteTextEdit::keepCaretOutOfSoftBreaks()
{
    QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    // Position length - 1 is just after the mark; the caret is moved back before it so it does not
    // rest between mark and break, and selections are left alone.
    if (caret.hasSelection() || !EndsInSoftBreak(block) || caret.positionInBlock() != block.length() - 1)
        return;
    caret.movePosition(QTextCursor::PreviousCharacter);
    setTextCursor(caret);
}

void ByteTextEdit::keyPressEvent(QKeyEvent* event)
{
    QTextCursor caret = textCursor();
    if (!caret.hasSelection() && event->modifiers() == Qt::NoModifier) {
        // Beside a soft break, the neighbouring character is the one across it.
        if (event->key() == Qt::Key_Backspace && AfterSoftBreak(caret) && !isReadOnly()) {
            // Stepping back over the break and the mark, then deleting, removes the last real
            // character of the previous soft line.
            caret.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 2);
            caret.deletePreviousChar();
            setTextCursor(caret);
            return;
        }
        if (event->key() == Qt::Key_Delete && BeforeSoftBreak(caret) && !isReadOnly()) {
            // Steps over the mark and the break to the next block's first character, deletes it,
            // then returns before the mark.
            caret.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);
            caret.deleteChar();
            caret.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 2);
            setTextCursor(caret);
            return;
        }
        if (event->key() == Qt::Key_Right && BeforeSoftBreak(caret)) {
            // Right skips both the mark and the break in one step.
            caret.movePosition(QTextCursor::NextBlock);
            setTextCursor(caret);
            return;
        }
    }
    // Left needs no case here: it lands just after the mark, and keepCaretOutOfSoftBreaks moves
    // the caret back before it.
    QPlainTextEdit::keyPressEvent(event);
}

QRect ByteTextEdit::softBreakMarkRect(const QTextBlock& block) const
{
    if (!EndsInSoftBreak(block) || !block.isVisible() || !block.layout() || block.layout()->lineCount() == 0)
        return {};
    const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
    const QRectF blockRect = blockBoundingGeometry(block).translated(contentOffset());
    // A square two thirds of the line height, 3 pixels right of the last visual line's text and
    // centred on it; the rect is empty for blocks without a soft break or without a laid-out line.
    const int size = fontMetrics().height() * 2 / 3;
    const int x = int(blockRect.left() + last.x() + last.naturalTextWidth()) + 3;
    const int y = int(blockRect.top() + last.y() + (last.height() - size) / 2);
    return {x, y, size, size};
}

void ByteTextEdit::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    // A hooked arrow, as editors mark a wrapped line, in the disabled text colour.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Disabled, QPalette::Text), 1.5));
    const int bottom = event->rect().bottom();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        // Blocks are laid out top to bottom, so the first one below the repainted area ends the
        // loop.
        if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom)
            break;
        const QRect mark = softBreakMarkRect(block);
        if (mark.isEmpty())
            continue;
        QPainterPath arrow;
        // A vertical stroke down the right edge and a horizontal one to the left, then two short
        // strokes that form the head at the left end.
        arrow.moveTo(mark.right(), mark.top());
        arrow.lineTo(mark.right(), mark.center().y());
        arrow.lineTo(mark.left(), mark.center().y());
        arrow.moveTo(mark.left() + mark.width() / 3, mark.top() + mark.height() / 6);
        arrow.lineTo(mark.left(), mark.center().y());
        arrow.lineTo(mark.left() + mark.width() / 3, mark.bottom() - mark.height() / 6);
        painter.drawPath(arrow);
    }
}

QString ByteTextEdit::WithoutSoftBreaks(QString shown)
{
    // Separators become '\n' first so that a soft break's newline matches SoftBreak below in
    // whatever form it arrived.
    shown.replace(LineBreakInBlock, QChar('\n'));
    shown.replace(QChar::ParagraphSeparator, QChar('\n'));
    // CR LF counts as one line end, and a lone CR as another.
    if (shown.contains(QChar('\r'))) {  // pasted from elsewhere
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QChar('\r'), QChar('\n'));
    }
    if (!shown.contains(SoftBreakMark))
        return shown;
    shown.replace(SoftBreak, QString());
    // Marks without a following newline, such as one at the end of a copied range, are dropped
    // too.
    shown.remove(SoftBreakMark);
    return shown;
}

QString ByteTextEdit::WithSoftBreaks(QStringView text, qsizetype usedInBlock)
{
    QString out;
    // Leaves room for a mark and a break about every half line, since breaks after spaces can come
    // that often.
    out.reserve(text.size() + text.size() / (SoftLineLength / 2) * 2 + 2);
    // usedInBlock counts characters already in the block before the insertion point, so the first
    // line breaks correspondingly earlier.
    qsizetype used = usedInBlock;
    qsizetype i = 0;
    for (;;) {
        qsizetype lineEnd = text.indexOf(QChar('\n'), i);
        if (lineEnd < 0)
            lineEnd = text.size();
        // Each pass ends one soft line so that the block holds at most SoftLineLength characters.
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
            // The separator counts as a character of the block.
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
    // Soft breaks and in-block separators are undone before the text is converted back to bytes.
    return DisplayToBytes(WithoutSoftBreaks(toPlainText()));
}

void ByteTextEdit::setText8(ByteView text)
{
    setPlainText(WithSoftBreaks(BytesToDisplay(text)));
}

void ByteTextEdit::insertAtCaret8(ByteView text)
{
    QTextCursor caret = textCursor();
    // The caret's column lets the first inserted line break where its block is already full.
    caret.insertText(WithSoftBreaks(BytesToDisplay(text), caret.positionInBlock()));
    setTextCursor(caret);
}

void ByteTextEdit::appendAtEnd8(size_t dropChars, ByteView text)
{
    QScrollBar* scroll = verticalScrollBar();
    // Taken before editing, so only a view that was at the bottom follows the new text.
    const bool followEnd = scroll->value() == scroll->maximum();

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // The deletions and the insertion form one undo step.
    end.beginEditBlock();
    while (dropChars > 0 && !end.atStart()) {
        // A soft break is no character of the text: step over it.
        if (end.atBlockStart() && end.block().previous().text().endsWith(SoftBreakMark)) {
            end.deletePreviousChar();
            end.deletePreviousChar();
            continue;
        }
        end.deletePreviousChar();
        // Only real characters count towards dropChars.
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
    // The clipboard receives the text without soft breaks, as text8 would give it.
    data->setText(WithoutSoftBreaks(textCursor().selection().toPlainText()));
    return data;
}

void ByteTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QTextCursor caret = textCursor();
    // Pasted text is stripped and broken anew for the caret's column, so breaks made for another
    // position do not pile up.
    caret.insertText(WithSoftBreaks(WithoutSoftBreaks(source->text()), caret.positionInBlock()));
    setTextCursor(caret);
    ensureCursorVisible();
}
