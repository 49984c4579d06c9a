/*
 * Shows a captioned box of radio buttons on a grid and keeps them in a QButtonGroup whose ids are
 * the item positions. That makes the group's checked id the item index callers read and set. The
 * constructor places items column by column. setItemIndex either checks the button with that id
 * or, when none has it, clears the current check so the index reads -1.
 */
#include "gui/EepromSetRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
    // Rows per column, rounded up. Three items in two columns give (3 + 1) / 2 = 2 rows, so items
    // 0 and 1 fill column 0 and item 2 sits at the top of column 1.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
}

int RadioGroup::count() const { return int(group_->buttons().size()); }

QRadioButton* RadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton*>(group_->button(index));
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    if (index == itemIndex())
        return;
    if (QRadioButton* chosen = button(index)) {
        chosen->setChecked(true);
        return;
    }
    // An exclusive group never lets its last checked button go by itself.
    group_->setExclusive(false);
    group_->checkedButton()->setChecked(false);
    group_->setExclusive(true);
}
