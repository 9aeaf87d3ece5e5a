#pragma once

// Binds stored property paths of a page to its controls. Every setter checks
// the stored value (type and range) and leaves the control as it is when the
// value does not fit.

#include "platform/propstorage.h"

class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;
class QWidget;
namespace zuva {
class CRadioGroup;

void BindValue(CPropStorage& s, const QString& path, QSpinBox* w);
void BindValue(CPropStorage& s, const QString& path, QDoubleSpinBox* w);
void BindChecked(CPropStorage& s, const QString& path, QAbstractButton* w);
// -1 (nothing selected) up to the last item.
void BindItemIndex(CPropStorage& s, const QString& path, QComboBox* w);
void BindItemIndex(CPropStorage& s, const QString& path, zuva::CRadioGroup* w);
void BindText(CPropStorage& s, const QString& path, QLineEdit* w);
void BindText(CPropStorage& s, const QString& path, QComboBox* w);  // editable combo text
void BindCaption(CPropStorage& s, const QString& path, QLabel* w);
void BindEnabled(CPropStorage& s, const QString& path, QWidget* w);
// Timer intervals of at least 1 ms.
void BindInterval(CPropStorage& s, const QString& path, QTimer* t);
// A whole number within [min, max] held by the page itself.
void BindInt(CPropStorage& s, const QString& path, int* value, int min, int max);
void BindStringList(CPropStorage& s, const QString& path, QStringList* value);

}  // namespace zuva
