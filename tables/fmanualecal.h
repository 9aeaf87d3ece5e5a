#pragma once

#include "widgets/page.h"
#include "tables/dataset.h"
#include "tables/manualtable.h"
#include "tables/tablesources.h"

#include <functional>

class QAbstractSeries;
class QAction;
class QButtonGroup;
class QCheckBox;
class QChart;
class QChartView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QToolButton;
class QValueAxis;
namespace zuva {
class CDataGrid;
class CDataSetModel;
class CNumberEdit;
}  // namespace zuva
class TPopupMenuEh;

// The manual calibration table page.
class TfmManualeCal : public zuva::CPage, public zuva::IManualTableSource {
    Q_OBJECT
public:
    // Where "Загрузить из авто-калибровки" takes its rows from.
    void SetAutoTableSource(zuva::IAutoTableSource* source) { autoSource_ = source; }
    zuva::ManualTableView ManualTable() override;
    explicit TfmManualeCal(QWidget* parent = nullptr);
    ~TfmManualeCal() override;

    zuva::CDataSet* mdManualTable = nullptr;
    zuva::CDataSetModel* manualModel = nullptr;
    QAction* N4 = nullptr;
    QAction* miIncrement = nullptr;
    QAction* pmCreate = nullptr;
    QAction* pmChange = nullptr;
    QAction* pmClean = nullptr;

    QList<QAbstractSeries*> series;  // "Основной график уровней", "С маркером", "Столбики"
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;

    // The replace dialog (tests answer it themselves): true and the two
    // texts when the operator pressed "Выполнить".
    using ChangeDialogFn = std::function<bool(QString* source, QString* destination)>;
    void SetChangeDialog(ChangeDialogFn dialog) { changeDialog_ = std::move(dialog); }

    void btOpenClick();
    void dtSaveClick();
    void pmCreateClick();
    void miIncrementClick();
    void pmChangeClick();
    void N4Click();
    void pmCleanClick();
    void pmManualeTablePopup();
    void sbClick(int index);
    void sbRefreshClick();
    void cbTypeStepClick();
    void RescaleLevelAxis();
    // After a hand edit of a row.
    void dsManualeColUpdateData(int row);

    zuva::ManualHeader Header() const;
    void RefreshChart();

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QWidget* GroupChart = nullptr;
    QWidget* GroupParams = nullptr;
    QGroupBox* GroupFile = nullptr;
    QLineEdit* fileManualeTable = nullptr;
    QToolButton* fileManualeTableBrowse = nullptr;
    QPushButton* btOpen = nullptr;
    QPushButton* dtSave = nullptr;
    QPlainTextEdit* meContinue = nullptr;
    QGroupBox* GroupFreq = nullptr;
    QCheckBox* cbTypeStep = nullptr;
    zuva::CNumberEdit* edDefLevel = nullptr;
    zuva::CNumberEdit* edStartFreq = nullptr;
    zuva::CNumberEdit* edEndFreq = nullptr;
    zuva::CNumberEdit* edStep = nullptr;
    zuva::CDataGrid* dfManualTable = nullptr;
    QLabel* lbFooter = nullptr;
    TPopupMenuEh* pmManualeTable = nullptr;
    QChartView* DBChart1 = nullptr;
    QButtonGroup* sbGroup = nullptr;
    QPushButton* sbRefresh = nullptr;
    zuva::IAutoTableSource* autoSource_ = nullptr;
    ChangeDialogFn changeDialog_;
    void BuildControls();
    void BindStoredProperties();
    bool Confirm(const QString& text);
    void ShowFooter();
    bool levelAxisScaled_ = false;
};

extern TfmManualeCal* fmManualeCal;
