/*
 * Emulates the generator's side of a line protocol. Handle takes one line, splits it at the first
 * space into an upper-cased header and a raw argument, and then either answers a query or updates
 * the public state fields. A rejected value queues an error string and leaves the state as it was.
 * OutputDbm turns that state into the level the stand's model reads, and MakeSimVkgTransport
 * routes the program's lines into Handle.
 */
#include "simvkg.h"

#include "instruments/generatorvkg.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace zuva {

namespace {

// A decimal comma becomes a point, so "12,5" gives 12.5; `out` is written only on success, and
// text that parses to inf or NaN is refused.
bool parseNumber(const QString& text, double* out) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v)) *out = v;
    return ok && std::isfinite(v);
}

// Leaves `out` untouched on anything but ON, OFF, 1 or 0 in any case, so a bad argument keeps the
// previous switch state.
bool parseOnOff(const QString& text, bool* out) {
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("ON") || t == QLatin1String("1")) {
        *out = true;
        return true;
    }
    if (t == QLatin1String("OFF") || t == QLatin1String("0")) {
        *out = false;
        return true;
    }
    return false;
}

// Frequency with an optional unit: "80000 KHz", "1000 HZ", "80 MHz".
bool parseFrequency(const QString& text, double* hz) {
    // The unit is upper-cased before comparison, so "80 mhz" gives 80e6 Hz; an unknown unit such
    // as "dBm" fails rather than being ignored.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+0-9.,eE]+)\\s*([A-Za-z]*)\\s*$"));
    const auto m = re.match(text);
    double v = 0;
    if (!m.hasMatch() || !parseNumber(m.captured(1), &v)) return false;
    const QString unit = m.captured(2).toUpper();
    double scale = 1;
    if (unit.isEmpty() || unit == QLatin1String("HZ"))
        scale = 1;
    else if (unit == QLatin1String("KHZ"))
        scale = 1e3;
    else if (unit == QLatin1String("MHZ"))
        scale = 1e6;
    else if (unit == QLatin1String("GHZ"))
        scale = 1e9;
    else
        return false;
    *hz = v * scale;
    return true;
}

}  // namespace

CSimVkg::CSimVkg(QString s) : serial(std::move(s)) {}

// AM depth and rate, pulse timing, the error queue and the received record keep their values.
void CSimVkg::Reset() {
    frequencyHz = 30'000'000;
    powerDbm = -40;
    attCode = 255;
    attMode = false;
    outputOn = false;
    amOn = false;
    pulmOn = false;
}

// Worked codes: 253 gives (255-253)/2 = level 1, and 2 gives 255-1 = level 254.
int CSimVkg::Level() const {
    // Inverse of the attenuator coding: odd codes 255..1 are levels 0..127,
    // even codes 254..0 are levels 128..255.
    return (attCode % 2) ? (255 - attCode) / 2 : 255 - attCode / 2;
}

// POW clears attMode and ATT sets it, so the command sent last decides even though both stored
// values remain.
double CSimVkg::OutputDbm() const {
    if (!outputOn) return -std::numeric_limits<double>::infinity();
    if (attMode) return LevelToDbm(Level());
    return powerDbm;
}

// Blank lines are still recorded in `received`, but they get no reply and queue no error.
QByteArray CSimVkg::Handle(const QByteArray& raw) {
    if (onLine) onLine(raw);
    const QString line = QString::fromLatin1(raw).trimmed();
    received << line;
    if (line.isEmpty()) return {};
    // Only the header is upper-cased; "FREQ 80 MHz" gives the header FREQ and the argument "80
    // MHz".
    const qsizetype sp = line.indexOf(QLatin1Char(' '));
    const QString head = (sp < 0 ? line : line.left(sp)).toUpper();
    const QString arg = sp < 0 ? QString() : line.mid(sp + 1);
    auto error = [this](const char* e) { errors.append(QByteArray(e)); };

    if (head == QLatin1String("*IDN?"))
        return QByteArray("KELVORA,VKG06-SIM,") + serial.toLatin1() + ",1.0\n";
    if (head == QLatin1String("*ESR?")) return errors.isEmpty() ? "0\n" : "32\n";
    if (head == QLatin1String("*OPC?")) return "1\n";
    // Errors come back oldest first, one per query; *ESR? reports a nonzero value while any remain
    // but removes none.
    if (head == QLatin1String("SYST:ERR?") || head == QLatin1String("SYSTEM:ERROR?"))
        return errors.isEmpty() ? QByteArray("0,\"No error\"\n") : errors.takeFirst() + '\n';
    if (head == QLatin1String("*RST")) {
        Reset();
        return {};
    }
    if (head == QLatin1String("*CLS")) {
        errors.clear();
        return {};
    }
    if (head == QLatin1String("FREQ?")) return QByteArray::number(frequencyHz) + '\n';
    if (head == QLatin1String("FREQ")) {
        double hz = 0;
        // The range is checked after unit scaling, and the value is rounded to whole hertz:
        // "80000.4 KHz" stores 80000400.
        if (parseFrequency(arg, &hz) && hz >= 9e3 && hz <= 12.75e9)
            frequencyHz = qint64(std::llround(hz));
        else
            error("-222,\"Data out of range\"");
        return {};
    }
    // Reports the stored POW value even while an ATT code sets the output.
    if (head == QLatin1String("POW?")) return QByteArray::number(powerDbm, 'f', 1) + '\n';
    if (head == QLatin1String("POW")) {
        double v = 0;
        if (parseNumber(arg, &v) && v >= -140 && v <= 30) {
            powerDbm = v;
            attMode = false;
        } else {
            error("-222,\"Data out of range\"");
        }
        return {};
    }
    if (head == QLatin1String("ATT")) {
        double v = 0;
        // Only whole codes from 0 to 255 are taken: "12.5" or "256" queue an error and keep the
        // old code.
        if (parseNumber(arg, &v) && v >= 0 && v <= 255 && v == std::floor(v)) {
            attCode = int(v);
            attMode = true;
        } else {
            error("-222,\"Data out of range\"");
        }
        return {};
    }
    if (head == QLatin1String("OUTPUT:STATE?") || head == QLatin1String("OUTP:STAT?"))
        return outputOn ? "1\n" : "0\n";
    if (head == QLatin1String("OUTPUT:STATE") || head == QLatin1String("OUTP:STAT")) {
        if (!parseOnOff(arg, &outputOn)) error("-224,\"Illegal parameter value\"");
        return {};
    }
    if (head == QLatin1String("AM:STAT")) {
        if (!parseOnOff(arg, &amOn)) error("-224,\"Illegal parameter value\"");
        return {};
    }
    if (head == QLatin1String("AM")) {
        double v = 0;
        if (parseNumber(arg, &v) && v >= 0 && v <= 100)
            amDepth = int(v);
        else
            error("-222,\"Data out of range\"");
        return {};
    }
    if (head == QLatin1String("AM:INT:FUNC:FREQ")) {
        double hz = 0;
        if (parseFrequency(arg, &hz) && hz > 0)
            amFrequencyHz = hz;
        else
            error("-222,\"Data out of range\"");
        return {};
    }
    // Accepted with any argument and changes nothing.
    if (head == QLatin1String("AM:INT:FUNC:SHAP")) return {};
    if (head == QLatin1String("PULM:STAT")) {
        if (!parseOnOff(arg, &pulmOn)) error("-224,\"Illegal parameter value\"");
        return {};
    }
    if (head == QLatin1String("PULM:INT:PER") || head == QLatin1String("PULM:INT:PWIDTH")) {
        double v = 0;
        if (!parseNumber(arg, &v) || v <= 0) {
            error("-222,\"Data out of range\"");
            return {};
        }
        (head.endsWith(QLatin1String("PER")) ? pulmPeriodUs : pulmWidthUs) = qint64(v);
        return {};
    }
    // Reached by any header not matched above, for example OUTP without :STAT.
    error("-113,\"Undefined header\"");
    return {};
}

std::unique_ptr<IVisaTransport> MakeSimVkgTransport(std::shared_ptr<CSimVkg> gen) {
    // The lambda keeps its own copy of the shared pointer, so the transport and the stand act on
    // one generator object.
    return MakeLineTransport([gen](const QByteArray& line) { return gen->Handle(line); });
}

}  // namespace zuva
