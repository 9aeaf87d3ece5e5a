/*
 * Adapts a CDataSet to a Qt table model for a grid. Each GridColumn is tied to a field index that
 * is looked up once in the constructor. Text goes through the column's format, and colours come
 * from the page's cellColors hook. The model keeps its own row count, which changes only in the
 * dataset's reset and rowAppended handlers, so Qt's reset or insert calls bracket every change.
 * Hand edits are normalised and range-checked in setData, stored with CDataSet::SetValue, then
 * reported through afterEdit.
 */
#include "datasetmodel.h"

#include <cmath>

#include <QBrush>
#include <QLocale>

// A valid level of 255 replaces the mark's choice with entry 2. For example, mark 4 with level 255
// gives yellow on red, while mark 4 with a null level keeps white on teal.
bool MarkCellColors(int mark, const QVariant& level, zuva::CellColors* out) {
    static const zuva::CellColors table[8] = {
        {QColor(0, 0, 0), QColor(255, 255, 255)},        // 0 black on white
        {QColor(0, 128, 0), QColor(255, 255, 225)},      // 1 green on the tooltip colour
        {QColor(255, 255, 0), QColor(255, 0, 0)},        // 2 yellow on red
        {QColor(255, 255, 0), QColor(0, 0, 255)},        // 3 yellow on blue
        {QColor(255, 255, 255), QColor(0, 128, 128)},    // 4 white on teal
        {QColor(255, 255, 255), QColor(128, 128, 128)},  // 5 white on grey
        {QColor(255, 255, 0), QColor(128, 0, 128)},      // 6 yellow on purple
        {QColor(0, 0, 0), QColor(255, 255, 255)},        // 7 black on white
    };
    if (mark < 0 || mark > 7) return false;
    *out = table[mark];
    if (level.isValid() && level.toDouble() == 255) *out = table[2];
    return true;
}

// Uses the default locale, so the decimal separator follows it; 12.3456 with 3 decimals becomes
// 12.346.
QString FormatFixedDecimals(const QVariant& v, int decimals) {
    return QLocale().toString(v.toDouble(), 'f', decimals);
}

zuva::CDataSetModel::CDataSetModel(zuva::CDataSet* data, QList<zuva::GridColumn> columns,
                                   QObject* parent)
    : QAbstractTableModel(parent), data_(data), columns_(std::move(columns)) {
    for (const zuva::GridColumn& c : columns_) fieldIndex_ << data_->FieldIndex(c.field);
    rows_ = data_->RecordCount();
    connect(data_, &zuva::CDataSet::reset, this, [this] {
        beginResetModel();
        rows_ = data_->RecordCount();
        endResetModel();
    });
    connect(data_, &zuva::CDataSet::rowAppended, this, [this](int row) {
        // An append becomes an insert only when it lands just past the rows the model knows. With
        // rows_ at 5, row 5 inserts and makes 6, while row 7 forces a full reset.
        if (row != rows_) {  // out of step: refresh everything
            beginResetModel();
            rows_ = data_->RecordCount();
            endResetModel();
            return;
        }
        beginInsertRows({}, row, row);
        rows_ = row + 1;
        endInsertRows();
    });
    connect(data_, &zuva::CDataSet::rowChanged, this, [this](int row) {
        // Rows the model has not reported yet are skipped.
        if (row < rows_) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int zuva::CDataSetModel::ColumnOf(const QString& field) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int zuva::CDataSetModel::rowCount(const QModelIndex& parent) const {
    // Taking the smaller count keeps rows that were removed from the table, before a reset reaches
    // the model, out of the view.
    return parent.isValid() ? 0 : qMin(rows_, data_->RecordCount());
}

int zuva::CDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString zuva::CDataSetModel::CellText(int row, int column) const {
    const QVariant v = data_->Value(row, FieldOf(column));
    // A null cell is empty before any format runs, so format functions never see an invalid value.
    if (!v.isValid()) return {};
    const zuva::GridColumn& c = columns_[column];
    return c.format ? c.format(v) : v.toString();
}

QVariant zuva::CDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return CellText(index.row(), index.column());
        case Qt::EditRole:
            return data_->Value(index.row(), FieldOf(index.column()));
        case Qt::TextAlignmentRole:
            return int(columns_[index.column()].alignment);
        case Qt::ForegroundRole:
        case Qt::BackgroundRole: {
            zuva::CellColors colors;
            // With no hook, or a hook that returns false, both roles keep the view's defaults. An
            // invalid colour in one part does the same for that part only.
            if (!cellColors || !cellColors(index.row(), index.column(), &colors)) return {};
            const QColor& c = role == Qt::ForegroundRole ? colors.text : colors.background;
            return c.isValid() ? QVariant(QBrush(c)) : QVariant();
        }
        default:
            return {};
    }
}

QVariant zuva::CDataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return columns_.value(section).title;
    if (o == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
}

Qt::ItemFlags zuva::CDataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_) f |= Qt::ItemIsEditable;
    return f;
}

bool zuva::CDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || role != Qt::EditRole || !index.isValid()) return false;
    QVariant v = value;
    // Typed text is trimmed, and blank text becomes null, which clears the cell. A comma becomes a
    // dot, so "1,5" is read as 1.5 below.
    if (v.typeId() == QMetaType::QString) {
        QString t = v.toString().trimmed();
        if (t.isEmpty()) {
            v = QVariant();
        } else {
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            v = t;
        }
    }
    // Only values that convert to numbers are checked. With min 0 and max 255, "300" and "-1" are
    // refused, and non-finite numbers always are. Text that does not convert is left to SetValue.
    if (v.isValid()) {
        bool ok = false;
        const double number = v.toDouble(&ok);
        const GridColumn& column = columns_.at(index.column());
        if (ok && (!std::isfinite(number) || number < column.min || number > column.max))
            return false;
    }
    if (!data_->SetValue(index.row(), FieldOf(index.column()), v)) return false;
    if (afterEdit) afterEdit(index.row(), index.column());
    return true;
}
