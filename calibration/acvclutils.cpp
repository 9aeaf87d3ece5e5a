#include "acvclutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zuva {

namespace {

// Writes |value| rounded half away from zero at `decimals` decimals, taken
// from its decimal digits to 18 significant places (as the formatter of the
// original platform sees an extended number), into out; returns the length.
// The sign is written for a non-zero result.
int roundedText(double value, int decimals, char* out) {
    if (!std::isfinite(value)) {
        out[0] = '0';
        return 1;
    }
    char sci[40];
    const auto res =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 17);
    // sci: d.ddddddddddddddddde[+-]XX
    const char* e = std::find(sci, res.ptr, 'e');
    int exp10 = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp10);
    char digits[400];
    int n = 0;
    int pointPos = exp10 + 1;
    if (pointPos <= 0) {
        for (int i = 0; i < 1 - pointPos; ++i) digits[n++] = '0';
        pointPos = 1;
    }
    digits[n++] = sci[0];
    for (const char* p = sci + 2; p < e; ++p) digits[n++] = *p;
    const int keep = pointPos + decimals;
    while (n < keep + 1) digits[n++] = '0';
    const bool up = digits[keep] >= '5';
    n = keep;
    int lead = 0;  // index of the first digit (a carry may add one before)
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0) {
            std::memmove(digits + 1, digits, size_t(n));
            digits[0] = '1';
            ++n;
            ++pointPos;
        }
    }
    // Integer part without leading zeros (one kept), then the decimals.
    while (lead < pointPos - 1 && digits[lead] == '0') ++lead;
    bool zero = true;
    for (int i = lead; i < n; ++i)
        if (digits[i] != '0') zero = false;
    int len = 0;
    if (value < 0 && !zero) out[len++] = '-';
    for (int i = lead; i < pointPos; ++i) out[len++] = digits[i];
    if (decimals > 0) {
        out[len++] = '.';
        for (int i = pointPos; i < pointPos + decimals; ++i) out[len++] = digits[i];
    }
    return len;
}

double parseText(const char* text, int len) {
    double v = 0;
    std::from_chars(text, text + len, v);
    return v;
}

double binaryRound(double parsed, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(parsed / scale) * scale;
}

}  // namespace

QString FormatFixed(double value, int decimals) {
    char text[400];
    return QString::fromLatin1(text, roundedText(value, qBound(0, decimals, 40), text));
}

double RoundDecimal(double value, int digits) {
    const int decimals = qBound(0, -digits, 40);
    char text[400];
    const int len = roundedText(value, decimals, text);
    return binaryRound(parseText(text, len), -decimals);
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
        // The row's "%.3f" text also gives the rounded carry.
        char text[400];
        const int len = roundedText(next, 3, text);
        const double parsed = parseText(text, len);
        rows.append(parsed);
        const float rounded = static_cast<float>(binaryRound(parsed, -3));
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
        char text[400];
        rows.append(parseText(text, roundedText(next, 3, text)));
        current = next;
    }
    return rows;
}

}  // namespace zuva
