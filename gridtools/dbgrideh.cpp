/*
 * Shows a CDataSetModel as a row-selecting table that stays read-only until SetReadOnly(false) is
 * called. When the first column is frozen, a second QTableView is laid over the grid's left edge.
 * It shares the grid's model and selection model, hides every column but the first, mirrors the
 * first column's width and the row heights, and scrolls vertically with the grid both ways.
 * moveCursor and scrollTo keep cells from hiding under that overlay. Right clicks on either view
 * make a row current without breaking a multi-row selection, and context-menu requests from both
 * views come out as the contextMenuAt signal with a global position.
 */
#include "dbgrideh.h"

#include "tables/datasetmodel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QHeaderView>

// Whole rows are selected, with Ctrl and Shift for several rows. Editing stays off until
// SetReadOnly(false) is called.
zuva::CDataGrid::CDataGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setMinimumWidth(36);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// setModel must come before AttachFrozen, which does nothing without a model. SetReadOnly(true)
// also turns the model's editable flag off, so every model starts read-only.
void zuva::CDataGrid::SetModel(zuva::CDataSetModel* model) {
    model_ = model;
    setModel(model);
    SetReadOnly(true);
    AttachFrozen();
}

void zuva::CDataGrid::SetFrozenFirstColumn(bool frozen) {
    // Asking for the current state does nothing; turning the column off deletes the overlay view.
    if (frozen == (frozen_ != nullptr)) return;
    if (!frozen) {
        delete frozen_;
        frozen_ = nullptr;
        return;
    }
    // The overlay is the grid's child, so it is destroyed with the grid.
    frozen_ = new QTableView(this);
    frozen_->setObjectName(objectName() + QStringLiteral("Frozen"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->horizontalHeader()->setHighlightSections(false);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selection settings and row height are copied once, when the overlay is made. Later
    // changes to the grid's settings do not reach it.
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // Puts the grid's viewport beneath the overlay so the frozen column is drawn on top of the
    // scrolling one.
    viewport()->stackUnder(frozen_);
    // Right clicks and context menus on the overlay are routed through eventFilter.
    frozen_->viewport()->installEventFilter(this);
    // Both scroll together, one row at a time.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The two connections do not loop, because QAbstractSlider emits valueChanged only when the
    // value actually changes.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Only the first column's width is mirrored, and the overlay is placed again because its width
    // follows that column.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical != 0 || !frozen_) return;
                frozen_->setColumnWidth(0, size);
                PlaceFrozen();
            });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (frozen_) frozen_->setRowHeight(logical, size);
            });
    // If the grid already has a model, the overlay is attached and placed at once; otherwise
    // SetModel does it later.
    AttachFrozen();
    frozen_->show();
}

void zuva::CDataGrid::AttachFrozen() {
    if (!frozen_ || !model()) return;
    // Wired only when the model changes, so repeated calls add no duplicate connections. After an
    // inserted column or a reset, this method runs again to hide the new columns.
    if (frozen_->model() != model()) {
        frozen_->setModel(model());
        frozen_->setSelectionModel(selectionModel());
        connect(model(), &QAbstractItemModel::columnsInserted, this, &CDataGrid::AttachFrozen);
        connect(model(), &QAbstractItemModel::modelReset, this, &CDataGrid::AttachFrozen);
    }
    // Every column after the first is hidden, leaving the overlay only the frozen one.
    for (int c = 1; c < model()->columnCount(); ++c) frozen_->setColumnHidden(c, true);
    frozen_->setColumnWidth(0, columnWidth(0));
    PlaceFrozen();
}

void zuva::CDataGrid::PlaceFrozen() {
    if (!frozen_) return;
    // The overlay starts just right of the row header and the frame, and at the top of the frame,
    // so its own column header covers the grid's. With a 36 px row header and a 1 px frame, it
    // sits at x 37. Its height covers the grid's header plus the viewport.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                         viewport()->height() + horizontalHeader()->height());
}

void zuva::CDataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceFrozen();
}

// Only a leftward move is corrected. If the new cell's left edge is at x 30 under an 80 px frozen
// column with the scroll bar at 200, the bar goes to 150, so the cell starts right at the
// overlay's edge.
QModelIndex zuva::CDataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // A cell moved to by the keyboard never hides under the frozen column.
    if (frozen_ && action == MoveLeft && current.column() > 0 &&
        visualRect(current).topLeft().x() < frozen_->columnWidth(0)) {
        const int newValue = horizontalScrollBar()->value() + visualRect(current).topLeft().x() -
                             frozen_->columnWidth(0);
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void zuva::CDataGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Without an overlay, or for any column past the first, the usual scrolling applies.
    if (!frozen_ || index.column() > 0) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The frozen column is always in sight: scroll only to its row.
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(across);
}

bool zuva::CDataGrid::ReadOnly() const {
    // A grid with no model counts as read-only.
    return !model_ || !model_->Editable();
}

void zuva::CDataGrid::SetReadOnly(bool readOnly) {
    // Both the model's flag and the grid's edit triggers are set; without a model, only the
    // triggers change.
    if (model_) model_->SetEditable(!readOnly);
    setEditTriggers(readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void zuva::CDataGrid::FollowRow(int row) {
    // Rows out of range, and any call made before a model is set, are ignored.
    if (!model() || row < 0 || row >= model()->rowCount()) return;
    // The current column is kept, so following a run does not jump the cursor sideways.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex index = model()->index(row, column);
    if (selectionModel())
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // This goes through the overridden scrollTo, so column 0 keeps the horizontal position.
    scrollTo(index);
}

QList<int> zuva::CDataGrid::SelectedRows() const {
    QList<int> rows;
    if (!selectionModel()) return rows;
    // selectedRows() reports only rows whose every column is selected. Sorting makes the order
    // independent of click order.
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    // A plain click on row 5 gives [5], which is also the current row, so the result is empty.
    // Ctrl-clicking rows 5 and 7 gives [5, 7].
    if (rows.size() == 1 && currentIndex().isValid() && rows.first() == currentIndex().row())
        rows.clear();
    return rows;
}

void zuva::CDataGrid::mousePressEvent(QMouseEvent* event) {
    // A right click never reaches QTableView, which would otherwise change the selection itself.
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    RightClickAt(indexAt(event->position().toPoint()));
    event->accept();
}

void zuva::CDataGrid::RightClickAt(const QModelIndex& index) {
    if (!index.isValid() || !selectionModel()) return;
    // A chosen set of rows stays chosen; a mere current row follows the
    // click.
    if (SelectedRows().isEmpty())
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// Returning true keeps the overlay from acting on the right click or the menu request itself, so
// both behave as if they happened on the grid.
bool zuva::CDataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (frozen_ && watched == frozen_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                RightClickAt(frozen_->indexAt(e->position().toPoint()));
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu) {
            emit contextMenuAt(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// The grid never builds a menu itself; whoever connects to contextMenuAt shows one at that point.
void zuva::CDataGrid::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuAt(event->globalPos());
}
