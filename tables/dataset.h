#pragma once

// The program's in-memory table: named, typed, nullable fields; rows; a
// cursor with First/Next/Eof, Edit and Post; an "after post" notification;
// and a way to detach it from its views while a handler walks it
// (DisableControls / EnableControls).

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace zuva {

enum class FieldType { Double, Integer, String };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Double;
};

class CDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit CDataSet(QList<FieldDef> fields, QObject* parent = nullptr);

    const QList<FieldDef>& Fields() const { return fields_; }
    int FieldIndex(const QString& name) const;  // -1 when there is no such field
    int RecordCount() const { return static_cast<int>(rows_.size()); }

    // Direct access by row and field; a null value is an invalid QVariant.
    QVariant Value(int row, int field) const;
    QVariant Value(int row, const QString& name) const { return Value(row, FieldIndex(name)); }
    // Writes one cell and notifies the views (as an edit posted at once).
    // A value that does not fit the field's type is refused (false).
    bool SetValue(int row, int field, const QVariant& value);
    bool IsNull(int row, const QString& name) const { return !Value(row, name).isValid(); }

    // Cursor
    int RecNo() const { return cursor_; }  // -1 on an empty table
    void First();
    void Next();
    void MoveTo(int row);
    bool Eof() const { return eof_; }
    State GetState() const { return state_; }
    void Append();  // a new empty row at the end, in insert state
    void Edit();
    void Post();
    void Cancel();
    void Delete();  // the current row
    QVariant FieldValue(const QString& name) const;
    double AsDouble(const QString& name, double ifNull = 0) const;
    // Sets a field of the row being edited or inserted.
    bool SetFieldValue(const QString& name, const QVariant& value);

    // Removes every row.
    void EmptyTable();

    // Detached views are not told of changes until EnableControls, which
    // tells them to refresh everything.
    void DisableControls();
    void EnableControls();

    // The stored value for a field type: numbers converted, text kept; an
    // invalid QVariant for null or what does not convert.
    static QVariant Coerce(FieldType type, const QVariant& value, bool* ok = nullptr);

signals:
    // A row was posted (after Post or SetValue).
    void afterPost(int row);
    // Views: refresh one row / everything (rows appended or removed too).
    void rowChanged(int row);
    void rowAppended(int row);
    void reset();

private:
    enum class Change { Row, Appended, All };
    void Notify(Change change, int row = -1);

    QList<FieldDef> fields_;
    QList<QList<QVariant>> rows_;
    QList<QVariant> buffer_;
    int cursor_ = -1;
    bool eof_ = true;
    State state_ = State::Browse;
    int disabled_ = 0;
    bool dirtyWhileDisabled_ = false;
};

}  // namespace zuva
