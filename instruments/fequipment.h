#pragma once

#include "widgets/page.h"
#include "platform/equipment.h"

class QPushButton;
class QTableWidget;
class QLabel;

// "Оборудование": the lab's equipment register. Every instrument of the
// stand with its model, serial number, calibration date and due date, and
// which are on this stand now. A run started with an instrument past its due
// date asks first; journals and reports list what stood on the stand.
class TfmEquipment : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmEquipment(QWidget* parent = nullptr);
    ~TfmEquipment() override;

    // Reads the register into the table.
    void Reload();
    const zuva::CEquipmentRegister& Register() const { return register_; }

protected:
    void FormShow() override { Reload(); }

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QTableWidget* tbEquipment = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btRemove = nullptr;
    QLabel* lbState = nullptr;
    void Fill();
    void CellChanged(int row, int column);
    void Store();
    zuva::CEquipmentRegister register_;
    bool filling_ = false;
};

extern TfmEquipment* fmEquipment;
