/*
 * A side bar built from one vertical layout: a column of section buttons, with the single shared
 * list widget placed under the current section's button. Each section keeps its own items, and
 * Rebuild refills the list from the current one. Clicks and row changes go through ClickItem,
 * which raises itemChange. Rebuild and ShowSelection block the list's signals and set updating_,
 * so that refilling or reselecting never counts as a user choice.
 */
#include "sidebar.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

zuva::CSideBar::CSideBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sbTree"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("sbTreeItems"));
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setIconSize(QSize(32, 32));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #3a4a5c; color: white; }"
        "QListWidget::item { padding: 2px; }"
        "QListWidget::item:selected { background: #6f8fb4; color: white; border-radius: 4px; }"));
    // itemClicked also fires on the row that is already current, so clicking it raises itemChange
    // again.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { ClickItem(list_->row(it)); });
    // This handles current-row moves that are not clicks, such as arrow keys. The row != item_
    // check stops a click, already handled above, from raising itemChange a second time.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!updating_ && row >= 0 && row != item_) ClickItem(row);
    });
    SetItemSize(60);
}

void zuva::CSideBar::SetItemSize(int size) {
    itemSize_ = size;
    // The grid width follows the list width less 8, with 100 as the floor. For example, width 300
    // and size 60 give a 292 by 64 cell.
    list_->setGridSize(QSize(qMax(list_->width() - 8, 100), size + 4));
}

int zuva::CSideBar::AddSection(const QString& caption) {
    Section s;
    s.caption = caption;
    s.button = new QPushButton(caption, this);
    s.button->setObjectName(QStringLiteral("sbTreeSection%1").arg(sections_.size()));
    s.button->setMinimumHeight(sectionHeight_);
    s.button->setMaximumHeight(sectionHeight_);
    s.button->setStyleSheet(QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f4f6f9, stop:1 "
        "#c9d3df); border: 1px solid #8a9bb0; font-weight: bold; color: #1c2b3c; }"
        "QPushButton:hover { background: #dde6f1; }"));
    // Taken before the append, so it equals the section's position and the index the button's
    // click passes on.
    const int index = static_cast<int>(sections_.size());
    connect(s.button, &QPushButton::clicked, this, [this, index] { SetSectionIndex(index); });
    sections_.append(s);
    Rebuild();
    return index;
}

void zuva::CSideBar::AddItem(int section, const QString& caption, int imageIndex) {
    if (section < 0 || section >= sections_.size()) return;
    sections_[section].items.append(Item{caption, imageIndex});
    // Items added to another section appear only when that section is made current and rebuilt.
    if (section == section_) Rebuild();
}

int zuva::CSideBar::ItemCount(int section) const {
    return section >= 0 && section < sections_.size()
               ? static_cast<int>(sections_[section].items.size())
               : 0;
}

QString zuva::CSideBar::ItemCaption(int section, int item) const {
    if (section < 0 || section >= sections_.size()) return {};
    // value returns a default Item for an out-of-range item, so the caption comes back empty.
    return sections_[section].items.value(item).caption;
}

void zuva::CSideBar::SetSectionIndex(int section) {
    if (section < 0 || section >= sections_.size() || section == section_) return;
    section_ = section;
    // The first item is chosen, or -1 when the section is empty. Both signals are raised even
    // then.
    item_ = sections_[section].items.isEmpty() ? -1 : 0;
    Rebuild();
    emit sectionChange();
    emit itemChange();
}

void zuva::CSideBar::SetItemIndex(int item) {
    if (section_ < 0) return;
    // Any out-of-range index, including -1, leaves no item selected.
    item_ = (item >= 0 && item < ItemCount(section_)) ? item : -1;
    ShowSelection();
}

void zuva::CSideBar::ClickItem(int item) {
    // Ignored clicks raise nothing and keep the current item.
    if (section_ < 0 || item < 0 || item >= ItemCount(section_)) return;
    item_ = item;
    ShowSelection();
    emit itemChange();
}

void zuva::CSideBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EnsureCurrentSection();
}

void zuva::CSideBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    SetItemSize(itemSize_);
    EnsureCurrentSection();
}

void zuva::CSideBar::EnsureCurrentSection() {
    // Nothing is emitted here, and no item is selected.
    if (section_ < 0 && !sections_.isEmpty()) {
        section_ = 0;
        item_ = -1;
        Rebuild();
    }
}

void zuva::CSideBar::Rebuild() {
    // The layout's items are ours to delete (the widgets in them stay).
    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    for (int i = 0; i < sections_.size(); ++i) {
        layout_->addWidget(sections_[i].button);
        // Stretch 1 lets the list fill the height between the current section's button and the
        // next one.
        if (i == section_) layout_->addWidget(list_, 1);
    }
    // With no current section, the stretch keeps every button packed at the top.
    if (section_ < 0) layout_->addStretch(1);
    list_->setVisible(section_ >= 0);

    // Blocking the signals plus updating_ keeps clear and the new rows from reaching ClickItem
    // through currentRowChanged.
    const QSignalBlocker block(list_);
    updating_ = true;
    list_->clear();
    if (section_ >= 0) {
        for (const Item& it : sections_[section_].items) {
            // For an image index of -1 or out of range, value gives a null icon.
            auto* row = new QListWidgetItem(images_.value(it.image), it.caption, list_);
            row->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            row->setSizeHint(QSize(qMax(list_->width() - 8, 100), itemSize_));
        }
    }
    updating_ = false;
    ShowSelection();
}

void zuva::CSideBar::ShowSelection() {
    const QSignalBlocker block(list_);
    updating_ = true;
    list_->setCurrentRow(item_);
    // With no item chosen, any leftover selection highlight is removed as well.
    if (item_ < 0) list_->clearSelection();
    updating_ = false;
}
