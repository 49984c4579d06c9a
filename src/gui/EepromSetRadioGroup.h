#pragma once
// A captioned group of radio buttons with one item index, as the settings
// window's option groups show them: items fill the columns top to bottom,
// and the group may have no item selected at all (index -1), which is how a
// bit rate the printer reports without a known code is shown.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    int count() const;
    QRadioButton* button(int index) const;

    int itemIndex() const;  // -1: no item selected
    void setItemIndex(int index);

private:
    QButtonGroup* group_;
};
