#pragma once

#include <QGroupBox>

class QButtonGroup;
class QRadioButton;
namespace zuva {

// A captioned group of radio buttons with an item index (-1: none).
class CRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    CRadioGroup(const QString& caption, const QStringList& items, int columns = 1,
                QWidget* parent = nullptr);

    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const;
    QRadioButton* Button(int index) const;

signals:
    void clicked(int index);

private:
    QButtonGroup* group_ = nullptr;
};

}  // namespace zuva
