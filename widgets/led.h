/*
 * Declares the lamp: a colour fixed at construction, an on flag that starts false, and a size hint
 * equal to the constructor's fixed 16×16.
 */
#pragma once

#include <QWidget>

namespace zuva {

// A small round indicator lamp.
class CLed : public QWidget {
    Q_OBJECT
public:
    explicit CLed(const QColor& color, QWidget* parent = nullptr);
    void SetOn(bool on);
    bool IsOn() const { return on_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool on_ = false;
};

}  // namespace zuva
