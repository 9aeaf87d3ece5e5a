/*
 * Builds the report page: a table of run journals and recent calibration files, lab details stored
 * in the "Report" section, a verdict box for finished immunity tests, and a first-page preview.
 * Each row's cells carry the journal path in Qt::UserRole and the calibration file path in
 * UserRole + 1, one of them empty; selecting a row sets file_, which decides whether reports come
 * from a file or a journal. Lab edits restart a 400 ms single-shot timer that rebuilds the preview
 * quietly. Saving issues a report number, rebuilds the report with it and writes it on a worker
 * thread while a local event loop runs.
 */
#include "freport.h"

#include "widgets/f_wait.h"
#include "immunity/runjournals.h"
#include "platform/journal.h"
#include "platform/platform.h"
#include "platform/ulogclass.h"
#include "widgets/propbind.h"

#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QTimer>
#include <QFileInfo>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace zuva;

// Global handle to the page; the destructor clears it only while it still names this page.
TfmReport* fmReport = nullptr;

QString MakerContact() {
    return QStringLiteral("info@example.org");
}

namespace {
// A value outside the three cases falls through to an empty string.
QString KindWords(JournalKind k) {
    switch (k) {
        case JournalKind::Calibration:
            return QStringLiteral("Калибровка");
        case JournalKind::ImmunityTest:
            return QStringLiteral("Испытание");
        case JournalKind::Saturation:
            return QStringLiteral("Насыщение");
    }
    return {};
}

// The checks run in order: a journal in use shows as running before anything else, and an end
// result other than "complete" or "stopped" counts as a failure.
QString StateWords(const Journal& j) {
    if (j.inUse) return QStringLiteral("идёт");
    if (j.Interrupted()) return QStringLiteral("прервано");
    if (j.endResult == QLatin1String("complete")) return QStringLiteral("завершено");
    if (j.endResult == QLatin1String("stopped")) return QStringLiteral("остановлено");
    return QStringLiteral("сбой");
}

// Calibration runs read start, end and points from the header's settings; other runs take the
// first column of the first and last header rows, so rows starting at 80 and ending at 1000, 50 in
// all, give "80–1000 МГц, строк 50". No rows gives an empty string.
QString RangeWords(const Journal& j) {
    if (j.kind == JournalKind::Calibration) {
        const QJsonObject s = j.header.value(QStringLiteral("settings")).toObject();
        return QStringLiteral("%1–%2 МГц, точек %3")
            .arg(s.value(QStringLiteral("start")).toDouble())
            .arg(s.value(QStringLiteral("end")).toDouble())
            .arg(s.value(QStringLiteral("points")).toInt());
    }
    const QJsonArray rows = j.header.value(QStringLiteral("rows")).toArray();
    if (rows.isEmpty()) return {};
    return QStringLiteral("%1–%2 МГц, строк %3")
        .arg(rows.first().toArray().at(0).toDouble())
        .arg(rows.last().toArray().at(0).toDouble())
        .arg(rows.size());
}
}  // namespace

TfmReport::TfmReport(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmReport"), QStringLiteral("Отчетность (F9)"), parent) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* runsBox = new QGroupBox(QStringLiteral("Прогоны"), this);
    auto* rl = new QVBoxLayout(runsBox);
    tbRuns = new QTableWidget(0, 5, runsBox);
    tbRuns->setObjectName(QStringLiteral("tbRuns"));
    tbRuns->setHorizontalHeaderLabels({QStringLiteral("Вид"), QStringLiteral("Начало"),
                                       QStringLiteral("Состояние"), QStringLiteral("Диапазон"),
                                       QStringLiteral("Журнал")});
    tbRuns->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbRuns->setSelectionMode(QAbstractItemView::SingleSelection);
    tbRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbRuns->horizontalHeader()->setStretchLastSection(true);
    tbRuns->verticalHeader()->hide();
    rl->addWidget(tbRuns);
    auto* rb = new QHBoxLayout;
    btRefresh = new QPushButton(QStringLiteral("Обновить"), runsBox);
    btRefresh->setObjectName(QStringLiteral("btRefresh"));
    btFile = new QPushButton(QStringLiteral("Файл калибровки..."), runsBox);
    btFile->setObjectName(QStringLiteral("btFile"));
    rb->addWidget(btRefresh);
    rb->addWidget(btFile);
    rb->addStretch();
    rl->addLayout(rb);
    left->addWidget(runsBox, 1);

    auto* labBox = new QGroupBox(QStringLiteral("Сведения для отчёта"), this);
    auto* form = new QGridLayout(labBox);
    int cell = 0;
    // place fills two label-and-field pairs per grid row: cell 0 goes to row 0 columns 0–1, cell 1
    // to row 0 columns 2–3, cell 2 to row 1 columns 0–1.
    auto place = [&](QWidget* w, const QString& label) {
        form->addWidget(new QLabel(label, labBox), cell / 2, (cell % 2) * 2);
        form->addWidget(w, cell / 2, (cell % 2) * 2 + 1);
        ++cell;
    };
    auto field = [&](const char* name, const QString& label) {
        auto* e = new QLineEdit(labBox);
        e->setObjectName(QString::fromLatin1(name));
        place(e, label);
        return e;
    };
    edLab = field("edLab", QStringLiteral("Лаборатория"));
    edStand = field("edStand", QStringLiteral("Стенд"));
    edCustomer = field("edCustomer", QStringLiteral("Заказчик"));
    edOperator = field("edOperator", QStringLiteral("Провёл"));
    edCheckedBy = field("edCheckedBy", QStringLiteral("Проверил"));
    edApprovedBy = field("edApprovedBy", QStringLiteral("Утвердил"));
    edPrefix = field("edPrefix", QStringLiteral("Префикс номера"));
    edPrefix->setPlaceholderText(QStringLiteral("ZUVA"));
    edNotes = field("edNotes", QStringLiteral("Примечания"));
    edUncertainty = field("edUncertainty", QStringLiteral("Неопределённость, ±дБ"));
    edCoverage = field("edCoverage", QStringLiteral("Коэффициент охвата k"));
    edCoverage->setPlaceholderText(QStringLiteral("2"));
    cbStandard = new QComboBox(labBox);
    cbStandard->setObjectName(QStringLiteral("cbStandard"));
    cbStandard->addItems(Standards());
    // (cell + 1) / 2 puts the standard on a fresh row whether or not the last row is half full:
    // after the ten fields cell is 10, giving row 5; with nine it would also give row 5, past the
    // half-filled row 4.
    form->addWidget(new QLabel(QStringLiteral("Стандарт"), labBox), (cell + 1) / 2, 0);
    form->addWidget(cbStandard, (cell + 1) / 2, 1, 1, 3);
    left->addWidget(labBox);

    GroupVerdict = new QGroupBox(
        QStringLiteral("Заключение по испытанию (записывается в журнал прогона)"), this);
    GroupVerdict->setObjectName(QStringLiteral("GroupVerdict"));
    auto* vl = new QGridLayout(GroupVerdict);
    cbVerdict = new QComboBox(GroupVerdict);
    cbVerdict->setObjectName(QStringLiteral("cbVerdict"));
    // The item data is the value written to the journal and looked up by findData in ShowVerdict.
    cbVerdict->addItem(QStringLiteral("не вынесено"), QStringLiteral("none"));
    cbVerdict->addItem(QStringLiteral("соответствует"), QStringLiteral("conforms"));
    cbVerdict->addItem(QStringLiteral("не соответствует"), QStringLiteral("fails"));
    edEffects = new QLineEdit(GroupVerdict);
    edEffects->setObjectName(QStringLiteral("edEffects"));
    edEffects->setPlaceholderText(QStringLiteral("Наблюдаемые реакции ИО"));
    btVerdict = new QPushButton(QStringLiteral("Записать заключение"), GroupVerdict);
    btVerdict->setObjectName(QStringLiteral("btVerdict"));
    vl->addWidget(new QLabel(QStringLiteral("Заключение"), GroupVerdict), 0, 0);
    vl->addWidget(cbVerdict, 0, 1);
    vl->addWidget(btVerdict, 0, 2);
    vl->addWidget(new QLabel(QStringLiteral("Реакции"), GroupVerdict), 1, 0);
    vl->addWidget(edEffects, 1, 1, 1, 2);
    // Stays disabled until ShowVerdict finds a finished immunity-test journal selected.
    GroupVerdict->setEnabled(false);
    left->addWidget(GroupVerdict);
    auto* buttons = new QHBoxLayout;
    btPdf = new QPushButton(QStringLiteral("Сформировать PDF"), this);
    btPdf->setObjectName(QStringLiteral("btPdf"));
    btHtml = new QPushButton(QStringLiteral("Сформировать HTML"), this);
    btHtml->setObjectName(QStringLiteral("btHtml"));
    buttons->addWidget(btPdf);
    buttons->addWidget(btHtml);
    buttons->addStretch();
    left->addLayout(buttons);
    layout->addLayout(left, 3);

    auto* previewBox = new QGroupBox(QStringLiteral("Первая страница"), this);
    auto* pl = new QVBoxLayout(previewBox);
    lbPreview = new QLabel(previewBox);
    lbPreview->setObjectName(QStringLiteral("lbPreview"));
    lbPreview->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lbPreview->setMinimumWidth(360);
    lbPreview->setText(QStringLiteral("Выберите прогон"));
    pl->addWidget(lbPreview, 1);
    layout->addWidget(previewBox, 2);

    CPropStorage& s = CreateStorage(QStringLiteral("Report"));
    // Keys are the fields' object names, so a renamed field no longer finds its stored value.
    for (QLineEdit* e : LabFields()) BindText(s, e->objectName() + QStringLiteral(".<P>.Text"), e);
    BindItemIndex(s, QStringLiteral("cbStandard.<P>.ItemIndex"), cbStandard);
    BindStringList(s, QStringLiteral("RecentFiles"), &recentFiles_);
    // A hand-edited section may hold any number of them: the newest count.
    s.AfterLoadProps = [this] {
        while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
    };
    // Each edit restarts the single-shot timer, so the preview is rebuilt quietly 400 ms after the
    // last change rather than on every keystroke.
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(400);
    connect(previewTimer_, &QTimer::timeout, this, [this] { ShowPreview(true); });
    for (QLineEdit* e : LabFields())
        connect(e, &QLineEdit::textEdited, previewTimer_, qOverload<>(&QTimer::start));
    connect(cbStandard, &QComboBox::activated, previewTimer_, qOverload<>(&QTimer::start));
    connect(btVerdict, &QPushButton::clicked, this, &TfmReport::WriteVerdict);

    connect(btRefresh, &QPushButton::clicked, this, &TfmReport::RefreshRuns);
    // Puts the chosen file first in the recent list without duplicates, trims it to kRecentFiles,
    // rebuilds the table and selects the file's row; that selection is not blocked, so the
    // selection handler sets file_ and shows the preview.
    connect(btFile, &QPushButton::clicked, this, [this] {
        const QString f = Prompter().openFileName(QStringLiteral("Файл калибровки"), QString(),
                                                  QStringLiteral("Калибровка (*.zvs)"));
        if (f.isEmpty()) return;
        recentFiles_.removeAll(f);
        recentFiles_.prepend(f);
        while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
        RefreshRuns();
        for (int r = 0; r < tbRuns->rowCount(); ++r)
            if (tbRuns->item(r, 0)->data(Qt::UserRole + 1).toString() == f) tbRuns->selectRow(r);
    });
    // Every cell of a row carries the same keys, so the first selected item stands for the row;
    // file_ is empty for journal rows, which ChosenJournal and MakeReportWith rely on.
    connect(tbRuns, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> sel = tbRuns->selectedItems();
        // A calibration file row reports the file; a run row its journal.
        file_ = sel.isEmpty() ? QString() : sel.first()->data(Qt::UserRole + 1).toString();
        ShowVerdict();
        ShowPreview();
    });
    connect(btPdf, &QPushButton::clicked, this, [this] { SaveReport(QStringLiteral("pdf")); });
    connect(btHtml, &QPushButton::clicked, this, [this] { SaveReport(QStringLiteral("html")); });
}

TfmReport::~TfmReport() {
    if (fmReport == this) fmReport = nullptr;
}

void TfmReport::showEvent(QShowEvent* event) {
    CPage::showEvent(event);
    // The table is rebuilt each time the page is shown, so journals written meanwhile appear.
    RefreshRuns();
}

// Rebuilds the table from the journal directory and the recent files, then reselects the row whose
// journal and file keys both match the earlier selection. Signals are blocked for the whole
// rebuild, so clearing and reselecting do not run the selection handler and file_ is left as it
// was.
void TfmReport::RefreshRuns() {
    // The row chosen stays chosen.
    const QList<QTableWidgetItem*> chosen = tbRuns->selectedItems();
    const QString chosenJournal =
        chosen.isEmpty() ? QString() : chosen.first()->data(Qt::UserRole).toString();
    const QString chosenFile =
        chosen.isEmpty() ? QString() : chosen.first()->data(Qt::UserRole + 1).toString();
    const QList<Journal> all = ListJournals(JournalDir());
    const QSignalBlocker quiet(tbRuns);
    tbRuns->setRowCount(0);
    auto addRow = [this](const QStringList& cells, const QString& journal, const QString& file) {
        const int r = tbRuns->rowCount();
        tbRuns->insertRow(r);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, journal);
            item->setData(Qt::UserRole + 1, file);
            tbRuns->setItem(r, c, item);
        }
    };
    // Calibration files used lately: picked here, or played by a test.
    QStringList files = recentFiles_;
    // Journals are added in reverse of the order ListJournals returns them.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        addRow({KindWords(it->kind), it->started.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                StateWords(*it), RangeWords(*it), QFileInfo(it->path).fileName()},
               it->path, QString());
        const QString used = it->header.value(QStringLiteral("file")).toString();
        if (it->kind == JournalKind::ImmunityTest && !used.isEmpty() && !files.contains(used))
            files << used;
    }
    for (const QString& f : files)
        if (QFileInfo(f).isFile())
            addRow({QStringLiteral("Файл калибровки"),
                    QFileInfo(f).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                    QString(), QString(), QFileInfo(f).fileName()},
                   QString(), f);
    tbRuns->resizeColumnsToContents();
    // With no earlier selection there is nothing to restore and the table stays unselected.
    if (chosen.isEmpty()) return;
    for (int r = 0; r < tbRuns->rowCount(); ++r) {
        const QTableWidgetItem* item = tbRuns->item(r, 0);
        if (item->data(Qt::UserRole).toString() == chosenJournal &&
            item->data(Qt::UserRole + 1).toString() == chosenFile) {
            tbRuns->selectRow(r);
            break;
        }
    }
}

namespace {
// Accepts a comma as decimal separator, so " 1,5 " gives 1.5; empty, unparsable or infinite text
// gives otherwise.
double LabNumber(const QString& text, double otherwise) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : otherwise;
}
}  // namespace

// The fields bound to storage and watched for edits; their order here does not affect the form.
QList<QLineEdit*> TfmReport::LabFields() const {
    return {edLab,       edStand,      edOperator, edNotes,       edCustomer,
            edCheckedBy, edApprovedBy, edPrefix,   edUncertainty, edCoverage};
}

// A blank uncertainty becomes NaN. The coverage factor must be above 0 and at most 10, else 2 is
// used: "3" gives 3, while "0" or "12" gives 2. The standard index is clamped to at least 0.
LabDetails TfmReport::Lab() const {
    LabDetails l;
    l.lab = edLab->text();
    l.stand = edStand->text();
    l.operatorName = edOperator->text();
    l.notes = edNotes->text();
    l.customer = edCustomer->text();
    l.checkedBy = edCheckedBy->text();
    l.approvedBy = edApprovedBy->text();
    l.reportPrefix = edPrefix->text();
    l.standard = qMax(0, cbStandard->currentIndex());
    l.uncertaintyDb = LabNumber(edUncertainty->text(), std::nan(""));
    const double k = LabNumber(edCoverage->text(), 2);
    l.coverageK = k > 0 && k <= 10 ? k : 2;
    return l;
}

// Empty when nothing is selected or when the selected row is a calibration file.
QString TfmReport::ChosenJournal() const {
    const QList<QTableWidgetItem*> sel = tbRuns->selectedItems();
    return sel.isEmpty() || !file_.isEmpty() ? QString()
                                             : sel.first()->data(Qt::UserRole).toString();
}

// The verdict box is enabled only for a readable immunity-test journal no longer in use. It shows
// the last recorded verdict; with none the lookup finds "none", and a value not in the list gives
// findData's -1, clamped to index 0.
void TfmReport::ShowVerdict() {
    const QString path = ChosenJournal();
    Journal j;
    QString error;
    const bool test = !path.isEmpty() && ReadJournal(path, &j, &error) &&
                      j.kind == JournalKind::ImmunityTest && !j.inUse;
    GroupVerdict->setEnabled(test);
    const QJsonObject v = test ? LastVerdict(j) : QJsonObject();
    cbVerdict->setCurrentIndex(qMax(
        0,
        cbVerdict->findData(v.value(QStringLiteral("verdict")).toString(QStringLiteral("none")))));
    edEffects->setText(v.value(QStringLiteral("effects")).toString());
}

// On failure the box is reloaded from the journal, dropping the unsaved choice; on success the
// preview is rebuilt quietly so it shows the new verdict.
void TfmReport::WriteVerdict() {
    const QString path = ChosenJournal();
    if (path.isEmpty()) return;
    QString error;
    if (!RecordVerdict(path, cbVerdict->currentData().toString(), edEffects->text(),
                       edOperator->text(), &error)) {
        Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание"),
                           QStringLiteral("Заключение не записано: %1").arg(error), MsgOk);
        ShowVerdict();
        return;
    }
    ShowPreview(true);
}

bool TfmReport::MakeReport(Report* report, bool quiet) {
    return MakeReportWith(Lab(), report, quiet);
}

// A selected calibration file takes precedence over a journal. Journals dispatch on kind:
// calibration and saturation have their own reports and any other kind gets the test report. A
// failed ReadJournal leaves ok false with its error. When quiet, failures go to the preview label
// instead of a message box; the empty-selection warning is only shown when not quiet.
bool TfmReport::MakeReportWith(const LabDetails& lab, Report* report, bool quiet) {
    QString error;
    bool ok = false;
    if (!file_.isEmpty()) {
        ok = CalibrationFileReport(file_, lab, report, &error);
    } else {
        const QList<QTableWidgetItem*> sel = tbRuns->selectedItems();
        if (sel.isEmpty()) {
            if (!quiet)
                Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание"),
                                   QStringLiteral("Выберите прогон или файл калибровки."), MsgOk);
            return false;
        }
        Journal j;
        if (ReadJournal(sel.first()->data(Qt::UserRole).toString(), &j, &error)) {
            ok = j.kind == JournalKind::Calibration  ? CalibrationReport(j, lab, report, &error)
                 : j.kind == JournalKind::Saturation ? SaturationReport(j, lab, report, &error)
                                                     : TestReport(j, lab, report, &error);
        }
    }
    if (!ok && quiet) {
        lbPreview->setText(QStringLiteral("Отчёт не сформирован: %1").arg(error));
    } else if (!ok) {
        Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                           QStringLiteral("Отчёт не сформирован: %1").arg(error), MsgOk);
    }
    return ok;
}

// The preview is rendered at least 360 px wide: a 500 px label gives 492.
void TfmReport::ShowPreview(bool quiet) {
    if (tbRuns->selectedItems().isEmpty() && file_.isEmpty()) return;
    Report report;
    if (!MakeReport(&report, quiet)) return;
    lbPreview->setPixmap(QPixmap::fromImage(FirstPage(report, qMax(360, lbPreview->width() - 8))));
}

// The report is first built without a number, so one that cannot be made fails before the save
// dialog opens and before a number is issued.
void TfmReport::SaveReport(const QString& suffix) {
    Report report;
    if (!MakeReport(&report)) return;
    const QString path =
        Prompter().saveFileName(QStringLiteral("Сохранить отчёт"), QString(),
                                suffix == QLatin1String("pdf") ? QStringLiteral("PDF (*.pdf)")
                                                               : QStringLiteral("HTML (*.html)"));
    if (path.isEmpty()) return;
    // A path without a suffix gets one: "out" becomes "out.pdf", while "out.htm" is kept as is.
    const QString target =
        QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
    // The report issued gets its number now (never given again), and is
    // made again with it.
    LabDetails lab = Lab();
    QString numberError;
    // The number is issued against the calibration file, or for a journal row against its path.
    const QString source = file_.isEmpty() ? ChosenJournal() : file_;
    if (!IssueReportNumber(&lab, source, &numberError)) {
        Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                           QStringLiteral("Отчёт не выпущен: %1").arg(numberError), MsgOk);
        return;
    }
    if (!MakeReportWith(lab, &report, false)) return;
    // A large table takes seconds to lay out: it is written beside the
    // window, which goes on answering (and the runs on running) with the
    // wait window up.
    QString error;
    bool written = false;
    {
        // One report at a time: the buttons wait for this one.
        btPdf->setEnabled(false);
        btHtml->setEnabled(false);
        // The wait window stays up until Stop below, after the write has ended.
        CWaiter waiter(-1);
        waiter.SetMessage(QStringLiteral("Формируется отчёт..."));
        waiter.Show();
        QFutureWatcher<bool> watcher;
        QEventLoop wait;
        connect(&watcher, &QFutureWatcher<bool>::finished, &wait, &QEventLoop::quit);
        // report and target are copied into the task; error is captured by reference, and the
        // block waits for the task before leaving, so error is still alive when the task writes
        // it.
        watcher.setFuture(QtConcurrent::run(
            [report, target, &error] { return WriteReport(report, target, &error); }));
        // The loop runs only if the task has not finished yet; the watcher's finished signal quits
        // it.
        if (!watcher.isFinished()) wait.exec();
        written = watcher.result();
        waiter.Stop();
        btPdf->setEnabled(true);
        btHtml->setEnabled(true);
    }
    if (!written) {
        Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                           QStringLiteral("Отчёт не записан: %1").arg(error), MsgOk);
        return;
    }
    // The logged number is the one in the report rebuilt with the issued lab details.
    if (appLog)
        appLog->Write(QStringLiteral("INFO"),
                      QStringLiteral("Отчёт № %1 сохранён: %2").arg(report.number, target));
}
