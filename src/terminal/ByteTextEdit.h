#pragma once
// The edit control of the send and receive areas.  Its text is an 8-bit escape
// text or hex view, shown through the display mapping (double-byte characters
// as GB18030).
//
// A paragraph's layout costs time in proportion to its length on every change,
// so a hex view of a large file (one line of millions of characters) would
// freeze the window.  Long lines are therefore shown as blocks of at most
// SoftLineLength characters joined by soft breaks (a zero-width space before a
// paragraph break); the soft breaks never reach the text, the clipboard or a file.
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

    // The shown text with the soft breaks taken out.
    static QString WithoutSoftBreaks(QString shown);
    // `text` with a soft break wherever a line would grow past SoftLineLength;
    // `usedOnFirstLine` characters stand before it on its first line.
    static QString WithSoftBreaks(QStringView text, qsizetype usedOnFirstLine = 0);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
};
