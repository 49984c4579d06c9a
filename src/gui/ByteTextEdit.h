#pragma once
// The edit control of the send and receive areas.  Its text is an 8-bit escape
// text or hex view, shown through the display mapping (double-byte characters
// as GB18030).
//
// The document behind the control costs time per paragraph when it is filled,
// and a paragraph's layout costs time in proportion to its length on every
// change.  So the shown text is cut into paragraphs ("blocks") of about
// SoftLineLength characters: short lines share a block, separated by line
// separators (U+2028), and a longer line is split by soft breaks (a zero-width
// space before a paragraph break).  Either way the text, the clipboard and
// the files see plain line breaks and nothing of the soft breaks.
//
// A soft break must not pass for a line break (in the hex view a line break
// stands for 0D 0A): the line before one ends in a continuation mark, the
// caret never rests inside one, and Backspace and Delete beside one remove
// the character beyond it.
#include <QPlainTextEdit>

#include "codec/ByteString.h"

class ByteTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int SoftLineLength = 1024;

    explicit ByteTextEdit(QWidget* parent = nullptr);

    ByteString text8() const;
    // Replaces the whole text; the caret goes to the start.
    void setText8(ByteView text);
    // Replaces the selection (or inserts at the caret).
    void insertAtCaret8(ByteView text);
    // Drops the last `dropChars` characters of the text and appends `text`,
    // leaving the caret and selection alone; follows the end when it was in view.
    void appendAtEnd8(size_t dropChars, ByteView text);

    bool isEmpty() const;

    // The shown (or pasted) text with the soft breaks taken out and '\n' for
    // every kind of line break.
    static QString WithoutSoftBreaks(QString shown);
    // `text` ('\n' for line breaks) cut into blocks as described above;
    // `usedInBlock` characters stand before it in the block it starts in.
    static QString WithSoftBreaks(QStringView text, qsizetype usedInBlock = 0);

    // Where the continuation mark of `block` is painted (viewport
    // coordinates); empty when the block ends in no soft break.
    QRect softBreakMarkRect(const QTextBlock& block) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Moves a caret left between a soft break's mark and its paragraph break
    // to just before the mark.
    void keepCaretOutOfSoftBreaks();
};
