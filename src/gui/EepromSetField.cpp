#include "gui/EepromSetField.h"

#include <algorithm>
#include <optional>

#include <QKeyEvent>

#include "gui/Prompt.h"

namespace {

void FilterKey(EditFilter filter, char& key)
{
    if (!KeyAccepted(filter, key)) {
        key = 0;
        prompts().beep();
    }
}

// The character a key press types, as the platform's character message
// would carry it, so that the filters see what the user typed: Ctrl with a
// letter types its control character (the clipboard shortcuts among them),
// and keys that only move or delete type nothing.  A character outside
// ASCII comes back as 0x80, which no filter takes.
std::optional<char> TypedCharacter(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const int key = event.key();
    if (modifiers & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return char(key - Qt::Key_A + 1);
        return std::nullopt;
    }
    if (modifiers & Qt::AltModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Escape: return '\x1b';
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return std::nullopt;
    default: break;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return std::nullopt;
    const char16_t c = text.front().unicode();
    return c < 0x80 ? char(c) : char(0x80);
}

}  // namespace

void LabelLenKeyPress(char& key) { FilterKey(EditFilter::Hex, key); }

void PrintTicketNumberKeyPress(char& key) { FilterKey(EditFilter::Decimal, key); }

EepromField::EepromField(EditFilter filter, QWidget* parent) : QLineEdit(parent), filter_(filter)
{
    setMaxLength(MaxLength(filter_));
    connect(this, &QLineEdit::textEdited, this, &EepromField::keepLimit);
}

void EepromField::setFieldText(const QString& text)
{
    if (text == this->text())
        return;
    // QLineEdit cuts what it is given to its maximum length.
    setMaxLength(std::max(MaxLength(filter_), int(text.size())));
    setText(text);
}

// After an edit the limit comes down again, but never below the text:
// a long text from the model stays until the user shortens it.
void EepromField::keepLimit()
{
    const int limit = std::max(MaxLength(filter_), int(text().size()));
    if (limit == maxLength())
        return;
    const int cursor = cursorPosition();
    setMaxLength(limit);
    setCursorPosition(cursor);
}

void EepromField::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<char> typed = TypedCharacter(*event)) {
        char key = *typed;
        if (filter_ == EditFilter::Decimal)
            PrintTicketNumberKeyPress(key);
        else
            LabelLenKeyPress(key);
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
