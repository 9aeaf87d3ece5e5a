#pragma once

#include <QChartView>

namespace zuva {

// The calibration chart: zoom by dragging a rectangle (a right click zooms
// out), and a red cross-hair with a read-out while the mouse is over the
// plotting area.
class CAutoChartView : public QChartView {
    Q_OBJECT
public:
    explicit CAutoChartView(QChart* chart, QWidget* parent = nullptr);

    bool IsZoomed() const { return chart()->isZoomed(); }
    // The cross-hair position in widget coordinates; x = -1 when none.
    QPointF crossHair{-1, -1};

    // What the mouse at a widget position shows (tests call it directly).
    void MouseMoveTo(const QPoint& pos);

signals:
    // The text for the read-out (empty: clear it).
    void readOut(const QString& text);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

public:
    // Gives the read-out text for a value under the cursor, or empty.
    std::function<QString(const QPointF& value)> textAt;
};

}  // namespace zuva
