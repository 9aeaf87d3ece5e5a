#include "fgenerator.h"

#include "app/formutil.h"
#include "app/numberedit.h"
#include "app/onoffswitch.h"
#include "app/propbind.h"
#include "app/radiogroup.h"
#include "instruments/modulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace zuva;

TfmGenerator* fmGenerator = nullptr;

namespace {
const char* const kLevelHint =
    "0 - минимальная мощность (-40 дБм),  255  - максимальная мощность  (30 дБм)";
}

TfmGenerator::TfmGenerator(QWidget* parent)
    : TPage(QStringLiteral("fmGenerator"), QStringLiteral("Настройки для Генератора (F3)"), parent) {
    BuildControls();
    BindStoredProperties();
    cbModChange();
}

TfmGenerator::~TfmGenerator() {
    if (fmGenerator == this) fmGenerator = nullptr;
}

void TfmGenerator::BuildControls() {
    sPanel = new QFrame(this);
    sPanel->setObjectName(QStringLiteral("sPanel"));
    sPanel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(sPanel);
    auto* title = MakeLabel(sPanel, QStringLiteral("Настройки Генератора"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    grid->addWidget(title, 0, 0, 1, 2);

    // Generator information and connection.
    GroupSN = MakeGroup(sPanel, "GroupSN", QStringLiteral("Сведенья о генераторе"));
    auto* sn = new QGridLayout(GroupSN);
    edInstrumentName = new QLineEdit(QStringLiteral("VKG06-12F"), GroupSN);
    edInstrumentName->setObjectName(QStringLiteral("edInstrumentName"));
    ElComboBox1 = MakeList(GroupSN, "ElComboBox1", {QStringLiteral("VKG06"), QStringLiteral("VKG12")}, 0);
    edSerial = new QLineEdit(GroupSN);
    edSerial->setObjectName(QStringLiteral("edSerial"));
    ceMaxPower = new TNumberEdit(-40, 30, 1, GroupSN);
    ceMaxPower->setObjectName(QStringLiteral("ceMaxPower"));
    ceMaxPower->SetDisplay(0, 1, QStringLiteral("dBm"));
    ceMaxPower->setValue(-2);
    GenSwitch = new TOnOffSwitch(GroupSN);
    GenSwitch->setObjectName(QStringLiteral("GenSwitch"));
    GenSwitch->setToolTip(QStringLiteral("Подключить Датчик Поля"));
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Название Прибора")), 0, 0);
    sn->addWidget(edInstrumentName, 0, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Модель")), 1, 0);
    sn->addWidget(ElComboBox1, 1, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Серийный номер")), 2, 0);
    sn->addWidget(edSerial, 2, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Макс. мощность")), 3, 0);
    sn->addWidget(ceMaxPower, 3, 1);
    sn->addWidget(GenSwitch, 0, 2, 4, 1, Qt::AlignCenter);

    // Status log.
    GroupLog = MakeGroup(sPanel, "GroupLog", QStringLiteral("Лог"));
    auto* lg = new QGridLayout(GroupLog);
    btStat = MakeButton(GroupLog, "btStat", QStringLiteral("Состояние"));
    btINFO = MakeButton(GroupLog, "btINFO", QStringLiteral("Информация"));
    btReset = MakeButton(GroupLog, "btReset", QStringLiteral("Сброс"));
    meStatus = new QPlainTextEdit(GroupLog);
    meStatus->setObjectName(QStringLiteral("meStatus"));
    meStatus->setReadOnly(true);
    meStatus->setStyleSheet(QStringLiteral("background: white;"));
    meStatus->setMinimumHeight(160);
    lg->addWidget(btStat, 0, 0);
    lg->addWidget(btINFO, 0, 1);
    lg->addWidget(btReset, 0, 2);
    lg->addWidget(meStatus, 1, 0, 1, 3);

    // Manual control.
    GroupSettings = MakeGroup(sPanel, "GroupSettings", QStringLiteral("Ручное управление генератором"));
    auto* gs = new QGridLayout(GroupSettings);
    btOutOn = MakeButton(GroupSettings, "btOutOn", QStringLiteral("Включить мощность"));
    btOutOff = MakeButton(GroupSettings, "btOutOff", QStringLiteral("Выключить мощность"));
    ceFreq = new TNumberEdit(25, 6000, 7, GroupSettings);
    ceFreq->setObjectName(QStringLiteral("ceFreq"));
    ceFreq->SetDisplay(1, 3, QStringLiteral("МГц"));
    ceFreq->setValue(80);
    btFreqSett = MakeButton(GroupSettings, "btFreqSett", QStringLiteral("Установить частоту"));
    cePower = new TNumberEdit(-40, 30, 1, GroupSettings);
    cePower->setObjectName(QStringLiteral("cePower"));
    cePower->SetDisplay(0, 1, QStringLiteral("dBm"));
    cePower->setValue(-10);
    sbPowerdBm = MakeButton(GroupSettings, "sbPowerdBm", QStringLiteral("Установить мощность"));
    edATT = new TIntEdit(0, 255, GroupSettings);
    edATT->setObjectName(QStringLiteral("edATT"));
    edATT->setToolTip(QString::fromUtf8(kLevelHint));
    btAtt = MakeButton(GroupSettings, "btAtt", QStringLiteral("Установить аттенюатор"));
    gs->addWidget(btOutOn, 0, 0);
    gs->addWidget(btOutOff, 0, 1);
    gs->addWidget(ceFreq, 1, 0);
    gs->addWidget(btFreqSett, 1, 1);
    gs->addWidget(cePower, 2, 0);
    gs->addWidget(sbPowerdBm, 2, 1);
    gs->addWidget(edATT, 3, 0);
    gs->addWidget(btAtt, 3, 1);

    // Modulation.
    GroupModulation = MakeGroup(sPanel, "GroupModulation", QStringLiteral("Модуляция"));
    auto* gm = new QGridLayout(GroupModulation);
    cbMod = MakeList(GroupModulation, "cbMod", ModulationNames(), -1);
    ceDEPT = new TNumberEdit(0, 100, 0, GroupModulation);
    ceDEPT->setObjectName(QStringLiteral("ceDEPT"));
    ceDEPT->SetDisplay(0, 0, QStringLiteral("%"));
    ceDEPT->setValue(80);
    cbKompMod = new QCheckBox(QStringLiteral("Компенсация"), GroupModulation);
    cbKompMod->setObjectName(QStringLiteral("cbKompMod"));
    edKompMod = new TIntEdit(0, 255, GroupModulation);
    edKompMod->setObjectName(QStringLiteral("edKompMod"));
    edKompMod->setValue(12);
    rgPowerAtt = new TRadioGroup(QStringLiteral("Выбор усиления"),
                                 {QStringLiteral("Мощность"), QStringLiteral("Аттенюация")}, 2,
                                 GroupModulation);
    rgPowerAtt->setObjectName(QStringLiteral("rgPowerAtt"));
    rgPowerAtt->SetItemIndex(1);
    btModulation = MakeButton(GroupModulation, "btModulation", QStringLiteral("Включить модуляцию"));
    btOFFModulation =
        MakeButton(GroupModulation, "btOFFModulation", QStringLiteral("Выключить модуляцию"));
    gm->addWidget(MakeLabel(GroupModulation, QStringLiteral("Тип")), 0, 0);
    gm->addWidget(cbMod, 0, 1);
    gm->addWidget(MakeLabel(GroupModulation, QStringLiteral("Глубина")), 1, 0);
    gm->addWidget(ceDEPT, 1, 1);
    gm->addWidget(cbKompMod, 2, 0);
    gm->addWidget(edKompMod, 2, 1);
    gm->addWidget(rgPowerAtt, 3, 0, 1, 2);
    gm->addWidget(btModulation, 4, 0);
    gm->addWidget(btOFFModulation, 4, 1);
    connect(cbMod, &QComboBox::currentIndexChanged, this, &TfmGenerator::cbModChange);

    grid->addWidget(GroupSN, 1, 0);
    grid->addWidget(GroupLog, 2, 0, 2, 1);
    grid->addWidget(GroupSettings, 1, 1, 2, 1);
    grid->addWidget(GroupModulation, 3, 1);
    sPanel->adjustSize();
    sPanel->resize(qMax(sPanel->width(), 760), sPanel->height());
}

void TfmGenerator::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("Generator"));
    s.AfterLoadProps = [this] { psGeneratorAfterLoadProps(); };
    BindChecked(s, QStringLiteral("sPanel.GroupModulation.cbKompMod.<P>.Checked"), cbKompMod);
    BindItemIndex(s, QStringLiteral("sPanel.GroupModulation.cbMod.<P>.ItemIndex"), cbMod);
    BindValue(s, QStringLiteral("sPanel.GroupModulation.ceDEPT.<P>.Value"), ceDEPT);
    BindValue(s, QStringLiteral("sPanel.GroupModulation.edKompMod.<P>.Value"), edKompMod);
    BindValue(s, QStringLiteral("sPanel.GroupSettings.ceFreq.<P>.Value"), ceFreq);
    BindValue(s, QStringLiteral("sPanel.GroupSettings.cePower.<P>.Value"), cePower);
    BindValue(s, QStringLiteral("sPanel.GroupSettings.edATT.<P>.Value"), edATT);
    BindValue(s, QStringLiteral("sPanel.GroupSN.ceMaxPower.<P>.Value"), ceMaxPower);
    BindText(s, QStringLiteral("sPanel.GroupSN.edSerial.<P>.Text"), edSerial);
}

void TfmGenerator::cbModChange() {
    // "Выкл" has nothing to compensate; no selection at all leaves them on.
    const bool enable = cbMod->currentIndex() != 0;
    cbKompMod->setEnabled(enable);
    edKompMod->setEnabled(enable);
}

void TfmGenerator::psGeneratorAfterLoadProps() { cbModChange(); }

void TfmGenerator::FormResize() { CentrePanel(this, sPanel); }

void TfmGenerator::resizeEvent(QResizeEvent* event) {
    TPage::resizeEvent(event);
    FormResize();
}
