#include "acvclutils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zuva {

namespace {

// Decimal digits of |value| to 18 significant places (as the formatter of
// the original platform sees an extended number), rounded half away from
// zero at `decimals` decimals. Returns the digits and the sign.
QString roundedText(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    // buf: d.ddddddddddddddddde[+-]XX
    QByteArray mant;
    mant.append(buf[0]);
    mant.append(buf + 2, 17);
    const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
    // Digit string with the decimal point after position (exp10 + 1).
    int pointPos = exp10 + 1;
    if (pointPos <= 0) {
        mant.prepend(QByteArray(1 - pointPos, '0'));
        pointPos = 1;
    }
    // Keep pointPos + decimals digits, rounding half away from zero.
    const int keep = pointPos + decimals;
    if (mant.size() < keep) mant.append(QByteArray(keep - mant.size(), '0'));
    bool up = mant.size() > keep && mant[keep] >= '5';
    mant.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0) {
            if (mant[i] == '9') {
                mant[i] = '0';
                --i;
            } else {
                mant[i] = char(mant[i] + 1);
                break;
            }
        }
        if (i < 0) {
            mant.prepend('1');
            ++pointPos;
        }
    }
    QByteArray text = mant.left(pointPos);
    // Strip leading zeros but keep one.
    while (text.size() > 1 && text[0] == '0') text.remove(0, 1);
    if (decimals > 0) text += '.' + mant.mid(pointPos, decimals);
    bool zero = true;
    for (char c : text)
        if (c >= '1' && c <= '9') zero = false;
    if (value < 0 && !zero) text.prepend('-');
    return QString::fromLatin1(text);
}

}  // namespace

QString FormatFixed(double value, int decimals) { return roundedText(value, decimals); }

double RoundDecimal(double value, int digits) {
    const int decimals = digits < 0 ? -digits : 0;
    const double parsed = roundedText(value, decimals).toDouble();
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(parsed / scale) * scale;
}

float NextFrequency(float current, float end, float step, bool inPercent) {
    if (inPercent) {
        const float next = static_cast<float>(current + current * step * 0.01);
        return next > end ? end : next;
    }
    return static_cast<float>(current + step);
}

QList<double> BuildFrequencyGrid(double start, double end, double step, bool inPercent,
                                 const std::function<void(int)>& progress) {
    QList<double> rows;
    if (end < start) end = start;
    float current = static_cast<float>(RoundDecimal(start, -3));
    rows.append(current);
    const double last = RoundDecimal(end, -3);
    const float endF = static_cast<float>(end);
    const float stepF = static_cast<float>(step);
    while (RoundDecimal(current, -3) < last) {
        if (progress) progress(static_cast<int>(current));
        const float next = NextFrequency(current, endF, stepF, inPercent);
        rows.append(FormatFixed(next, 3).toDouble());
        const float rounded = static_cast<float>(RoundDecimal(next, -3));
        if (!(rounded > current)) break;  // a step too small to advance: never loop for ever
        current = rounded;
    }
    return rows;
}

QList<double> BuildManualGrid(double start, double end, double step, bool inPercent) {
    QList<double> rows;
    float current = static_cast<float>(start);
    rows.append(current);
    const float endF = static_cast<float>(end);
    const float stepF = static_cast<float>(step);
    while (endF > current) {
        const float next = NextFrequency(current, endF, stepF, inPercent);
        if (!(next > current)) break;  // a step too small to advance
        rows.append(FormatFixed(next, 3).toDouble());
        current = next;
    }
    return rows;
}

}  // namespace zuva
