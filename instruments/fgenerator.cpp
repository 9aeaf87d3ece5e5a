/*
 * Builds the signal generator page around a CGeneratorLink it borrows by reference: the
 * constructor creates the widgets, binds their stored values under "Generator" and wires buttons
 * and Enter keys to handlers that call the link. The handlers read the page's fields, add the
 * "Компенсация" amount when Compensated() holds, send frequency, power or attenuator settings and
 * log the generator's replies. Every logLine of the link lands in meStatus. The modulation
 * handlers gather frequency, level and power into a local CGeneratorVKG over the same link and
 * apply them in the mode rgPowerAtt selects. The destructor turns the RF output off and closes the
 * session before the page goes.
 */
#include "fgenerator.h"

#include "widgets/formutil.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "widgets/propbind.h"
#include "widgets/radiogroup.h"
#include "instruments/generatorvkg.h"
#include "instruments/modulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QPushButton>

using namespace zuva;

// Cleared by the destructor, and only while it still points at the page being destroyed.
TfmGenerator* fmGenerator = nullptr;

namespace {
// Shown as edATT's tooltip; edATT is built with the same 0..255 range.
const char* const kLevelHint =
    "0 - минимальная мощность (-40 дБм),  255  - максимальная мощность  (30 дБм)";
}

TfmGenerator::TfmGenerator(CGeneratorLink& link, QWidget* parent)
    : zuva::CPage(QStringLiteral("fmGenerator"), QStringLiteral("Настройки для Генератора (F3)"),
                  parent),
      link_(link) {
    // BuildControls must run first: binding and wiring dereference the widget pointers it sets,
    // which are null until then.
    BuildControls();
    BindStoredProperties();
    WireHandlers();
    // Sets the compensation controls' enabled state for whatever index cbMod starts with;
    // psGeneratorAfterLoadProps repeats this after stored values load.
    cbModChange();
}

TfmGenerator::~TfmGenerator() {
    // FormDestroy: the RF output goes off with the program, and the session
    // the page owns closes.
    link_.OutputOff();
    link_.CloseSession();
    // Drops the link's connections whose receiver or context is this page, such as the linkLost
    // lambda, so the borrowed link cannot call into the destroyed page.
    link_.disconnect(this);
    if (fmGenerator == this) fmGenerator = nullptr;
}

void TfmGenerator::WireHandlers() {
    // Whatever the link logs, including every link.Log call in the handlers below, is appended to
    // the status pane.
    connect(&link_, &CGeneratorLink::logLine, meStatus, &QPlainTextEdit::appendPlainText);
    connect(GenSwitch, &zuva::COnOffSwitch::switchedOn, this, &TfmGenerator::GenSwitchOn);
    connect(GenSwitch, &zuva::COnOffSwitch::switchedOff, this, &TfmGenerator::GenSwitchOff);
    // A lost link has closed the session: the switch shows it (without
    // sending the disconnection's reset over a link that is gone).
    connect(&link_, &CGeneratorLink::linkLost, this, [this] {
        // While the blocker lives, GenSwitch emits nothing, so setting it off does not reach
        // GenSwitchOff and Disconnect; blocking ends when the lambda returns.
        const QSignalBlocker quiet(GenSwitch);
        GenSwitch->SetStateOn(false);
        GenSwitch->update();
    });
    connect(btFreqSett, &QPushButton::clicked, this, &TfmGenerator::btFreqSettClick);
    connect(sbPowerdBm, &QPushButton::clicked, this, &TfmGenerator::sbPowerdBmClick);
    connect(btAtt, &QPushButton::clicked, this, &TfmGenerator::btAttClick);
    connect(btOutOn, &QPushButton::clicked, this, &TfmGenerator::btOutOnClick);
    connect(btOutOff, &QPushButton::clicked, this, &TfmGenerator::btOutOffClick);
    connect(btStat, &QPushButton::clicked, this, &TfmGenerator::btStatClick);
    connect(btINFO, &QPushButton::clicked, this, &TfmGenerator::btINFOClick);
    connect(btReset, &QPushButton::clicked, this, &TfmGenerator::btResetClick);
    connect(btModulation, &QPushButton::clicked, this, &TfmGenerator::btModulationClick);
    connect(btOFFModulation, &QPushButton::clicked, this, &TfmGenerator::btOFFModulationClick);
    // Enter in a field runs its button; Enter in the compensation amount sets
    // the attenuator.
    connect(ceFreq, &zuva::CNumberEdit::enterPressed, this, &TfmGenerator::btFreqSettClick);
    connect(cePower, &zuva::CNumberEdit::enterPressed, this, &TfmGenerator::sbPowerdBmClick);
    connect(edATT, &zuva::CIntEdit::enterPressed, this, &TfmGenerator::btAttClick);
    connect(edKompMod, &zuva::CIntEdit::enterPressed, this, &TfmGenerator::btAttClick);
}

int TfmGenerator::connectStatus() const {
    return link_.ConnectStatus();
}

bool TfmGenerator::Compensated() const {
    // Index 0 is the off entry; an index of -1 (nothing chosen) counts as modulated, so a checked
    // box then still adds the amount.
    return cbKompMod->isChecked() && cbMod->currentIndex() != 0;
}

int TfmGenerator::FrequencyKHz() const {
    // Megahertz to kilohertz, truncated toward zero: 2450.5 MHz gives 2450500.
    return static_cast<int>(ceFreq->value() * 1000);
}

int TfmGenerator::ChosenMode() const {
    // Radio index 0 ("Мощность") picks GEN_POWER; any other index, including the default 1, picks
    // GEN_ATT.
    return rgPowerAtt->ItemIndex() == 0 ? GEN_POWER : GEN_ATT;
}

void TfmGenerator::GenSwitchOn() {
    // A failed connection leaves the switch on.
    link_.Choose(cbFamily->currentIndex() == 1 ? GeneratorFamily::Scpi : GeneratorFamily::Vkg,
                 edResource->text());
    // Choose runs on every switch-on, so a changed family or resource is used the next time;
    // SafePower is sent only when Connect returns 0.
    if (link_.Connect(edSerial->text()) == 0) link_.SafePower();
}

void TfmGenerator::GenSwitchOff() {
    link_.Disconnect();
}

void TfmGenerator::btFreqSettClick() {
    CGeneratorLink& link = link_;
    link.SafePower();
    link.SetFrequencyKHz(FrequencyKHz());
    // The frequency is read back after setting, so the log shows what the generator reports, not
    // what was typed.
    link.Log(QStringLiteral("Freq: ") + ReplyText(link.QueryFrequency()));
}

void TfmGenerator::sbPowerdBmClick() {
    CGeneratorLink& link = link_;
    double value = cePower->value();
    // With -10 dBm typed, 12 in the compensation field and a modulation chosen, 2 dBm is sent.
    if (Compensated()) value += edKompMod->value();
    // General number format with the user's decimal separator.
    link.SetPowerText(
        locale().toString(value, 'g', 15).remove(locale().groupSeparator()).toLatin1());
    link.Log(QStringLiteral("Power: ") + ReplyText(link.QueryPower()));
}

void TfmGenerator::btAttClick() {
    CGeneratorLink& link = link_;
    // Logs edATT's own text, before any compensation is added.
    link.Log(QStringLiteral("setting ATT to ") + edATT->text());
    int level = edATT->value();
    // The sum is passed on as it stands: 250 plus 12 gives 262 for LevelToAttCode.
    if (Compensated()) level += edKompMod->value();
    link.SafePower();
    link.SetAttCode(LevelToAttCode(level));
}

void TfmGenerator::btOutOnClick() {
    link_.OutputOn();
}

void TfmGenerator::btOutOffClick() {
    link_.OutputOff();
}

void TfmGenerator::btStatClick() {
    CGeneratorLink& link = link_;
    link.Log(QStringLiteral("Freq=") + ReplyText(link.QueryFrequency()));
    link.Log(QStringLiteral("Power=") + ReplyText(link.QueryPower()));
    link.Log(link.QueryOutputOn() ? QStringLiteral("Out ON") : QStringLiteral("Out OFF"));
    const QString error = ReplyText(link.QueryError());
    // An error line is logged only when the error query returns non-empty text.
    if (!error.isEmpty()) link.Log(error);
}

void TfmGenerator::btINFOClick() {
    CGeneratorLink& link = link_;
    link.Log(QStringLiteral("IDN:") + ReplyText(link.QueryIdentity()));
    link.Log(QStringLiteral("ESR:") + ReplyText(link.QueryEventStatus()));
}

void TfmGenerator::btResetClick() {
    link_.Reset(true);
}

void TfmGenerator::btModulationClick() {
    // The generator object lives only for this click; its values are gathered, the modulation is
    // set through the page, and Apply runs last.
    CGeneratorVKG gen(link_);
    gen.SetFrequency(FrequencyKHz());
    // The amount goes into both level and power: edATT 100, cePower -9.5 and 12 give level 112 and
    // power 2, since the power is truncated to an integer.
    const int extra = Compensated() ? edKompMod->value() : 0;
    gen.SetLevel(edATT->value() + extra);
    gen.SetPower(static_cast<int>(cePower->value() + extra));
    // Depth is truncated to whole percent; index 0 here runs btOFFModulationClick, which applies
    // the page's values before this Apply runs again.
    SetModulation(cbMod->currentIndex(), static_cast<int>(ceDEPT->value()));
    gen.Apply(ChosenMode());
}

void TfmGenerator::btOFFModulationClick() {
    CGeneratorLink& link = link_;
    // Modulation goes off first, then frequency, level and power are applied again without the
    // compensation amount.
    link.ModulationOff();
    CGeneratorVKG gen(link);
    gen.SetFrequency(FrequencyKHz());
    gen.SetLevel(edATT->value());
    gen.SetPower(static_cast<int>(cePower->value()));
    gen.Apply(ChosenMode());
    link.Log(QStringLiteral("Modulation OFF"));
}

int TfmGenerator::MaxPowerDbm() const {
    // Truncated to whole dBm.
    return static_cast<int>(ceMaxPower->value());
}

void TfmGenerator::SwitchOn(bool on) {
    GenSwitch->SetStateOn(on);
}

void TfmGenerator::SetModulation(int index, int depthPercent) {
    // Off here takes the full button path, which also resends the page's manual frequency, level
    // and power.
    if (index == 0) {
        btOFFModulationClick();
        return;
    }
    // A false return from ModulationOn logs nothing.
    if (!link_.ModulationOn(index, depthPercent)) return;  // nothing chosen
    link_.Log(QStringLiteral("Modulation ON"));
}

void TfmGenerator::SetRunModulation(int index, int depthPercent) {
    if (index != 0) {
        SetModulation(index, depthPercent);
        return;
    }
    // Sends only the modulation switch-off and the log line, never the page's manual settings.
    link_.ModulationOff();
    link_.Log(QStringLiteral("Modulation OFF"));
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
    ElComboBox1 =
        MakeList(GroupSN, "ElComboBox1", {QStringLiteral("VKG06"), QStringLiteral("VKG12")}, 0);
    edSerial = new QLineEdit(GroupSN);
    edSerial->setObjectName(QStringLiteral("edSerial"));
    cbFamily =
        MakeList(GroupSN, "cbFamily", {QStringLiteral("VKG"), QStringLiteral("SCPI (общий)")}, 0);
    edResource = new QLineEdit(GroupSN);
    edResource->setObjectName(QStringLiteral("edResource"));
    edResource->setPlaceholderText(QStringLiteral("USB0::…::INSTR, TCPIP::адрес::5025::SOCKET"));
    // The resource field is editable only for the SCPI family and only when the stand did not name
    // the generator; the serial number field is editable only for VKG.
    auto showFamily = [this] {
        const bool scpi = cbFamily->currentIndex() == 1;
        edResource->setEnabled(scpi && !link_.StandNamedGenerator());
        edSerial->setEnabled(!scpi);
    };
    connect(cbFamily, &QComboBox::currentIndexChanged, this, showFamily);
    // The family combo box is set from the link and locked; BindStoredProperties also skips
    // binding it, so stored settings cannot change it.
    if (link_.StandNamedGenerator()) {
        // The stand named its generator (command line, simulator): its
        // family is shown and cannot be changed here.
        cbFamily->setCurrentIndex(link_.Family() == GeneratorFamily::Scpi ? 1 : 0);
        cbFamily->setEnabled(false);
        edResource->setPlaceholderText(QStringLiteral("стенда: ") + link_.ResourceOverride());
    }
    // Runs once by hand for the starting family, since the connection above fires only on later
    // index changes.
    showFamily();
    ceMaxPower = MakeNumber(GroupSN, "ceMaxPower", -40, 30, 1, 0, 1, QStringLiteral("dBm"), -2);
    GenSwitch = new zuva::COnOffSwitch(GroupSN);
    GenSwitch->setObjectName(QStringLiteral("GenSwitch"));
    GenSwitch->setToolTip(QStringLiteral("Подключить Датчик Поля"));
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Название Прибора")), 0, 0);
    sn->addWidget(edInstrumentName, 0, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Модель")), 1, 0);
    sn->addWidget(ElComboBox1, 1, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Серийный номер")), 2, 0);
    sn->addWidget(edSerial, 2, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Система команд")), 4, 0);
    sn->addWidget(cbFamily, 4, 1);
    sn->addWidget(MakeLabel(GroupSN, QStringLiteral("Ресурс")), 5, 0);
    sn->addWidget(edResource, 5, 1);
    // Grid placement goes by row number, so adding row 3 after rows 4 and 5 still puts it between
    // them; GenSwitch spans rows 0 to 3 in the third column.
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
    // The newest lines stay on screen; the event log file keeps them all.
    meStatus->setMaximumBlockCount(kLogPaneLines);
    meStatus->setObjectName(QStringLiteral("meStatus"));
    meStatus->setReadOnly(true);
    meStatus->setStyleSheet(QStringLiteral("background: white;"));
    meStatus->setMinimumHeight(160);
    lg->addWidget(btStat, 0, 0);
    lg->addWidget(btINFO, 0, 1);
    lg->addWidget(btReset, 0, 2);
    lg->addWidget(meStatus, 1, 0, 1, 3);

    // Manual control.
    GroupSettings =
        MakeGroup(sPanel, "GroupSettings", QStringLiteral("Ручное управление генератором"));
    auto* gs = new QGridLayout(GroupSettings);
    btOutOn = MakeButton(GroupSettings, "btOutOn", QStringLiteral("Включить мощность"));
    btOutOff = MakeButton(GroupSettings, "btOutOff", QStringLiteral("Выключить мощность"));
    ceFreq = MakeNumber(GroupSettings, "ceFreq", 25, 6000, 7, 1, 3, QStringLiteral("МГц"), 80);
    ceFreq->SetMaxChars(9);
    btFreqSett = MakeButton(GroupSettings, "btFreqSett", QStringLiteral("Установить частоту"));
    cePower = MakeNumber(GroupSettings, "cePower", -40, 30, 1, 0, 1, QStringLiteral("dBm"), -10);
    sbPowerdBm = MakeButton(GroupSettings, "sbPowerdBm", QStringLiteral("Установить мощность"));
    edATT = new zuva::CIntEdit(0, 255, GroupSettings);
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
    ceDEPT = MakeNumber(GroupModulation, "ceDEPT", 0, 100, 0, 0, 0, QStringLiteral("%"), 80);
    cbKompMod = new QCheckBox(QStringLiteral("Компенсация"), GroupModulation);
    cbKompMod->setObjectName(QStringLiteral("cbKompMod"));
    edKompMod = new zuva::CIntEdit(0, 255, GroupModulation);
    edKompMod->setObjectName(QStringLiteral("edKompMod"));
    // Starting compensation amount; a stored edKompMod value replaces it when settings load.
    edKompMod->setValue(12);
    rgPowerAtt = new zuva::CRadioGroup(QStringLiteral("Выбор усиления"),
                                       {QStringLiteral("Мощность"), QStringLiteral("Аттенюация")},
                                       2, GroupModulation);
    rgPowerAtt->setObjectName(QStringLiteral("rgPowerAtt"));
    // Attenuation is the starting gain mode, so ChosenMode gives GEN_ATT until the user or stored
    // settings pick otherwise.
    rgPowerAtt->SetItemIndex(1);
    btModulation =
        MakeButton(GroupModulation, "btModulation", QStringLiteral("Включить модуляцию"));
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
    // Every change of modulation type enables or disables the compensation controls.
    connect(cbMod, &QComboBox::currentIndexChanged, this, &TfmGenerator::cbModChange);

    grid->addWidget(GroupSN, 1, 0);
    grid->addWidget(GroupLog, 2, 0, 2, 1);
    grid->addWidget(GroupSettings, 1, 1, 2, 1);
    grid->addWidget(GroupModulation, 3, 1);
    sPanel->adjustSize();
    // After fitting its contents the panel is widened to at least 760 pixels, keeping its height.
    sPanel->resize(qMax(sPanel->width(), 760), sPanel->height());
}

void TfmGenerator::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("Generator"));
    // After stored values load, the compensation controls are re-enabled or disabled to match the
    // loaded modulation index.
    s.AfterLoadProps = [this] { psGeneratorAfterLoadProps(); };
    BindChecked(s, QStringLiteral("sPanel.GroupModulation.cbKompMod.<P>.Checked"), cbKompMod);
    BindItemIndex(s, QStringLiteral("sPanel.GroupModulation.cbMod.<P>.ItemIndex"), cbMod);
    BindValue(s, QStringLiteral("sPanel.GroupModulation.ceDEPT.<P>.Value"), ceDEPT);
    BindValue(s, QStringLiteral("sPanel.GroupModulation.edKompMod.<P>.Value"), edKompMod);
    BindValue(s, QStringLiteral("sPanel.GroupSettings.ceFreq.<P>.Value"), ceFreq);
    BindValue(s, QStringLiteral("sPanel.GroupSettings.cePower.<P>.Value"), cePower);
    BindValue(s, QStringLiteral("sPanel.GroupSettings.edATT.<P>.Value"), edATT);
    BindValue(s, QStringLiteral("sPanel.GroupSN.ceMaxPower.<P>.Value"), ceMaxPower);
    // Each change of the maximum power field is announced to listeners in whole dBm: 5.7 is
    // emitted as 5.
    connect(ceMaxPower, &QDoubleSpinBox::valueChanged, this,
            [this](double dbm) { emit maxPowerChanged(static_cast<int>(dbm)); });
    BindText(s, QStringLiteral("sPanel.GroupSN.edSerial.<P>.Text"), edSerial);
    BindText(s, QStringLiteral("sPanel.GroupSN.edResource.<P>.Text"), edResource);
    // The stand's own generator keeps its family whatever the settings say.
    if (!link_.StandNamedGenerator())
        BindItemIndex(s, QStringLiteral("sPanel.GroupSN.cbFamily.<P>.ItemIndex"), cbFamily);
}

// Compensation controls are disabled only for index 0; an index of -1 leaves them enabled.
void TfmGenerator::cbModChange() {
    // "Выкл" has nothing to compensate; no selection at all leaves them on.
    const bool enable = cbMod->currentIndex() != 0;
    cbKompMod->setEnabled(enable);
    edKompMod->setEnabled(enable);
}

void TfmGenerator::psGeneratorAfterLoadProps() {
    cbModChange();
}

void TfmGenerator::FormResize() {
    // Keeps sPanel centred in the page at every resize.
    CentrePanel(this, sPanel);
}

void TfmGenerator::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first, then the panel is recentred for the new size.
    zuva::CPage::resizeEvent(event);
    FormResize();
}
