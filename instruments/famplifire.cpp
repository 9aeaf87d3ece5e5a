/*
 * Builds the amplifier stop-point page: four frequency edits, each paired with a check box, plus a
 * pause-seconds edit and a beep box, all bound to the "Amplifire" stored section. During a run,
 * CheckStopPoint reads the four frequencies and check states into StopPoint records and passes
 * them to FireStopPoint with the timer-pause flag and the current frequency. It then copies the
 * armed flags that FireStopPoint leaves back onto the boxes. The destructor clears the global
 * fmAmplifire only while it still points at this page.
 */
#include "famplifire.h"

#include "widgets/formutil.h"
#include "widgets/numberedit.h"
#include "widgets/propbind.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

using namespace zuva;

TfmAmplifire* fmAmplifire = nullptr;

TfmAmplifire::TfmAmplifire(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmAmplifire"), QStringLiteral("Настройки Усилителя (F4)"),
                  parent) {
    // These defaults stay in the member until the bound storage supplies its own list.
    cbgPointsPauseItems = {"800 МГц",  "1000 МГц", "2000 МГц", "3000 МГц",  "4000 МГц",
                           "6000 МГц", "7000 МГц", "8000 МГц", "10000 МГц", "18000 МГц"};
    sPanel = new QFrame(this);
    sPanel->setObjectName(QStringLiteral("sPanel"));
    sPanel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(sPanel);
    auto* title =
        MakeLabel(sPanel, QStringLiteral("Остановки калибровки для переключения усилителя"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(MakeLabel(sPanel, QStringLiteral("Точки остановки (МГц):")), 1, 0, 1, 3);

    // Default stop frequencies in MHz. They are in the same order as the edits and boxes arrays,
    // so index i pairs one edit, one box and one default.
    const double defaults[] = {800, 1000, 3000, 4200};
    // Pointers to the member pointers let the loop store each new widget in its own member.
    zuva::CNumberEdit** edits[] = {&edPoint01, &edPoint02, &edPoint03, &edPoint04};
    QCheckBox** boxes[] = {&cbPoint01, &cbPoint02, &cbPoint03, &cbPoint04};
    for (int i = 0; i < 4; ++i) {
        auto* e = new zuva::CNumberEdit(0, 1000000, 3, sPanel);
        // The number is padded to two digits, so i = 0 gives "edPoint01", the same key that
        // BindStoredProperties binds.
        e->setObjectName(QStringLiteral("edPoint%1").arg(i + 1, 2, 10, QChar('0')));
        e->SetDisplay(0, 3, QStringLiteral("МГц"));
        e->setSingleStep(1);
        e->setValue(defaults[i]);
        auto* b = new QCheckBox(QStringLiteral("Остановка %1").arg(i + 1), sPanel);
        b->setObjectName(QStringLiteral("cbPoint%1").arg(i + 1, 2, 10, QChar('0')));
        *edits[i] = e;
        *boxes[i] = b;
        grid->addWidget(b, 2 + i, 0);
        grid->addWidget(e, 2 + i, 1);
    }
    cbTimerPause = new QCheckBox(QStringLiteral("Продолжить через (с.):"), sPanel);
    cbTimerPause->setObjectName(QStringLiteral("cbTimerPause"));
    edTimesPause = new zuva::CIntEdit(0, 600, sPanel);
    edTimesPause->setObjectName(QStringLiteral("edTimesPause"));
    edTimesPause->setValue(300);
    cbZumer = new QCheckBox(QStringLiteral("Подавать звуковывой сигнал"), sPanel);
    cbZumer->setObjectName(QStringLiteral("cbZumer"));
    cbZumer->setChecked(true);
    // The beep box always shows as checked and cannot be changed by the operator, but its state is
    // still bound to storage.
    cbZumer->setEnabled(false);
    grid->addWidget(cbTimerPause, 6, 0);
    grid->addWidget(edTimesPause, 6, 1);
    grid->addWidget(cbZumer, 7, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    sPanel->adjustSize();
    // Keeps the panel at least 460 pixels wide even when its content is narrower; resizeEvent then
    // centres it.
    sPanel->resize(qMax(sPanel->width(), 460), sPanel->height());

    // Binding must run after every widget exists, because each binding takes a widget pointer.
    BindStoredProperties();
}

TfmAmplifire::~TfmAmplifire() {
    // Clears the global only if it still refers to this page, so destroying some other instance
    // leaves it alone.
    if (fmAmplifire == this) fmAmplifire = nullptr;
}

void TfmAmplifire::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("Amplifire"));
    BindStringList(s, QStringLiteral("cbgPointsPause.<P>.Items"), &cbgPointsPauseItems);
    BindChecked(s, QStringLiteral("cbTimerPause.<P>.Checked"), cbTimerPause);
    BindChecked(s, QStringLiteral("cbZumer.<P>.Checked"), cbZumer);
    BindValue(s, QStringLiteral("edPoint01.<P>.Value"), edPoint01);
    BindValue(s, QStringLiteral("edPoint02.<P>.Value"), edPoint02);
    BindValue(s, QStringLiteral("edPoint03.<P>.Value"), edPoint03);
    BindValue(s, QStringLiteral("edPoint04.<P>.Value"), edPoint04);
    BindValue(s, QStringLiteral("edTimesPause.<P>.Value"), edTimesPause);
}

// The points are read in index order from the widgets at call time. Whatever armed state
// FireStopPoint leaves on each point is written back to its box, and FireStopPoint's result is
// returned unchanged.
int TfmAmplifire::CheckStopPoint(int frequencyKHz) {
    QCheckBox* boxes[] = {cbPoint01, cbPoint02, cbPoint03, cbPoint04};
    const zuva::CNumberEdit* edits[] = {edPoint01, edPoint02, edPoint03, edPoint04};
    QList<StopPoint> points;
    for (int i = 0; i < 4; ++i) points.append(StopPoint{edits[i]->value(), boxes[i]->isChecked()});
    const int result = FireStopPoint(points, cbTimerPause->isChecked(), frequencyKHz);
    for (int i = 0; i < 4; ++i) boxes[i]->setChecked(points[i].armed);
    return result;
}

int TfmAmplifire::GetPauseSeconds() {
    // Seconds from the pause edit, which ranges from 0 to 600 and starts at 300.
    return edTimesPause->value();
}

void TfmAmplifire::resizeEvent(QResizeEvent* event) {
    zuva::CPage::resizeEvent(event);
    // Re-centres the panel after the base class has handled the resize, so the panel follows the
    // new page size.
    CentrePanel(this, sPanel);
}
