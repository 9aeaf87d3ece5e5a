/*
 * A chart view that zooms to a dragged rectangle and, while the mouse is over the plot area, draws
 * a red cross-hair through the cursor and emits the text `textAt` gives for the value under it.
 * mouseMoveEvent passes the position to MouseMoveTo, which stores it; drawForeground paints from
 * that stored position.
 */
#include "autochart.h"

#include <QMouseEvent>

zuva::CAutoChartView::CAutoChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
    // Without tracking, moves with no button pressed would never reach mouseMoveEvent.
    setMouseTracking(true);
}

void zuva::CAutoChartView::MouseMoveTo(const QPoint& pos) {
    const QRectF plot = chart()->plotArea();
    const QPointF scenePos = mapToScene(pos);
    const QPointF chartPos = chart()->mapFromScene(scenePos);
    if (plot.contains(chartPos)) {
        crossHair = pos;
        // With no `textAt` set, an empty read-out is emitted.
        emit readOut(textAt ? textAt(chart()->mapToValue(chartPos)) : QString());
    } else {
        // Outside the plot the cross-hair goes; the last read-out stays.
        crossHair = QPointF(-1, -1);
    }
    // Repaints so drawForeground draws the new cross-hair or clears the old one.
    viewport()->update();
}

void zuva::CAutoChartView::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    MouseMoveTo(event->position().toPoint());
}

void zuva::CAutoChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (crossHair.x() == -1) return;
    const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
    const QPointF at = mapToScene(crossHair.toPoint());
    painter->save();
    painter->setPen(QPen(Qt::red, 1, Qt::SolidLine));
    painter->drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
    painter->drawLine(QPointF(plot.left(), at.y()), QPointF(plot.right(), at.y()));
    painter->restore();
}
