/*
 * Page that checks an amplifier's saturation. It shows a control panel on the left, and on the
 * right a grid over the mdSaturationTable data set and a chart of its saturation and tolerance
 * columns. Rows come from a manual calibration table through acLoadExecute. A CSaturationRun
 * handed in by AttachRun does the measuring, and its stateChanged, finished, rowSetUp and rowDone
 * signals drive the buttons, the elapsed-time clock, the followed grid row and the chart. Start
 * and Stop do nothing until AttachRun has set run.
 */
#include "fsaturation.h"

#include "widgets/f_wait.h"
#include "widgets/formutil.h"
#include "widgets/nowplaying.h"
#include "widgets/numberedit.h"
#include "platform/journal.h"
#include "platform/platform.h"
#include "platform/ulogclass.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/popupmenueh.h"
#include "immunity/saturation.h"
#include "tables/datasetmodel.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include "widgets/propbind.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

using namespace zuva;

// Global pointer to the page; the destructor resets it only when it still points to this page.
TfmSaturation* fmSaturation = nullptr;

namespace {
const QString kFreq = QStringLiteral("frequency");
const QString kLevel = QStringLiteral("level");
}  // namespace

TfmSaturation::TfmSaturation(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmSaturation"),
                  QStringLiteral("Проверка насыщения Усилителя (F7)"), parent) {
    // The data set is made before BuildControls, which builds the grid model and the cell
    // colouring over it. RefreshChart then needs the chart axes that BuildControls creates.
    mdSaturationTable = new CDataSet(SaturationTableFields(), this);
    mdSaturationTable->setObjectName(QStringLiteral("mdSaturationTable"));
    BuildControls();
    RefreshChart();
}

TfmSaturation::~TfmSaturation() {
    if (fmSaturation == this) fmSaturation = nullptr;
}

void TfmSaturation::BuildControls() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* left = new QWidget(this);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    left->setFixedWidth(230);

    auto* box = MakeGroup(left, "GroupRun", QStringLiteral("Проверка насыщения"));
    auto* g = new QGridLayout(box);
    btLoad = MakeButton(box, "btLoad", QStringLiteral("Загрузить Калибровку"));
    sbStart = MakeButton(box, "sbStart", QStringLiteral("Старт"));
    sbPause = MakeButton(box, "sbPause", QStringLiteral("Пауза"));
    sbStop = MakeButton(box, "sbStop", QStringLiteral("Стоп"));
    sbPause->setEnabled(false);
    sbStop->setEnabled(false);
    // MeasureMs parses the chosen text as an integer, so each entry here is a period in
    // milliseconds.
    edUpdatePeriod =
        MakeList(box, "edUpdatePeriod", {"200", "300", "500", "1000", "2000", "5000"}, 3);
    edLevel = new zuva::CNumberEdit(1, 1500, 0, box);
    edLevel->setObjectName(QStringLiteral("edLevel"));
    edLevel->SetDisplay(0, 0, QStringLiteral("в/м."));
    // Shows the level set from the manual table on load; the user cannot edit it.
    edLevel->setReadOnly(true);
    edLevel->setButtonSymbols(QAbstractSpinBox::NoButtons);
    clockCalc = MakeLabel(box, QStringLiteral("00:00"), "clockCalc");
    QFont cf = clockCalc->font();
    cf.setPixelSize(20);
    cf.setBold(true);
    clockCalc->setFont(cf);
    clockCalc->setAlignment(Qt::AlignCenter);
    rbTimer = new QRadioButton(QStringLiteral("Время измерения"), box);
    rbTimer->setObjectName(QStringLiteral("rbTimer"));
    // An indicator only: mouse and focus pass it by, and the generator link's rfIndicators signal
    // checks and unchecks it.
    rbTimer->setAttribute(Qt::WA_TransparentForMouseEvents);
    rbTimer->setFocusPolicy(Qt::NoFocus);
    g->addWidget(btLoad, 0, 0, 1, 3);
    g->addWidget(sbStart, 1, 0);
    g->addWidget(sbStop, 1, 1, 1, 2);
    g->addWidget(sbPause, 6, 0, 1, 3);
    g->addWidget(MakeLabel(box, QStringLiteral("Измерение, мс")), 2, 0, 1, 2);
    g->addWidget(edUpdatePeriod, 2, 2);
    g->addWidget(MakeLabel(box, QStringLiteral("Уровень поля")), 3, 0, 1, 2);
    g->addWidget(edLevel, 3, 2);
    g->addWidget(rbTimer, 4, 0, 1, 3);
    g->addWidget(clockCalc, 5, 0, 1, 3);
    lbNowPlaying = new zuva::CNowPlaying(box);
    g->addWidget(lbNowPlaying, 7, 0, 1, 3);
    lbStep = MakeLabel(box, QString(), "lbStep");
    cbPolarization =
        MakeCodeList(box, "cbPolarization", QStringLiteral("не указана"), zuva::Polarizations());
    g->addWidget(MakeLabel(box, QStringLiteral("Поляризация")), 8, 0, 1, 2);
    g->addWidget(cbPolarization, 8, 2);
    g->addWidget(lbStep, 9, 0, 1, 3);
    // The polarization choice is bound to the "Saturation" storage, so the chosen item is kept
    // under that key.
    BindItemIndex(CreateStorage(QStringLiteral("Saturation")),
                  QStringLiteral("GroupRun.cbPolarization.<P>.ItemIndex"), cbPolarization);
    ll->addWidget(box);
    ll->addStretch(1);
    layout->addWidget(left);

    // Each button and its shortcut go through one action: the button's click triggers it. The
    // shortcut, scoped to this page and its children, works only while focus is inside the page.
    auto makeAction = [&](const char* name, const QString& caption, const QString& hint,
                          const QKeySequence& key, void (TfmSaturation::*handler)(),
                          QPushButton* button) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, handler);
        connect(button, &QPushButton::clicked, a, &QAction::trigger);
        button->setToolTip(hint);
        return a;
    };
    acLoad = makeAction("acLoad", QStringLiteral("Загрузить Калибровку"),
                        QStringLiteral("Загрузить данный по калибровки поля"),
                        QKeySequence(Qt::CTRL | Qt::Key_L), &TfmSaturation::acLoadExecute, btLoad);
    acStart =
        makeAction("acStart", QStringLiteral("Старт"),
                   QStringLiteral("Запустить проверку режима насыщения усилителя"),
                   QKeySequence(Qt::CTRL | Qt::Key_S), &TfmSaturation::acStartExecute, sbStart);
    acPause = makeAction(
        "acPause", QStringLiteral("Пауза"), QStringLiteral("Приостановить процесс тестирования"),
        QKeySequence(Qt::CTRL | Qt::Key_P), &TfmSaturation::acPauseExecute, sbPause);
    acStop = makeAction("acStop", QStringLiteral("Стоп"),
                        QStringLiteral("Остановить процесс тестирования"),
                        QKeySequence(Qt::CTRL | Qt::Key_Q), &TfmSaturation::acStopExecute, sbStop);
    controls_ = CRunControls(sbStart, sbPause, sbStop);
    // btLoad and the start and load actions are handed to the run controls together with the three
    // buttons.
    controls_.LockWhileRunning({btLoad}, {acStart, acLoad});
    connect(edUpdatePeriod, &QComboBox::currentIndexChanged, this,
            &TfmSaturation::edUpdatePeriodChange);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* gridBox = new QWidget(split);
    auto* gl = new QVBoxLayout(gridBox);
    gl->setContentsMargins(0, 0, 0, 0);
    // fixed(d) returns a new formatter holding its own copy of d, so each column keeps its own
    // number of decimals.
    auto fixed = [](int d) { return [d](const QVariant& v) { return FormatFixedDecimals(v, d); }; };
    saturationModel = new zuva::CDataSetModel(
        mdSaturationTable,
        {zuva::GridColumn{
             kFreq, QStringLiteral("Частота"),
             [](const QVariant& v) { return FormatFixedDecimals(v, 3) + QStringLiteral(" МГц"); }},
         zuva::GridColumn{kLevel, QStringLiteral("Уровень"), fixed(0)},
         zuva::GridColumn{QStringLiteral("FieldCalc"), QStringLiteral("Калибровка"), fixed(2)},
         zuva::GridColumn{QStringLiteral("FieldTest"), QStringLiteral("Испытание"), fixed(2)},
         // With the stand's power meter: the forward power's drop, the verdict.
         zuva::GridColumn{QStringLiteral("FwdDrop"), QStringLiteral("Спад прямой, дБ"), fixed(2)}},
        this);
    // Only column 1, the level, is coloured; all other columns return false. The colours follow
    // the row's IS_SEL flag and its level value.
    saturationModel->cellColors = [this](int row, int column, zuva::CellColors* out) {
        if (column != 1) return false;
        return MarkCellColors(mdSaturationTable->Value(row, QStringLiteral("IS_SEL")).toInt(),
                              mdSaturationTable->Value(row, kLevel), out);
    };
    dfSaturationGrid = new zuva::CDataGrid(gridBox);
    dfSaturationGrid->setObjectName(QStringLiteral("dfSaturationGrid"));
    dfSaturationGrid->SetTableName(QStringLiteral("Насыщение усилителя"));
    dfSaturationGrid->SetModel(saturationModel);
    // Sets widths for the five columns; the loop covers columns 2 to 4.
    dfSaturationGrid->SetFrozenFirstColumn(true);
    dfSaturationGrid->setColumnWidth(0, 105);
    dfSaturationGrid->setColumnWidth(1, 70);
    for (int c = 2; c < 5; ++c) dfSaturationGrid->setColumnWidth(c, 90);
    lbFooter = MakeLabel(gridBox, QStringLiteral("Строк = 0"), "lbFooter");
    gl->addWidget(dfSaturationGrid, 1);
    gl->addWidget(lbFooter);
    gridBox->setMinimumWidth(300);

    pmSaturationTable = new TPopupMenuEh(this);
    pmSaturationTable->setObjectName(QStringLiteral("pmSaturationTable"));
    // The page's own items go in before setDBGrid and addEhMenu, so they head the menu, with the
    // copy and save items after the separators.
    pmSaturationTable->addAction(acLoad);
    pmClean = pmSaturationTable->addAction(QStringLiteral("Удалить таблицу"), this,
                                           &TfmSaturation::pmCleanClick);
    pmSaturationTable->addSeparator();
    pmSaturationTable->setDBGrid(dfSaturationGrid);
    // TYPEUSER_DEFAULT leaves out the read-only switch.
    pmSaturationTable->addEhMenu(TYPEUSER_DEFAULT);
    // This handler runs after the menu's own aboutToShow handler and names this grid as the
    // sender, so onPopup falls back to it when no grid has focus.
    connect(pmSaturationTable, &QMenu::aboutToShow, this, &TfmSaturation::pmSaturationTablePopup);

    auto* chartBox = new QWidget(split);
    auto* cl = new QVBoxLayout(chartBox);
    cl->setContentsMargins(0, 0, 0, 0);
    sbRefresh = MakeButton(chartBox, "sbRefresh", QStringLiteral("Обновить"));
    connect(sbRefresh, &QPushButton::clicked, this, &TfmSaturation::sbRefreshClick);
    auto* chart = MakeTableChart(QStringLiteral("График значений результатов насыщения усилителя"),
                                 QStringLiteral("В/м"), &axisBottom, &axisLeft);
    axisLeft->setRange(1, 20);  // fixed until data widen it
    saturationSeries = new QLineSeries(chart);
    saturationSeries->setName(QStringLiteral("Основной график уровней"));
    saturationSeries->setPen(QPen(Qt::red, 2));
    saturationSeries->setPointsVisible(true);
    tolMaxSeries = new QLineSeries(chart);
    tolMaxSeries->setName(QStringLiteral("Толерантность max"));
    tolMaxSeries->setPen(QPen(QColor(0, 255, 0), 1));
    tolMinSeries = new QLineSeries(chart);
    tolMinSeries->setName(QStringLiteral("Толерантность min"));
    tolMinSeries->setPen(QPen(QColor(0, 255, 0), 1));
    for (QLineSeries* s : {saturationSeries, tolMaxSeries, tolMinSeries}) {
        AddTableSeries(chart, s, axisBottom, axisLeft);
    }
    DBChart1 = new QChartView(chart, chartBox);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(sbRefresh);
    cl->addLayout(bar);
    cl->addWidget(DBChart1, 1);
    split->addWidget(gridBox);
    split->addWidget(chartBox);
    split->setStretchFactor(1, 1);
    split->setSizes({380, 420});
    layout->addWidget(split, 1);

    // Ticks once a second only while a run is running; ShowState starts and stops it. The shown
    // time comes from the stored totals, not from counting ticks.
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &TfmSaturation::ShowClock);
}

// Text that is not a number gives 0.
int TfmSaturation::MeasureMs() const {
    return edUpdatePeriod->currentText().toInt();
}

// The page takes ownership of the run through setParent. The level drop times the dB per level
// picks the band for the step label. For example, a drop of 4 levels at 0.5 dB each asks for the
// band at 2 dB.
void TfmSaturation::AttachRun(CSaturationRun* check) {
    run = check;
    run->setParent(this);
    connect(&run->Link(), &CGeneratorLink::rfIndicators, rbTimer, &QRadioButton::setChecked);
    run->SetMeasureMs(MeasureMs());
    const int drop = run->LevelDrop();
    const SaturationBand band = SaturationBandFor(drop * run->DbPerLevel());
    // Broken into lines of its own: a wrapped label's height is not what
    // the group gives it.
    lbStep->setText(
        QStringLiteral("Шаг: уровень ниже на %1\n(%2 дБ).\nНорма спада поля:\n%3–%4 дБ.")
            .arg(drop)
            .arg(QString::number(band.driveDb, 'f', 2), QString::number(band.low, 'f', 2),
                 QString::number(band.high, 'f', 2)));
    connect(run, &IRun::stateChanged, this, &TfmSaturation::ShowState);
    connect(run, &IRun::finished, this, &TfmSaturation::ShowEnded);
    connect(run, &CSaturationRun::rowDone, this, &TfmSaturation::RefreshChart);
    // Pass 1 is shown as the calibration pass and any other pass as the lowered one. The grid
    // scrolls to the row being set up.
    connect(run, &CSaturationRun::rowSetUp, this, [this](int row, double mhz, int level, int pass) {
        dfSaturationGrid->FollowRow(row);
        lbNowPlaying->Show(
            mhz, level, 0,
            pass == 1 ? QStringLiteral("калибровочный") : QStringLiteral("пониженный"));
    });
}

// Takes effect on an attached run at once; acStartExecute also sends the period again before each
// start.
void TfmSaturation::edUpdatePeriodChange() {
    if (run) run->SetMeasureMs(MeasureMs());
}

// Shows the time banked in clockMs_ plus, while running, the span since the last state change.
// Example: 125000 ms gives 125 s and shows "02:05".
void TfmSaturation::ShowClock() {
    qint64 ms = clockMs_;
    if (clockRunning_) ms += clockStart_.msecsTo(zuva::Clock().now());
    const qint64 s = ms / 1000;
    clockCalc->setText(
        QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0')));
}

// Redraws the three series from every table row and rescales the axes. Cells with no value add no
// point. The clamping uses the left axis's current range, so the edges are those of the last
// scaling (1 to 20 at first).
void TfmSaturation::RefreshChart() {
    QList<QPointF> sat, tmax, tmin;
    for (int r = 0; r < mdSaturationTable->RecordCount(); ++r) {
        const double f = mdSaturationTable->Value(r, kFreq).toDouble();
        auto add = [&](QList<QPointF>& list, const char* field) {
            const QVariant v = mdSaturationTable->Value(r, QString::fromLatin1(field));
            if (!v.isValid()) return;
            double y = v.toDouble();
            // A ratio with no field behind it is drawn at the edge of the axis.
            if (y <= kSaturationFloorDb) y = axisLeft->min();
            if (y >= kSaturationCeilingDb) y = axisLeft->max();
            list.append(QPointF(f, y));
        };
        add(sat, "Saturation");
        add(tmax, "ToleransMax");
        add(tmin, "ToleransMin");
    }
    saturationSeries->replace(sat);
    tolMaxSeries->replace(tmax);
    tolMinSeries->replace(tmin);
    const int n = mdSaturationTable->RecordCount();
    if (n > 0) {
        const double first = mdSaturationTable->Value(0, kFreq).toDouble();
        const double last = mdSaturationTable->Value(n - 1, kFreq).toDouble();
        // The bottom axis runs from the first row's frequency to the last's. When the last is not
        // above the first, as with a single row at 100, the range becomes 100 to 101.
        axisBottom->setRange(first, last > first ? last : first + 1);
    }
    // The scan below takes the lowest and highest y over all three series, tolerances included,
    // starting from 255 and 0.
    double max = 0;
    double min = 255;
    for (QLineSeries* s : {saturationSeries, tolMaxSeries, tolMinSeries})
        for (const QPointF& p : s->points()) {
            max = std::max(max, p.y());
            min = std::min(min, p.y());
        }
    // Nothing measured yet: leave the axis (the flat-curve rule would widen it
    // to 255 for good).
    if (saturationSeries->count() == 0 && tolMaxSeries->count() == 0) {
        lbFooter->setText(QStringLiteral("Строк = %1").arg(n));
        return;
    }
    // A flat curve gets a band around it: all points at 5 give min 4 and max 7.
    if (!(max > min)) {
        max = min + 2;
        min = min - 1;
    }
    WidenAxis(axisLeft, min, max, &axisScaled_);
    lbFooter->setText(QStringLiteral("Строк = %1").arg(n));
}

void TfmSaturation::sbRefreshClick() {
    RefreshChart();
}

// Asks first, then needs both a manual source and its table; any missing piece ends the load
// without a message.
void TfmSaturation::acLoadExecute() {
    if (Prompter().message(MsgIcon::None, windowTitle(),
                           QStringLiteral("Загрузить данные из таблицы калибровки?"),
                           MsgYes | MsgNo) == MsgNo)
        return;
    if (!manualSource_) return;
    const ManualTableView manual = manualSource_->ManualTable();
    if (!manual.table) return;
    edLevel->setValue(manual.defLevel);
    // The limits go to the run in thousandths of a megahertz, truncated: 80.5 MHz becomes 80500.
    if (run)
        run->SetFrequencyLimits(static_cast<int>(manual.startMHz * 1000),
                                static_cast<int>(manual.endMHz * 1000));
    // The manual table's current record is remembered and restored after the copy, so loading
    // leaves its position as it was.
    const int remembered = manual.table->RecNo();
    CWaiter waiter(255);
    waiter.SetMax(manual.table->RecordCount());
    waiter.Show();
    // The wait window's progress follows the row being copied, against the record count set as its
    // maximum.
    CopyFromManualTable(*mdSaturationTable, *manual.table, [&](int row) { waiter.SetMode(row); });
    manual.table->MoveTo(remembered);
    RefreshChart();
    waiter.Stop();
}

// Each state change banks the time since the previous change if the clock was running, then starts
// a new span. Example: 30 s running, a pause, then 10 s more shows 00:40. The grid is disabled
// while running.
void TfmSaturation::ShowState(RunState state) {
    const bool running = state == RunState::Running;
    controls_.Show(state);
    lbNowPlaying->Hold(!running);
    const QDateTime now = zuva::Clock().now();
    if (clockRunning_) clockMs_ += clockStart_.msecsTo(now);
    clockStart_ = now;
    clockRunning_ = running;
    if (running)
        clockTimer_->start();
    else
        clockTimer_->stop();
    ShowClock();
    dfSaturationGrid->setEnabled(!running);
}

void TfmSaturation::ShowEnded() {
    lbNowPlaying->Clear();
    controls_.Ended();
    RefreshChart();
}

void TfmSaturation::acStartExecute() {
    if (!run) return;
    // Nothing goes to the generator before the journal is settled.
    CPrompterOperator op;
    if (!RunStartGate(journal, RunKind::Saturation, op)) return;
    run->SetMeasureMs(MeasureMs());
    // Each start resets the clock to zero; ShowState begins timing when the run reports Running.
    clockMs_ = 0;
    clockRunning_ = false;
    controls_.Started();
    // If the run does not start, ShowEnded takes the page through the same end path as a finished
    // run.
    if (!run->Start()) ShowEnded();
}

void TfmSaturation::acPauseExecute() {
    CRunControls::PauseOrResume(run);
}

void TfmSaturation::acStopExecute() {
    if (run) run->Stop();
}

void TfmSaturation::pmCleanClick() {
    if (Prompter().message(MsgIcon::None, windowTitle(), QStringLiteral("Очистить таблицу?"),
                           MsgYes | MsgNo) == MsgNo)
        return;
    CWaiter waiter(255);
    waiter.Show();
    // Once the table is empty, RefreshChart clears the series and only updates the footer, so the
    // left axis keeps its last range.
    mdSaturationTable->EmptyTable();
    RefreshChart();
    waiter.Stop();
}

void TfmSaturation::pmSaturationTablePopup() {
    // Names this grid as the sender, so the menu's items are set for it.
    pmSaturationTable->onPopup(dfSaturationGrid);
}

QString TfmSaturation::Polarization() const {
    // Returns the code kept as item data of the chosen polarization, not the shown text.
    return cbPolarization->currentData().toString();
}
