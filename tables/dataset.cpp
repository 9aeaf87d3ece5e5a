/*
 * Keeps an in-memory table of typed fields with a cursor and an edit buffer. Rows are lists of
 * QVariant. Edit and Append fill buffer_, SetFieldValue writes into it, and Post copies it into
 * rows_; moving the cursor posts any pending edit first. SetValue writes straight into a row
 * without the buffer. Every change goes out through Notify, which DisableControls and
 * EnableControls can hold back and merge into one reset.
 */
#include "dataset.h"

#include <cmath>

namespace zuva {

CDataSet::CDataSet(QList<FieldDef> fields, QObject* parent)
    : QObject(parent), fields_(std::move(fields)) {}

// Names match without regard to case, and the first match wins. An unknown name gives -1, which
// every caller treats as no field.
int CDataSet::FieldIndex(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant CDataSet::Value(int row, int field) const {
    if (row < 0 || row >= rows_.size() || field < 0 || field >= fields_.size()) return {};
    return rows_[row][field];
}

QVariant CDataSet::Coerce(FieldType type, const QVariant& value, bool* ok) {
    if (ok) *ok = true;
    // A null or invalid value coerces to an invalid QVariant with ok true, so writing null clears
    // the field of any type.
    if (!value.isValid() || value.isNull()) return {};
    bool good = true;
    QVariant out;
    switch (type) {
        case FieldType::Double: {
            const double d = value.toDouble(&good);
            good = good && std::isfinite(d);
            if (good) out = d;
            break;
        }
        case FieldType::Integer: {
            const double d = value.toDouble(&good);
            good = good && std::isfinite(d) && std::fabs(d) < 2147483647.0;
            // lround rounds halves away from zero: 2.5 stores 3 and -2.5 stores -3. Magnitudes of
            // 2147483647 or more are refused before the conversion.
            if (good) out = static_cast<int>(std::lround(d));
            break;
        }
        case FieldType::String:
            out = value.toString();
            break;
    }
    if (ok) *ok = good;
    return out;
}

bool CDataSet::SetValue(int row, int field, const QVariant& value) {
    if (row < 0 || row >= rows_.size() || field < 0 || field >= fields_.size()) return false;
    bool ok = false;
    const QVariant v = Coerce(fields_[field].type, value, &ok);
    if (!ok) return false;
    rows_[row][field] = v;
    emit afterPost(row);
    Notify(Change::Row, row);
    return true;
}

void CDataSet::First() {
    // Moving the cursor first commits any pending edit or insert. The same holds for Next, MoveTo
    // and Append.
    if (state_ != State::Browse) Post();
    cursor_ = rows_.isEmpty() ? -1 : 0;
    eof_ = rows_.isEmpty();
}

void CDataSet::Next() {
    if (state_ != State::Browse) Post();
    // At the last row Next leaves the cursor where it is and only sets eof_.
    if (cursor_ + 1 < rows_.size()) {
        ++cursor_;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void CDataSet::MoveTo(int row) {
    if (state_ != State::Browse) Post();
    // A row out of range leaves the cursor and eof_ unchanged.
    if (row >= 0 && row < rows_.size()) {
        cursor_ = row;
        eof_ = false;
    }
}

void CDataSet::Append() {
    if (state_ != State::Browse) Post();
    // The new row is a null QVariant for each field and stays out of rows_ until Post. Until then
    // the cursor still points at the previous row.
    buffer_ = QList<QVariant>(fields_.size());
    state_ = State::Insert;
}

void CDataSet::Edit() {
    // Edit is ignored while an edit or insert is pending, and when there is no current row.
    if (state_ != State::Browse) return;
    if (cursor_ < 0 || cursor_ >= rows_.size()) return;
    buffer_ = rows_[cursor_];
    state_ = State::Edit;
}

void CDataSet::Post() {
    if (state_ == State::Browse) return;
    int row = cursor_;
    const bool inserted = state_ == State::Insert;
    if (inserted) {
        rows_.append(buffer_);
        // The appended row becomes the current one.
        row = cursor_ = static_cast<int>(rows_.size()) - 1;
        eof_ = false;
    } else if (cursor_ >= 0 && cursor_ < rows_.size()) {
        rows_[cursor_] = buffer_;
    }
    state_ = State::Browse;
    emit afterPost(row);
    Notify(inserted ? Change::Appended : Change::Row, row);
}

void CDataSet::Cancel() {
    // The buffer is dropped without any notification, because rows_ never changed.
    state_ = State::Browse;
}

void CDataSet::Delete() {
    if (state_ != State::Browse) Cancel();
    if (cursor_ < 0 || cursor_ >= rows_.size()) return;
    rows_.removeAt(cursor_);
    // Deleting the last row moves the cursor to the new last row, or to -1 when the table is
    // empty.
    if (cursor_ >= rows_.size()) cursor_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.isEmpty();
    Notify(Change::All);
}

QVariant CDataSet::FieldValue(const QString& name) const {
    const int f = FieldIndex(name);
    if (f < 0) return {};
    // During an edit or insert, reads see the buffer rather than the stored row.
    if (state_ != State::Browse) return buffer_.value(f);
    return Value(cursor_, f);
}

double CDataSet::AsDouble(const QString& name, double ifNull) const {
    const QVariant v = FieldValue(name);
    // A null field returns ifNull.
    return v.isValid() ? v.toDouble() : ifNull;
}

bool CDataSet::SetFieldValue(const QString& name, const QVariant& value) {
    const int f = FieldIndex(name);
    // Writing is allowed only after Edit or Append.
    if (f < 0 || state_ == State::Browse) return false;
    bool ok = false;
    const QVariant v = Coerce(fields_[f].type, value, &ok);
    if (!ok) return false;
    buffer_[f] = v;
    return true;
}

void CDataSet::EmptyTable() {
    state_ = State::Browse;
    rows_.clear();
    cursor_ = -1;
    eof_ = true;
    Notify(Change::All);
}

void CDataSet::DisableControls() {
    ++disabled_;
}

void CDataSet::EnableControls() {
    // Calls nest. Only the outermost EnableControls emits, and only when something changed
    // meanwhile; an extra call at zero does nothing.
    if (disabled_ > 0 && --disabled_ == 0 && dirtyWhileDisabled_) {
        dirtyWhileDisabled_ = false;
        emit reset();
    }
}

void CDataSet::Notify(Change change, int row) {
    if (disabled_ > 0) {
        dirtyWhileDisabled_ = true;
        return;
    }
    switch (change) {
        case Change::Row:
            emit rowChanged(row);
            break;
        case Change::Appended:
            emit rowAppended(row);
            break;
        case Change::All:
            emit reset();
            break;
    }
}

}  // namespace zuva
