#pragma once

#include <QTableView>

class TDataSetModel;

// A data grid over a table: read-only or editable, with the options the
// grid menu looks at.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget* parent = nullptr);

    void SetModel(TDataSetModel* model);
    TDataSetModel* Model() const { return model_; }

    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    // "Always show the editor" option and whether an editor is open now.
    bool alwaysShowEditor = false;
    bool InEditorMode() const { return state() == QAbstractItemView::EditingState; }

    // Rows the operator selected (ascending); empty when nothing is selected.
    QList<int> SelectedRows() const;

signals:
    void contextMenuAt(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TDataSetModel* model_ = nullptr;
};
