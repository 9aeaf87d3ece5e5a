#pragma once

// Small helpers for building page forms.

#include <QString>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QChart;
class QValueAxis;
class QXYSeries;
class QWidget;
namespace zuva {
class CNumberEdit;

// The instrument log panes keep this many of their newest lines.
constexpr int kLogPaneLines = 2000;

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption);
// The frame of a table page: its "GroupChart" fills the page and lays out
// the columns left to right (into `columns`).
QWidget* MakePageFrame(QWidget* page, QHBoxLayout** columns);
// A named column with its widgets one under another (into `layout`), no margins.
QWidget* MakeColumn(QWidget* parent, const char* name, QVBoxLayout** layout);
QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name = nullptr);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int index);
// A list of coded choices (the code as each item's data), led by `none`
// (an empty code).
QComboBox* MakeCodeList(QWidget* parent, const char* name, const QString& none,
                        const QList<QPair<QString, QString>>& items);

// A number field: bounds, stored decimals, decimals shown (at least, at
// most), its unit and its starting value.
zuva::CNumberEdit* MakeNumber(QWidget* parent, const char* name, double min, double max,
                              int decimals, int minShown, int maxShown, const QString& unit,
                              double value);

// The level axes of the table charts widen only: the first scaling takes the
// data's range (with half of it as margin on each side), later ones only
// push the ends out. `scaled` remembers the first scaling.
void WidenAxis(QValueAxis* axis, double min, double max, bool* scaled);

// The decimals that state every tick of an evenly divided range exactly,
// between minDecimals and maxDecimals (trailing zeros never needed).
int TickDecimals(double min, double max, int tickCount, int minDecimals, int maxDecimals);
// Keeps the axis labels at the decimals its ticks need whenever its range
// changes ("#,##0.##" for maxDecimals 2).
void LabelTicksExactly(QValueAxis* axis, int minDecimals, int maxDecimals);

// The chart of a table page: no legend, a frequency axis at the bottom
// ("Частотный диапазон в МГц") and a value axis on the left.
QChart* MakeTableChart(const QString& title, const QString& leftTitle, QValueAxis** bottom,
                       QValueAxis** left);
// Adds a series on the chart's two axes.
void AddTableSeries(QChart* chart, QXYSeries* series, QValueAxis* bottom, QValueAxis* left);

// Centres a panel in its page: left = (page width - panel width) / 2,
// top = (page height - panel height - 30) / 2, truncated, never negative.
void CentrePanel(QWidget* page, QWidget* panel);

// Shows a window that must be seen while the user-interface thread is busy
// (wait window, splash): shows it, lets the window system map it (up to a
// short bound) and paints it at once. Handles no input or timer meanwhile.
void ShowAndPaintNow(QWidget* window);

}  // namespace zuva
