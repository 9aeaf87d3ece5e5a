#pragma once

// Small helpers for building page forms.

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zuva {

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption);
QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name = nullptr);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int index);

// Centres a panel in its page: left = (page width - panel width) / 2,
// top = (page height - panel height - 30) / 2, truncated, never negative.
void CentrePanel(QWidget* page, QWidget* panel);

}  // namespace zuva
