#include "dbgrideh.h"

#include "tables/datasetmodel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QHeaderView>

zuva::CDataGrid::CDataGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setMinimumWidth(36);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void zuva::CDataGrid::SetModel(zuva::CDataSetModel* model) {
    model_ = model;
    setModel(model);
    SetReadOnly(true);
}

bool zuva::CDataGrid::ReadOnly() const {
    return !model_ || !model_->Editable();
}

void zuva::CDataGrid::SetReadOnly(bool readOnly) {
    if (model_) model_->SetEditable(!readOnly);
    setEditTriggers(readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

QList<int> zuva::CDataGrid::SelectedRows() const {
    QList<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    if (rows.size() == 1 && currentIndex().isValid() && rows.first() == currentIndex().row())
        rows.clear();
    return rows;
}

void zuva::CDataGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && selectionModel()) {
        // A chosen set of rows stays chosen; a mere current row follows the
        // click.
        if (SelectedRows().isEmpty())
            selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    event->accept();
}

void zuva::CDataGrid::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuAt(event->globalPos());
}
