/*
 * Tests the automatic-calibration page's table view: how point-count changes reset it, the cell
 * colours, the chart's axes, zoom and cross-hair, and the grid's popup menu with copy, save and
 * the read-only switch. GridExport tests write one snapshot in every export format and read each
 * file back; the workbook is read by Python's xlrd in a child process. Each AutoView test starts
 * on the page opened through the main window's action. The helpers in the anonymous namespace
 * write straight into fmAutoCal's table, and the models and chart read from it. Copy and save run
 * as jobs of the menu, so tests wait on its busy flag before checking results.
 */
#include "app/fmain.h"
#include "widgets/f_wait.h"
#include "widgets/formutil.h"
#include "widgets/radiogroup.h"
#include "calibration/autochart.h"
#include "calibration/autotable.h"
#include "calibration/fautocal.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/gridexport.h"
#include "gridtools/popupmenueh.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "tables/datasetmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QMimeData>
#include <QHeaderView>
#include <QScrollBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

using namespace zuva;

namespace {

// Looks the table up on each call, so helpers always act on the table the page holds at that
// moment.
CDataSet* table() {
    return fmAutoCal->mdAutoTable;
}

// k is 1-based and picks the "PointN" column through its field index, so the write goes into the
// dataset that the models show.
void setPoint(int row, int k, double v) {
    table()->SetValue(row, table()->FieldIndex(PointField(k)), v);
}

// Four rows of a constant-power table: row 0 uniform, row 1 without a group.
void fillSmallTable() {
    // Successive 1 % steps: 80 × 1.01 = 80.8, 80.8 × 1.01 = 81.608, 81.608 × 1.01 = 82.42408,
    // shown as 82.424.
    FillFrequencies(*table(), {80, 80.8, 81.608, 82.424});
    // Row 1 spans 0.8 .. 20, too wide for a group, and row 3 holds a zero at point 2; the colour
    // test relies on both.
    const double rows[4][4] = {
        {5.4, 5.6, 5.9, 6.1}, {5.4, 1.0, 0.8, 20.0}, {5.5, 5.5, 5.5, 5.5}, {6, 0, 6.1, 6.2}};
    for (int r = 0; r < 4; ++r) {
        // Each row gets its own "const" value, 150 .. 153.
        table()->SetValue(r, table()->FieldIndex(QStringLiteral("const")), 150 + r);
        for (int k = 1; k <= 4; ++k) setPoint(r, k, rows[r][k - 1]);
    }
}

// A cell the model gives no colours for yields default, invalid colours, so a test can check
// isValid() instead of a flag.
zuva::CellColors colorsOf(zuva::CDataSetModel* m, int row, const QString& field) {
    zuva::CellColors c;
    if (!m->cellColors(row, m->ColumnOf(field), &c)) return {};
    return c;
}

// Polls at most 500 times with 10 ms waits, about five seconds; qWait keeps the event loop running
// so the job can finish. Returns false if the menu is still busy.
bool waitForJob(TPopupMenuEh* menu) {
    for (int i = 0; i < 500 && menu->Busy(); ++i) QTest::qWait(10);
    return !menu->Busy();
}

// Separators become "-" so the list can be compared with the menu's layout in one expression.
QStringList visibleActions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isVisible()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

}  // namespace

class AutoView : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        fmMain->acAutoCal->trigger();
    }
};

// The first change happens on an empty table: Yes shows all 16 point columns, and the one-window
// option is not offered for 16 points.
TEST_F(AutoView, PointCountChangeAsksAndResetsTheView) {
    pages::AutoCal::SetPointsIndex(3);  // 16 points
    testenv::Prompter().Answer(MsgYes);
    fmAutoCal->cbTypeSetupChange();
    EXPECT_FALSE(
        pages::AutoCal::Grid()->isColumnHidden(fmAutoCal->autoModel->ColumnOf(PointField(16))));
    EXPECT_FALSE(pages::AutoCal::OneWindowOffered());

    fillSmallTable();
    pages::AutoCal::SetPointsIndex(0);  // back to 4
    // No keeps the rows and the 16 columns, even though the combo now says 4 points.
    testenv::Prompter().Answer(MsgNo);
    fmAutoCal->cbTypeSetupChange();
    EXPECT_EQ(table()->RecordCount(), 4);  // No: the table and its columns stay
    EXPECT_FALSE(
        pages::AutoCal::Grid()->isColumnHidden(fmAutoCal->autoModel->ColumnOf(PointField(16))));

    // Yes this time: the table is emptied, columns past point 4 are hidden, and the one-window
    // option returns, checked. The last prompt shown is the data-loss warning.
    testenv::Prompter().Answer(MsgYes);
    fmAutoCal->cbTypeSetupChange();
    EXPECT_EQ(table()->RecordCount(), 0);
    EXPECT_TRUE(
        pages::AutoCal::Grid()->isColumnHidden(fmAutoCal->autoModel->ColumnOf(PointField(5))));
    EXPECT_FALSE(
        pages::AutoCal::Grid()->isColumnHidden(fmAutoCal->autoModel->ColumnOf(PointField(4))));
    EXPECT_TRUE(pages::AutoCal::OneWindowOffered());
    EXPECT_TRUE(pages::AutoCal::OneWindowChecked());
    EXPECT_EQ(testenv::Prompter().shown.last().text,
              QStringLiteral("Внимание!\n\nВсе данные будут удалены!"));
}

TEST_F(AutoView, ColoursMarkZeroReadingsBestPointsAndRowsWithoutAGroup) {
    fillSmallTable();
    // With one window off, the zero reading and the later best-point marks are checked alone.
    pages::AutoCal::SetOneWindow(false);
    // Row 3's point 2 is the zero reading: teal background with white text. Before any evaluation
    // the result model colours no level.
    const zuva::CellColors zero = colorsOf(fmAutoCal->autoModel, 3, PointField(2));
    EXPECT_EQ(zero.background, QColor(0, 128, 128));
    EXPECT_EQ(zero.text, QColor(255, 255, 255));
    EXPECT_FALSE(colorsOf(fmAutoCal->resultModel, 0, QStringLiteral("level")).background.isValid());

    // The 6 dB evaluation beeps once. Row 0 gets a best point drawn in blue; row 1 finds no group,
    // so its level is 255, drawn on red and shown as the text "255".
    fmAutoCal->calcBest6dBClick();
    EXPECT_EQ(testenv::Prompter().beeps, 1);
    const int best0 = table()->Value(0, QStringLiteral("best")).toInt();
    ASSERT_GT(best0, 0);
    EXPECT_EQ(colorsOf(fmAutoCal->autoModel, 0, PointField(best0)).text, QColor(Qt::blue));
    EXPECT_EQ(table()->Value(1, QStringLiteral("best")).toInt(), 0);
    EXPECT_EQ(table()->Value(1, QStringLiteral("level")).toInt(), 255);
    EXPECT_EQ(colorsOf(fmAutoCal->resultModel, 1, QStringLiteral("level")).background,
              QColor(Qt::red));
    EXPECT_EQ(fmAutoCal->resultModel->CellText(1, 0), QStringLiteral("255"));

    // The 10 dB evaluation accepts row 1's wider spread? No: 1.0 .. 20 is 26 dB.
    fmAutoCal->calcBest10dBClick();
    EXPECT_EQ(table()->Value(1, QStringLiteral("best")).toInt(), 0);
}

TEST_F(AutoView, FlatCurveAxisRule) {
    FillFrequencies(*table(), {80, 90});
    for (int r = 0; r < 2; ++r)
        for (int k = 1; k <= 4; ++k) setPoint(r, k, 5);
    // Every reading is 5, so the curve is flat; the expected bounds are minY − half and maxY +
    // half: 4 − 2 = 2 and 8 + 2 = 10.
    fmAutoCal->UpdateChartAxes();
    // maxY = limit (3) + 5 = 8, minY = 4, half = 2.
    EXPECT_DOUBLE_EQ(fmAutoCal->axisLeft->min(), 2);
    EXPECT_DOUBLE_EQ(fmAutoCal->axisLeft->max(), 10);
    // Series 0 has one point per row. Series 16, the last of 17, is the "const" curve; it stays
    // empty because setPoint never writes "const".
    EXPECT_EQ(fmAutoCal->series[0]->count(), 2);
    EXPECT_EQ(fmAutoCal->series[16]->count(), 0);  // "const" is empty
}

TEST_F(AutoView, ZoomSurvivesRefreshesButNotTheButton) {
    fillSmallTable();
    pages::AutoCal::ShowTab(1);
    // The resize and processEvents give the plot area a real size before zoomIn takes a 40 × 40
    // rectangle at its centre.
    fmAutoCal->resize(1000, 700);
    QApplication::processEvents();
    pages::AutoCal::Chart()->chart()->zoomIn(
        QRectF(pages::AutoCal::Chart()->chart()->plotArea().center(), QSizeF(40, 40)));
    ASSERT_TRUE(pages::AutoCal::Chart()->IsZoomed());
    setPoint(0, 1, 5.3);  // a posted row starts the refresh timer on the chart tab
    EXPECT_TRUE(fmAutoCal->timerChartUpdate->isActive());
    // Calling the timer's slot directly plays its expiry. The refresh must keep the zoom and still
    // load the new 5.3 into series 0.
    EXPECT_EQ(fmAutoCal->timerChartUpdate->interval(), 5000);
    fmAutoCal->timerChartUpdateTimer();
    EXPECT_TRUE(pages::AutoCal::Chart()->IsZoomed());
    EXPECT_DOUBLE_EQ(fmAutoCal->series[0]->at(0).y(), 5.3);
    // Only the reset button clears the zoom.
    pages::AutoCal::ResetZoom();
    EXPECT_FALSE(pages::AutoCal::Chart()->IsZoomed());
}

TEST_F(AutoView, CrossHairReadOut) {
    fillSmallTable();
    pages::AutoCal::ShowTab(1);
    fmAutoCal->resize(1000, 700);
    fmAutoCal->UpdateChartAxes();
    QApplication::processEvents();
    zuva::CAutoChartView* view = pages::AutoCal::Chart();
    const QRectF plot = view->chart()->plotArea();
    // The plot centre goes from chart coordinates to the scene and then to view widget
    // coordinates, so the move lands inside the plot.
    const QPoint inside = view->mapFromScene(view->chart()->mapToScene(plot.center()));
    view->MouseMoveTo(inside);
    // An x of -1 means no cross-hair is drawn.
    EXPECT_NE(view->crossHair.x(), -1);
    const QString text = pages::AutoCal::ValueXY();
    EXPECT_TRUE(text.contains(QStringLiteral(" в/м. "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" МГц.")));
    // Outside the plot the cross-hair hides, but the read-out keeps the last value it showed.
    view->MouseMoveTo(QPoint(1, 1));  // outside the plot
    EXPECT_EQ(view->crossHair.x(), -1);
    EXPECT_EQ(pages::AutoCal::ValueXY(), text);
}

TEST_F(AutoView, MenuItemsAndTheReadOnlySwitch) {
    TPopupMenuEh* menu = pages::AutoCal::Menu();
    // The grid's right click opens its menu.
    emit pages::AutoCal::Grid()->contextMenuAt(QPoint(10, 10));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // Rebuilds the menu for the current state: with no row being edited, all six items show, and
    // the page starts read-only with the item checked.
    fmAutoCal->pmAutoTablePopup();
    EXPECT_EQ(visibleActions(menu),
              (QStringList{"Расчитать уровень по 6дБ", "Расчитать уровень по 10дБ", "-",
                           "Копировать в буфер", "Сохранить в файл", "Только чтение"}));
    EXPECT_TRUE(menu->readOnlyItem->isChecked());
    EXPECT_TRUE(pages::AutoCal::Grid()->ReadOnly());
    // One trigger flips both the grid's read-only state and the item's check mark.
    menu->readOnlyItem->trigger();
    EXPECT_FALSE(pages::AutoCal::Grid()->ReadOnly());
    EXPECT_FALSE(menu->readOnlyItem->isChecked());

    // Editable: a hand edit goes into the table.
    fillSmallTable();
    QAbstractItemModel* m = pages::AutoCal::Grid()->model();
    // The decimal comma is accepted; the value is stored as 7.25.
    EXPECT_TRUE(m->setData(m->index(0, fmAutoCal->autoModel->ColumnOf(PointField(2))),
                           QStringLiteral("7,25")));
    EXPECT_DOUBLE_EQ(table()->Value(0, PointField(2)).toDouble(), 7.25);

    // While a row is being edited the standard items are hidden.
    table()->MoveTo(0);
    // Put row 0 into edit state so that only the two evaluation items and the separator remain.
    table()->Edit();
    fmAutoCal->pmAutoTablePopup();
    EXPECT_EQ(visibleActions(menu),
              (QStringList{"Расчитать уровень по 6дБ", "Расчитать уровень по 10дБ", "-"}));
    // Cancel leaves edit state before read-only is switched back on; after that setData is
    // refused.
    table()->Cancel();
    menu->readOnlyItem->trigger();
    EXPECT_TRUE(pages::AutoCal::Grid()->ReadOnly());
    EXPECT_FALSE(m->setData(m->index(0, 3), 1.0));
}

TEST_F(AutoView, SaveAppendsTheExtensionAndReportsFailures) {
    fillSmallTable();
    QTemporaryDir dir;
    TPopupMenuEh* menu = pages::AutoCal::Menu();

    // Filter index 3 writes RTF, so ".rtf" is appended to the bare name. Index 0 appends ".txt"
    // even to a name that already ends in ".txt".
    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("report")), 3);  // MS Word
    menu->miSaveFileClick();
    ASSERT_TRUE(waitForJob(menu));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report.rtf"))));
    EXPECT_EQ(testenv::Prompter().lastDir, QStringLiteral("report"));
    // The wait window is hidden again once the job has finished.
    EXPECT_FALSE(menuWaiter->form->isVisible());

    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("table.txt")), 0);
    menu->miSaveFileClick();
    ASSERT_TRUE(waitForJob(menu));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("table.txt.txt"))));

    // Cancelled: nothing written, no wait window.
    menu->miSaveFileClick();
    EXPECT_FALSE(menu->Busy());

    // A folder that does not exist: the operator is told, the wait window goes.
    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("missing/report")), 4);
    testenv::Prompter().Answer(MsgOk);
    menu->miSaveFileClick();
    ASSERT_TRUE(waitForJob(menu));
    EXPECT_FALSE(menuWaiter->form->isVisible());
    ASSERT_FALSE(testenv::Prompter().shown.isEmpty());
    EXPECT_TRUE(
        testenv::Prompter().shown.last().text.contains(QStringLiteral("missing/report.xls")));
}

TEST_F(AutoView, CopyTakesTheSelectedRowsOnly) {
    fillSmallTable();
    TPopupMenuEh* menu = pages::AutoCal::Menu();
    // Nothing selected: the whole table is copied, five CRLFs for the title line and four rows.
    menu->miCopyClipBoardClick();
    ASSERT_TRUE(waitForJob(menu));
    QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 5);  // titles and four rows
    EXPECT_TRUE(text.startsWith(QStringLiteral("Частота\tУровень\tТочка 1")));

    auto* sel = pages::AutoCal::Grid()->selectionModel();
    // Rows 0, 2 and 3 selected: four CRLFs. Row 1, at 80.800 MHz, is missing, and the clipboard
    // also carries HTML, CSV and RTF.
    for (int r : {0, 2, 3})
        sel->select(fmAutoCal->autoModel->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    menu->miCopyClipBoardClick();
    ASSERT_TRUE(waitForJob(menu));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    text = mime->text();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 4);
    EXPECT_FALSE(text.contains(QStringLiteral("80.800 МГц")));
    EXPECT_TRUE(mime->hasHtml());
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/csv")));
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/rtf")));
}

TEST(GridExport, EveryFormatReadsBack) {
    GridSnapshot s;
    s.title = QStringLiteral("Таблица");
    s.headers = {QStringLiteral("Частота"), QStringLiteral("Точка 1"),
                 QStringLiteral("Примечание")};
    // The second row has a null value for "Точка 1", and the texts hold ";" and braces, which the
    // CSV and RTF writers must escape.
    s.rows = {{80.0, 5.25, QStringLiteral("а;б")}, {80.8, QVariant(), QStringLiteral("{x}")}};
    s.texts = {{"80.000 МГц", "5.25", "а;б"}, {"80.800 МГц", "", "{x}"}};

    QTemporaryDir dir;
    QString error;
    // Formats 1 .. 5 are, in the checks below, text, CSV, HTML, RTF and the workbook.
    for (int f = 1; f <= 5; ++f)
        ASSERT_TRUE(
            ExportToFile(s, ExportFormat(f), dir.filePath(QStringLiteral("t%1").arg(f)), &error))
            << error.toStdString();
    auto read = [&](int f) {
        QFile file(dir.filePath(QStringLiteral("t%1").arg(f)));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    const QString txt = QString::fromUtf8(read(1));
    EXPECT_EQ(txt.split(QStringLiteral("\r\n"))[1].split(QLatin1Char('\t')),
              (QStringList{"80.000 МГц", "5.25", "а;б"}));
    const QString csv = QString::fromUtf8(read(2));
    // Numbers as shown, with the decimal comma beside ";".
    EXPECT_TRUE(csv.contains(QStringLiteral("80,000;5,25;\"а;б\"\r\n"))) << csv.toStdString();
    // The null cell gives an empty field between separators; braces need no quoting in CSV.
    EXPECT_TRUE(csv.contains(QStringLiteral("80,800;;{x}\r\n")));
    const QString htm = QString::fromUtf8(read(3));
    EXPECT_TRUE(htm.contains(QStringLiteral("<th>Частота</th>")));
    EXPECT_TRUE(htm.contains(QStringLiteral("<td>5.25</td>")));
    const QByteArray rtf = read(4);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\{x\\}"));
    EXPECT_TRUE(rtf.contains("\\u1063?"));  // "Ч"
    // Three rows in RTF: the headers and two data rows.
    EXPECT_EQ(rtf.count("\\row"), 3);

    // The workbook, read back by an independent reader.
    QProcess py;
    // The script prints the sheet name, then each row's cell values as repr joined by "|".
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import sys, xlrd\n"
                  "b = xlrd.open_workbook(sys.argv[1])\n"
                  "sh = b.sheet_by_index(0)\n"
                  "print(sh.name)\n"
                  "for r in range(sh.nrows): print('|'.join(repr(c.value) for c in sh.row(r)))\n"),
              dir.filePath(QStringLiteral("t5"))});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines: the sheet name, the headers and two data rows.
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Таблица"));
    // A sheet name takes at most 31 characters and none of []:*?/\.
    s.title = QStringLiteral("Калибровка: 80/1000 МГц [точки] и ещё много слов");
    ASSERT_TRUE(
        ExportToFile(s, ExportFormat::Xls, dir.filePath(QStringLiteral("named.xls")), &error));
    QProcess name;
    name.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, xlrd\nprint(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).name)\n"),
         dir.filePath(QStringLiteral("named.xls"))});
    ASSERT_TRUE(name.waitForFinished(30000));
    // Cut to 31 characters, with ":", "/", "[" and "]" each replaced by "_": "Калибровка_ 80_1000
    // МГц _точки_" is exactly 31.
    EXPECT_EQ(QString::fromUtf8(name.readAllStandardOutput()).trimmed(),
              QStringLiteral("Калибровка_ 80_1000 МГц _точки_"));
    // These lines were read before the second export, so they still belong to the first workbook.
    EXPECT_EQ(lines[1], QStringLiteral("'Частота'|'Точка 1'|'Примечание'"));
    EXPECT_EQ(lines[2], QStringLiteral("80.0|5.25|'а;б'"));
    // The null cell reads back as an empty string, not a number.
    EXPECT_EQ(lines[3], QStringLiteral("80.8|''|'{x}'"));
}

TEST(GridExport, LargeWorkbookReadsBack) {
    // The largest calibration table: 5302 rows of 19 numbers.
    GridSnapshot s;
    for (int c = 0; c < 19; ++c) s.headers << QStringLiteral("Точка %1").arg(c);
    for (int r = 0; r < 5302; ++r) {
        QList<QVariant> row;
        for (int c = 0; c < 19; ++c) row << r + c * 0.5;
        s.rows << row;
    }
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(
        ExportToFile(s, ExportFormat::Xls, dir.filePath(QStringLiteral("big.xls")), &error));
    QProcess py;
    py.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd\nsh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "print(sh.nrows, sh.ncols, sh.cell_value(5302, 18))\n"),
         dir.filePath(QStringLiteral("big.xls"))});
    ASSERT_TRUE(py.waitForFinished(60000));
    // 5303 rows count the header row. Cell (5302, 18) is data row r = 5301, column 18: 5301 + 18 ×
    // 0.5 = 5310.0.
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
              QStringLiteral("5303 19 5310.0"))
        << py.readAllStandardError().toStdString();
}

TEST_F(AutoView, EverySeriesHasItsOwnColour) {
    // Every pair of the 17 series is compared, so no two curves share a pen colour.
    ASSERT_EQ(fmAutoCal->series.size(), 17);
    for (int a = 0; a < 17; ++a)
        for (int b = a + 1; b < 17; ++b)
            EXPECT_NE(fmAutoCal->series[a]->pen().color(), fmAutoCal->series[b]->pen().color())
                << "series " << a + 1 << " and " << b + 1;
    EXPECT_EQ(fmAutoCal->series[1]->pen().color(), QColor(0, 128, 0));   // green
    EXPECT_EQ(fmAutoCal->series[11]->pen().color(), QColor(0, 255, 0));  // lime
}

TEST_F(AutoView, ARightClickNeverNarrowsTheExport) {
    fillSmallTable();
    zuva::CDataGrid* grid = pages::AutoCal::Grid();
    TPopupMenuEh* menu = pages::AutoCal::Menu();
    auto clickRow = [&](int row, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
        const QRect cell = grid->visualRect(fmAutoCal->autoModel->index(row, 1));
        QTest::mouseClick(grid->viewport(), button, mods, cell.center());
    };
    // One CRLF belongs to the title line, so subtracting one leaves the number of copied rows.
    auto copiedRows = [&] {
        menu->miCopyClipBoardClick();
        EXPECT_TRUE(waitForJob(menu));
        return QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")) - 1;
    };
    // A plain click makes a row current: that is no selection.
    clickRow(1, Qt::LeftButton);
    EXPECT_TRUE(grid->SelectedRows().isEmpty());
    // A right click on another row opens the menu on it: still the whole table.
    clickRow(3, Qt::RightButton);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(copiedRows(), 4);
    // What is saved from it is named after the table, not the window.
    EXPECT_EQ(menu->Snapshot().title, QStringLiteral("Автоматическая калибровка"));
    // Rows chosen on purpose survive a right click elsewhere.
    clickRow(0, Qt::LeftButton);
    // Ctrl adds row 2 to the selection that the click on row 0 started.
    clickRow(2, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows(), (QList<int>{0, 2}));
    // The right click moves the current row but keeps the chosen rows, and only those two are
    // copied.
    clickRow(3, Qt::RightButton);
    EXPECT_EQ(grid->SelectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(copiedRows(), 2);
}

TEST_F(AutoView, TheFrequencyStaysInSightAndTheFooterCountsTheRows) {
    pages::AutoCal::SetPointsIndex(3);  // 16 points: wider than the grid
    testenv::Prompter().Answer(MsgYes);
    fmAutoCal->cbTypeSetupChange();
    fillSmallTable();
    zuva::CDataGrid* grid = pages::AutoCal::Grid();
    EXPECT_EQ(pages::AutoCal::Footer(), QStringLiteral("Строк = 4"));
    // A second view on the same model shows only column 0 and lies over the grid's left edge.
    QTableView* frozen = grid->FrozenView();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->model(), grid->model());
    EXPECT_FALSE(frozen->isColumnHidden(0));
    for (int c = 1; c < frozen->model()->columnCount(); ++c) EXPECT_TRUE(frozen->isColumnHidden(c));
    // Shrinking the grid makes the 16-point table wider than its viewport, so it can scroll.
    grid->resize(300, 200);
    QApplication::processEvents();
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0) << "the grid must scroll for this test";
    // Scrolled right, "Частота" is still drawn at the left edge, for every row.
    EXPECT_EQ(frozen->geometry().left(), grid->verticalHeader()->width() + grid->frameWidth());
    EXPECT_EQ(frozen->width(), grid->columnWidth(0));
    EXPECT_EQ(frozen->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Частота"));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // The frozen column follows the grid's vertical scroll, so each frequency stays beside its
    // row.
    EXPECT_EQ(frozen->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
    // Emptying the table updates the footer count to zero.
    table()->EmptyTable();
    EXPECT_EQ(pages::AutoCal::Footer(), QStringLiteral("Строк = 0"));
}

TEST(ChartAxes, LabelsStateTheTicksValue) {
    struct Case {
        double min, max;
        int ticks, maxDecimals, decimals;
    };
    // Decimals are the fewest that show every tick exactly, capped by maxDecimals. For example, 80
    // .. 90 over 5 ticks steps by 2.5, so 82.5 needs one; 0 .. 1 over 3 ticks steps by 0.5.
    const Case cases[] = {
        {80, 90, 5, 3, 1},     // 82.5, 87.5
        {80, 1000, 5, 3, 0},   // 310, 540, 770
        {0, 245, 5, 2, 2},     // 61.25
        {80, 84.08, 5, 3, 2},  // 81.02
        {1, 20, 5, 2, 2},      // 5.75: "#,##0.##" never shows more than two
        {0, 1, 3, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickDecimals(c.min, c.max, c.ticks, 0, c.maxDecimals), c.decimals)
            << c.min << ".." << c.max;
}

TEST_F(AutoView, TheFrequencyAxisLabelsEveryTickExactly) {
    // Setting the range alone updates the label format, matching the TickDecimals cases for the
    // same ranges.
    fmAutoCal->axisBottom->setRange(80, 90);
    EXPECT_EQ(fmAutoCal->axisBottom->labelFormat(), QStringLiteral("%.1f"));
    fmAutoCal->axisBottom->setRange(80, 1000);
    EXPECT_EQ(fmAutoCal->axisBottom->labelFormat(), QStringLiteral("%.0f"));
}
