#pragma once

#include <QDoubleSpinBox>

namespace zuva {

// A number field with a display format: at least minDecimals and at most
// maxDecimals shown (trailing zeros beyond the minimum dropped) and a unit
// after the number. Typing accepts both "." and "," as the decimal separator.
// Enter raises enterPressed.
class CNumberEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    CNumberEdit(double min, double max, int decimals, QWidget* parent = nullptr);

    void SetDisplay(int minDecimals, int maxDecimals, const QString& unit);
    // At most this many characters of number can be typed (0: no limit).
    void SetMaxChars(int chars) { maxChars_ = chars; }
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int minDecimals_ = 0;
    int maxDecimals_ = 2;
    QString unit_;
    int maxChars_ = 0;
};

// A whole-number field; Enter raises enterPressed.
class CIntEdit : public QSpinBox {
    Q_OBJECT
public:
    CIntEdit(int min, int max, QWidget* parent = nullptr);

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zuva
