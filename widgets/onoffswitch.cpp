/*
 * Draws a checkable button as a vertical switch, with the off caption above, the on caption below,
 * and a rounded slot between them. The slot's knob sits at the top when off and at the bottom when
 * on. The button's toggled signal becomes switchedOn or switchedOff, so a click and SetStateOn
 * both raise them. sizeHint leaves room for the wider caption and the slot.
 */
#include "onoffswitch.h"

#include <QPainter>

zuva::COnOffSwitch::COnOffSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    offText_ = QStringLiteral("ВЫКЛ");
    onText_ = QStringLiteral("ВКЛ");
    // toggled fires only when the state actually changes, so setting the same state again raises
    // nothing.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            emit switchedOn();
        else
            emit switchedOff();
    });
}

void zuva::COnOffSwitch::SetTexts(const QString& offText, const QString& onText) {
    offText_ = offText;
    onText_ = onText;
    update();
}

QSize zuva::COnOffSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    const int w = qMax(fm.horizontalAdvance(offText_), fm.horizontalAdvance(onText_));
    // Captions 30 px wide with a font height of 16 give 70 × 76: the width is at least 28 plus 40,
    // and the height is two caption lines plus 44.
    return {qMax(w, 28) + 40, fm.height() * 2 + 44};
}

void zuva::COnOffSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int th = fm.height();
    // The 24 px slot is centred across the width and fills the height between the two caption
    // rows, with 2 px gaps.
    const QRect slot((width() - 24) / 2, th + 2, 24, height() - 2 * th - 4);

    // The caption of the position not taken is drawn in the disabled text colour.
    p.setPen(
        palette().color(isChecked() ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), th), Qt::AlignCenter, offText_);
    p.setPen(
        palette().color(isChecked() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(QRect(0, height() - th, width(), th), Qt::AlignCenter, onText_);

    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(isChecked() ? QColor(70, 170, 90) : QColor(170, 170, 170));
    p.drawRoundedRect(slot, 6, 6);
    // The knob covers just under half of the slot, with 2 px margins, and moves between its top
    // and bottom.
    const int knobH = slot.height() / 2 - 2;
    const QRect knob(slot.left() + 2, isChecked() ? slot.bottom() - knobH - 1 : slot.top() + 2,
                     slot.width() - 4, knobH);
    p.setBrush(QColor(245, 245, 245));
    p.drawRoundedRect(knob, 4, 4);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
