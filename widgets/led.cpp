/*
 * Paints a fixed 16×16 round lamp in its colour when on and darkened when off; SetOn stores the
 * state and schedules a repaint.
 */
#include "led.h"

#include <QPainter>
#include <QRadialGradient>

zuva::CLed::CLed(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(16, 16);
}

void zuva::CLed::SetOn(bool on) {
    on_ = on;
    update();
}

void zuva::CLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = on_ ? color_ : color_.darker(300);
    // The centre (6,6) lies up-left of the ellipse's centre (8,8), so the lighter highlight sits
    // there.
    QRadialGradient g(QPointF(6, 6), 9);
    g.setColorAt(0, base.lighter(on_ ? 170 : 130));
    g.setColorAt(1, base);
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}
