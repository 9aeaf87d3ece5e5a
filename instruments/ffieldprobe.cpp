/*
 * Field probe setup page: it holds the probe port's serial settings, opens and closes that port
 * through an on/off switch, sends queries and shows the decoded replies. The port belongs to the
 * stand's probe object. FormCreate hands it the stand's port and the page's settings, and replies
 * come back through the probe's replyDecoded signal into ComPort1RxChar. Page timers repeat the
 * chosen command, ask for the battery every 30 s, and ask for the serial number every 10 s. Serial
 * queries are capped at five per program run by a count shared by every instance. The stored port
 * setting is kept apart from a port forced by the stand configuration.
 */
#include "ffieldprobe.h"

#include "widgets/f_wait.h"
#include "widgets/formutil.h"
#include "platform/platform.h"
#include "platform/ulogclass.h"
#include "instruments/serialsetup.h"
#include "widgets/led.h"
#include "widgets/onoffswitch.h"
#include "widgets/propbind.h"
#include "instruments/probetypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace zuva;

TfmFieldProbe* fmFieldProbe = nullptr;

namespace {
// The serial number is asked five times per program run, over all connections.
int g_serialQueries = 0;
// Both SetInfoTimersActive and timerSirealTimer compare the shared count against this limit.
constexpr int kSerialQueriesPerRun = 5;
}  // namespace

// Read access to the count shared by every page instance.
int TfmFieldProbe::SerialQueriesSent() {
    return g_serialQueries;
}
// After a reset, the next SetInfoTimersActive(true) starts the serial timer again.
void TfmFieldProbe::ResetSerialQueryCount() {
    g_serialQueries = 0;
}

// Order matters: the controls must exist before their properties are bound and their signals
// wired. FormCreate then uses both the widgets and the stand's probe.
TfmFieldProbe::TfmFieldProbe(CStand& stand, QWidget* parent)
    : zuva::CPage(QStringLiteral("fmFieldProbe"), QStringLiteral("Настройка датчика поля (F2)"),
                  parent),
      Probe(stand.Probe()),
      stand_(stand.Config()) {
    BuildControls();
    BindStoredProperties();
    WireHandlers();
    FormCreate();
}

TfmFieldProbe::~TfmFieldProbe() {
    // Clears the global only while it still points at this page.
    if (fmFieldProbe == this) fmFieldProbe = nullptr;
}

void TfmFieldProbe::FormCreate() {
    Memo1->clear();
    DataEP600.Reset();
    edTypeFDChange();
    // Taken before the stand's override below, so the port written back to storage is the
    // operator's, not the forced one.
    storedPort_ = ComPort1.port;
    // A port named by the stand configuration replaces the port for this run and is shown on the
    // button.
    if (!stand_.probePort.isEmpty()) {
        ComPort1.port = stand_.probePort;
        sbSetCOM->setText(ComPort1.port);
    }
    // The probe gets a port built from the stand configuration. ComPort is the page's pointer to
    // that port and receives the current settings at once.
    Probe.SetPort(stand_.MakeProbePort());
    ComPort = Probe.Port();
    ComPort->SetSettings(ComPort1);
    // The dialog is reached through a function member. sbSetCOMClick applies the edited settings
    // only when it returns true.
    setupDialog_ = [this](SerialSettings& settings) {
        return zuva::CSerialSetupDialog::Edit(settings, this);
    };
}

// Besides the widget handlers, the probe's signals drive the switch: writeFailed and portLost turn
// it off, and connectRequested turns it on.
void TfmFieldProbe::WireHandlers() {
    connect(SwitchCOMPort, &zuva::COnOffSwitch::switchedOn, this, &TfmFieldProbe::SwitchCOMPortOn);
    connect(SwitchCOMPort, &zuva::COnOffSwitch::switchedOff, this,
            &TfmFieldProbe::SwitchCOMPortOff);
    connect(sbSetCOM, &QPushButton::clicked, this, &TfmFieldProbe::sbSetCOMClick);
    connect(btSend, &QPushButton::clicked, this, &TfmFieldProbe::btSendClick);
    connect(cbAutoSend, &QCheckBox::clicked, this, &TfmFieldProbe::cbAutoSendClick);
    connect(edUpdatePeriod, &QComboBox::currentIndexChanged, this,
            &TfmFieldProbe::edUpdatePeriodChange);
    connect(timerFieldProbe, &QTimer::timeout, this, &TfmFieldProbe::timerFieldProbeTimer);
    connect(&Probe, &CProbeEP600::replyDecoded, this, &TfmFieldProbe::ComPort1RxChar);
    // When the probe reports no connection, the battery and serial timers stop.
    connect(&Probe, &CProbeEP600::notConnected, this, [this] { SetInfoTimersActive(false); });
    connect(&Probe, &CProbeEP600::writeFailed, this,
            [this] { SwitchCOMPort->SetStateOn(false); });  // closes the port
    // The lost port is logged with its name and the probe's reason before the switch goes off.
    connect(&Probe, &CProbeEP600::portLost, this, [this](const QString& why) {
        if (appLog)
            appLog->Write(
                QStringLiteral("ERROR"),
                QStringLiteral("Порт датчика поля пропал: %1: %2").arg(ComPort1.port, why));
        SwitchCOMPort->SetStateOn(false);
    });
    connect(&Probe, &CProbeEP600::connectRequested, this,
            [this] { SwitchCOMPort->SetStateOn(true); });
    // Unchecks auto send and stops the repeat timer, so a later reply does not restart it in
    // ComPort1RxChar.
    connect(&Probe, &CProbeEP600::manualPollingStopRequested, this, [this] {
        cbAutoSend->setChecked(false);
        timerFieldProbe->stop();
    });
    connect(timerBat, &QTimer::timeout, this, &TfmFieldProbe::timerBatTimer);
    connect(timerSireal, &QTimer::timeout, this, &TfmFieldProbe::timerSirealTimer);
}

bool TfmFieldProbe::PortOpen() const {
    // False both before any port has been set and while the port is closed.
    return ComPort && ComPort->IsOpen();
}

// Stopping stops both timers. Starting always starts the battery timer, but starts the serial
// timer only while fewer than five serial queries have gone out.
void TfmFieldProbe::SetInfoTimersActive(bool active) {
    infoActive_ = active;
    if (active) {
        timerBat->start();
        if (g_serialQueries < kSerialQueriesPerRun) timerSireal->start();
    } else {
        timerBat->stop();
        timerSireal->stop();
    }
}

void TfmFieldProbe::SendCommand(const QString& query) {
    // The query text is sent as Latin-1 bytes; nothing is appended here.
    Probe.Send(query.toLatin1());
}

void TfmFieldProbe::sbSetCOMClick() {
    // Edits a copy, so a cancelled dialog leaves ComPort1 and the port unchanged.
    SerialSettings settings = ComPort1;
    if (setupDialog_ && setupDialog_(settings)) {
        ComPort1 = settings;
        storedPort_ = settings.port;  // the operator's own choice
        // Accepted settings go to the port at once.
        ComPort->SetSettings(ComPort1);
    }
    // The button shows the current port whether or not the dialog was accepted.
    sbSetCOM->setText(ComPort1.port);
}

void TfmFieldProbe::SwitchOn(bool on) {
    SwitchCOMPort->SetStateOn(on);
}

void TfmFieldProbe::SwitchCOMPortOn() {
    CWaiter waiter(255);
    waiter.SetMessage(QStringLiteral("Поиск датчика..."));
    waiter.SetMode(-4);
    ComPort->SetSettings(ComPort1);
    // An already open port is reused; otherwise one Open attempt is made.
    const bool opened = PortOpen() || ComPort->Open();
    // The probe is enabled only when the port is open.
    Probe.SetEnabled(opened);
    if (opened) {
        // The serial number field is read-only while connected; SwitchCOMPortOff makes it editable
        // again.
        edSerial->setReadOnly(true);
        SetInfoTimersActive(true);
    } else {
        if (appLog)
            appLog->Write(QStringLiteral("ERROR"),
                          QStringLiteral("Порт датчика поля не открыт: %1: %2")
                              .arg(ComPort1.port, ComPort->ErrorString()));
        // On failure the switch is turned back off, and the wait indicator is stopped before the
        // error dialog appears.
        SwitchCOMPort->SetStateOn(false);
        waiter.Stop();
        Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"), QStringLiteral("Порт занят!"),
                           MsgOk);
    }
}

void TfmFieldProbe::SwitchCOMPortOff() {
    // The probe is disabled first, so no further query goes out while the timers stop and the port
    // closes.
    Probe.SetEnabled(false);
    edSerial->setReadOnly(false);
    SetInfoTimersActive(false);
    ComPort->Close();
}

void TfmFieldProbe::cbAutoSendClick() {
    if (cbAutoSend->isChecked())
        timerFieldProbe->start();
    else
        timerFieldProbe->stop();
}

void TfmFieldProbe::edUpdatePeriodChange() {
    // The list holds milliseconds as text, so "1000" gives a 1000 ms interval.
    timerFieldProbe->setInterval(edUpdatePeriod->currentText().toInt());
}

void TfmFieldProbe::timerFieldProbeTimer() {
    // The timer is stopped while the command is sent and restarted only if auto send is still
    // checked, so each interval counts from the last send.
    timerFieldProbe->stop();
    SendCommand(edSendCMD->currentText());
    if (cbAutoSend->isChecked()) timerFieldProbe->start();
}

void TfmFieldProbe::timerTotalTimer() {
    // One poll through the probe; timerTotal is the probe's own poll timer.
    Probe.PollOnce();
}

void TfmFieldProbe::timerBatTimer() {
    SendCommand(QString::fromLatin1(kQueryBattery));
}

void TfmFieldProbe::timerSirealTimer() {
    // A tick arriving at the limit only stops the timer.
    if (g_serialQueries >= kSerialQueriesPerRun) {
        timerSireal->stop();
        return;
    }
    ++g_serialQueries;
    // Checked after counting, so the fifth send also stops the timer. For example, a count of 4
    // becomes 5, the timer stops, and the fifth query is sent; no sixth tick follows.
    if (g_serialQueries >= kSerialQueriesPerRun) timerSireal->stop();
    SendCommand(QString::fromLatin1(kQuerySerial));
}

void TfmFieldProbe::btSendClick() {
    SendCommand(edSendCMD->currentText());
}

void TfmFieldProbe::ComPort1RxChar(const ProbeReply& reply, const QString& previousField) {
    // Type 0, when nothing was decoded, falls to default and changes no text.
    switch (reply.type) {
        case 'T':
            // The label takes the reply's text, while the log line uses the data object's
            // TotalText.
            lbTotalVM->setText(QStringLiteral("Общая ") + reply.text + QStringLiteral("(в/м)"));
            Memo1->appendPlainText(QStringLiteral("Общая=") + DataEP600.TotalText());
            break;
        case 'A':
            Memo1->appendPlainText(reply.text);
            // An axes reply logs its text and rewrites the label with the previousField handed
            // over with the reply.
            lbTotalVM->setText(QStringLiteral("Общая ") + previousField);
            break;
        case 'b':
            // A good battery clears the red style left by an earlier bad reading; a bad one turns
            // the label red and beeps.
            if (reply.batteryOk) {
                lbBAT->setStyleSheet(QString());
            } else {
                lbBAT->setStyleSheet(QStringLiteral("color: red;"));
                Prompter().beep();
            }
            Memo1->appendPlainText(QStringLiteral("АБ=") + DataEP600.BatteryText());
            lbBAT->setText(DataEP600.BatteryText());
            break;
        case 's':
            // The serial number shown comes from the data object, not from the reply text.
            lbSerial->setText(DataEP600.SerialText());
            Memo1->appendPlainText(QStringLiteral("SN=") + DataEP600.SerialText());
            break;
        default:
            break;
    }
    // The repeat goes on with its own period; bytes arriving (a noisy line)
    // must not keep postponing the next query.
    if (cbAutoSend->isChecked() && !timerFieldProbe->isActive()) timerFieldProbe->start();
}

// Puts the info, connection and query groups in the left column and the readings group across
// three rows on the right. It then creates the page's timers with their intervals; none is started
// here.
void TfmFieldProbe::BuildControls() {
    sPanel = new QFrame(this);
    sPanel->setObjectName(QStringLiteral("sPanel"));
    sPanel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(sPanel);
    auto* title = MakeLabel(sPanel, QStringLiteral("Настройка и проверка работы Датчика Поля серии "
                                                   "Narda PMM EP6xx"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    grid->addWidget(title, 0, 0, 1, 2);

    auto* info = MakeGroup(sPanel, "GroupInfo", QStringLiteral("Сведенья о датчике"));
    auto* gi = new QGridLayout(info);
    edNameFD = new QLineEdit(QStringLiteral("PMM EP-603"), info);
    edNameFD->setObjectName(QStringLiteral("edNameFD"));
    QStringList types;
    // The type list follows kProbeTypes in order, so the combo index is the kProbeTypes index that
    // edTypeFDChange reads.
    for (const ProbeType& t : kProbeTypes) types << QString::fromLatin1(t.name);
    edTypeFD = MakeList(info, "edTypeFD", types, 0);
    // Returns the label so it can wrap a MakeLabel call in one expression.
    auto blueBold = [](QLabel* l) {
        l->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
        return l;
    };
    lbStartFreq = blueBold(MakeLabel(info, QStringLiteral("... МГц"), "lbStartFreq"));
    lbEndFreq = blueBold(MakeLabel(info, QStringLiteral("... МГц"), "lbEndFreq"));
    lbMinVM = blueBold(MakeLabel(info, QStringLiteral("... В/М"), "lbMinVM"));
    lbMaxVM = blueBold(MakeLabel(info, QStringLiteral("... В/М"), "lbMaxVM"));
    edSerial = new QLineEdit(info);
    edSerial->setObjectName(QStringLiteral("edSerial"));
    gi->addWidget(MakeLabel(info, QStringLiteral("Название Прибора")), 0, 0);
    gi->addWidget(edNameFD, 0, 1, 1, 3);
    gi->addWidget(MakeLabel(info, QStringLiteral("Тип Датчика")), 1, 0);
    gi->addWidget(edTypeFD, 1, 1, 1, 3);
    gi->addWidget(MakeLabel(info, QStringLiteral("Начальная Частота (МГц)")), 2, 0);
    gi->addWidget(lbStartFreq, 2, 1, 1, 3);
    gi->addWidget(MakeLabel(info, QStringLiteral("Конечная Частота (МГц)")), 3, 0);
    gi->addWidget(lbEndFreq, 3, 1, 1, 3);
    gi->addWidget(MakeLabel(info, QStringLiteral("Приделы напряженности поля")), 4, 0);
    gi->addWidget(lbMinVM, 4, 1);
    gi->addWidget(MakeLabel(info, QStringLiteral("-")), 4, 2);
    gi->addWidget(lbMaxVM, 4, 3);
    gi->addWidget(MakeLabel(info, QStringLiteral("Серийный номер")), 5, 0);
    gi->addWidget(edSerial, 5, 1, 1, 3);
    connect(edTypeFD, &QComboBox::currentIndexChanged, this, &TfmFieldProbe::edTypeFDChange);

    auto* link = MakeGroup(sPanel, "GroupLink", QStringLiteral("Подключение"));
    auto* gl = new QGridLayout(link);
    SwitchCOMPort = new zuva::COnOffSwitch(link);
    SwitchCOMPort->setObjectName(QStringLiteral("SwitchCOMPort"));
    SwitchCOMPort->setToolTip(QStringLiteral("Подключить Датчик Поля"));
    sbSetCOM = MakeButton(link, "sbSetCOM", QStringLiteral("COM Порт!?"));
    auto* leds = new QHBoxLayout;
    ComLed1 = new zuva::CLed(Qt::red, link);
    ComLed2 = new zuva::CLed(Qt::red, link);
    ComLed3 = new zuva::CLed(Qt::red, link);
    ComLed1->setObjectName(QStringLiteral("ComLed1"));
    ComLed2->setObjectName(QStringLiteral("ComLed2"));
    ComLed3->setObjectName(QStringLiteral("ComLed3"));
    leds->addWidget(ComLed1);
    leds->addWidget(ComLed2);
    leds->addWidget(ComLed3);
    leds->addStretch(1);
    gl->addWidget(SwitchCOMPort, 0, 0, 3, 1);
    gl->addWidget(MakeLabel(link, QStringLiteral("Подключить Датчик Поля")), 0, 1);
    gl->addWidget(sbSetCOM, 1, 1);
    gl->addLayout(leds, 2, 1);

    auto* query = MakeGroup(sPanel, "GroupQuery", QStringLiteral("Опрос датчика"));
    auto* gq = new QGridLayout(query);
    // Periods in milliseconds; index 2 (1000) is selected first.
    edUpdatePeriod = MakeList(query, "edUpdatePeriod",
                              {"200", "500", "1000", "2000", "3000", "5000", "10000"}, 2);
    // The four probe queries plus a test entry; index 2 (the total query) is selected first.
    edSendCMD = MakeList(query, "edSendCMD", {"#00?A*", "#00?b*", "#00?T*", "#00?s*", "#test"}, 2);
    btSend = MakeButton(query, "btSend", QStringLiteral("Send"));
    cbAutoSend = new QCheckBox(QStringLiteral("Auto send"), query);
    cbAutoSend->setObjectName(QStringLiteral("cbAutoSend"));
    gq->addWidget(MakeLabel(query, QStringLiteral("Период опроса")), 0, 0);
    gq->addWidget(edUpdatePeriod, 0, 1);
    gq->addWidget(MakeLabel(query, QStringLiteral("Команда")), 1, 0);
    gq->addWidget(edSendCMD, 1, 1);
    gq->addWidget(btSend, 2, 0);
    gq->addWidget(cbAutoSend, 2, 1);

    auto* readings = MakeGroup(sPanel, "GroupReadings", QStringLiteral("Показания"));
    auto* gr = new QGridLayout(readings);
    lbSerial = MakeLabel(readings, QStringLiteral("0000000000"), "lbSerial");
    lbBAT = MakeLabel(readings, QStringLiteral("- В."), "lbBAT");
    lbTotalVM = MakeLabel(readings, QStringLiteral("Общая     0.0 (В/м)"), "lbTotalVM");
    QFont big = lbTotalVM->font();
    big.setPixelSize(32);
    lbTotalVM->setFont(big);
    lbTotalVM->setStyleSheet(QStringLiteral("color: navy;"));
    // As wide as the widest reading, so that the group never re-flows as
    // the readings change.
    lbTotalVM->setFixedWidth(
        QFontMetrics(big).horizontalAdvance(QStringLiteral("Общая 8888.88(в/м)")) + 8);
    Memo1 = new QPlainTextEdit(readings);
    // The newest lines stay on screen; the event log file keeps them all.
    Memo1->setMaximumBlockCount(kLogPaneLines);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumHeight(120);
    gr->addWidget(MakeLabel(readings, QStringLiteral("Серийный номер:")), 0, 0);
    gr->addWidget(lbSerial, 0, 1);
    gr->addWidget(MakeLabel(readings, QStringLiteral("Вольтаж батареи:")), 1, 0);
    gr->addWidget(lbBAT, 1, 1);
    gr->addWidget(lbTotalVM, 2, 0, 1, 2);
    gr->addWidget(Memo1, 3, 0, 1, 2);

    grid->addWidget(info, 1, 0);
    grid->addWidget(link, 2, 0);
    grid->addWidget(query, 3, 0);
    grid->addWidget(readings, 1, 1, 3, 1);
    sPanel->adjustSize();
    // At least 760 pixels wide; resizeEvent centres the panel.
    sPanel->resize(qMax(sPanel->width(), 760), sPanel->height());

    timerFieldProbe = new QTimer(this);
    timerFieldProbe->setObjectName(QStringLiteral("timerFieldProbe"));
    timerFieldProbe->setInterval(500);
    // Not created here: the page only keeps a pointer to the probe's poll timer.
    timerTotal = Probe.PollTimer();
    timerBat = new QTimer(this);
    timerBat->setObjectName(QStringLiteral("timerBat"));
    // Battery query every 30 s while connected.
    timerBat->setInterval(30000);
    timerSireal = new QTimer(this);
    timerSireal->setObjectName(QStringLiteral("timerSireal"));
    // Serial query every 10 s, until the shared count reaches five.
    timerSireal->setInterval(10000);
}

void TfmFieldProbe::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("FieldProbe"));
    // Runs once stored values are in, to apply the stand's port and refresh the labels.
    s.AfterLoadProps = [this] { psFieldProbeAfterLoadProps(); };
    // Each stored integer must pass ToInt and then its validator; a value failing either leaves
    // the field unchanged and reports false.
    auto bindInt = [&](const char* path, int* field, bool (*valid)(int)) {
        s.Add(
            QString::fromLatin1(path), [field] { return QVariant(*field); },
            [field, valid](const QVariant& v) {
                int x = 0;
                if (!ToInt(v, &x) || !valid(x)) return false;
                *field = x;
                return true;
            });
    };
    // Text values must already be strings; other types are refused rather than converted.
    auto bindText = [&](const char* path, QString* field, bool (*valid)(const QString&)) {
        s.Add(
            QString::fromLatin1(path), [field] { return QVariant(*field); },
            [field, valid](const QVariant& v) {
                if (v.typeId() != QMetaType::QString || !valid(v.toString())) return false;
                *field = v.toString();
                return true;
            });
    };
    bindInt("ComPort1.<P>.BaudRate", &ComPort1.baudRate, &SerialSettings::ValidBaudRate);
    bindInt("ComPort1.<P>.DataBits", &ComPort1.dataBits, &SerialSettings::ValidDataBits);
    bindText("ComPort1.<P>.FlowControl.FlowControl", &ComPort1.flowControl,
             &SerialSettings::ValidFlowControl);
    bindText("ComPort1.<P>.Parity", &ComPort1.parity, &SerialSettings::ValidParity);
    // The stored port is the operator's: a port chosen for this run only (the
    // command line, the simulated stand) is used but never stored.
    s.Add(
        QStringLiteral("ComPort1.<P>.Port"), [this] { return QVariant(storedPort_); },
        [this](const QVariant& v) {
            // A non-string or invalid port is refused, and both storedPort_ and ComPort1.port keep
            // their values.
            if (v.typeId() != QMetaType::QString || !SerialSettings::ValidPort(v.toString()))
                return false;
            storedPort_ = v.toString();
            // When the stand names a port, loading changes only storedPort_; the active port stays
            // the stand's.
            ComPort1.port = stand_.probePort.isEmpty() ? storedPort_ : stand_.probePort;
            return true;
        });
    s.Add(
        QStringLiteral("ComPort1.<P>.StopBits"), [this] { return QVariant(ComPort1.stopBits); },
        [this](const QVariant& v) {
            // Read as a double, so fractional stop-bit values can pass the validator.
            double x = 0;
            if (!ToDouble(v, &x) || !SerialSettings::ValidStopBits(x)) return false;
            ComPort1.stopBits = x;
            return true;
        });
    BindItemIndex(s, QStringLiteral("sPanel.edSendCMD.<P>.ItemIndex"), edSendCMD);
    BindText(s, QStringLiteral("sPanel.edSerial.<P>.Text"), edSerial);
    BindItemIndex(s, QStringLiteral("sPanel.edTypeFD.<P>.ItemIndex"), edTypeFD);
    BindItemIndex(s, QStringLiteral("sPanel.edUpdatePeriod.<P>.ItemIndex"), edUpdatePeriod);
}

void TfmFieldProbe::edTypeFDChange() {
    const int i = edTypeFD->currentIndex();
    // An index outside the table, such as -1 for an empty combo, leaves the labels unchanged.
    if (i < 0 || i >= kProbeTypeCount) return;
    const ProbeType& t = kProbeTypes[i];
    lbStartFreq->setText(GeneralNumber(t.minFreqMHz) + QStringLiteral(" МГц"));
    lbEndFreq->setText(GeneralNumber(t.maxFreqMHz) + QStringLiteral(" МГц"));
    lbMinVM->setText(GeneralNumber(t.minField) + QStringLiteral(" в/м"));
    lbMaxVM->setText(GeneralNumber(t.maxField) + QStringLiteral(" в/м"));
}

void TfmFieldProbe::psFieldProbeAfterLoadProps() {
    // Applied again after loading, so the stand's port is the active one whatever the stored
    // settings held.
    if (!stand_.probePort.isEmpty()) ComPort1.port = stand_.probePort;
    sbSetCOM->setText(ComPort1.port);
    edTypeFDChange();
}

void TfmFieldProbe::FormResize() {
    // Keeps the fixed-size panel centred in the page.
    CentrePanel(this, sPanel);
}

void TfmFieldProbe::resizeEvent(QResizeEvent* event) {
    zuva::CPage::resizeEvent(event);
    FormResize();
}
