#pragma once

#include <QWidget>

// A small round indicator lamp.
class TLed : public QWidget {
    Q_OBJECT
public:
    explicit TLed(const QColor& color, QWidget* parent = nullptr);
    void SetOn(bool on);
    bool IsOn() const { return on_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool on_ = false;
};
