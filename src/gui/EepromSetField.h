#pragma once
// An edit field of the settings window: the key filter that runs on every
// typed character before the field takes it, and the typing limit.
//
// The limit holds for typing and pasting only.  A read from the printer or
// an import may put a longer text into the field, and it is shown whole.
#include <QLineEdit>

#include "config/ConfigModel.h"

class QKeyEvent;

// The two key filters.  Each clears `key` to refuse it, with the alert sound.
void LabelLenKeyPress(char& key);           // backspace, 0-9, A-F, a-f
void PrintTicketNumberKeyPress(char& key);  // backspace, 0-9

class EepromField : public QLineEdit {
    Q_OBJECT
public:
    explicit EepromField(EditFilter filter, QWidget* parent = nullptr);

    EditFilter filter() const { return filter_; }
    // The text from the model, whole even when it is longer than the limit.
    void setFieldText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void keepLimit();

    EditFilter filter_;
};
