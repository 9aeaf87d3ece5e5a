#pragma once

#include <QDialog>

class QPushButton;
namespace zuva {
class CNumberEdit;
}

// "Заменить одинаковые на ...": the level to look for and its replacement.
class TfmChange : public QDialog {
    Q_OBJECT
public:
    explicit TfmChange(QWidget* parent = nullptr);
    ~TfmChange() override;

    zuva::CNumberEdit* edSource = nullptr;
    zuva::CNumberEdit* edDistance = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The text of an edit as the comparison sees it: at most three decimals,
    // trailing zeros dropped.
    static QString ValueText(const zuva::CNumberEdit* edit);

    // Asks for the level to replace (starting from *source) and its
    // replacement; false when the operator cancelled.
    bool AskReplace(QString* source, QString* destination);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

extern TfmChange* fmChange;
