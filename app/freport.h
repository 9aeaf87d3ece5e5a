#pragma once

#include "page.h"
#include "reports/report.h"

class QLabel;
class QTimer;
class QLineEdit;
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

    QTableWidget* tbRuns = nullptr;   // kind, start, state, range, file
    QPushButton* btRefresh = nullptr;
    QPushButton* btFile = nullptr;    // a calibration file instead of a run
    QLineEdit* edLab = nullptr;
    QLineEdit* edStand = nullptr;
    QLineEdit* edOperator = nullptr;
    QLineEdit* edEut = nullptr;
    QLineEdit* edNotes = nullptr;
    QLineEdit* edEutMode = nullptr;
    QLineEdit* edArrangement = nullptr;
    QLineEdit* edCriterion = nullptr;
    QLineEdit* edEffects = nullptr;
    QLineEdit* edVerdict = nullptr;
    QPushButton* btPdf = nullptr;     // "Сформировать PDF"
    QPushButton* btHtml = nullptr;    // "Сформировать HTML"
    QLabel* lbPreview = nullptr;

    // Lists the journals again (newest first).
    void RefreshRuns();
    // The report of the selected run (or the chosen file); false with the
    // reason shown when there is none (or, `quiet`, only logged).
    bool MakeReport(zuva::Report* report, bool quiet = false);
    // "Сформировать PDF"/"Сформировать HTML": asks where and writes it.
    void SaveReport(const QString& suffix);
    void ShowPreview(bool quiet = false);
    zuva::LabDetails Lab() const;

protected:
    void FormShow() override { RefreshRuns(); }
    // Every time the page comes into sight (its tab chosen too), the runs
    // are listed afresh.
    void showEvent(QShowEvent* event) override;

private:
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
