/*
 * A spin-box number field whose display hides trailing zeros down to a minimum count and adds an
 * optional unit. It parses typed text with either decimal separator and judges each keystroke.
 * textFromValue, valueFromText and validate are the QDoubleSpinBox hooks the base class calls
 * while showing and editing the value, and all three see the suffix. The integer field only adds
 * the Enter signal.
 */
#include "numberedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

zuva::CNumberEdit::CNumberEdit(double min, double max, int decimals, QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(decimals);
    setRange(min, max);
    // Until SetDisplay is called, up to `decimals` places are shown and minDecimals_ stays 0.
    maxDecimals_ = decimals;
    // With tracking off, valueChanged fires on Enter or focus loss rather than on each keystroke.
    setKeyboardTracking(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
}

void zuva::CNumberEdit::SetDisplay(int minDecimals, int maxDecimals, const QString& unit) {
    minDecimals_ = minDecimals;
    maxDecimals_ = maxDecimals;
    unit_ = unit;
    setSuffix(unit.isEmpty() ? QString() : QStringLiteral(" ") + unit);
    // The text is rewritten at once because the new decimal limits and suffix change how the
    // current value looks.
    lineEdit()->setText(textFromValue(value()) + suffix());
}

QString zuva::CNumberEdit::textFromValue(double v) const {
    QString text = locale().toString(v, 'f', maxDecimals_);
    const QChar dp = locale().decimalPoint().at(0);
    const qsizetype dot = text.indexOf(dp);
    if (dot >= 0) {
        qsizetype keep = text.size();
        while (keep > dot + 1 + minDecimals_ && text.at(keep - 1) == QLatin1Char('0')) --keep;
        if (keep == dot + 1) --keep;  // no decimals left: drop the separator
        text.truncate(keep);
    }
    // Group separators are removed so that valueFromText, which parses without them, can read the
    // text back.
    text.remove(locale().groupSeparator());
    return text;
}

double zuva::CNumberEdit::valueFromText(const QString& input) const {
    QString t = input;
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    t = t.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Text that does not parse leaves the current value in place.
    return ok ? v : value();
}

QValidator::State zuva::CNumberEdit::validate(QString& input, int&) const {
    QString t = input;
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    t = t.trimmed();
    // The length limit counts the number only, without the suffix or surrounding spaces.
    if (maxChars_ > 0 && t.size() > maxChars_) return QValidator::Invalid;
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
        return QValidator::Intermediate;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) {
        // A trailing separator while typing.
        if (t.endsWith(QLatin1Char('.'))) return QValidator::Intermediate;
        return QValidator::Invalid;
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    // Digits past decimals() are refused outright: with 2 decimals, "1.234" cannot be typed.
    if (dot >= 0 && t.size() - dot - 1 > decimals()) return QValidator::Invalid;
    // An out-of-range number stays Intermediate so typing can go on; with a minimum of 10, "1" is
    // accepted on the way to "15".
    return (v >= minimum() && v <= maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
}

void zuva::CNumberEdit::keyPressEvent(QKeyEvent* event) {
    // The spin box handles the key first, so listeners of enterPressed see the value that Enter
    // committed.
    QDoubleSpinBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit enterPressed();
}

zuva::CIntEdit::CIntEdit(int min, int max, QWidget* parent) : QSpinBox(parent) {
    setRange(min, max);
    setKeyboardTracking(false);
}

void zuva::CIntEdit::keyPressEvent(QKeyEvent* event) {
    QSpinBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit enterPressed();
}
