#pragma once

#include "widgets/page.h"
#include "reports/report.h"

class QComboBox;
class QLabel;
class QTimer;
class QLineEdit;
class QGroupBox;
class QPushButton;
class QTableWidget;

// The report page: the runs in the journal folder, the lab's details, and
// the reports made from a run (or from a calibration file) as PDF or HTML,
// with a preview of the first page.
class TfmReport : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmReport(QWidget* parent = nullptr);
    ~TfmReport() override;

    // Lists the journals again (newest first).
    void RefreshRuns();
    // The report of the selected run (or the chosen file); false with the
    // reason shown when there is none (or, `quiet`, only logged).
    bool MakeReport(zuva::Report* report, bool quiet = false);
    // "Сформировать PDF"/"Сформировать HTML": asks where and writes it.
    void SaveReport(const QString& suffix);
    void ShowPreview(bool quiet = false);
    zuva::LabDetails Lab() const;
    // "Записать заключение": the chosen test run's conclusion into its journal.
    void WriteVerdict();

protected:
    void FormShow() override { RefreshRuns(); }
    // Every time the page comes into sight (its tab chosen too), the runs
    // are listed afresh.
    void showEvent(QShowEvent* event) override;

private:
    // The widgets: their object names are the keys of the stored settings;
    // tests reach them through their page object by those names.
    QTableWidget* tbRuns = nullptr;  // kind, start, state, range, file
    QPushButton* btRefresh = nullptr;
    QPushButton* btFile = nullptr;  // a calibration file instead of a run
    QLineEdit* edLab = nullptr;
    QLineEdit* edStand = nullptr;
    QLineEdit* edOperator = nullptr;
    QLineEdit* edNotes = nullptr;
    QLineEdit* edCustomer = nullptr;
    QLineEdit* edCheckedBy = nullptr;
    QLineEdit* edApprovedBy = nullptr;
    QLineEdit* edPrefix = nullptr;  // the lab's part of the report number
    QComboBox* cbStandard = nullptr;
    QLineEdit* edUncertainty = nullptr;  // dB, the stand's expanded uncertainty
    QLineEdit* edCoverage = nullptr;     // its coverage factor k
    // The conclusion on the chosen test run, kept in its journal.
    QGroupBox* GroupVerdict = nullptr;
    QComboBox* cbVerdict = nullptr;  // не вынесено / соответствует / не соответствует
    QLineEdit* edEffects = nullptr;
    QPushButton* btVerdict = nullptr;  // "Записать заключение"
    QPushButton* btPdf = nullptr;      // "Сформировать PDF"
    QPushButton* btHtml = nullptr;     // "Сформировать HTML"
    QLabel* lbPreview = nullptr;
    QList<QLineEdit*> LabFields() const;
    // The chosen run's journal (empty: none, or a calibration file).
    QString ChosenJournal() const;
    // The conclusion group follows the chosen run.
    void ShowVerdict();
    // The report of the chosen run with `lab`'s details.
    bool MakeReportWith(const zuva::LabDetails& lab, zuva::Report* report, bool quiet);
    QString file_;  // a calibration file chosen instead of a run
    // Calibration files picked here lately (newest first, kept in "Report").
    QStringList recentFiles_;
    static constexpr int kRecentFiles = 10;
    // Edits of the lab's fields reach the preview after a short pause.
    QTimer* previewTimer_ = nullptr;
};

extern TfmReport* fmReport;

// The maker's contact address shown on the splash and report pages.
QString MakerContact();
