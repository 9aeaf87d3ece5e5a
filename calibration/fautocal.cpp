#include "fautocal.h"

#include "app/formutil.h"
#include "app/numberedit.h"
#include "app/propbind.h"
#include "app/radiogroup.h"
#include "instruments/modulation.h"
#include "instruments/probetypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace zuva;

TfmAutoCal* fmAutoCal = nullptr;

TfmAutoCal::TfmAutoCal(QWidget* parent)
    : TPage(QStringLiteral("fmAutoCal"), QStringLiteral("Автоматическая калибровка поля (F5)"),
            parent) {
    BuildControls();
    BindStoredProperties();
    cbLimitChange();
    cb18Click();
}

TfmAutoCal::~TfmAutoCal() {
    if (fmAutoCal == this) fmAutoCal = nullptr;
}

void TfmAutoCal::BuildControls() {
    auto* layout = new QHBoxLayout(this);
    GroupChart = new QWidget(this);
    GroupChart->setObjectName(QStringLiteral("GroupChart"));
    layout->addWidget(GroupChart);
    auto* chartLayout = new QHBoxLayout(GroupChart);
    chartLayout->setContentsMargins(0, 0, 0, 0);

    GroupSettings = new QFrame(GroupChart);
    GroupSettings->setObjectName(QStringLiteral("GroupSettings"));
    auto* settings = new QVBoxLayout(GroupSettings);
    settings->setContentsMargins(0, 0, 0, 0);

    GroupFreq = MakeGroup(GroupSettings, "GroupFreq", QStringLiteral("Частота"));
    auto* gf = new QGridLayout(GroupFreq);
    cbTypeStep = new QCheckBox(QStringLiteral("Шаг в процентах"), GroupFreq);
    cbTypeStep->setObjectName(QStringLiteral("cbTypeStep"));
    cbTypeStep->setChecked(true);
    edStartFreq = new TNumberEdit(30, 6000, 3, GroupFreq);
    edStartFreq->setObjectName(QStringLiteral("edStartFreq"));
    edStartFreq->SetDisplay(0, 3, QStringLiteral("МГц"));
    edStartFreq->setValue(80);
    edEndFreq = new TNumberEdit(30, 6000, 3, GroupFreq);
    edEndFreq->setObjectName(QStringLiteral("edEndFreq"));
    edEndFreq->SetDisplay(0, 3, QStringLiteral("МГц"));
    edEndFreq->setValue(200);
    edStep = new TNumberEdit(0.1, 100, 3, GroupFreq);
    edStep->setObjectName(QStringLiteral("edStep"));
    edStep->SetDisplay(0, 3, QString());
    edStep->setValue(1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Начальная")), 0, 0);
    gf->addWidget(edStartFreq, 0, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Конечная")), 1, 0);
    gf->addWidget(edEndFreq, 1, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Шаг")), 2, 0);
    gf->addWidget(edStep, 2, 1);
    gf->addWidget(cbTypeStep, 3, 0, 1, 2);

    GroupLevel = MakeGroup(GroupSettings, "GroupLevel", QStringLiteral("Уровень поля"));
    auto* gl = new QGridLayout(GroupLevel);
    cbFieldAxis = MakeList(GroupLevel, "cbFieldAxis", {"Общий", "X", "Y", "Z"}, 0);
    cbLimit = MakeList(GroupLevel, "cbLimit", {"1", "3", "10", "30", "100", "200"}, 1);
    cbLimit->setToolTip(QStringLiteral("При калибровке значение будет увеличено на 1.8! "));
    cbLog = new QCheckBox(QStringLiteral("Писать лог..."), GroupLevel);
    cbLog->setObjectName(QStringLiteral("cbLog"));
    cbLog->setToolTip(QStringLiteral("Записывает в лог файл  X, Y, Z"));
    lbDopusk = MakeLabel(GroupLevel, QStringLiteral("0"), "lbDopusk");
    lbFieldProbe = MakeLabel(GroupLevel, QStringLiteral("0.00 в/м."), "lbFieldProbe");
    lbFieldProbe->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Лимит")), 0, 0);
    gl->addWidget(cbLimit, 0, 1);
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Допуск")), 1, 0);
    gl->addWidget(lbDopusk, 1, 1);
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Анализ Оси")), 2, 0);
    gl->addWidget(cbFieldAxis, 2, 1);
    gl->addWidget(cbLog, 3, 0, 1, 2);
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Датчик")), 4, 0);
    gl->addWidget(lbFieldProbe, 4, 1);
    connect(cbLimit, &QComboBox::currentIndexChanged, this, &TfmAutoCal::cbLimitChange);

    GroupPointes = MakeGroup(GroupSettings, "GroupPointes", QStringLiteral("Точки"));
    auto* gp = new QGridLayout(GroupPointes);
    cbTypeSetup = MakeList(GroupPointes, "cbTypeSetup", {"4", "5", "9", "16"}, 0);
    cbOneWindow = new QCheckBox(QStringLiteral("Метод одного окна"), GroupPointes);
    cbOneWindow->setObjectName(QStringLiteral("cbOneWindow"));
    cbMatRound = new QCheckBox(QStringLiteral("Мат. округление"), GroupPointes);
    cbMatRound->setObjectName(QStringLiteral("cbMatRound"));
    gp->addWidget(MakeLabel(GroupPointes, QStringLiteral("Кол-во точек")), 0, 0);
    gp->addWidget(cbTypeSetup, 0, 1);
    gp->addWidget(cbOneWindow, 1, 0, 1, 2);
    gp->addWidget(cbMatRound, 2, 0, 1, 2);

    GroupTime = MakeGroup(GroupSettings, "GroupTime", QStringLiteral("Измерение"));
    auto* gt = new QGridLayout(GroupTime);
    cb18 = new QCheckBox(QStringLiteral("*1.8"), GroupTime);
    cb18->setObjectName(QStringLiteral("cb18"));
    cb18->setToolTip(QStringLiteral("Учивывать множитель 1.8 для лимита поля."));
    cb18->setChecked(true);
    cbLastPower = new QCheckBox(QStringLiteral("Не сбрасывать мощность"), GroupTime);
    cbLastPower->setObjectName(QStringLiteral("cbLastPower"));
    cbMod = MakeList(GroupTime, "cbMod", ModulationNames(), 0);
    ceDEPT = new TNumberEdit(1, 100, 1, GroupTime);
    ceDEPT->setObjectName(QStringLiteral("ceDEPT"));
    ceDEPT->SetDisplay(0, 1, QStringLiteral("%"));
    ceDEPT->setValue(80);
    ceDEPT->setEnabled(false);
    edUpdatePeriod = MakeList(GroupTime, "edUpdatePeriod",
                              {"200", "300", "500", "1000", "2000", "3000", "5000", "10000"}, 3);
    gt->addWidget(MakeLabel(GroupTime, QStringLiteral("Время измерения, мс.")), 0, 0);
    gt->addWidget(edUpdatePeriod, 0, 1);
    gt->addWidget(MakeLabel(GroupTime, QStringLiteral("Тип")), 1, 0);
    gt->addWidget(cbMod, 1, 1);
    gt->addWidget(MakeLabel(GroupTime, QStringLiteral("Глубина")), 2, 0);
    gt->addWidget(ceDEPT, 2, 1);
    gt->addWidget(cb18, 3, 0);
    gt->addWidget(cbLastPower, 4, 0, 1, 2);
    connect(cb18, &QCheckBox::clicked, this, &TfmAutoCal::cb18Click);
    connect(cbMod, &QComboBox::currentIndexChanged, this, &TfmAutoCal::cbModChange);

    GroupGenerator = MakeGroup(GroupSettings, "GroupGenerator", QStringLiteral("Генератор"));
    auto* gg = new QVBoxLayout(GroupGenerator);
    rgMetod = new TRadioGroup(QStringLiteral("Метод калибровки"),
                              {QStringLiteral("Фикс. ПОЛЕ"), QStringLiteral("Фикс. МОЩНОСТЬ")}, 1,
                              GroupGenerator);
    rgMetod->setObjectName(QStringLiteral("rgMetod"));
    rgMetod->SetItemIndex(1);
    gg->addWidget(rgMetod);

    settings->addWidget(GroupFreq);
    settings->addWidget(GroupLevel);
    settings->addWidget(GroupPointes);
    settings->addWidget(GroupTime);
    settings->addWidget(GroupGenerator);
    settings->addStretch(1);
    GroupSettings->setFixedWidth(250);
    chartLayout->addWidget(GroupSettings);
    chartLayout->addStretch(1);

    timerAutoCal = new QTimer(this);
    timerAutoCal->setObjectName(QStringLiteral("timerAutoCal"));
    timerAutoCal->setInterval(100);
    timerChartUpdate = new QTimer(this);
    timerChartUpdate->setObjectName(QStringLiteral("timerChartUpdate"));
    timerChartUpdate->setInterval(5000);
}

void TfmAutoCal::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("AutoTable"));
    s.AfterLoadProps = [this] { PropStorageEh1AfterLoadProps(); };
    const QString p = QStringLiteral("GroupChart.GroupSettings.");
    BindChecked(s, p + "GroupFreq.cbTypeStep.<P>.Checked", cbTypeStep);
    BindValue(s, p + "GroupFreq.edEndFreq.<P>.Value", edEndFreq);
    BindValue(s, p + "GroupFreq.edStartFreq.<P>.Value", edStartFreq);
    BindValue(s, p + "GroupFreq.edStep.<P>.Value", edStep);
    BindItemIndex(s, p + "GroupLevel.cbFieldAxis.<P>.ItemIndex", cbFieldAxis);
    BindItemIndex(s, p + "GroupLevel.cbLimit.<P>.ItemIndex", cbLimit);
    BindChecked(s, p + "GroupLevel.cbLog.<P>.Checked", cbLog);
    BindCaption(s, p + "GroupLevel.lbDopusk.<P>.Caption", lbDopusk);
    BindChecked(s, p + "GroupPointes.cbMatRound.<P>.Checked", cbMatRound);
    BindChecked(s, p + "GroupPointes.cbOneWindow.<P>.Checked", cbOneWindow);
    BindItemIndex(s, p + "GroupPointes.cbTypeSetup.<P>.ItemIndex", cbTypeSetup);
    BindChecked(s, p + "GroupTime.cb18.<P>.Checked", cb18);
    BindChecked(s, p + "GroupTime.cbLastPower.<P>.Checked", cbLastPower);
    BindItemIndex(s, p + "GroupTime.cbMod.<P>.ItemIndex", cbMod);
    BindEnabled(s, p + "GroupTime.ceDEPT.<P>.Enabled", ceDEPT);
    BindValue(s, p + "GroupTime.ceDEPT.<P>.Value", ceDEPT);
    BindItemIndex(s, p + "GroupTime.edUpdatePeriod.<P>.ItemIndex", edUpdatePeriod);
    BindItemIndex(s, p + "GroupGenerator.rgMetod.<P>.ItemIndex", rgMetod);
    BindInterval(s, QStringLiteral("timerAutoCal.<P>.Interval"), timerAutoCal);
    BindInterval(s, QStringLiteral("timerChartUpdate.<P>.Interval"), timerChartUpdate);
}

int TfmAutoCal::PointCount() const {
    static const int counts[] = {4, 5, 9, 16};
    const int i = cbTypeSetup->currentIndex();
    return (i >= 0 && i < 4) ? counts[i] : 4;
}

void TfmAutoCal::cb18Click() { fieldFactor = cb18->isChecked() ? 1.8f : 1.0f; }

void TfmAutoCal::cbLimitChange() {
    lbDopusk->setText(GeneralNumber(cbLimit->currentText().toDouble() * 0.25));
}

void TfmAutoCal::cbModChange() { ceDEPT->setEnabled(cbMod->currentIndex() != 0); }

void TfmAutoCal::ShowPointColumns() {
    // The one-window evaluation exists only for four points.
    const bool four = PointCount() == 4;
    cbOneWindow->setEnabled(four);
    cbOneWindow->setChecked(four);
}

void TfmAutoCal::PropStorageEh1AfterLoadProps() {
    ShowPointColumns();
    cb18Click();
}
