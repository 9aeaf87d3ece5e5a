#pragma once

#include <QAbstractButton>

namespace zuva {

// A two-position switch with a caption on each side (off on top, on at the
// bottom), as on the instrument connection panels. Setting its state from the
// program raises the same events as a click.
class COnOffSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit COnOffSwitch(QWidget* parent = nullptr);

    void SetTexts(const QString& offText, const QString& onText);
    bool StateOn() const { return isChecked(); }
    void SetStateOn(bool on) { setChecked(on); }

    QSize sizeHint() const override;

signals:
    void switchedOn();
    void switchedOff();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString offText_;
    QString onText_;
};

}  // namespace zuva
