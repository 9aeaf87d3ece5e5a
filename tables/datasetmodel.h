#pragma once

// A grid's view of a CDataSet: the columns the grid shows (field, title,
// display format), per-cell colours from the page, and edits that go back
// into the table as posted rows.

#include "tables/dataset.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <limits>
namespace zuva {

struct GridColumn {
    QString field;
    QString title;
    // Text of a non-null value; null cells show empty.
    std::function<QString(const QVariant&)> format;
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
    // A typed number outside these bounds is refused, as a number field
    // refuses it.
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();
};

struct CellColors {
    QColor text;
    QColor background;
};

class CDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CDataSetModel(zuva::CDataSet* data, QList<zuva::GridColumn> columns, QObject* parent = nullptr);

    zuva::CDataSet* DataSet() const { return data_; }
    const QList<zuva::GridColumn>& Columns() const { return columns_; }
    int FieldOf(int column) const { return fieldIndex_.value(column, -1); }
    int ColumnOf(const QString& field) const;

    // The page's colour rule: fills `out` and returns true to colour a cell.
    std::function<bool(int row, int column, zuva::CellColors* out)> cellColors;
    // Whether hand edits are accepted (the grid's read-only switch).
    void SetEditable(bool editable) { editable_ = editable; }
    bool Editable() const { return editable_; }
    // Called after a hand edit was stored (row, column).
    std::function<void(int, int)> afterEdit;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The shown text of a cell.
    QString CellText(int row, int column) const;

private:
    zuva::CDataSet* data_;
    QList<zuva::GridColumn> columns_;
    QList<int> fieldIndex_;
    int rows_ = 0;
    bool editable_ = false;
};

}  // namespace zuva

// The colours of a level cell by its row mark 0..7 ("IS_SEL"), then yellow on
// red for the maximum level 255. False for marks outside 0..7 (default colours).
bool MarkCellColors(int mark, const QVariant& level, zuva::CellColors* out);

// Display formats of the tables.
QString FormatFixedDecimals(const QVariant& v, int decimals);
