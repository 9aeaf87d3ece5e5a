/*
 * Runs the field-immunity test page: a calibration file is loaded into mdTestTable, shown in a
 * grid and a level chart, and its settings are handed to an attached CImmunityRun. btOpenClick
 * fills the table, with forward power when a power file sits beside the calibration file, and then
 * fills the read-only file fields. AttachRun joins the run's signals to the grid, the now-playing
 * line and the chart. sbStartClick passes the journal gate, sends CurrentSettings and starts the
 * run. The widgets listed in the constructor send the settings again while a run goes, and
 * BindStoredProperties keeps widget values across sessions.
 */
#include "ftest43.h"

#include "tables/powerfile.h"

#include "widgets/f_wait.h"
#include "widgets/formutil.h"
#include "widgets/nowplaying.h"
#include "widgets/numberedit.h"
#include "platform/journal.h"
#include "platform/platform.h"
#include "widgets/propbind.h"
#include "platform/ulogclass.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/popupmenueh.h"
#include "instruments/modulation.h"
#include "instruments/probetypes.h"
#include "tables/cfiledata.h"
#include "tables/datasetmodel.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

using namespace zuva;

// The page's global pointer; the destructor clears it only when it still points to this instance.
TfmTest43* fmTest43 = nullptr;

namespace {
// Local references to the shared test-table column names, so the grid, chart and stop menu all use
// the same field names as TestTableFields.
const QString& kFreq = kTestFreq;
const QString& kLevel = kTestLevel;
const QString& kMark = kTestMark;
const QString& kStop = kTestStop;
}  // namespace

// Order matters: the table must exist before BuildControls builds the grid model on it, controls_
// needs the three buttons BuildControls makes, and the bindings need the finished widgets.
TfmTest43::TfmTest43(QWidget* parent)
    : zuva::CPage(
          QStringLiteral("fmTest43"),
          QStringLiteral("Проведение испытания на устойчивость к электромагнитному полу (F8)"),
          parent) {
    mdTestTable = new CDataSet(TestTableFields(), this);
    mdTestTable->setObjectName(QStringLiteral("mdTestTable"));
    BuildControls();
    // controls_ can only be built here, once the start, pause and stop buttons exist; the groups
    // and sbReaction are handed to it by pointer.
    controls_ = CRunControls(sbStart, sbPause, sbStop);
    controls_.LockWhileRunning({GroupFreq, GroupEut});
    controls_.OnWhileRunning({sbReaction});
    BindStoredProperties();
    // Controls that act during a run reach it at once.
    auto push = [this] {
        if (run) run->SetSettings(CurrentSettings());
    };
    connect(rbPower, &QCheckBox::toggled, this, push);
    connect(cbKompMod, &QCheckBox::toggled, this, push);
    connect(edKompMod, &zuva::CIntEdit::valueChanged, this, push);
    connect(edUpdatePeriod, &QComboBox::currentIndexChanged, this, push);
    // Sets the compensation controls from the current modulation before anything is loaded;
    // RefreshChart then draws the empty table and sets the footer to zero rows.
    cbModChange();
    RefreshChart();
}

// Clears the global only if it still names this page, so an older pointer to a newer page is left
// alone.
TfmTest43::~TfmTest43() {
    if (fmTest43 == this) fmTest43 = nullptr;
}

// Builds a fixed 250-pixel parameter column (file, modulation, run buttons, now-playing line,
// reaction note) and a splitter holding the grid and the chart. Object names set here are the keys
// that BindStoredProperties uses.
void TfmTest43::BuildControls() {
    QHBoxLayout* chartLayout = nullptr;
    GroupChart = MakePageFrame(this, &chartLayout);
    QVBoxLayout* params = nullptr;
    GroupParams = MakeColumn(GroupChart, "GroupParams", &params);

    GroupFile = MakeGroup(GroupParams, "GroupFile", QStringLiteral("Калибровочные данные"));
    auto* gfile = new QGridLayout(GroupFile);
    fileTestTable = new QLineEdit(GroupFile);
    fileTestTable->setObjectName(QStringLiteral("fileTestTable"));
    fileTestTable->setReadOnly(true);
    btOpen = MakeButton(GroupFile, "btOpen", QStringLiteral("Загрузить"));
    // Makes the file-summary fields: range ±1e6, no spin buttons, read-only, because they only
    // echo what btOpenClick read from the file.
    auto readOnlyNumber = [&](const char* name, int decimals, const QString& unit) {
        auto* e = new zuva::CNumberEdit(-1e6, 1e6, decimals, GroupFile);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDisplay(0, decimals, unit);
        e->setReadOnly(true);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return e;
    };
    edStartFreqMT = readOnlyNumber("edStartFreqMT", 3, QStringLiteral("МГц"));
    edEndFreqMT = readOnlyNumber("edEndFreqMT", 3, QStringLiteral("МГц"));
    edDefLevelMT = readOnlyNumber("edDefLevelMT", 3, QStringLiteral("В/м"));
    edStepMT = readOnlyNumber("edStepMT", 3, QString());
    // Starts on the blank third item until a file is loaded; btOpenClick then selects index 1 for
    // a percentage step and index 0 otherwise.
    cbTypeStepMT = MakeList(GroupFile, "cbTypeStepMT",
                            {QStringLiteral("МГц"), QStringLiteral("%"), QString()}, 2);
    cbTypeStepMT->setEnabled(false);
    meContinue = new QPlainTextEdit(GroupFile);
    meContinue->setObjectName(QStringLiteral("meContinue"));
    meContinue->setReadOnly(true);
    meContinue->setMaximumHeight(60);
    gfile->addWidget(fileTestTable, 0, 0, 1, 2);
    gfile->addWidget(btOpen, 1, 0, 1, 2);
    gfile->addWidget(MakeLabel(GroupFile, QStringLiteral("Начальная")), 2, 0);
    gfile->addWidget(edStartFreqMT, 2, 1);
    gfile->addWidget(MakeLabel(GroupFile, QStringLiteral("Конечная")), 3, 0);
    gfile->addWidget(edEndFreqMT, 3, 1);
    gfile->addWidget(MakeLabel(GroupFile, QStringLiteral("Напряженность")), 4, 0);
    gfile->addWidget(edDefLevelMT, 4, 1);
    gfile->addWidget(MakeLabel(GroupFile, QStringLiteral("Шаг")), 5, 0);
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(edStepMT, 1);
    stepRow->addWidget(cbTypeStepMT);
    gfile->addLayout(stepRow, 5, 1);
    gfile->addWidget(MakeLabel(GroupFile, QStringLiteral("Примечание")), 6, 0, 1, 2);
    gfile->addWidget(meContinue, 7, 0, 1, 2);
    connect(btOpen, &QPushButton::clicked, this, &TfmTest43::btOpenClick);

    GroupFreq = MakeGroup(GroupParams, "GroupFreq", QStringLiteral("Модуляция"));
    auto* gf = new QGridLayout(GroupFreq);
    cbMod = MakeList(GroupFreq, "cbMod", ModulationNames(), 0);
    ceDEPT = MakeNumber(GroupFreq, "ceDEPT", 1, 100, 1, 0, 1, QStringLiteral("%"), 80);
    cbKompMod = new QCheckBox(QStringLiteral("Компенсация"), GroupFreq);
    cbKompMod->setObjectName(QStringLiteral("cbKompMod"));
    edKompMod = new zuva::CIntEdit(0, 255, GroupFreq);
    edKompMod->setObjectName(QStringLiteral("edKompMod"));
    edKompMod->setValue(12);
    // Items are milliseconds read back by DwellMs with toInt; the default index 3 gives "1000", so
    // 1000 ms.
    edUpdatePeriod = MakeList(GroupFreq, "edUpdatePeriod",
                              {"200", "300", "500", "1000", "2000", "3000", "5000", "10000"}, 3);
    rbPower = new QCheckBox(QStringLiteral("Выключать"), GroupFreq);
    rbPower->setObjectName(QStringLiteral("rbPower"));
    rbPower->setToolTip(QStringLiteral("Выключать мощность между шагами"));
    // An indicator, not an input: mouse events pass through and it takes no focus; AttachRun
    // drives its checked state from the link's rfIndicators signal.
    rbTimer = new QRadioButton(QStringLiteral("Мощность"), GroupFreq);
    rbTimer->setObjectName(QStringLiteral("rbTimer"));
    rbTimer->setAttribute(Qt::WA_TransparentForMouseEvents);
    rbTimer->setFocusPolicy(Qt::NoFocus);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Тип")), 0, 0);
    gf->addWidget(cbMod, 0, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Глубина")), 1, 0);
    gf->addWidget(ceDEPT, 1, 1);
    gf->addWidget(cbKompMod, 2, 0);
    gf->addWidget(edKompMod, 2, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Время измерения")), 3, 0);
    gf->addWidget(edUpdatePeriod, 3, 1);
    gf->addWidget(rbPower, 4, 0);
    gf->addWidget(rbTimer, 4, 1);
    cbLevelOnPower = new QCheckBox(QStringLiteral("Уровень по мощности"), GroupFreq);
    cbLevelOnPower->setObjectName(QStringLiteral("cbLevelOnPower"));
    cbLevelOnPower->setToolTip(
        QStringLiteral("Подстраивать уровень генератора по прямой мощности калибровки"));
    ceTestField =
        MakeNumber(GroupFreq, "ceTestField", 0.1, 1000, 2, 0, 2, QStringLiteral("В/м"), 3);
    lbPowerFile =
        MakeLabel(GroupFreq, QStringLiteral("Прямая мощность: нет в файле"), "lbPowerFile");
    lbPowerFile->setWordWrap(true);
    gf->addWidget(cbLevelOnPower, 5, 0, 1, 2);
    auto* testFieldLabel = MakeLabel(GroupFreq, QStringLiteral("Уровень испытания, В/м"));
    testFieldLabel->setWordWrap(true);
    gf->addWidget(testFieldLabel, 6, 0);
    gf->addWidget(ceTestField, 6, 1);
    gf->addWidget(lbPowerFile, 7, 0, 1, 2);
    // Both start disabled; btOpenClick enables them only when the loaded forward-power file gives
    // a calibration field above zero.
    cbLevelOnPower->setEnabled(false);
    ceTestField->setEnabled(false);
    connect(cbMod, &QComboBox::currentIndexChanged, this, &TfmTest43::cbModChange);

    auto* run = new QHBoxLayout;
    sbStart = MakeButton(GroupParams, "sbStart", QStringLiteral("Старт"));
    sbPause = MakeButton(GroupParams, "sbPause", QStringLiteral("Пауза"));
    sbStop = MakeButton(GroupParams, "sbStop", QStringLiteral("Стоп"));
    sbPause->setEnabled(false);
    sbStop->setEnabled(false);
    run->addWidget(sbStart);
    run->addWidget(sbPause);
    run->addWidget(sbStop);
    edReaction = new QLineEdit(GroupParams);
    edReaction->setObjectName(QStringLiteral("edReaction"));
    edReaction->setPlaceholderText(QStringLiteral("Что произошло с ИО"));
    sbReaction = MakeButton(GroupParams, "sbReaction", QStringLiteral("Отметить реакцию ИО"));
    sbReaction->setEnabled(false);
    // An empty note falls back to a default phrase; the field is cleared after the signal, so each
    // click notes a fresh reaction.
    connect(sbReaction, &QPushButton::clicked, this, [this] {
        const QString text = edReaction->text().trimmed();
        emit reactionNoted(text.isEmpty() ? QStringLiteral("реакция ИО") : text);
        edReaction->clear();
    });
    connect(sbStart, &QPushButton::clicked, this, &TfmTest43::sbStartClick);
    connect(sbPause, &QPushButton::clicked, this, &TfmTest43::sbPauseClick);
    connect(sbStop, &QPushButton::clicked, this, &TfmTest43::sbStopClick);

    params->addWidget(GroupFile);
    params->addWidget(GroupFreq);
    params->addLayout(run);
    lbNowPlaying = new zuva::CNowPlaying(GroupParams);
    params->addWidget(lbNowPlaying);
    params->addWidget(edReaction);
    params->addWidget(sbReaction);
    params->addStretch(1);
    GroupParams->setFixedWidth(250);
    chartLayout->addWidget(GroupParams);

    auto* split = new QSplitter(Qt::Horizontal, GroupChart);
    auto* gridBox = new QWidget(split);
    auto* gl = new QVBoxLayout(gridBox);
    gl->setContentsMargins(0, 0, 0, 0);
    // Frequency shows three decimals with its unit and level shows none; for example 80.5 becomes
    // "80.500 МГц" and 123.4 becomes "123".
    testModel = new zuva::CDataSetModel(
        mdTestTable,
        {zuva::GridColumn{
             kFreq, QStringLiteral("Частота"),
             [](const QVariant& v) { return FormatFixedDecimals(v, 3) + QStringLiteral(" МГц"); }},
         zuva::GridColumn{kLevel, QStringLiteral("Уровень"),
                          [](const QVariant& v) { return FormatFixedDecimals(v, 0); }}},
        this);
    // Returns true only when it fills out. Column 0 gets a fixed colour pair when the row's stop
    // value is at least 1; other columns take their colours from MarkCellColors using the row's
    // mark and level.
    testModel->cellColors = [this](int row, int column, zuva::CellColors* out) {
        if (column == 0) {
            if (mdTestTable->Value(row, kStop).toInt() >= 1) {
                *out = {QColor(255, 255, 0), QColor(0, 0, 255)};
                return true;
            }
            return false;
        }
        return MarkCellColors(mdTestTable->Value(row, kMark).toInt(),
                              mdTestTable->Value(row, kLevel), out);
    };
    dfTestGrid = new zuva::CDataGrid(gridBox);
    dfTestGrid->setObjectName(QStringLiteral("dfTestGrid"));
    dfTestGrid->SetTableName(QStringLiteral("Испытание"));
    dfTestGrid->SetModel(testModel);
    dfTestGrid->SetFrozenFirstColumn(true);
    dfTestGrid->setColumnWidth(0, 105);
    dfTestGrid->setColumnWidth(1, 70);
    lbFooter = MakeLabel(gridBox, QStringLiteral("Строк = 0"), "lbFooter");
    gl->addWidget(dfTestGrid, 1);
    gl->addWidget(lbFooter);
    gridBox->setMinimumWidth(245);

    // The stop actions act on the grid's current row; pmTable43Popup passes the grid to the menu
    // each time it opens.
    pmTable43 = new TPopupMenuEh(this);
    pmTable43->setObjectName(QStringLiteral("pmTable43"));
    mnStopOn =
        pmTable43->addAction(QStringLiteral("Сделать остановку"), this, &TfmTest43::mnStopOnClick);
    mnStopOff =
        pmTable43->addAction(QStringLiteral("Убрать остановку"), this, &TfmTest43::mnStopOffClick);
    mnClearAllStops = pmTable43->addAction(QStringLiteral("Очистеть все остановки"), this,
                                           &TfmTest43::mnClearAllStopsClick);
    pmTable43->setDBGrid(dfTestGrid);
    pmTable43->addEhMenu(TYPEUSER_DEFAULT);
    connect(pmTable43, &QMenu::aboutToShow, this, &TfmTest43::pmTable43Popup);

    auto* chartBox = new QWidget(split);
    auto* cl = new QVBoxLayout(chartBox);
    cl->setContentsMargins(0, 0, 0, 0);
    sbRefresh = MakeButton(chartBox, "sbRefresh", QStringLiteral("Обновить"));
    connect(sbRefresh, &QPushButton::clicked, this, &TfmTest43::sbRefreshClick);
    // The left axis starts at 0–255; sbRefreshClick later widens it from the plotted levels.
    auto* chart = MakeTableChart(QStringLiteral("График значений таблицы для генератора"),
                                 QStringLiteral("В/м"), &axisBottom, &axisLeft);
    axisLeft->setRange(0, 255);
    levelSeries = new QLineSeries(chart);
    levelSeries->setName(QStringLiteral("Основной график уровней"));
    levelSeries->setPen(QPen(Qt::red, 2));
    levelSeries->setPointsVisible(true);
    // Stop points are drawn at the row's frequency and its stop value, which mnStopOnClick sets to
    // the row's level, so a stop sits on the level curve.
    stopSeries = new QScatterSeries(chart);
    stopSeries->setName(QStringLiteral("Точки остановки"));
    stopSeries->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    stopSeries->setColor(Qt::green);
    stopSeries->setMarkerSize(9);
    for (QXYSeries* s :
         {static_cast<QXYSeries*>(levelSeries), static_cast<QXYSeries*>(stopSeries)}) {
        AddTableSeries(chart, s, axisBottom, axisLeft);
    }
    DBChart1 = new QChartView(chart, chartBox);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    GroupEut = new QGroupBox(QStringLiteral("Испытуемое изделие"), chartBox);
    GroupEut->setObjectName(QStringLiteral("GroupEut"));
    auto* ge = new QGridLayout(GroupEut);
    edEut = new QLineEdit(GroupEut);
    edEut->setObjectName(QStringLiteral("edEut"));
    edEutMode = new QLineEdit(GroupEut);
    edEutMode->setObjectName(QStringLiteral("edEutMode"));
    edDeviations = new QLineEdit(GroupEut);
    edDeviations->setObjectName(QStringLiteral("edDeviations"));
    edDeviations->setPlaceholderText(QStringLiteral("нет"));
    const QString none = QStringLiteral("не указана");
    cbPolarization = MakeCodeList(GroupEut, "cbPolarization", none, zuva::Polarizations());
    cbEutFace = MakeCodeList(GroupEut, "cbEutFace", none, zuva::EutFaces());
    cbCriterion = MakeCodeList(GroupEut, "cbCriterion", QStringLiteral("не указан"),
                               {{QStringLiteral("A"), QStringLiteral("A")},
                                {QStringLiteral("B"), QStringLiteral("B")},
                                {QStringLiteral("C"), QStringLiteral("C")}});
    // Two pairs a line: the page keeps the width it had.
    const QList<QPair<QString, QWidget*>> fields{{QStringLiteral("Изделие"), edEut},
                                                 {QStringLiteral("Режим"), edEutMode},
                                                 {QStringLiteral("Поляризация"), cbPolarization},
                                                 {QStringLiteral("Сторона ИО"), cbEutFace},
                                                 {QStringLiteral("Критерий"), cbCriterion},
                                                 {QStringLiteral("Отклонения"), edDeviations}};
    // Two fields per row: i / 2 is the grid row and (i % 2) * 2 the label column. For example, i =
    // 3 ("Сторона ИО") goes to row 1 with its label in column 2 and its widget in column 3. The
    // Ignored horizontal policy lets the widgets shrink to 60 pixels instead of widening the page.
    for (int i = 0; i < fields.size(); ++i) {
        ge->addWidget(MakeLabel(GroupEut, fields[i].first), i / 2, (i % 2) * 2);
        ge->addWidget(fields[i].second, i / 2, (i % 2) * 2 + 1);
        fields[i].second->setMinimumWidth(60);
        fields[i].second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Only the widget columns 1 and 3 take extra width; the label columns keep their natural size.
    ge->setColumnStretch(1, 1);
    ge->setColumnStretch(3, 1);
    cl->addWidget(GroupEut);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(sbRefresh);
    cl->addLayout(bar);
    cl->addWidget(DBChart1, 1);
    split->addWidget(gridBox);
    split->addWidget(chartBox);
    split->setStretchFactor(1, 1);
    chartLayout->addWidget(split, 1);
}

// Each key is the widget's path of object names inside the page plus the property, all in the
// "TestTable" storage. Renaming a widget or group changes its key, and the stored value is no
// longer found. After a load the modulation-dependent controls are reapplied.
void TfmTest43::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("TestTable"));
    s.AfterLoadProps = [this] { PropStorageEh1AfterLoadProps(); };
    const QString p = QStringLiteral("GroupChart.GroupParams.");
    BindText(s, p + "GroupFile.fileTestTable.<P>.Text", fileTestTable);
    BindChecked(s, p + "GroupFreq.cbKompMod.<P>.Checked", cbKompMod);
    BindItemIndex(s, p + "GroupFreq.cbMod.<P>.ItemIndex", cbMod);
    BindValue(s, p + "GroupFreq.ceDEPT.<P>.Value", ceDEPT);
    BindValue(s, p + "GroupFreq.edKompMod.<P>.Value", edKompMod);
    BindItemIndex(s, p + "GroupFreq.edUpdatePeriod.<P>.ItemIndex", edUpdatePeriod);
    const QString e = QStringLiteral("GroupChart.GroupEut.");
    BindText(s, e + "edEut.<P>.Text", edEut);
    BindText(s, e + "edEutMode.<P>.Text", edEutMode);
    BindText(s, e + "edDeviations.<P>.Text", edDeviations);
    BindItemIndex(s, e + "cbPolarization.<P>.ItemIndex", cbPolarization);
    BindItemIndex(s, e + "cbEutFace.<P>.ItemIndex", cbEutFace);
    BindItemIndex(s, e + "cbCriterion.<P>.ItemIndex", cbCriterion);
}

// Texts are trimmed; the three lists give the code stored as item data, not the shown text.
zuva::EutDetails TfmTest43::Eut() const {
    zuva::EutDetails d;
    d.name = edEut->text().trimmed();
    d.mode = edEutMode->text().trimmed();
    d.polarization = cbPolarization->currentData().toString();
    d.face = cbEutFace->currentData().toString();
    d.criterion = cbCriterion->currentData().toString();
    d.deviations = edDeviations->text().trimmed();
    return d;
}

// Modulation index 0 disables compensation; the checkbox and value keep their state and are still
// sent in the settings.
void TfmTest43::cbModChange() {
    const bool enable = cbMod->currentIndex() != 0;
    cbKompMod->setEnabled(enable);
    edKompMod->setEnabled(enable);
}

void TfmTest43::PropStorageEh1AfterLoadProps() {
    cbModChange();
}

// Parses the selected item; for example "500" gives 500. Text that is not a number would give 0
// through QString::toInt.
int TfmTest43::DwellMs() const {
    return edUpdatePeriod->currentText().toInt();
}

// Rows with an invalid frequency or level are left off the level curve, but the footer still
// counts every row. The bottom axis runs from the first to the last plotted frequency; for a
// single row at 80 MHz, or a last frequency not above the first, it becomes 80–81.
void TfmTest43::RefreshChart() {
    QList<QPointF> levels;
    QList<QPointF> stops;
    for (int r = 0; r < mdTestTable->RecordCount(); ++r) {
        const QVariant f = mdTestTable->Value(r, kFreq);
        const QVariant l = mdTestTable->Value(r, kLevel);
        const QVariant st = mdTestTable->Value(r, kStop);
        if (f.isValid() && l.isValid()) levels.append(QPointF(f.toDouble(), l.toDouble()));
        if (f.isValid() && st.isValid() && st.toInt() >= 1)
            stops.append(QPointF(f.toDouble(), st.toDouble()));
    }
    levelSeries->replace(levels);
    stopSeries->replace(stops);
    if (!levels.isEmpty()) {
        const double first = levels.first().x();
        const double last = levels.last().x();
        axisBottom->setRange(first, last > first ? last : first + 1);
    }
    lbFooter->setText(QStringLiteral("Строк = %1").arg(mdTestTable->RecordCount()));
}

// RefreshChart runs first, so the range comes from the table's current levels. When all levels are
// equal the range is padded; for example, all 100 with a default level of 10 gives min 99 and max
// 110.
void TfmTest43::sbRefreshClick() {
    RefreshChart();
    if (levelSeries->count() == 0) return;  // no data: keep the axis
    // Starting at max 0 and min 255 means the range passed on always reaches at least from the
    // lowest level up to 0 and from the highest down to 255.
    double max = 0;
    double min = 255;
    for (const QPointF& p : levelSeries->points()) {
        max = std::max(max, p.y());
        min = std::min(min, p.y());
    }
    if (!(max > min)) {
        max = min + edDefLevelMT->value();
        min = min - 1;
    }
    WidenAxis(axisLeft, min, max, &axisScaled_);
}

// A cancelled dialog returns at once. An unreadable file returns before any widget or the table
// changes. After a good read the table is filled first, then the summary fields, then the chart.
// Problems are shown only after the waiter stops.
void TfmTest43::btOpenClick() {
    const QString path =
        Prompter().openFileName(QStringLiteral("Калибровочные данные"), fileTestTable->text(),
                                QStringLiteral("Калибровочные данные (*.zvs)"));
    if (path.isEmpty()) return;
    CFileData file;
    file.SetFileName(path);
    const bool loaded = file.Load();
    if (!ReportUnreadable(file, loaded)) return;  // nothing read: the table stays
    CWaiter waiter(255);
    waiter.Show();
    fileTestTable->setText(path);
    // The forward power beside the file, when its calibration had a meter.
    PowerFile power;
    QString powerError;
    const PowerFileState powerState = LoadPowerFileFor(path, &power, &powerError);
    const QList<RefusedRow> refused =
        FillTestTable(*mdTestTable, file, powerState == PowerFileState::Loaded ? &power : nullptr);
    // With no loaded power file the calibration field is 0; level-on-power is then disabled and
    // unchecked, so CurrentSettings cannot send it.
    calFieldVm_ = powerState == PowerFileState::Loaded ? power.fieldVm : 0;
    cbLevelOnPower->setEnabled(calFieldVm_ > 0);
    ceTestField->setEnabled(calFieldVm_ > 0);
    if (calFieldVm_ > 0) {
        ceTestField->setValue(calFieldVm_);
        lbPowerFile->setText(QStringLiteral("Мощность калибровки: %1 строк, %2 В/м")
                                 .arg(power.rows.size())
                                 .arg(calFieldVm_));
    } else {
        cbLevelOnPower->setChecked(false);
        lbPowerFile->setText(powerState == PowerFileState::Refused
                                 ? QStringLiteral("Прямая мощность не принята")
                                 : QStringLiteral("Прямая мощность: нет в файле"));
    }
    edStartFreqMT->setValue(file.GetStartFreq());
    edEndFreqMT->setValue(file.GetEndFreq());
    cbTypeStepMT->setCurrentIndex(file.GetTypeStep() ? 1 : 0);
    edDefLevelMT->setValue(file.GetDefLevel());
    edStepMT->setValue(file.GetStep());
    meContinue->setPlainText(
        file.GetNote().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
    sbRefreshClick();
    waiter.Stop();
    RefreshChart();
    // After what was read is on the page: the rows left out and why.
    QStringList problems;
    if (!refused.isEmpty())
        problems << QStringLiteral("Строки не загружены и не будут проиграны:\n") +
                        RefusedRowsText(refused);
    if (powerState == PowerFileState::Refused)
        problems << QStringLiteral("Прямая мощность калибровки не принята:\n") + powerError;
    if (file.MissingRows() > 0)
        problems << QStringLiteral("В заголовке объявлено строк: %1, в файле найдено: %2.")
                        .arg(file.Header.Count)
                        .arg(file.RowCount());
    if (!problems.isEmpty())
        Prompter().message(
            MsgIcon::Warning, QStringLiteral("Внимание!"),
            QStringLiteral("Файл: %1\n\n").arg(path) + problems.join(QStringLiteral("\n\n")),
            MsgOk);
}

// The page becomes the run's parent, so the run is deleted with the page. rowStarted selects the
// row and shows its frequency, level and the dwell from the run's own settings rather than from
// the widgets. stopReached selects the row and clears the now-playing line. rowDone redraws the
// chart.
void TfmTest43::AttachRun(CImmunityRun* test) {
    run = test;
    run->setParent(this);
    connect(&run->Link(), &CGeneratorLink::rfIndicators, rbTimer, &QRadioButton::setChecked);
    connect(run, &IRun::stateChanged, this, &TfmTest43::ShowState);
    connect(run, &IRun::finished, this, &TfmTest43::ShowEnded);
    connect(run, &CImmunityRun::rowDone, this, &TfmTest43::RefreshChart);
    connect(run, &CImmunityRun::rowStarted, this, [this](int row, double mhz, int level) {
        dfTestGrid->FollowRow(row);
        lbNowPlaying->Show(mhz, level, run->Settings().dwellMs);
    });
    connect(run, &CImmunityRun::stopReached, this, [this](int row) {
        dfTestGrid->FollowRow(row);
        lbNowPlaying->Clear();
    });
}

// Level-on-power is sent only when it is checked and a calibration field was loaded; otherwise the
// test field goes as 0. Depth is truncated to an integer, so 80.0 gives 80.
ImmunitySettings TfmTest43::CurrentSettings() const {
    ImmunitySettings st;
    st.file = fileTestTable->text();
    st.dwellMs = DwellMs();
    st.modulation = cbMod->currentIndex();
    st.depth = static_cast<int>(ceDEPT->value());
    st.compensate = cbKompMod->isChecked();
    st.compensation = edKompMod->value();
    st.outputOffBetweenRows = rbPower->isChecked();
    st.levelOnPower = cbLevelOnPower->isChecked() && calFieldVm_ > 0;
    st.calFieldVm = calFieldVm_;
    st.testFieldVm = st.levelOnPower ? ceTestField->value() : 0;
    return st;
}

// While running, the grid is disabled, so the current row and the stops cannot change under the
// run. The now-playing line is held in any other state.
void TfmTest43::ShowState(RunState state) {
    const bool running = state == RunState::Running;
    controls_.Show(state);
    lbNowPlaying->Hold(!running);
    dfTestGrid->setEnabled(!running);
}

// Also the fallback when Start fails, so the buttons and the line return to their idle state.
void TfmTest43::ShowEnded() {
    lbNowPlaying->Clear();
    controls_.Ended();
    RefreshChart();
}

void TfmTest43::sbStartClick() {
    if (!run) return;
    // Nothing goes to the generator before the journal is settled.
    CPrompterOperator op;
    // The journal gate applies only when the generator link is connected; without a connection the
    // run starts without asking.
    if (run->Link().Connected() && !RunStartGate(journal, RunKind::ImmunityTest, op)) return;
    run->SetSettings(CurrentSettings());
    // The journal states the EUT as the run began: it stays as it was.
    controls_.Started();
    // controls_ is put in its running state before Start, so a false return needs ShowEnded to
    // undo that.
    if (!run->Start()) ShowEnded();
}

void TfmTest43::sbPauseClick() {
    CRunControls::PauseOrResume(run);
}

void TfmTest43::sbStopClick() {
    if (run) run->Stop();
}

// Falls back to the table's record number when the grid has no current index, and does nothing for
// a negative row. The stop takes the row's level as its value; elsewhere only values of at least 1
// count as stops, so a row with level 0 gets no visible stop.
void TfmTest43::mnStopOnClick() {
    const QModelIndex cur = dfTestGrid->currentIndex();
    const int row = cur.isValid() ? cur.row() : mdTestTable->RecNo();
    if (row < 0) return;
    mdTestTable->SetValue(row, mdTestTable->FieldIndex(kStop), mdTestTable->Value(row, kLevel));
    RefreshChart();
}

// Writing 0 removes the stop, because the grid, chart and clear-all treat only values of at least
// 1 as stops.
void TfmTest43::mnStopOffClick() {
    const QModelIndex cur = dfTestGrid->currentIndex();
    const int row = cur.isValid() ? cur.row() : mdTestTable->RecNo();
    if (row < 0) return;
    mdTestTable->SetValue(row, mdTestTable->FieldIndex(kStop), 0);
    RefreshChart();
}

// Saves the record number and restores it after the loop, with controls disabled while values
// change; only rows holding a stop are written.
void TfmTest43::mnClearAllStopsClick() {
    CWaiter waiter(255);
    waiter.Show();
    const int row = mdTestTable->RecNo();
    mdTestTable->DisableControls();
    const int stop = mdTestTable->FieldIndex(kStop);
    for (int r = 0; r < mdTestTable->RecordCount(); ++r)
        if (mdTestTable->Value(r, stop).toInt() >= 1) mdTestTable->SetValue(r, stop, 0);
    mdTestTable->MoveTo(row);
    mdTestTable->EnableControls();
    RefreshChart();
}

void TfmTest43::pmTable43Popup() {
    pmTable43->onPopup(dfTestGrid);
}

// Selects column 0 of the row, the frozen frequency column.
void TfmTest43::SelectRow(int row) {
    dfTestGrid->setCurrentIndex(testModel->index(row, 0));
}

// The index change updates the compensation controls through the connected signal; cbMod is not
// among the controls that push settings to a running run.
void TfmTest43::SetModulation(int index) {
    cbMod->setCurrentIndex(index);
}
