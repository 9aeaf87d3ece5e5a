#include "propbind.h"

#include "radiogroup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

namespace zuva {

void BindValue(CPropStorage& s, const QString& path, QSpinBox* w) {
    s.Add(
        path, [w] { return QVariant(w->value()); },
        [w](const QVariant& v) {
            int x = 0;
            // The limits are the spin box's own when the value is applied, so a stored 120 aimed
            // at a 0–100 box is refused and the box keeps its value.
            if (!ToInt(v, &x) || x < w->minimum() || x > w->maximum()) return false;
            w->setValue(x);
            return true;
        });
}

void BindValue(CPropStorage& s, const QString& path, QDoubleSpinBox* w) {
    s.Add(
        path, [w] { return QVariant(w->value()); },
        [w](const QVariant& v) {
            double x = 0;
            if (!ToDouble(v, &x) || x < w->minimum() || x > w->maximum()) return false;
            w->setValue(x);
            return true;
        });
}

void BindChecked(CPropStorage& s, const QString& path, QAbstractButton* w) {
    s.Add(
        path, [w] { return QVariant(w->isChecked()); },
        [w](const QVariant& v) {
            // Only a real bool passes; unlike the numeric binders, no conversion is tried.
            if (v.typeId() != QMetaType::Bool) return false;
            w->setChecked(v.toBool());
            return true;
        });
}

void BindItemIndex(CPropStorage& s, const QString& path, QComboBox* w) {
    s.Add(
        path, [w] { return QVariant(w->currentIndex()); },
        [w](const QVariant& v) {
            int x = 0;
            // -1 restores "nothing selected"; with 4 items, -1 to 3 pass and 4 fails.
            if (!ToInt(v, &x) || x < -1 || x >= w->count()) return false;
            w->setCurrentIndex(x);
            return true;
        });
}

void BindItemIndex(CPropStorage& s, const QString& path, zuva::CRadioGroup* w) {
    s.Add(
        path, [w] { return QVariant(w->ItemIndex()); },
        [w](const QVariant& v) {
            int x = 0;
            // The range is the same as for the combo; SetItemIndex(-1) unchecks every button.
            if (!ToInt(v, &x) || x < -1 || x >= w->Count()) return false;
            w->SetItemIndex(x);
            return true;
        });
}

void BindText(CPropStorage& s, const QString& path, QLineEdit* w) {
    s.Add(
        path, [w] { return QVariant(w->text()); },
        [w](const QVariant& v) {
            if (v.typeId() != QMetaType::QString) return false;
            const QString text = v.toString();
            // A maxLength of 0 or less means no limit here; a longer stored text is refused rather
            // than cut.
            if (w->maxLength() > 0 && text.size() > w->maxLength()) return false;
            w->setText(text);
            return true;
        });
}

void BindText(CPropStorage& s, const QString& path, QComboBox* w) {
    s.Add(
        path, [w] { return QVariant(w->currentText()); },
        [w](const QVariant& v) {
            // Only an editable combo takes stored text, through setEditText; a fixed list refuses
            // it.
            if (v.typeId() != QMetaType::QString || !w->isEditable()) return false;
            w->setEditText(v.toString());
            return true;
        });
}

void BindCaption(CPropStorage& s, const QString& path, QLabel* w) {
    s.Add(
        path, [w] { return QVariant(w->text()); },
        [w](const QVariant& v) {
            if (v.typeId() != QMetaType::QString) return false;
            w->setText(v.toString());
            return true;
        });
}

void BindEnabled(CPropStorage& s, const QString& path, QWidget* w) {
    s.Add(
        path, [w] { return QVariant(w->isEnabled()); },
        [w](const QVariant& v) {
            // As with checkboxes, only a real bool is taken, so a stored number cannot enable a
            // control.
            if (v.typeId() != QMetaType::Bool) return false;
            w->setEnabled(v.toBool());
            return true;
        });
}

void BindInterval(CPropStorage& s, const QString& path, QTimer* t) {
    s.Add(
        path, [t] { return QVariant(t->interval()); },
        [t](const QVariant& v) {
            int x = 0;
            // Intervals below 1 ms are refused, so a stored 0 never makes the timer fire on every
            // event-loop pass.
            if (!ToInt(v, &x) || x < 1) return false;
            t->setInterval(x);
            return true;
        });
}

void BindInt(CPropStorage& s, const QString& path, int* value, int min, int max) {
    s.Add(
        path, [value] { return QVariant(*value); },
        [value, min, max](const QVariant& v) {
            int x = 0;
            // min and max were captured when the binding was made, so later changes to the
            // caller's limits do not apply.
            if (!ToInt(v, &x) || x < min || x > max) return false;
            *value = x;
            return true;
        });
}

void BindStringList(CPropStorage& s, const QString& path, QStringList* value) {
    s.Add(
        path, [value] { return QVariant(*value); },
        [value](const QVariant& v) {
            // Every item must be a string; one bad item refuses the whole list, and the target
            // stays unchanged because it is assigned only at the end.
            if (v.typeId() != QMetaType::QVariantList) return false;
            QStringList items;
            for (const QVariant& item : v.toList()) {
                if (item.typeId() != QMetaType::QString) return false;
                items << item.toString();
            }
            *value = items;
            return true;
        });
}

}  // namespace zuva
