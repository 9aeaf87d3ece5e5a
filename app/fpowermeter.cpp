/*
 * Builds the power meter page and drives the stand's meter from it. The constructor lays out the
 * widgets, binds them to the stored "PowerMeter" section, wires the handlers and shows empty
 * readings. Turning the switch on pushes the four correction tables into the stand's forward-power
 * object, builds a PowerMeterConfig from the stand's configuration or the page's fields, and
 * connects. While the meter is connected and the page is shown, a one-second timer reads forward
 * and reflected power at the generator's sent frequency. correctionError_ keeps one pending error
 * per correction slot, indexed like kSlots.
 */
#include "fpowermeter.h"

#include "instruments/stand.h"
#include "platform/platform.h"
#include "platform/ulogclass.h"
#include "widgets/formutil.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "widgets/propbind.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

using namespace zuva;

// Global handle to the page; the destructor clears it, but only while it still points at the page
// being destroyed.
TfmPowerMeter* fmPowerMeter = nullptr;

namespace {
// The live readout's period while the page is shown.
constexpr int kReadoutMs = 1000;

// One correction table: the channel and part it corrects, the object names of its path field and
// browse button, and a UTF-8 caption used for the row label and the file dialog title.
struct CorrectionSlot {
    PowerChannel channel;
    CorrectionPart part;
    const char* edit;
    const char* button;
    const char* caption;
};
// Index i here is the same slot as edCorrection[i], btCorrection[i] and correctionError_[i]; the
// loops over 0..3 in this file depend on there being exactly four entries.
const CorrectionSlot kSlots[4] = {
    {PowerChannel::Forward, CorrectionPart::Coupling, "edFwdCoupling", "btFwdCoupling",
     "Ответвитель, прямая"},
    {PowerChannel::Forward, CorrectionPart::Cable, "edFwdCable", "btFwdCable", "Кабель, прямая"},
    {PowerChannel::Reflected, CorrectionPart::Coupling, "edRefCoupling", "btRefCoupling",
     "Ответвитель, отражённая"},
    {PowerChannel::Reflected, CorrectionPart::Cable, "edRefCable", "btRefCable",
     "Кабель, отражённая"},
};

// Formats a power in dBm with two decimals, e.g. -3.5 gives "-3.50 дБм"; NaN or an infinity prints
// as a dash, so a non-finite value never shows as a number.
QString Dbm(double v) {
    return std::isfinite(v) ? QStringLiteral("%1 дБм").arg(v, 0, 'f', 2) : QStringLiteral("—");
}
}  // namespace

// The order matters: the widgets must exist before BindStoredProperties can bind them and
// WireHandlers can connect them; cbChannelsChange then sets the reflected field's enabled state
// for the current index, and ShowDisconnected fills the readout with dashes and disables zeroing.
TfmPowerMeter::TfmPowerMeter(CStand& stand, QWidget* parent)
    : zuva::CPage(QStringLiteral("fmPowerMeter"),
                  QStringLiteral("Настройки для Измерителя Мощности (F10)"), parent),
      stand_(stand) {
    BuildControls();
    BindStoredProperties();
    WireHandlers();
    cbChannelsChange();
    ShowDisconnected();
}

// The stand's meter is disconnected along with the page, since the switch and the readout timer
// that manage it go with it.
TfmPowerMeter::~TfmPowerMeter() {
    stand_.PowerMeter().Disconnect();
    if (fmPowerMeter == this) fmPowerMeter = nullptr;
}

void TfmPowerMeter::WireHandlers() {
    connect(PmSwitch, &COnOffSwitch::switchedOn, this, &TfmPowerMeter::PmSwitchOn);
    connect(PmSwitch, &COnOffSwitch::switchedOff, this, &TfmPowerMeter::PmSwitchOff);
    connect(btZero, &QPushButton::clicked, this, &TfmPowerMeter::btZeroClick);
    connect(timerReadout, &QTimer::timeout, this, &TfmPowerMeter::timerReadoutTimer);
    connect(cbChannels, &QComboBox::currentIndexChanged, this, &TfmPowerMeter::cbChannelsChange);
    for (int i = 0; i < 4; ++i) {
        // Each lambda captures its own slot index, so field i and button i act on kSlots[i];
        // editingFinished fires on Return or when the field loses focus.
        connect(edCorrection[i], &QLineEdit::editingFinished, this,
                [this, i] { CorrectionChanged(i); });
        connect(btCorrection[i], &QPushButton::clicked, this, [this, i] { BrowseCorrection(i); });
    }
}

void TfmPowerMeter::Log(const QString& line) {
    meStatus->appendPlainText(line);
}

bool TfmPowerMeter::Connected() const {
    return stand_.PowerMeter().Connected();
}

// Signals are not blocked here, unlike the failure paths in PmSwitchOn and timerReadoutTimer, so
// any switchedOn or switchedOff the switch emits is handled as usual.
void TfmPowerMeter::SwitchOn(bool on) {
    PmSwitch->SetStateOn(on);
}

// Called at construction, on each change of the channel list and after stored properties load;
// index 2 enables the reflected sensor's field, indices 0 and 1 disable it.
void TfmPowerMeter::cbChannelsChange() {
    // Only two single sensors have a second resource.
    edReflectedResource->setEnabled(cbChannels->currentIndex() == 2);
}

// Connects the meter using the page as it stands. A configured stand resource wins over the page's
// field and forces two-channel mode; otherwise the channel list decides, index 0 being two-channel
// and index 2 adding a separate reflected resource. An empty resource fails before Connect is
// tried.
void TfmPowerMeter::PmSwitchOn() {
    // The stored settings first, when the page has not been shown yet.
    LoadSettingsBeforeOverride();
    LoadCorrections();
    PowerMeterConfig config;
    const QString standResource = stand_.Config().powerMeterResource;
    // E.g. with no stand resource and a field holding "  ABC  ", the resource is "ABC".
    config.resource = standResource.isEmpty() ? edResource->text().trimmed() : standResource;
    // The stand's own meter is the two-channel one on its coupler.
    config.twoChannels = !standResource.isEmpty() || cbChannels->currentIndex() == 0;
    if (cbChannels->currentIndex() == 2)
        config.reflectedResource = edReflectedResource->text().trimmed();
    config.averages = edAverages->value();
    Log(QStringLiteral("Соединение с %1").arg(config.resource));
    QString error;
    if (config.resource.isEmpty()) error = QStringLiteral("не указан ресурс");
    if (error.isEmpty() && stand_.PowerMeter().Connect(config, &error)) {
        Log(QStringLiteral("IDN: %1").arg(stand_.PowerMeter().Identity()));
        if (appLog)
            appLog->Write(QStringLiteral("INFO"),
                          QStringLiteral("Измеритель мощности подключен: %1 (%2)")
                              .arg(config.resource, stand_.PowerMeter().Identity()));
        // The timer starts only if the page is also shown; the immediate read fills the labels
        // without waiting a full period.
        UpdateTimer();
        timerReadoutTimer();
        return;
    }
    Log(QStringLiteral("Ошибка соединения: %1").arg(error));
    if (appLog)
        appLog->Write(QStringLiteral("ERROR"),
                      QStringLiteral("Измеритель мощности не подключен: %1").arg(error));
    // The switch is put back off with its signals blocked, so the reset cannot reach PmSwitchOff
    // and log a close for a link that never opened.
    const QSignalBlocker quiet(PmSwitch);
    PmSwitch->SetStateOn(false);
    PmSwitch->update();
    ShowDisconnected();
}

// Disconnects before stopping the timer and blanking the values, so no later tick finds the meter
// still open.
void TfmPowerMeter::PmSwitchOff() {
    stand_.PowerMeter().Disconnect();
    timerReadout->stop();
    Log(QStringLiteral("Закрыто"));
    ShowDisconnected();
}

void TfmPowerMeter::ShowDisconnected() {
    lbFrequency->setText(QStringLiteral("Частота генератора: —"));
    lbForward->setText(QStringLiteral("Прямая: —"));
    lbReflected->setText(QStringLiteral("Отражённая: —"));
    lbVswr->setText(QStringLiteral("КСВН: —"));
    btZero->setEnabled(false);
}

// The timer runs only while the meter is connected and the page is shown; this is rechecked after
// a connect and on FormShow, and FormClose stops it.
void TfmPowerMeter::UpdateTimer() {
    if (Connected() && PageShown())
        timerReadout->start(kReadoutMs);
    else
        timerReadout->stop();
}

void TfmPowerMeter::FormShow() {
    UpdateTimer();
}

void TfmPowerMeter::FormClose() {
    timerReadout->stop();
}

// A tick while disconnected stops the timer. LinkLost separates a dropped link from a normal
// close: only then is the reason logged and the switch turned off, quietly, to match the meter's
// state.
void TfmPowerMeter::timerReadoutTimer() {
    if (!Connected()) {
        timerReadout->stop();
        if (stand_.PowerMeter().LinkLost()) {
            Log(QStringLiteral("Связь потеряна: %1").arg(stand_.PowerMeter().LostReason()));
            const QSignalBlocker quiet(PmSwitch);
            PmSwitch->SetStateOn(false);
            PmSwitch->update();
        }
        ShowDisconnected();
        return;
    }
    ShowReading();
}

// Enables zeroing, then reads at the frequency last sent to the generator. With no sent frequency
// (zero or less kHz) only the frequency line changes and no reading is taken.
void TfmPowerMeter::ShowReading() {
    btZero->setEnabled(true);
    const int kHz = stand_.Generator().SentFrequencyKHz();
    if (kHz <= 0) {
        lbFrequency->setText(QStringLiteral("Частота генератора: не задана"));
        return;
    }
    // E.g. 1234567 kHz shows as 1234.567 МГц, and that MHz value is what the reading uses.
    const double mhz = kHz / 1000.0;
    lbFrequency->setText(QStringLiteral("Частота генератора: %1 МГц").arg(mhz, 0, 'f', 3));
    QString error;
    const std::optional<PowerReading> r = stand_.ForwardPower().Read(mhz, false, &error);
    // A failed read puts its error on the forward line and dashes on the rest, so earlier values
    // do not stay on screen.
    if (!r) {
        lbForward->setText(QStringLiteral("Прямая: нет показания (%1)").arg(error));
        lbReflected->setText(QStringLiteral("Отражённая: —"));
        lbVswr->setText(QStringLiteral("КСВН: —"));
        return;
    }
    lbForward->setText(QStringLiteral("Прямая: %1").arg(Dbm(r->forwardDbm)));
    lbReflected->setText(QStringLiteral("Отражённая: %1").arg(Dbm(r->reflectedDbm)));
    // A non-finite VSWR shows as a dash, the same rule Dbm applies to powers.
    const double vswr = r->Vswr();
    lbVswr->setText(std::isfinite(vswr) ? QStringLiteral("КСВН: %1").arg(vswr, 0, 'f', 2)
                                        : QStringLiteral("КСВН: —"));
}

// Zeroing needs a connection and a Yes from the operator. Forward is zeroed first; the reflected
// channel is zeroed only when the meter has one and forward succeeded, and a failure logs the
// meter's last error.
void TfmPowerMeter::btZeroClick() {
    if (!Connected()) return;
    if (Prompter().message(MsgIcon::Question, QStringLiteral("Обнуление"),
                           QStringLiteral("Выключите ВЧ-мощность на входах датчиков.\n"
                                          "Обнулить измеритель мощности?"),
                           MsgYes | MsgNo) != MsgYes)
        return;
    // No RF on the sensors while they zero: the stand's generator goes off.
    if (stand_.Generator().Connected()) stand_.Generator().OutputOff();
    CPowerMeter& meter = stand_.PowerMeter();
    bool ok = meter.Zero(PowerChannel::Forward);
    if (ok && meter.HasReflected()) ok = meter.Zero(PowerChannel::Reflected);
    Log(ok ? QStringLiteral("Обнулено")
           : QStringLiteral("Обнуление не выполнено: %1").arg(meter.LastError()));
}

// Pushes all four slots to the stand's forward-power object; a slot whose path is already set and
// had no error returns early inside CorrectionChanged.
void TfmPowerMeter::LoadCorrections() {
    for (int i = 0; i < 4; ++i) CorrectionChanged(i);
}

// For coupling slots a non-empty coupler file from the stand's configuration overrides the page's
// field; cable slots always take the trimmed field text.
QString TfmPowerMeter::CorrectionPath(int index) const {
    // The stand's own coupler tables stand in for the page's files.
    if (kSlots[index].part == CorrectionPart::Coupling) {
        const QString& standFile = kSlots[index].channel == PowerChannel::Forward
                                       ? stand_.Config().forwardCouplingFile
                                       : stand_.Config().reflectedCouplingFile;
        if (!standFile.isEmpty()) return standFile;
    }
    return edCorrection[index]->text().trimmed();
}

// The early return skips reloading a table whose path is already set, but a slot that last failed
// is retried even with the same path. The slot's error is cleared before the attempt and replaced
// if SetCorrection fails; the label then lists every slot's pending error, one per line, or the
// default hint when none remains.
void TfmPowerMeter::CorrectionChanged(int index) {
    const CorrectionSlot& slot = kSlots[index];
    const QString path = CorrectionPath(index);
    CForwardPower& power = stand_.ForwardPower();
    if (path == power.CorrectionFile(slot.channel, slot.part) && correctionError_[index].isEmpty())
        return;
    QString error;
    correctionError_[index].clear();
    if (!power.SetCorrection(slot.channel, slot.part, path, &error)) {
        correctionError_[index] = error;
        Log(QStringLiteral("Таблица поправок не принята: %1").arg(error));
    } else if (!path.isEmpty()) {
        Log(QStringLiteral("Таблица поправок: %1").arg(path));
    }
    QStringList problems;
    for (const QString& e : correctionError_)
        if (!e.isEmpty()) problems << e;
    lbCorrections->setText(problems.isEmpty()
                               ? QStringLiteral("Поправки в дБ прибавляются к показаниям.")
                               : problems.join(QLatin1Char('\n')));
}

// The dialog starts in the folder of the current path; a cancelled dialog returns an empty string
// and changes nothing.
void TfmPowerMeter::BrowseCorrection(int index) {
    const QString path =
        Prompter().openFileName(QString::fromUtf8(kSlots[index].caption),
                                QFileInfo(edCorrection[index]->text()).absolutePath(),
                                QStringLiteral("Таблица поправок (*.csv);;Все файлы (*)"));
    if (path.isEmpty()) return;
    edCorrection[index]->setText(path);
    // setText does not emit editingFinished, so the table is loaded here explicitly.
    CorrectionChanged(index);
}

// Builds every widget inside sPanel, a framed panel sized to its content by adjustSize and kept
// centred by resizeEvent. Fields that the stand's configuration overrides are disabled here, since
// PmSwitchOn and CorrectionPath would not use their text.
void TfmPowerMeter::BuildControls() {
    sPanel = new QFrame(this);
    sPanel->setObjectName(QStringLiteral("sPanel"));
    sPanel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(sPanel);
    auto* title = MakeLabel(sPanel, QStringLiteral("Настройки Измерителя Мощности"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    grid->addWidget(title, 0, 0, 1, 2);

    GroupMeter = MakeGroup(sPanel, "GroupMeter", QStringLiteral("Измеритель мощности"));
    auto* gm = new QGridLayout(GroupMeter);
    edResource = new QLineEdit(GroupMeter);
    edResource->setObjectName(QStringLiteral("edResource"));
    edResource->setPlaceholderText(QStringLiteral("USB0::...::INSTR, TCPIP::адрес::5025::SOCKET"));
    cbChannels = MakeList(
        GroupMeter, "cbChannels",
        {QStringLiteral("Двухканальный: 1 — прямая, 2 — отражённая"),
         QStringLiteral("Один датчик: прямая"), QStringLiteral("Два датчика: прямая и отражённая")},
        0);
    edReflectedResource = new QLineEdit(GroupMeter);
    edReflectedResource->setObjectName(QStringLiteral("edReflectedResource"));
    edAverages = new CIntEdit(1, 1024, GroupMeter);
    edAverages->setObjectName(QStringLiteral("edAverages"));
    edAverages->setValue(16);
    PmSwitch = new COnOffSwitch(GroupMeter);
    PmSwitch->setObjectName(QStringLiteral("PmSwitch"));
    PmSwitch->setToolTip(QStringLiteral("Подключить Измеритель Мощности"));
    lbStandResource = MakeLabel(GroupMeter, QString(), "lbStandResource");
    const QString standResource = stand_.Config().powerMeterResource;
    if (!standResource.isEmpty()) {
        lbStandResource->setText(QStringLiteral("Ресурс стенда: %1").arg(standResource));
        edResource->setEnabled(false);
    }
    lbStandResource->setVisible(!standResource.isEmpty());
    gm->addWidget(MakeLabel(GroupMeter, QStringLiteral("Ресурс")), 0, 0);
    gm->addWidget(edResource, 0, 1);
    gm->addWidget(lbStandResource, 1, 1);
    gm->addWidget(MakeLabel(GroupMeter, QStringLiteral("Каналы")), 2, 0);
    gm->addWidget(cbChannels, 2, 1);
    gm->addWidget(MakeLabel(GroupMeter, QStringLiteral("Датчик отражённой")), 3, 0);
    gm->addWidget(edReflectedResource, 3, 1);
    gm->addWidget(MakeLabel(GroupMeter, QStringLiteral("Усреднение")), 4, 0);
    gm->addWidget(edAverages, 4, 1);
    // The switch spans rows 0 to 4 in the third column.
    gm->addWidget(PmSwitch, 0, 2, 5, 1, Qt::AlignCenter);

    GroupCorrections =
        MakeGroup(sPanel, "GroupCorrections", QStringLiteral("Поправки (CSV: МГц;дБ)"));
    auto* gc = new QGridLayout(GroupCorrections);
    for (int i = 0; i < 4; ++i) {
        edCorrection[i] = new QLineEdit(GroupCorrections);
        edCorrection[i]->setObjectName(QString::fromLatin1(kSlots[i].edit));
        btCorrection[i] = MakeButton(GroupCorrections, kSlots[i].button, QStringLiteral("…"));
        btCorrection[i]->setFixedWidth(32);
        gc->addWidget(MakeLabel(GroupCorrections, QString::fromUtf8(kSlots[i].caption)), i, 0);
        gc->addWidget(edCorrection[i], i, 1);
        gc->addWidget(btCorrection[i], i, 2);
        // A slot whose path comes from the stand's configuration differs from its field text; its
        // field and button are then disabled and the placeholder names the stand's table file.
        if (CorrectionPath(i) != edCorrection[i]->text().trimmed()) {
            edCorrection[i]->setPlaceholderText(
                QStringLiteral("таблица стенда: %1").arg(QFileInfo(CorrectionPath(i)).fileName()));
            edCorrection[i]->setEnabled(false);
            btCorrection[i]->setEnabled(false);
        }
    }
    lbCorrections =
        MakeLabel(GroupCorrections, QStringLiteral("Поправки в дБ прибавляются к показаниям."),
                  "lbCorrections");
    lbCorrections->setWordWrap(true);
    gc->addWidget(lbCorrections, 4, 0, 1, 3);

    GroupReadout = MakeGroup(sPanel, "GroupReadout", QStringLiteral("Показания"));
    auto* gr = new QGridLayout(GroupReadout);
    lbFrequency = MakeLabel(GroupReadout, QString(), "lbFrequency");
    lbForward = MakeLabel(GroupReadout, QString(), "lbForward");
    lbReflected = MakeLabel(GroupReadout, QString(), "lbReflected");
    lbVswr = MakeLabel(GroupReadout, QString(), "lbVswr");
    for (QLabel* l : {lbForward, lbReflected, lbVswr}) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 1.4);
        f.setBold(true);
        l->setFont(f);
    }
    btZero = MakeButton(GroupReadout, "btZero", QStringLiteral("Обнулить"));
    meStatus = new QPlainTextEdit(GroupReadout);
    meStatus->setObjectName(QStringLiteral("meStatus"));
    // The status pane keeps at most kLogPaneLines lines; older ones drop off the top as Log
    // appends.
    meStatus->setMaximumBlockCount(kLogPaneLines);
    meStatus->setReadOnly(true);
    meStatus->setStyleSheet(QStringLiteral("background: white;"));
    meStatus->setMinimumHeight(120);
    gr->addWidget(lbFrequency, 0, 0, 1, 2);
    gr->addWidget(lbForward, 1, 0, 1, 2);
    gr->addWidget(lbReflected, 2, 0, 1, 2);
    gr->addWidget(lbVswr, 3, 0);
    gr->addWidget(btZero, 3, 1);
    gr->addWidget(meStatus, 4, 0, 1, 2);

    grid->addWidget(GroupMeter, 1, 0);
    grid->addWidget(GroupCorrections, 2, 0);
    grid->addWidget(GroupReadout, 1, 1, 2, 1);
    sPanel->adjustSize();

    // Not single-shot, so once started it repeats every kReadoutMs until stopped.
    timerReadout = new QTimer(this);
    timerReadout->setObjectName(QStringLiteral("timerReadout"));
}

// Properties live in the "PowerMeter" section under keys built from the panel, group and widget
// object names; AfterLoadProps reapplies the reflected field's enabled state for the loaded
// channel index.
void TfmPowerMeter::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("PowerMeter"));
    s.AfterLoadProps = [this] { cbChannelsChange(); };
    BindText(s, QStringLiteral("sPanel.GroupMeter.edResource.<P>.Text"), edResource);
    BindItemIndex(s, QStringLiteral("sPanel.GroupMeter.cbChannels.<P>.ItemIndex"), cbChannels);
    BindText(s, QStringLiteral("sPanel.GroupMeter.edReflectedResource.<P>.Text"),
             edReflectedResource);
    BindValue(s, QStringLiteral("sPanel.GroupMeter.edAverages.<P>.Value"), edAverages);
    // The correction fields are found by the object names set in BuildControls, so these keys and
    // lookups follow kSlots' edit names.
    for (const CorrectionSlot& slot : kSlots)
        BindText(s,
                 QStringLiteral("sPanel.GroupCorrections.%1.<P>.Text")
                     .arg(QString::fromLatin1(slot.edit)),
                 findChild<QLineEdit*>(QString::fromLatin1(slot.edit)));
}

void TfmPowerMeter::resizeEvent(QResizeEvent* event) {
    zuva::CPage::resizeEvent(event);
    CentrePanel(this, sPanel);
}
