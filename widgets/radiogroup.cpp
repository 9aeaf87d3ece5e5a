/*
 * Builds a captioned grid of radio buttons and registers each in a button group with its item
 * index as its id. The group's checked id is therefore the item index, and its idClicked is
 * re-emitted as clicked. Count and Button read back from the same group.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

zuva::CRadioGroup::CRadioGroup(const QString& caption, const QStringList& items, int columns,
                               QWidget* parent)
    : QGroupBox(caption, parent) {
    group_ = new QButtonGroup(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        // Buttons fill rows first: with 3 columns, item 4 goes to row 1, column 1.
        layout->addWidget(b, i / columns, i % columns);
    }
    connect(group_, &QButtonGroup::idClicked, this, &zuva::CRadioGroup::clicked);
}

int zuva::CRadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void zuva::CRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        group_->button(index)->setChecked(true);
    } else if (QAbstractButton* b = group_->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted briefly to reach the none state (-1).
        group_->setExclusive(false);
        b->setChecked(false);
        group_->setExclusive(true);
    }
}

int zuva::CRadioGroup::Count() const {
    return static_cast<int>(group_->buttons().size());
}

QRadioButton* zuva::CRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}
