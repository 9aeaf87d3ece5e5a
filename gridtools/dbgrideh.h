#pragma once

#include <QTableView>

namespace zuva {
class CDataSetModel;

// A data grid over a table: read-only or editable, with the options the
// grid menu looks at.
class CDataGrid : public QTableView {
    Q_OBJECT
public:
    explicit CDataGrid(QWidget* parent = nullptr);

    void SetModel(zuva::CDataSetModel* model);
    // The table's name, for what is exported from it (an HTML title, an XLS
    // sheet).
    void SetTableName(const QString& name) { tableName_ = name; }
    const QString& TableName() const { return tableName_; }
    zuva::CDataSetModel* Model() const { return model_; }

    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    // "Always show the editor" option and whether an editor is open now.
    bool alwaysShowEditor = false;
    bool InEditorMode() const { return state() == QAbstractItemView::EditingState; }

    // Keeps the first column in place while the others scroll sideways.
    void SetFrozenFirstColumn(bool frozen);
    // The view that shows the frozen column (null when none).
    QTableView* FrozenView() const { return frozen_; }

    // The row a run is at: current, alone selected and in sight.
    void FollowRow(int row);

    // Rows the operator selected (ascending); empty when nothing is
    // selected. The current row alone (a plain click) is not a selection.
    QList<int> SelectedRows() const;

signals:
    void contextMenuAt(const QPoint& globalPos);

protected:
    // The frozen column's right click and menu behave as the grid's own.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A right click makes its row current but leaves a selection alone.
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void AttachFrozen();
    void PlaceFrozen();
    // A right click at this cell: makes its row current, a chosen set of
    // rows stays chosen.
    void RightClickAt(const QModelIndex& index);
    zuva::CDataSetModel* model_ = nullptr;
    QTableView* frozen_ = nullptr;
    QString tableName_;
};

}  // namespace zuva
