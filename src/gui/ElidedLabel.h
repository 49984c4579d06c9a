#pragma once
// A status bar panel whose text, when it does not fit, loses its middle
// ("/dev/serial/by-id/usb-…-if00-port0") rather than its end, and shows the
// whole of it as a tool tip.  Its size never depends on the text, so a long
// name cannot widen the window.
#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text (also the tool tip); text() keeps returning it.
    void setText(const QString& text);
    // What is painted at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
