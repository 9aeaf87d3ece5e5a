/*
 * Drives a SCPI signal generator over a VISA session and simulates one for tests. Connect opens
 * the resource, reads *IDN?, looks up limits for that maker and model in a semicolon-separated
 * model table, and sends *CLS. The frequency and power setters check their value against those
 * limits, and every setter hands its commands to Step. Step writes them in order and then drains
 * SYST:ERR?, so a call succeeds only when each write went out and the instrument reported no
 * error. A missed write or an unanswered query marks the link lost once and closes the session,
 * with the reason in error_. CSimScpiGenerator answers the same command set from its public fields
 * and keeps its own error queue.
 */
#include "scpigenerator.h"

#include <QFile>

#include <cmath>

namespace zuva {

namespace {
// How long opening the resource may take before Connect gives up.
constexpr int kOpenTimeoutMs = 5000;
// An error queue is read to its end, but never forever.
constexpr int kMaxErrorsRead = 20;

// Twelve significant digits in general notation, used for modulation values and simulated query
// replies; 1.0/217 becomes 0.00460829493088.
QByteArray Num(double v) {
    return QByteArray::number(v, 'g', 12);
}
}  // namespace

// ------------------------------------------------------------------ identity

InstrumentIdentity InstrumentIdentity::Parse(const QByteArray& reply) {
    // The reply is split by comma position, and a missing field becomes an empty string, so
    // "ZUVA,SIM-PM2" gives an empty serial and firmware.
    const QList<QByteArray> f = reply.trimmed().split(',');
    InstrumentIdentity id;
    id.maker = QString::fromLatin1(f.value(0).trimmed());
    id.model = QString::fromLatin1(f.value(1).trimmed());
    id.serial = QString::fromLatin1(f.value(2).trimmed());
    id.firmware = QString::fromLatin1(f.value(3).trimmed());
    return id;
}

QString InstrumentIdentity::Text() const {
    return QStringLiteral("%1 %2, зав. № %3, ПО %4").arg(maker, model, serial, firmware);
}

// ------------------------------------------------------------------- models

bool CGeneratorModels::Parse(const QByteArray& text, int* badLines) {
    // Each parse replaces the whole table, so rows from an earlier text never linger.
    rows_.clear();
    int bad = 0;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        // Blank lines and lines starting with '#' are skipped and are not counted as bad.
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split(';');
        Row r;
        // A row is maker;model followed by five numbers, exactly seven fields; one field more or
        // less rejects the line.
        bool ok = f.size() == 7;
        double v[5] = {};
        // Fields 3 to 7 must each parse as a finite number, and the loop stops at the first that
        // does not.
        for (int i = 0; ok && i < 5; ++i) {
            v[i] = f[i + 2].trimmed().toDouble(&ok);
            ok = ok && std::isfinite(v[i]);
        }
        // The first number must be positive and below the second, the third below the fourth, and
        // the fifth positive; "*;*;9e3;6e9;-120;20;0.01" passes, while swapping 9e3 and 6e9 makes
        // the line bad.
        if (!ok || !(v[0] > 0 && v[0] < v[1]) || !(v[2] < v[3]) || !(v[4] > 0)) {
            ++bad;
            continue;
        }
        r.maker = QString::fromLatin1(f[0].trimmed());
        r.model = QString::fromLatin1(f[1].trimmed());
        r.limits = {v[0], v[1], v[2], v[3], v[4]};
        rows_.append(r);
    }
    // Good rows are kept even when others are bad; the result only says whether every line was
    // read.
    if (badLines) *badLines = bad;
    return bad == 0;
}

bool CGeneratorModels::Load(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    int bad = 0;
    // At most 1 MiB of the file is read. The error gives the count of bad lines, but the good rows
    // stay loaded.
    if (!Parse(f.read(1 << 20), &bad) && error)
        *error = QStringLiteral("%1: строк не прочитано: %2").arg(path).arg(bad);
    return bad == 0;
}

GeneratorLimits CGeneratorModels::For(const InstrumentIdentity& id) const {
    auto match = [](const QString& pattern, const QString& value) {
        return pattern == QLatin1String("*") || pattern.compare(value, Qt::CaseInsensitive) == 0;
    };
    // The first row whose maker and model both match wins, so specific rows must come before "*"
    // rows; comparison ignores case.
    for (const Row& r : rows_)
        if (match(r.maker, id.maker) && match(r.model, id.model)) return r.limits;
    // No row matched, so the limits are default-constructed.
    return GeneratorLimits{};
}

// -------------------------------------------------------------- modulations

std::optional<ScpiModulation> ScpiModulationOf(int index) {
    // The program's list: AM 1 kHz, 400 Hz, 50 Hz, 2 Hz; pulses 1 Hz,
    // 100 Hz 1/2, 100 Hz 1/24, 200 Hz, 200 Hz 1/8, 217 Hz 1/8, 1 kHz 1/2.
    // Periods and widths are the physical ones (the 1/8 entries are 1/8).
    static const ScpiModulation table[12] = {
        {},
        {true, 1000, 0, 0},
        {true, 400, 0, 0},
        {true, 50, 0, 0},
        {true, 2, 0, 0},
        {false, 0, 1.0, 1e-6},
        {false, 0, 10e-3, 5e-3},
        {false, 0, 10e-3, 10e-3 / 24},
        {false, 0, 5e-3, 1e-6},
        {false, 0, 5e-3, 5e-3 / 8},
        {false, 0, 1.0 / 217, 1.0 / 217 / 8},
        {false, 0, 1e-3, 0.5e-3},
    };
    // Only 1 to 11 select a modulation, so entry 0 is never returned.
    if (index < 1 || index > 11) return std::nullopt;
    return table[index];
}

// The other modulation is switched off first, and the chosen one's state goes on last, after its
// source, rate and shape are written.
QList<QByteArray> ScpiModulationCommands(int index, int depthPercent) {
    const std::optional<ScpiModulation> m = ScpiModulationOf(index);
    if (!m) return {};
    // Depth is clamped to 0..100, so 150 sends "AM:DEPT 100".
    if (m->am)
        return {"PULM:STAT OFF\n", "AM:SOUR INT\n", "AM:INT:FREQ " + Num(m->amHz) + "\n",
                "AM:DEPT " + QByteArray::number(qBound(0, depthPercent, 100)) + "\n",
                "AM:STAT ON\n"};
    return {"AM:STAT OFF\n", "PULM:SOUR INT\n", "PULM:INT:PER " + Num(m->periodS) + "\n",
            "PULM:INT:PWID " + Num(m->widthS) + "\n", "PULM:STAT ON\n"};
}

// ------------------------------------------------------------------- driver

CScpiGenerator::CScpiGenerator() = default;
CScpiGenerator::~CScpiGenerator() = default;

// The observer is kept for sessions that Connect creates later and is passed to the current
// session at once.
void CScpiGenerator::SetWriteObserver(std::function<void(const QByteArray&)> observer) {
    observer_ = std::move(observer);
    if (session_) session_->SetWriteObserver(observer_);
}

bool CScpiGenerator::Connected() const {
    // A lost link counts as disconnected even while the session object still exists.
    return session_ && session_->IsOpen() && !lost_;
}

void CScpiGenerator::Lose(const QString& reason) {
    // Only the first loss sets lost_ and its reason; a repeat call does nothing.
    if (lost_) return;
    lost_ = true;
    error_ = reason;
    if (session_) session_->Close();
}

bool CScpiGenerator::Send(const QByteArray& command) {
    // Without an open session only error_ is set; the link is not marked lost.
    if (!session_ || !session_->IsOpen()) {
        error_ = QStringLiteral("генератор не подключён");
        return false;
    }
    // A failed write marks the link lost and closes the session.
    if (!session_->Write(command)) {
        Lose(QStringLiteral("команда \"%1\" не записана")
                 .arg(QString::fromLatin1(command.trimmed())));
        return false;
    }
    return true;
}

std::optional<QByteArray> CScpiGenerator::Ask(const QByteArray& query) {
    if (!session_ || !session_->IsOpen()) {
        error_ = QStringLiteral("генератор не подключён");
        return std::nullopt;
    }
    bool answered = false;
    const QByteArray reply = session_->Query(query, &answered);
    // An unanswered query marks the link lost. A reply that arrived but is empty is returned for
    // the caller to judge.
    if (!answered) {
        Lose(QStringLiteral("нет ответа на \"%1\"").arg(QString::fromLatin1(query.trimmed())));
        return std::nullopt;
    }
    return reply;
}

bool CScpiGenerator::Connect(const QString& resource, const CGeneratorModels* models,
                             QString* error) {
    // Any earlier session is dropped and the loss state cleared, so a reconnect starts fresh.
    Disconnect();
    lost_ = false;
    error_.clear();
    session_ = std::make_unique<CVisaSession>();
    if (observer_) session_->SetWriteObserver(observer_);
    session_->OpenDefaultRM();
    const int status = session_->Open(resource, kOpenTimeoutMs);
    // On a failed open the session is discarded, so Connected stays false.
    if (status != kVisaSuccess) {
        error_ = QStringLiteral("%1: %2").arg(resource, VisaStatusText(status));
        session_.reset();
        if (error) *error = error_;
        return false;
    }
    const std::optional<QByteArray> id = Ask("*IDN?\n");
    // An empty identity counts as no answer, and the session is dropped.
    if (!id || id->trimmed().isEmpty()) {
        error_ = QStringLiteral("%1 не ответил на *IDN?").arg(resource);
        session_.reset();
        if (error) *error = error_;
        return false;
    }
    identity_ = InstrumentIdentity::Parse(*id);
    // Without a model table the limits are default-constructed.
    limits_ = models ? models->For(identity_) : GeneratorLimits{};
    // *CLS empties the instrument's error queue, so later ReadErrors calls report only errors from
    // this program's commands.
    if (!Send("*CLS\n")) {
        if (error) *error = error_;
        return false;
    }
    return true;
}

void CScpiGenerator::Disconnect() {
    // Only the session is released; lost_, identity_ and limits_ keep their values until the next
    // Connect.
    session_.reset();
}

QStringList CScpiGenerator::ReadErrors() {
    QStringList errors;
    // SYST:ERR? is read until the queue reports code 0, a reply is empty or missing, or 20 entries
    // have been taken.
    for (int i = 0; i < kMaxErrorsRead; ++i) {
        const std::optional<QByteArray> reply = Ask("SYST:ERR?\n");
        if (!reply) break;
        const QByteArray text = reply->trimmed();
        // "0,"No error"" (or "+0,...") ends the queue.
        bool number = false;
        // The code is the text before the first comma. "-222,\"Data out of range\"" gives -222 and
        // is kept, while "+0,\"No error\"" gives 0 and ends the loop. A reply with no number there
        // is kept as an error.
        const int code = text.left(text.indexOf(',')).trimmed().toInt(&number);
        if (text.isEmpty() || (number && code == 0)) break;
        errors << QString::fromLatin1(text);
    }
    return errors;
}

bool CScpiGenerator::Step(const QList<QByteArray>& commands) {
    // Commands go out in order, and the first failed write ends the step without reading errors.
    for (const QByteArray& c : commands)
        if (!Send(c)) return false;
    // Errors are read once after the whole batch. ReadErrors stops quietly on a lost link, so
    // lost_ is checked before an empty list is trusted.
    const QStringList errors = ReadErrors();
    if (lost_) return false;
    if (!errors.isEmpty()) {
        error_ = QStringLiteral("генератор сообщил об ошибке: %1")
                     .arg(errors.join(QStringLiteral("; ")));
        return false;
    }
    return true;
}

bool CScpiGenerator::SetFrequencyHz(double hz) {
    // The check is written as a negation so that NaN, which fails every comparison, is rejected
    // too.
    if (!(hz >= limits_.minHz && hz <= limits_.maxHz)) {
        error_ = QStringLiteral("частота %1 Гц вне пределов генератора (%2–%3 Гц)")
                     .arg(hz, 0, 'f', 0)
                     .arg(limits_.minHz, 0, 'f', 0)
                     .arg(limits_.maxHz, 0, 'f', 0);
        return false;
    }
    // The frequency is sent as whole hertz: 80000000.4 goes out as "FREQ 80000000".
    return Step({"FREQ " + QByteArray::number(hz, 'f', 0) + "\n"});
}

QByteArray CScpiGenerator::PowerText(double dbm) const {
    // The level is rounded to the generator's step, or to 0.01 dB when no step is known, and
    // printed with just the decimals that step needs.
    const double step = limits_.resolutionDb > 0 ? limits_.resolutionDb : 0.01;
    const double rounded = std::round(dbm / step) * step;
    int decimals = 0;
    // Decimals are counted by scaling the step until it is whole, at most six times: 0.01 gives 2,
    // 0.5 gives 1 and 1 gives 0. So -10.004 dBm at step 0.01 becomes "-10.00".
    for (double s = step; decimals < 6 && std::abs(s - std::round(s)) > 1e-9; s *= 10) ++decimals;
    QByteArray t = QByteArray::number(rounded, 'f', decimals);
    // At step 0.01, -0.004 rounds to -0 and prints as "-0.00", which becomes "0.00".
    if (t.startsWith("-") && t.toDouble() == 0) t.remove(0, 1);  // no "-0.00"
    return t;
}

bool CScpiGenerator::SetPowerDbm(double dbm) {
    // NaN is rejected here as well. The check uses the unrounded value; rounding happens only in
    // the text sent.
    if (!(dbm >= limits_.minDbm && dbm <= limits_.maxDbm)) {
        error_ = QStringLiteral("мощность %1 дБм вне пределов генератора (%2…%3 дБм)")
                     .arg(dbm)
                     .arg(limits_.minDbm)
                     .arg(limits_.maxDbm);
        return false;
    }
    return Step({"POW " + PowerText(dbm) + "\n"});
}

bool CScpiGenerator::Output(bool on) {
    return Step({on ? QByteArray("OUTP ON\n") : QByteArray("OUTP OFF\n")});
}

bool CScpiGenerator::ModulationOn(int index, int depthPercent) {
    const QList<QByteArray> commands = ScpiModulationCommands(index, depthPercent);
    // An index outside 1..11 yields no commands, so nothing is sent.
    if (commands.isEmpty()) {
        error_ = QStringLiteral("нет модуляции %1").arg(index);
        return false;
    }
    return Step(commands);
}

bool CScpiGenerator::ModulationOff() {
    // Both modulation kinds are switched off, whichever one was on.
    return Step({"AM:STAT OFF\n", "PULM:STAT OFF\n"});
}

// ---------------------------------------------------------- simulated twin

namespace {

// The short form of a header: "SOURce:FREQuency:CW" -> "FREQ". Nodes
// are matched by their short form; an optional leading "SOUR" and the
// optional "CW", "LEV", "IMM", "AMPL" nodes are dropped.
QByteArray ShortHeader(const QByteArray& header) {
    // Only a complete long form maps to its short form. A partial one such as "FREQU" stays
    // unchanged and later falls through to Undefined header.
    static const QList<std::pair<QByteArray, QByteArray>> longForms = {
        {"FREQUENCY", "FREQ"}, {"POWER", "POW"},      {"OUTPUT", "OUTP"}, {"STATE", "STAT"},
        {"SOURCE", "SOUR"},    {"INTERNAL", "INT"},   {"DEPTH", "DEPT"},  {"PERIOD", "PER"},
        {"PWIDTH", "PWID"},    {"SYSTEM", "SYST"},    {"ERROR", "ERR"},   {"LEVEL", "LEV"},
        {"IMMEDIATE", "IMM"},  {"AMPLITUDE", "AMPL"}, {"NEXT", "NEXT"},
    };
    QList<QByteArray> nodes;
    for (QByteArray n : header.toUpper().split(':')) {
        if (n.isEmpty()) continue;
        for (const auto& [l, s] : longForms)
            if (n == l) n = s;
        nodes << n;
    }
    // SOUR is dropped only when it is the first node.
    if (!nodes.isEmpty() && nodes.first() == "SOUR") nodes.removeFirst();
    QList<QByteArray> kept;
    for (const QByteArray& n : nodes)
        if (n != "CW" && n != "LEV" && n != "IMM" && n != "AMPL" && n != "NEXT") kept << n;
    return kept.join(':');
}

// A number with an optional unit: "80 MHZ", "-10DBM", "10 MS".
std::optional<double> Value(const QByteArray& text) {
    QByteArray t = text.trimmed().toUpper();
    // Units are matched by suffix and the first hit wins. "MS", "US" and "NS" therefore come
    // before "S", and "GHZ", "MHZ" and "KHZ" before "HZ"; "10 MS" gives 0.01.
    static const QList<std::pair<QByteArray, double>> units = {
        {"GHZ", 1e9}, {"MHZ", 1e6}, {"KHZ", 1e3}, {"HZ", 1},    {"DBM", 1},
        {"PCT", 1},   {"MS", 1e-3}, {"US", 1e-6}, {"NS", 1e-9}, {"S", 1}};
    double scale = 1;
    for (const auto& [u, k] : units)
        if (t.endsWith(u)) {
            t.chop(u.size());
            scale = k;
            break;
        }
    bool ok = false;
    // Anything left that is not a finite number, such as "5 V", gives none.
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v * scale;
}

}  // namespace

QByteArray CSimScpiGenerator::Handle(const QByteArray& raw) {
    // Every line is recorded trimmed, even an empty one, before it is handled.
    const QByteArray line = raw.trimmed();
    received << line;
    if (line.isEmpty()) return {};
    // The header ends at the first space, and the rest, trimmed, is the argument.
    const int space = int(line.indexOf(' '));
    const QByteArray rawHead = space < 0 ? line : line.left(space);
    const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    // A trailing '?' marks a query and is removed before the header is shortened, so "FREQ?" and
    // "SOUR:FREQ:CW?" both reach FREQ.
    const bool query = rawHead.endsWith('?');
    const QByteArray head = ShortHeader(query ? rawHead.chopped(1) : rawHead);
    // A query returns the state as 1 or 0. A setting accepts ON, OFF, 1 or 0 in any case; anything
    // else queues -224 and leaves the state unchanged.
    auto onOff = [&](bool* state) -> QByteArray {
        if (query) return *state ? "1\n" : "0\n";
        const QByteArray a = arg.toUpper();
        if (a == "ON" || a == "1")
            *state = true;
        else if (a == "OFF" || a == "0")
            *state = false;
        else
            errors_ << "-224,\"Illegal parameter value\"";
        return {};
    };
    // A query replies with the value. A setting queues -104 when the argument is not a number and
    // -222 when it lies outside lo..hi, and changes the field only when neither applies.
    auto number = [&](double* into, double lo, double hi) -> QByteArray {
        if (query) return Num(*into) + '\n';
        const std::optional<double> v = Value(arg);
        if (!v)
            errors_ << "-104,\"Data type error\"";
        else if (*v < lo || *v > hi)
            errors_ << "-222,\"Data out of range\"";
        else
            *into = *v;
        return {};
    };
    if (head == "*IDN") return identity + '\n';
    // Operations complete at once, so *OPC? always answers 1.
    if (head == "*OPC") return "1\n";
    if (head == "*RST") {
        // Output and both modulations go off, and the power drops to the lowest allowed level;
        // frequency and modulation parameters stay as they are.
        outputOn = amOn = pulseOn = false;
        powerDbm = limits.minDbm;
        return {};
    }
    if (head == "*CLS") {
        errors_.clear();
        return {};
    }
    // Errors come out oldest first, one per query, and then the no-error reply follows.
    if (head == "SYST:ERR") {
        if (errors_.isEmpty()) return "0,\"No error\"\n";
        return errors_.takeFirst() + '\n';
    }
    if (head == "FREQ") return number(&frequencyHz, limits.minHz, limits.maxHz);
    if (head == "POW") return number(&powerDbm, limits.minDbm, limits.maxDbm);
    if (head == "OUTP" || head == "OUTP:STAT") return onOff(&outputOn);
    if (head == "AM:STAT") return onOff(&amOn);
    if (head == "PULM:STAT") return onOff(&pulseOn);
    // Only the internal source exists, and a setting is accepted without checking its argument.
    if (head == "AM:SOUR" || head == "PULM:SOUR") return query ? QByteArray("INT\n") : QByteArray();
    if (head == "AM:INT:FREQ") return number(&amHz, 0.1, 1e6);
    if (head == "AM:DEPT") return number(&amDepth, 0, 100);
    if (head == "PULM:INT:PER") return number(&pulsePeriodS, 1e-7, 100);
    if (head == "PULM:INT:PWID") return number(&pulseWidthS, 1e-8, 100);
    // Any other header, query or not, queues -113 and gets no reply.
    errors_ << "-113,\"Undefined header\"";
    return {};
}

std::unique_ptr<IVisaTransport> MakeSimScpiGeneratorTransport(
    std::shared_ptr<CSimScpiGenerator> generator) {
    // The transport shares ownership of the generator, so the twin lives as long as the transport,
    // and each line reaches Handle.
    return MakeLineTransport(
        [generator](const QByteArray& line) { return generator->Handle(line); });
}

}  // namespace zuva
