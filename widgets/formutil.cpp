/*
 * Helpers that create named widgets parented to their containers, so Qt's parent ownership frees
 * them. They also set up value axes whose range only widens and whose labels carry just the
 * decimals their ticks need. ShowAndPaintNow forces a window onto the screen while the caller
 * keeps the thread busy.
 */
#include "formutil.h"

#include <cmath>

#include "platform/platform.h"

#include "numberedit.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <QChart>
#include <QValueAxis>
#include <QXYSeries>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zuva {

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// Gives the page a 4-pixel margin around one frame. The frame's column layout has no margins and
// is returned through `columns`.
QWidget* MakePageFrame(QWidget* page, QHBoxLayout** columns) {
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* frame = new QWidget(page);
    frame->setObjectName(QStringLiteral("GroupChart"));
    layout->addWidget(frame);
    *columns = new QHBoxLayout(frame);
    (*columns)->setContentsMargins(0, 0, 0, 0);
    return frame;
}

QWidget* MakeColumn(QWidget* parent, const char* name, QVBoxLayout** layout) {
    auto* column = new QWidget(parent);
    column->setObjectName(QString::fromLatin1(name));
    *layout = new QVBoxLayout(column);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return column;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int index) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

// Each item's code is stored as its data and its text is shown. The leading entry carries an empty
// code and starts selected, since it is added first.
QComboBox* MakeCodeList(QWidget* parent, const char* name, const QString& none,
                        const QList<QPair<QString, QString>>& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItem(none, QString());
    for (const auto& i : items) c->addItem(i.second, i.first);
    return c;
}

zuva::CNumberEdit* MakeNumber(QWidget* parent, const char* name, double min, double max,
                              int decimals, int minShown, int maxShown, const QString& unit,
                              double value) {
    auto* e = new zuva::CNumberEdit(min, max, decimals, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetDisplay(minShown, maxShown, unit);
    e->setValue(value);
    return e;
}

void WidenAxis(QValueAxis* axis, double min, double max, bool* scaled) {
    const double half = (max - min) * 0.5;
    // Half the new span is added as a margin. First call with 10..20: the axis becomes 5..25. A
    // later call with 8..30 leaves the minimum (8 is not below 5) but moves the maximum to 30 + 11
    // = 41.
    if (!*scaled || min < axis->min()) axis->setMin(min - half);
    if (!*scaled || max > axis->max()) axis->setMax(max + half);
    *scaled = true;
}

int TickDecimals(double min, double max, int tickCount, int minDecimals, int maxDecimals) {
    // Fewer than two ticks, or an empty, reversed or NaN range, returns minDecimals.
    if (tickCount < 2 || !(max > min)) return minDecimals;
    const double step = (max - min) / (tickCount - 1);
    // Tries each decimal count in turn. 0..1 with 5 ticks has a step of 0.25: 0 and 1 decimals
    // fail, 2 succeeds. maxDecimals itself is never tested, so it is the fallback.
    for (int d = minDecimals; d < maxDecimals; ++d) {
        const double scale = std::pow(10.0, d);
        bool exact = true;
        for (int i = 0; i < tickCount && exact; ++i) {
            const double v = (min + i * step) * scale;
            // Uses a relative tolerance so rounding noise in large tick values still counts as
            // exact.
            exact = std::fabs(v - std::round(v)) < 1e-6 * std::max(1.0, std::fabs(v));
        }
        if (exact) return d;
    }
    return maxDecimals;
}

void LabelTicksExactly(QValueAxis* axis, int minDecimals, int maxDecimals) {
    auto update = [axis, minDecimals, maxDecimals] {
        const int d =
            TickDecimals(axis->min(), axis->max(), axis->tickCount(), minDecimals, maxDecimals);
        axis->setLabelFormat(QStringLiteral("%.") + QString::number(d) + QLatin1Char('f'));
    };
    // The axis is the connection context, so both connections end when the axis is destroyed. The
    // call below sets the format once for the current range.
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, update);
    QObject::connect(axis, &QValueAxis::tickCountChanged, axis, update);
    update();
}

QChart* MakeTableChart(const QString& title, const QString& leftTitle, QValueAxis** bottom,
                       QValueAxis** left) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    *bottom = new QValueAxis(chart);
    (*bottom)->setTitleText(QStringLiteral("Частотный диапазон в МГц"));
    (*bottom)->setLabelFormat(QStringLiteral("%.2f"));
    *left = new QValueAxis(chart);
    (*left)->setTitleText(leftTitle);
    // Only the left axis adapts its decimals; the frequency axis always shows two.
    LabelTicksExactly(*left, 0, 2);
    chart->addAxis(*bottom, Qt::AlignBottom);
    chart->addAxis(*left, Qt::AlignLeft);
    return chart;
}

void AddTableSeries(QChart* chart, QXYSeries* series, QValueAxis* bottom, QValueAxis* left) {
    // The series must already be on the chart before it can attach to the chart's axes.
    chart->addSeries(series);
    series->attachAxis(bottom);
    series->attachAxis(left);
}

void CentrePanel(QWidget* page, QWidget* panel) {
    const int left = (page->width() - panel->width()) / 2;
    // The extra 30 pixels lift the panel. Page 800 × 600 with panel 400 × 300 gives (200, 135).
    const int top = (page->height() - panel->height() - 30) / 2;
    panel->move(qMax(0, left), qMax(0, top));
}

void ShowAndPaintNow(QWidget* window) {
    if (window->isHidden()) window->show();
    QElapsedTimer waited;
    waited.start();
    // A new window is drawn only once the window system has mapped it.
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           waited.elapsed() < 500) {
        ProcessWindowEvents();
        if (!(window->windowHandle() && window->windowHandle()->isExposed())) QThread::msleep(5);
    }
    window->repaint();
    ProcessWindowEvents();
}

}  // namespace zuva
