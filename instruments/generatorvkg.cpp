/*
 * Implements the generator side of the stand. Free functions map between levels, attenuator codes
 * and dBm, and build the VKG modulation command lines. CGeneratorLink owns the VISA session and
 * connects through the stand's override, the operator's chosen resource or a USB resource built
 * from the serial. Every command goes through Send and Query, which mark the link lost and close
 * it on the first failure on an open session. On a generic SCPI generator each setting step ends
 * with EndStep, which drains the instrument's error queue for TakeStepError. CGeneratorVKG holds
 * frequency, limits, attenuator code and power, and Apply sends them over the link in a fixed
 * order.
 */
#include "generatorvkg.h"

#include "instruments/scpigenerator.h"

#include "platform/platform.h"
#include "platform/ulogclass.h"

namespace zuva {

int LevelToAttCode(int level) {
    if (level < 0) return 255;
    if (level > 255) return 0;
    // The mapping has two linear halves: level 0 -> 255 and 127 -> 1 give odd codes, and 128 ->
    // 254 and 255 -> 0 give even codes. Out-of-range levels clamp to the codes of levels 0 and
    // 255.
    return level <= 127 ? 255 - 2 * level : 510 - 2 * level;
}

int AttCodeToLevel(int code) {
    if (code < 0) return 255;
    if (code > 255) return 0;
    // The inverse is chosen by parity: odd code 1 gives (255-1)/2 = 127, and even code 254 gives
    // 255-127 = 128. Out-of-range codes clamp to levels 255 and 0.
    return (code % 2) ? (255 - code) / 2 : 255 - code / 2;
}

int DbmToLevel(int dbm) {
    // The division truncates: 30 dBm gives 255, and 0 dBm gives 10200/70 = 145.
    return 255 * (dbm + 40) / 70;
}

double LevelToDbm(double level) {
    // Level 255 gives -40 + 70 = 30 dBm.
    return -40.0 + level * kVkgDbPerLevel;
}

QList<QByteArray> ModulationCommands(int index, int depthPercent) {
    struct Entry {
        const char* first;
        const char* second;
    };
    static const Entry table[12] = {
        {nullptr, nullptr},
        {"AM:INT:FUNC:FREQ 1000 HZ\n", nullptr},
        {"AM:INT:FUNC:FREQ 400 HZ\n", nullptr},
        {"AM:INT:FUNC:FREQ 50 HZ\n", nullptr},
        {"AM:INT:FUNC:FREQ 2 HZ\n", nullptr},
        {"PULM:INT:PER 1000000\n", "PULM:INT:PWIDth 1\n"},
        {"PULM:INT:PER 10000\n", "PULM:INT:PWIDth 5000\n"},
        {"PULM:INT:PER 10000\n", "PULM:INT:PWIDth 416\n"},
        {"PULM:INT:PER 5000\n", "PULM:INT:PWIDth 1\n"},
        // The two 1/8 entries send half the period, as the generators expect.
        {"PULM:INT:PER 5000\n", "PULM:INT:PWIDth 2500\n"},
        {"PULM:INT:PER 4608\n", "PULM:INT:PWIDth 2304\n"},
        {"PULM:INT:PER 1000\n", "PULM:INT:PWIDth 500\n"},
    };
    QList<QByteArray> out;
    // Index 0 (off) yields an empty list, as does any index beyond the twelve entries.
    if (index < 1 || index > 11) return out;
    out << table[index].first;
    // Entries 1..4 are AM: pulse modulation goes off, sine AM comes on at the given depth and the
    // output is switched on. Entries 5..11 send the pulse width, switch AM off and pulse
    // modulation on, and send no output command.
    if (index <= 4) {
        out << "PULM:STAT OFF\n"
            << "AM:INT:FUNC:SHAP SIN\n"
            << "AM " + QByteArray::number(depthPercent) + "\n"
            << "AM:STAT ON\n"
            << "OUTPut:STATe ON\n";
    } else {
        out << table[index].second << "AM:STAT OFF\n"
            << "PULM:STAT ON\n";
    }
    return out;
}

int ReplyAsInt(const QByteArray& reply) {
    qsizetype i = 0;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9') ++i;
    bool ok = false;
    // Taking at most nine digits keeps the value inside int: "1\n" gives 1, while "" or "-5" gives
    // 0.
    const int v = reply.left(qMin<qsizetype>(i, 9)).toInt(&ok);
    return ok ? v : 0;
}

QString ReplyText(const QByteArray& reply) {
    QByteArray r = reply;
    while (r.endsWith('\n') || r.endsWith('\r')) r.chop(1);
    return QString::fromLatin1(r);
}

CGeneratorLink::CGeneratorLink(QString resourceOverride, GeneratorFamily family, QObject* parent)
    : QObject(parent), resourceOverride(std::move(resourceOverride)), family_(family) {}

void CGeneratorLink::Choose(GeneratorFamily family, const QString& resource) {
    // Once the stand names its generator or a session is open, the family and resource stay as
    // they are.
    if (StandNamedGenerator() || session.IsOpen()) return;
    family_ = family;
    // Only a generic SCPI generator keeps a resource; the VKG family is found by its serial
    // number.
    chosenResource_ = family == GeneratorFamily::Scpi ? resource.trimmed() : QString();
}

QString CGeneratorLink::TakeStepError() {
    const QString text = stepErrors_.join(QStringLiteral("; "));
    stepErrors_.clear();
    return text;
}

void CGeneratorLink::EndStep() {
    if (!Scpi() || !session.IsOpen()) return;
    // The cap of 20 bounds the loop if the queue never reports code 0.
    for (int i = 0; i < 20; ++i) {
        const QByteArray reply = Query("SYSTem:ERRor?\n").trimmed();
        bool number = false;
        const int code = reply.left(reply.indexOf(',')).trimmed().toInt(&number);
        // An empty reply also covers a lost link, since Query returns empty then. A reply of
        // "0,\"No error\"" ends the drain, while "-222,..." gives code -222 and is recorded.
        if (reply.isEmpty() || (number && code == 0)) return;
        const QString error = QString::fromLatin1(reply);
        stepErrors_ << error;
        Log(QStringLiteral("Ошибка генератора: ") + error);
        if (appLog)
            appLog->Write(QStringLiteral("ERROR"),
                          QStringLiteral("Генератор %1: %2").arg(resource_, error));
    }
}

QString CGeneratorLink::UsbResource(const QString& serial) {
    auto hex4 = [](unsigned v) {
        return QStringLiteral("0x") +
               QString::number(v, 16).rightJustified(4, QChar('0')).toUpper();
    };
    // Serial "123" gives "USB::0x2E88::0x0006::123::0::INSTR".
    return QStringLiteral("USB::%1::%2::%3::0::INSTR")
        .arg(hex4(kVkgUsbVendorId), hex4(kVkgUsbProductId), serial);
}

QString CGeneratorLink::SerialProblem(const QString& serial) {
    if (serial.size() > kMaxGeneratorSerial)
        return QStringLiteral("Серийный номер длиннее %1 символов").arg(kMaxGeneratorSerial);
    // "::" separates the fields of the resource string that UsbResource builds.
    if (serial.contains(QLatin1String("::")))
        return QStringLiteral("Серийный номер содержит \"::\"");
    for (QChar c : serial)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() > 0x7e)
            return QStringLiteral("Серийный номер содержит недопустимые символы");
    return {};
}

int CGeneratorLink::Connect(const QString& serial) {
    session.OpenDefaultRM();
    // A generic generator is named by its resource, not a serial number.
    const bool byResource = !resourceOverride.isEmpty() || !chosenResource_.isEmpty();
    const QString problem = byResource ? QString() : SerialProblem(serial);
    if (!problem.isEmpty()) {
        Log(problem);
        Log(QStringLiteral("Ошибка соединения!"));
        if (appLog)
            appLog->Write(QStringLiteral("ERROR"),
                          QStringLiteral("Генератор не подключен: %1").arg(problem));
        connectStatus = -1;
        return -1;
    }
    // Precedence is the stand's override, then the operator's choice, then the USB resource built
    // from the serial.
    const QString resource = !resourceOverride.isEmpty()  ? resourceOverride
                             : !chosenResource_.isEmpty() ? chosenResource_
                                                          : UsbResource(serial);
    const int status = session.Open(resource, 5000);
    connectStatus = status;
    if (status == kVisaSuccess) {
        // The lost state and pending step errors of an earlier session are cleared only after a
        // successful open.
        resource_ = resource;
        lost_ = false;
        lostReason_.clear();
        stepErrors_.clear();
        Log(QStringLiteral("Соединение с ") + resource);
        if (Scpi()) {
            // Who it is goes into the log; its old errors are cleared.
            identity_ = ReplyText(Query("*IDN?\n"));
            Log(QStringLiteral("IDN:") + identity_);
            if (appLog)
                appLog->Write(QStringLiteral("INFO"),
                              QStringLiteral("Генератор %1: %2").arg(resource, identity_));
            Send("*CLS\n");
            // The *IDN? query or the *CLS write can fail and call Lose, which has already set
            // connectStatus to -1.
            if (lost_) return -1;
        }
        return 0;
    }
    Log(QStringLiteral("Ошибка соединения!"));
    if (appLog)
        appLog->Write(
            QStringLiteral("ERROR"),
            QStringLiteral("Генератор не подключен: %1: %2").arg(resource, VisaStatusText(status)));
    connectStatus = -1;
    return -1;
}

namespace {
// What may still go to the generator while the program closes on a signal:
// what switches RF off or leaves it off, never what turns it on or sets a level.
bool SafeWhileClosing(const QByteArray& command) {
    static const QByteArrayList safe = {"OUTPut:STATe OFF\n", "POW -40\n",      "*RST\n", "*CLS\n",
                                        "AM:STAT OFF\n",      "PULM:STAT OFF\n"};
    return safe.contains(command) || command.endsWith("?\n");
}
}  // namespace

void CGeneratorLink::Send(const QByteArray& command) {
    // While the program closes, only queries and the commands SafeWhileClosing allows go out;
    // anything else is logged and dropped.
    if (ProgramClosing() && !SafeWhileClosing(command)) {
        Log(QStringLiteral("Не отправлено, программа закрывается: ") + ReplyText(command));
        return;
    }
    // The open state is taken before the write, so a write to an already closed session does not
    // count as a new loss.
    const bool open = session.IsOpen();
    if (!session.Write(command) && open)
        Lose(QStringLiteral("команда \"%1\" не записана").arg(ReplyText(command)));
}

QByteArray CGeneratorLink::Query(const QByteArray& query) {
    const bool open = session.IsOpen();
    bool answered = false;
    const QByteArray reply = session.Query(query, &answered);
    // Without an answer the result is empty, even when the session still holds an earlier reply.
    if (answered) return reply;
    if (open) Lose(QStringLiteral("нет ответа на \"%1\"").arg(ReplyText(query)));
    return {};
}

void CGeneratorLink::Lose(const QString& reason) {
    // Only the first failure is recorded and signalled; later ones return here.
    if (lost_) return;
    lost_ = true;
    lostReason_ = reason;
    const QString line =
        QStringLiteral("Связь с генератором потеряна: %1: %2").arg(resource_, reason);
    Log(line);
    if (appLog) appLog->Write(QStringLiteral("ERROR"), line);
    // Nothing more goes to a dead link: later commands are dropped at once
    // instead of each waiting for its time-out.
    session.Close();
    connectStatus = -1;
    emit linkLost(resource_, reason);
}

void CGeneratorLink::Disconnect() {
    // The reset is written straight to the session, so a failed reset does not mark the link lost.
    session.Write("*RST\n");
    session.Close();
    Log(QStringLiteral("Закрыто"));
    connectStatus = -1;
}

bool CGeneratorVKG::SetFrequency(int kHz) {
    // The value is checked against the configured limits, not the absolute range. An out-of-range
    // value leaves the frequency as it was.
    if (kHz < minFrequencyKHz || kHz > maxFrequencyKHz) return false;
    frequencyKHz = kHz;
    return true;
}

void CGeneratorVKG::SetMinFrequency(int kHz) {
    // The minimum is kept strictly below the absolute maximum, and the maximum strictly above the
    // absolute minimum. Neither is compared with the other configured limit.
    if (kHz >= kVkgMinFrequencyKHz && kHz < kVkgMaxFrequencyKHz) minFrequencyKHz = kHz;
}

void CGeneratorVKG::SetMaxFrequency(int kHz) {
    if (kHz > kVkgMinFrequencyKHz && kHz <= kVkgMaxFrequencyKHz) maxFrequencyKHz = kHz;
}

bool CGeneratorVKG::SetLevel(int level) {
    // The code is stored even for a refused level, clamped by LevelToAttCode: level -5 stores 255,
    // which reads back as level 0.
    attCode = LevelToAttCode(level);
    return level >= 0 && level <= 255;
}

int LevelStep(float d) {
    // The step in levels follows the shortfall in dB: 12 gives 40, 6 gives 10, 4 gives 2 and 1
    // gives 1. Within ±0.25 dB there is no step; -2 gives -1, -4 gives -2, and anything below -5
    // gives -10.
    if (d > 10) return 40;
    if (d > 5) return 10;
    if (d > 3) return 2;
    if (d > 0.25f) return 1;
    if (d >= -0.25f) return 0;
    if (d >= -3) return -1;
    if (d >= -5) return -2;
    return -10;
}

int CGeneratorVKG::NextLevel(float deviationDb) const {
    return GetLevel() + LevelStep(deviationDb);
}

void CGeneratorLink::SafePower() {
    Send("POW -40\n");
    EndStep();
}

void CGeneratorLink::SetFrequencyKHz(int kHz) {
    // The frequency is recorded before sending, even if the send fails.
    sentKHz_ = kHz;
    if (Scpi()) {
        // Hz is computed as a 64-bit value because 6 000 000 kHz is 6e9 Hz, above the int range.
        Send("FREQ " + QByteArray::number(qint64(kHz) * 1000) + "\n");
        EndStep();
        return;
    }
    Send("FREQ " + QByteArray::number(kHz) + " KHz\n");
}

void CGeneratorLink::SetPowerText(const QByteArray& dbm) {
    Send("POW " + dbm + "\n");
    EndStep();
}

void CGeneratorLink::SetPowerDbm(int dbm) {
    SetPowerText(QByteArray::number(dbm));
}

void CGeneratorLink::SetAttCode(int code) {
    if (Scpi()) {
        // The level's own dBm, as the VKG family's attenuator gives it.
        Send("POW " + QByteArray::number(LevelToDbm(AttCodeToLevel(code)), 'f', 2) + "\n");
        EndStep();
        return;
    }
    Send("ATT " + QByteArray::number(code) + "\n");
}

void CGeneratorLink::OutputOn() {
    // The indicators are set before the command. The logged state comes from the generator's
    // reply, not from what was sent.
    SetRfIndicators(true);
    Send("OUTPut:STATe ON\n");
    Log(QueryOutputOn() ? QStringLiteral("Out ON") : QStringLiteral("Out OFF"));
    EndStep();
}

void CGeneratorLink::OutputOff() {
    SetRfIndicators(false);
    Send("OUTPut:STATe OFF\n");
    // The output state is read before SafePower, which ends its own step.
    const bool on = QueryOutputOn();
    SafePower();
    Log(on ? QStringLiteral("Out ON") : QStringLiteral("Out OFF"));
    EndStep();
}

void CGeneratorLink::Reset(bool clear) {
    Send("*RST\n");
    if (clear) Send("*CLS\n");
    SafePower();
}

bool CGeneratorLink::ModulationOn(int index, int depthPercent) {
    if (Scpi()) {
        const QList<QByteArray> commands = ScpiModulationCommands(index, depthPercent);
        if (commands.isEmpty()) return false;
        for (const QByteArray& c : commands) Send(c);
        EndStep();
        return true;
    }
    // EndStep does nothing for the VKG family, so this path does not call it.
    const QList<QByteArray> commands = ModulationCommands(index, depthPercent);
    if (commands.isEmpty()) return false;
    for (const QByteArray& c : commands) Send(c);
    return true;
}

void CGeneratorLink::ModulationOff() {
    Send("AM:STAT OFF\n");
    Send("PULM:STAT OFF\n");
    EndStep();
}

bool CGeneratorVKG::Apply(int mode) {
    CGeneratorLink& link = *link_;
    link.SetFrequencyKHz(frequencyKHz);
    QString last;
    if (mode == GEN_POWER) {
        link.SetPowerDbm(powerDbm);
        last = QStringLiteral("POW %1").arg(powerDbm);
        // The power is set before the output is switched on.
        OutputOn();
    } else if (mode == GEN_ATT) {
        // In attenuator mode the output comes on at the safe -40 dBm after sleep(100), and the
        // attenuator code follows only once RF is on.
        link.SafePower();
        Clock().sleep(100);
        OutputOn();
        link.SetAttCode(attCode);
        last = QStringLiteral("ATT %1").arg(attCode);
    }
    if (!last.isEmpty()) link.Log(last);
    // Other modes send only the frequency. Taking the errors also clears them, and on the VKG
    // family EndStep adds none.
    return link.TakeStepError().isEmpty();
}

void CGeneratorVKG::OutputOn() {
    link_->OutputOn();
}

void CGeneratorVKG::OutputOff() {
    link_->OutputOff();
}

void CGeneratorVKG::Reset() {
    link_->Reset();
}

}  // namespace zuva
