/*
 * Builds and runs the page for automatic field calibration. The page has a scrolling settings
 * column, run buttons with generator and probe read-outs, a point picture, and a tabbed table and
 * chart over one dataset, mdAutoTable. The constructor creates the dataset first, then the
 * widgets, then binds the stored settings, and only then derives the dependent state (tolerance
 * label, field factor, visible columns, chart axes). A run object and a probe handed over by
 * AttachRun drive the calibration. They report state, readings and table changes back through
 * signals, which the page turns into button states, labels, column visibility and chart redraws.
 * The popup menu evaluates the table locally, and a hidden test label fills it with simulated
 * data. The table's journal, when present, is told about edits, evaluations and simulated fills.
 */
#include "fautocal.h"

#include "instruments/generatorvkg.h"

#include "widgets/artwork.h"
#include "widgets/f_wait.h"
#include "widgets/formutil.h"
#include "widgets/numberedit.h"
#include "platform/platform.h"
#include "widgets/propbind.h"
#include "widgets/radiogroup.h"
#include "widgets/runcontrols.h"
#include "calibration/acvclutils.h"
#include "calibration/caljournal.h"
#include "platform/journal.h"
#include "platform/ulogclass.h"
#include "calibration/autochart.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/popupmenueh.h"
#include "instruments/modulation.h"
#include "instruments/probetypes.h"
#include "tables/datasetmodel.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QAbstractSpinBox>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

using namespace zuva;

// Global handle to the page; the destructor clears it only when it points at the instance being
// destroyed.
TfmAutoCal* fmAutoCal = nullptr;

namespace {

// The pens of the 17 series: points 1..16, then "const".
QPen SeriesPen(int n) {
    // Indexed by series number minus one, so n must lie in 1..17.
    static const QColor colors[] = {
        Qt::red,
        QColor(0, 128, 0),         // green (lime, full green, is point 12)
        QColor(0x80, 0x00, 0x40),  // colour value 4194432
        Qt::blue,
        Qt::yellow,
        Qt::white,
        QColor(128, 128, 128),     // gray
        Qt::magenta,               // fuchsia
        QColor(0, 128, 128),       // teal
        QColor(0, 0, 128),         // navy
        QColor(128, 0, 0),         // maroon
        QColor(0, 255, 0),         // lime
        QColor(128, 128, 0),       // olive
        QColor(128, 0, 128),       // purple
        QColor(192, 192, 192),     // silver
        Qt::cyan,                  // aqua
        QColor(0xFF, 0xFF, 0x80),  // "const": colour value 8454143
    };
    // Point 1 and the "const" series (number 17) are drawn two pixels wide, all others one.
    return QPen(colors[n - 1], (n == 1 || n == 17) ? 2 : 1);
}

// A label in a small group that can turn red or navy.
void SetLabelColour(QLabel* l, const char* colour) {
    // Replaces the label's whole style sheet, so each call drops any earlier colour; the colour is
    // a CSS colour name and the text is always bold.
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
}

// Adapts a CWaiter to the IProgress interface by forwarding every call unchanged; MakeWaiter hands
// these out to the run with a mode chosen per wait kind.
class WaiterProgress : public IProgress {
public:
    explicit WaiterProgress(int8_t mode) : waiter_(mode) {}
    void Show() override { waiter_.Show(); }
    void SetMessage(const QString& text) override { waiter_.SetMessage(text); }
    void SetMax(int max) override { waiter_.SetMax(max); }
    void SetMode(int mode) override { waiter_.SetMode(mode); }
    void Stop() override { waiter_.Stop(); }

private:
    CWaiter waiter_;
};

// A label that calls onDoubleClick, when set, on a double click; used as the tiny 10×10 trigger
// for btTestClick.
class DoubleClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (onDoubleClick) onDoubleClick();
    }
};

}  // namespace

// Order matters: the dataset must exist before BuildControls wraps it in grid models, and the
// widgets and timerChartUpdate must exist before BindStoredProperties binds them.
TfmAutoCal::TfmAutoCal(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmAutoCal"),
                  QStringLiteral("Автоматическая калибровка поля (F5)"), parent) {
    // Owned by the page through the parent pointer; every model, grid and chart on the page reads
    // this one dataset.
    mdAutoTable = new CDataSet(AutoTableFields(), this);
    mdAutoTable->setObjectName(QStringLiteral("mdAutoTable"));
    BuildControls();
    BindStoredProperties();
    connect(sbStart, &QPushButton::clicked, this, &TfmAutoCal::sbStartClick);
    connect(sbPause, &QPushButton::clicked, this, &TfmAutoCal::sbPauseClick);
    connect(sbStop, &QPushButton::clicked, this, &TfmAutoCal::sbStopClick);
    connect(sbRecalc, &QPushButton::clicked, this, &TfmAutoCal::sbRecalcClick);
    connect(edUpdatePeriod, &QComboBox::currentIndexChanged, this,
            &TfmAutoCal::edUpdatePeriodChange);
    // Ticks once a second only while the clock runs (Clock starts and stops it), so the elapsed
    // time keeps advancing on screen.
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &TfmAutoCal::ShowClock);
    // Fills the read-out labels and the clock text from a default-constructed read-out set before
    // any run reports.
    Labels(RunReadouts());
    // These handlers are otherwise reached only through signals, so they are called once here to
    // make the tolerance label, fieldFactor, columns, picture frame 0 and axes match the initial
    // widget values.
    cbLimitChange();
    cb18Click();
    ShowPointColumns();
    ShowPointPicture(0);
    UpdateChartAxes();
}

TfmAutoCal::~TfmAutoCal() {
    if (fmAutoCal == this) fmAutoCal = nullptr;
}

void TfmAutoCal::BuildControls() {
    QHBoxLayout* chartLayout = nullptr;
    // GroupChart's horizontal layout holds the scrolling settings column on the left and the run
    // area on the right.
    GroupChart = MakePageFrame(this, &chartLayout);

    // ---- settings column (scrolls on small screens)
    GroupSettings = new QFrame;
    GroupSettings->setObjectName(QStringLiteral("GroupSettings"));
    auto* settings = new QVBoxLayout(GroupSettings);
    settings->setContentsMargins(2, 2, 2, 2);

    GroupFreq = MakeGroup(GroupSettings, "GroupFreq", QStringLiteral("Частота"));
    auto* gf = new QGridLayout(GroupFreq);
    cbTypeStep = new QCheckBox(QStringLiteral("Шаг в процентах"), GroupFreq);
    cbTypeStep->setObjectName(QStringLiteral("cbTypeStep"));
    cbTypeStep->setToolTip(QStringLiteral("Шаг в процентах или в МГц"));
    cbTypeStep->setChecked(true);
    edStartFreq =
        MakeNumber(GroupFreq, "edStartFreq", 30, 6000, 3, 0, 3, QStringLiteral("МГц"), 80);
    edEndFreq = MakeNumber(GroupFreq, "edEndFreq", 30, 6000, 3, 0, 3, QStringLiteral("МГц"), 200);
    edStep = MakeNumber(GroupFreq, "edStep", 0.1, 100, 1, 0, 1, QStringLiteral("%"), 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Начальная")), 0, 0);
    gf->addWidget(edStartFreq, 0, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Конечная")), 1, 0);
    gf->addWidget(edEndFreq, 1, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Шаг")), 2, 0);
    gf->addWidget(edStep, 2, 1);
    gf->addWidget(cbTypeStep, 3, 0, 1, 2);
    // Only the unit suffix of edStep follows the check box; the entered number stays as it is and
    // is read as percent or MHz by whoever reads inPercent.
    connect(cbTypeStep, &QCheckBox::toggled, this, [this](bool percent) {
        edStep->SetDisplay(0, 1, percent ? QStringLiteral("%") : QStringLiteral("МГц"));
    });

    GroupLevel = MakeGroup(GroupSettings, "GroupLevel", QStringLiteral("Уровни"));
    auto* gl = new QGridLayout(GroupLevel);
    // The index 0..3 is passed as is to the probe's SetAxis and into RunSettings::axis.
    cbFieldAxis = MakeList(GroupLevel, "cbFieldAxis", {"Общий", "X", "Y", "Z"}, 0);
    // Limit() parses these texts as integers, and the default index 1 gives 3. cb18 decides
    // whether the 1.8 multiplier of the tooltip applies.
    cbLimit = MakeList(GroupLevel, "cbLimit", {"1", "3", "10", "30", "100", "200"}, 1);
    cbLimit->setToolTip(QStringLiteral("При калибровке значение будет увеличено на 1.8! "));
    cbLog = new QCheckBox(QStringLiteral("Писать лог..."), GroupLevel);
    cbLog->setObjectName(QStringLiteral("cbLog"));
    cbLog->setToolTip(QStringLiteral("Записывает в лог файл  X, Y, Z"));
    lbDopusk = MakeLabel(GroupLevel, QStringLiteral("0"), "lbDopusk");
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Лимит, В/м")), 0, 0);
    gl->addWidget(cbLimit, 0, 1);
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Допуск")), 1, 0);
    gl->addWidget(lbDopusk, 1, 1);
    gl->addWidget(MakeLabel(GroupLevel, QStringLiteral("Анализ Оси")), 2, 0);
    gl->addWidget(cbFieldAxis, 2, 1);
    gl->addWidget(cbLog, 3, 0, 1, 2);
    // Each change recomputes the tolerance shown in lbDopusk as a quarter of the limit, e.g. 30 →
    // 7.5.
    connect(cbLimit, &QComboBox::currentIndexChanged, this, &TfmAutoCal::cbLimitChange);

    GroupPointes = MakeGroup(GroupSettings, "GroupPointes", QStringLiteral("IEC 61000-4-3"));
    auto* gp = new QGridLayout(GroupPointes);
    // The index maps to 4, 5, 9 or 16 points in PointCount.
    cbTypeSetup = MakeList(GroupPointes, "cbTypeSetup", {"4", "5", "9", "16"}, 0);
    cbOneWindow = new QCheckBox(QStringLiteral("Метод одного окна"), GroupPointes);
    cbOneWindow->setObjectName(QStringLiteral("cbOneWindow"));
    cbMatRound = new QCheckBox(QStringLiteral("Мат. округление"), GroupPointes);
    cbMatRound->setObjectName(QStringLiteral("cbMatRound"));
    gp->addWidget(MakeLabel(GroupPointes, QStringLiteral("Кол-во точек")), 0, 0);
    gp->addWidget(cbTypeSetup, 0, 1);
    gp->addWidget(cbOneWindow, 1, 0, 1, 2);
    gp->addWidget(cbMatRound, 2, 0, 1, 2);
    // Polarization() returns the selected item's data, not its caption.
    cbPolarization =
        MakeCodeList(GroupPointes, "cbPolarization", QStringLiteral("не указана"), Polarizations());
    gp->addWidget(MakeLabel(GroupPointes, QStringLiteral("Поляризация")), 3, 0);
    gp->addWidget(cbPolarization, 3, 1);
    // Only the operator's choice asks for confirmation (a loaded setting does not).
    connect(cbTypeSetup, &QComboBox::activated, this, &TfmAutoCal::cbTypeSetupChange);

    GroupTime = MakeGroup(GroupSettings, "GroupTime", QStringLiteral("Дополнительные опции..."));
    auto* gt = new QGridLayout(GroupTime);
    cb18 = new QCheckBox(QStringLiteral("*1.8"), GroupTime);
    cb18->setObjectName(QStringLiteral("cb18"));
    cb18->setToolTip(QStringLiteral("Учивывать множитель 1.8 для лимита поля."));
    cb18->setChecked(true);
    cbLastPower = new QCheckBox(QStringLiteral("Не сбрасывать мощность"), GroupTime);
    cbLastPower->setObjectName(QStringLiteral("cbLastPower"));
    cbFastLevel = new QCheckBox(QStringLiteral("Быстрая регулировка"), GroupTime);
    cbFastLevel->setObjectName(QStringLiteral("cbFastLevel"));
    cbFastLevel->setToolTip(
        QStringLiteral("Уровень рассчитывается по показанию датчика: одно-два измерения на "
                       "частоту вместо пошагового подбора."));
    // Index 0 disables ceDEPT through cbModChange; ceDEPT starts disabled to match the default
    // index 0.
    cbMod = MakeList(GroupTime, "cbMod", ModulationNames(), 0);
    ceDEPT = MakeNumber(GroupTime, "ceDEPT", 1, 100, 1, 0, 1, QStringLiteral("%"), 80);
    ceDEPT->setEnabled(false);
    // The texts are read as milliseconds; the default index 3 is 1000 ms.
    edUpdatePeriod = MakeList(GroupTime, "edUpdatePeriod",
                              {"200", "300", "500", "1000", "2000", "3000", "5000", "10000"}, 3);
    gt->addWidget(MakeLabel(GroupTime, QStringLiteral("Время измерения, мс.")), 0, 0);
    gt->addWidget(edUpdatePeriod, 0, 1);
    gt->addWidget(MakeLabel(GroupTime, QStringLiteral("Тип")), 1, 0);
    gt->addWidget(cbMod, 1, 1);
    gt->addWidget(MakeLabel(GroupTime, QStringLiteral("Глубина")), 2, 0);
    gt->addWidget(ceDEPT, 2, 1);
    gt->addWidget(cb18, 3, 0);
    gt->addWidget(cbLastPower, 4, 0, 1, 2);
    gt->addWidget(cbFastLevel, 5, 0, 1, 2);
    // Connected to clicked, so only the operator's clicks update fieldFactor; code that sets the
    // box must call cb18Click itself, as the constructor, ApplySettings and the after-load hook
    // do.
    connect(cb18, &QCheckBox::clicked, this, &TfmAutoCal::cb18Click);
    connect(cbMod, &QComboBox::currentIndexChanged, this, &TfmAutoCal::cbModChange);

    GroupGenerator = MakeGroup(GroupSettings, "GroupGenerator", QStringLiteral("Метод"));
    auto* gg = new QVBoxLayout(GroupGenerator);
    // Item 0 is the constant-field method and item 1 the constant-power method; the default is
    // constant power. RunUi locks it during a run.
    rgMetod = new zuva::CRadioGroup(
        QStringLiteral("Метод калибровки"),
        {QStringLiteral("Фикс. ПОЛЕ"), QStringLiteral("Фикс. МОЩНОСТЬ")}, 1, GroupGenerator);
    rgMetod->setObjectName(QStringLiteral("rgMetod"));
    rgMetod->SetItemIndex(1);
    gg->addWidget(rgMetod);

    // The method first: it decides what every other setting means, and it
    // must be in sight at the window's first size.
    settings->addWidget(GroupGenerator);
    settings->addWidget(GroupFreq);
    settings->addWidget(GroupLevel);
    settings->addWidget(GroupPointes);
    settings->addWidget(GroupTime);
    settings->addStretch(1);
    auto* scroll = new QScrollArea(GroupChart);
    scroll->setWidget(GroupSettings);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Narrow lists and fields: the table needs the room.
    for (QComboBox* c : GroupSettings->findChildren<QComboBox*>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    for (QAbstractSpinBox* e : GroupSettings->findChildren<QAbstractSpinBox*>())
        e->setMinimumWidth(90);
    // The column is as wide as its content's minimum plus a vertical scroll bar plus two pixels,
    // so it never needs the horizontal scroll bar that is switched off.
    scroll->setFixedWidth(GroupSettings->minimumSizeHint().width() +
                          scroll->verticalScrollBar()->sizeHint().width() + 2);
    chartLayout->addWidget(scroll);

    // ---- right side: run controls, read-outs, picture; tables and chart below
    auto* right = new QVBoxLayout;
    chartLayout->addLayout(right, 1);
    auto* top = new QHBoxLayout;
    right->addLayout(top);

    auto* runBox = MakeGroup(GroupChart, "GroupRun", QStringLiteral("Калибровка"));
    auto* rb = new QGridLayout(runBox);
    sbStart = MakeButton(runBox, "sbStart", QStringLiteral("Старт"));
    sbPause = MakeButton(runBox, "sbPause", QStringLiteral("Остановить"));
    sbStop = MakeButton(runBox, "sbStop", QStringLiteral("Стоп"));
    sbRecalc = MakeButton(runBox, "sbRecalc", QStringLiteral("Пересчет"));
    // Pause and Stop stay disabled until ShowRunState reports a non-idle state through RunUi.
    sbPause->setEnabled(false);
    sbStop->setEnabled(false);
    clockCalc = MakeLabel(runBox, QStringLiteral("00:00"), "clockCalc");
    clockCalc->setToolTip(QStringLiteral("Время от начала цикла"));
    QFont cf = clockCalc->font();
    cf.setPixelSize(20);
    cf.setBold(true);
    clockCalc->setFont(cf);
    clockCalc->setAlignment(Qt::AlignCenter);
    auto* test = new DoubleClickLabel(runBox);
    test->setObjectName(QStringLiteral("btTest"));
    test->setFixedSize(10, 10);
    test->onDoubleClick = [this] { btTestClick(); };
    btTest = test;
    rb->addWidget(sbStart, 0, 0);
    rb->addWidget(sbPause, 0, 1);
    rb->addWidget(sbStop, 1, 0);
    rb->addWidget(sbRecalc, 1, 1);
    rb->addWidget(clockCalc, 2, 0, 1, 2);
    // Shares the clock's grid cell, tucked into its top-right corner so it is easy to miss.
    rb->addWidget(btTest, 2, 1, Qt::AlignRight | Qt::AlignTop);
    top->addWidget(runBox);

    auto* genBox = MakeGroup(GroupChart, "GroupGen", QStringLiteral("Генератор"));
    auto* gb = new QGridLayout(genBox);
    lbFreq = MakeLabel(genBox, QStringLiteral("... МГц"), "lbFreq");
    lbPower = MakeLabel(genBox, QStringLiteral("... att"), "lbPower");
    SetLabelColour(lbFreq, "navy");
    SetLabelColour(lbPower, "navy");
    gb->addWidget(MakeLabel(genBox, QStringLiteral("Частота:")), 0, 0);
    gb->addWidget(lbFreq, 0, 1);
    gb->addWidget(MakeLabel(genBox, QStringLiteral("Уровень:")), 1, 0);
    gb->addWidget(lbPower, 1, 1);
    auto* readOuts = new QVBoxLayout;
    readOuts->addWidget(genBox);

    auto* probeBox = MakeGroup(GroupChart, "GroupProbe", QStringLiteral("Датчик поля"));
    auto* pb = new QGridLayout(probeBox);
    lbFieldProbe = MakeLabel(probeBox, QStringLiteral("... в/м."), "lbFieldProbe");
    lbFieldProbeOld = MakeLabel(probeBox, QStringLiteral("... в/м."), "lbFieldProbeOld");
    SetLabelColour(lbFieldProbe, "navy");
    SetLabelColour(lbFieldProbeOld, "navy");
    pb->addWidget(MakeLabel(probeBox, QStringLiteral("текущее:")), 0, 0);
    pb->addWidget(lbFieldProbe, 0, 1);
    pb->addWidget(MakeLabel(probeBox, QStringLiteral("последнее:")), 1, 0);
    pb->addWidget(lbFieldProbeOld, 1, 1);
    readOuts->addWidget(probeBox);
    top->addLayout(readOuts);
    top->addStretch(1);

    // The fixed size fits the point pictures; the dynamic property "frame" remembers the point
    // last shown so ShowPointColumns can redraw it for a new point count.
    AnimatedImageAuto = new QLabel(GroupChart);
    AnimatedImageAuto->setObjectName(QStringLiteral("AnimatedImageAuto"));
    AnimatedImageAuto->setFixedSize(171, 162);
    AnimatedImageAuto->setFrameShape(QFrame::StyledPanel);
    top->addWidget(AnimatedImageAuto);

    // Tab 0 is the table and tab 1 the chart; pcVMChange and mdAutoTableAfterPost only redraw the
    // chart while tab 1 is current.
    pcVM = new QTabWidget(GroupChart);
    pcVM->setObjectName(QStringLiteral("pcVM"));
    pcVM->addTab(BuildTablePage(), QStringLiteral("Таблица"));
    pcVM->addTab(BuildChartPage(), QStringLiteral("График"));
    connect(pcVM, &QTabWidget::currentChanged, this, &TfmAutoCal::pcVMChange);
    right->addWidget(pcVM, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    auto* outer = new QVBoxLayout;
    // GroupChart is moved out of the page's top layout into a vertical layout so the status bar
    // sits under the whole page.
    auto* layout = static_cast<QHBoxLayout*>(QWidget::layout());
    layout->removeWidget(GroupChart);
    outer->addWidget(GroupChart, 1);
    outer->addWidget(StatusBar);
    layout->addLayout(outer);

    // Acts as a one-shot: mdAutoTableAfterPost starts it and its handler stops it. Stored
    // properties may replace the five-second default.
    timerChartUpdate = new QTimer(this);
    timerChartUpdate->setObjectName(QStringLiteral("timerChartUpdate"));
    timerChartUpdate->setInterval(5000);
    connect(timerChartUpdate, &QTimer::timeout, this, &TfmAutoCal::timerChartUpdateTimer);
    connect(mdAutoTable, &CDataSet::afterPost, this, &TfmAutoCal::mdAutoTableAfterPost);
}

// Builds two grids over the same dataset: the main one with every column, and a narrow one showing
// only the evaluated level, kept beside it with synchronised scrolling.
QWidget* TfmAutoCal::BuildTablePage() {
    auto* page = new QWidget;
    auto* l = new QHBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    // Returns a formatter that shows a value with the given number of decimals.
    auto fixed = [](int decimals) {
        return [decimals](const QVariant& v) { return FormatFixedDecimals(v, decimals); };
    };
    // Column order: frequency, const, Point1..kMaxPoints, level, the forward-power columns, the
    // reflected-power columns, fwd. Elsewhere columns are found by field name through ColumnOf,
    // not by position.
    QList<zuva::GridColumn> cols;
    cols << zuva::GridColumn{
        QStringLiteral("frequency"), QStringLiteral("Частота"),
        [](const QVariant& v) { return FormatFixedDecimals(v, 3) + QStringLiteral(" МГц"); }};
    cols << zuva::GridColumn{QStringLiteral("const"), QStringLiteral("Уровень"), fixed(2)};
    for (int k = 1; k <= kMaxPoints; ++k)
        cols << zuva::GridColumn{PointField(k), QStringLiteral("Точка %1").arg(k), fixed(2)};
    cols << zuva::GridColumn{QStringLiteral("level"), QStringLiteral("Расчет"), fixed(0)};
    // With a power meter on the stand: each point's forward and reflected
    // power, and the forward power at the evaluated level.
    for (int k = 1; k <= kMaxPoints; ++k)
        cols << zuva::GridColumn{ForwardField(k), QStringLiteral("Прям. %1, дБм").arg(k), fixed(2)};
    for (int k = 1; k <= kMaxPoints; ++k)
        cols << zuva::GridColumn{ReflectedField(k), QStringLiteral("Отр. %1, дБм").arg(k),
                                 fixed(2)};
    cols << zuva::GridColumn{QStringLiteral("fwd"), QStringLiteral("Прям. расч., дБм"), fixed(2)};
    autoModel = new zuva::CDataSetModel(mdAutoTable, cols, this);
    // A cell changed by hand goes into the table's journal (replayed in
    // order with the readings).
    autoModel->afterEdit = [this](int row, int) {
        if (journal) journal->NoteEdit(row);
    };
    autoModel->cellColors = [this](int r, int c, zuva::CellColors* out) {
        return CellColorsMain(r, c, out);
    };
    dfAutoTable = new zuva::CDataGrid(page);
    dfAutoTable->setObjectName(QStringLiteral("dfAutoTable"));
    dfAutoTable->SetTableName(QStringLiteral("Автоматическая калибровка"));
    dfAutoTable->SetModel(autoModel);
    dfAutoTable->SetFrozenFirstColumn(true);  // "Частота" stays while the points scroll
    // The main grid hides level because the result grid beside it shows that column.
    dfAutoTable->setColumnHidden(autoModel->ColumnOf(QStringLiteral("level")), true);
    dfAutoTable->setToolTip(QStringLiteral("Меню на правой кнопки мышки!"));
    dfAutoTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dfAutoTable->setColumnWidth(0, 100);
    for (int c = 1; c < autoModel->columnCount(); ++c) dfAutoTable->setColumnWidth(c, 64);
    // The power columns' captions are longer.
    for (int k = 1; k <= kMaxPoints; ++k) {
        dfAutoTable->setColumnWidth(autoModel->ColumnOf(ForwardField(k)), 92);
        dfAutoTable->setColumnWidth(autoModel->ColumnOf(ReflectedField(k)), 92);
    }
    dfAutoTable->setColumnWidth(autoModel->ColumnOf(QStringLiteral("fwd")), 120);

    resultModel = new zuva::CDataSetModel(
        mdAutoTable,
        {zuva::GridColumn{QStringLiteral("level"), QStringLiteral("Расчет"), fixed(0)}}, this);
    // A row whose best field holds 0 gets black on red in the result grid; a row with no best
    // value, or any other value, keeps the default colours.
    resultModel->cellColors = [this](int r, int, zuva::CellColors* out) {
        const QVariant best = mdAutoTable->Value(r, QStringLiteral("best"));
        if (best.isValid() && best.toInt() == 0) {
            *out = {Qt::black, Qt::red};
            return true;
        }
        return false;
    };
    dfAutoTableResult = new zuva::CDataGrid(page);
    dfAutoTableResult->setObjectName(QStringLiteral("dfAutoTableResult"));
    dfAutoTableResult->SetTableName(QStringLiteral("Результат калибровки"));
    dfAutoTableResult->SetModel(resultModel);
    dfAutoTableResult->setFixedWidth(80);
    dfAutoTableResult->verticalHeader()->hide();
    dfAutoTableResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dfAutoTableResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dfAutoTableResult->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The result column scrolls with the main grid.
    connect(dfAutoTable->verticalScrollBar(), &QScrollBar::valueChanged,
            dfAutoTableResult->verticalScrollBar(), &QScrollBar::setValue);

    pmAutoTable = new TPopupMenuEh(this);
    pmAutoTable->setObjectName(QStringLiteral("pmAutoTable"));
    // The two entries run EvaluateTable with a 6 dB or a 10 dB window and the current method.
    calcBest6dB = pmAutoTable->addAction(QStringLiteral("Расчитать уровень по 6дБ"), this,
                                         &TfmAutoCal::calcBest6dBClick);
    calcBest10dB = pmAutoTable->addAction(QStringLiteral("Расчитать уровень по 10дБ"), this,
                                          &TfmAutoCal::calcBest10dBClick);
    pmAutoTable->setDBGrid(dfAutoTable);
    pmAutoTable->addEhMenu(TYPEUSER_READONLY_SWITCH);
    connect(pmAutoTable, &QMenu::aboutToShow, this, &TfmAutoCal::pmAutoTablePopup);

    // The grid with its footer: the row count.
    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(0, 0, 0, 0);
    gridBox->addWidget(dfAutoTable, 1);
    lbFooter = MakeLabel(page, QStringLiteral("Строк = 0"), "lbFooter");
    gridBox->addWidget(lbFooter);
    // The footer is recounted on every structural change of the model, including resets and layout
    // changes.
    auto showCount = [this] {
        lbFooter->setText(QStringLiteral("Строк = %1").arg(mdAutoTable->RecordCount()));
    };
    connect(autoModel, &QAbstractItemModel::rowsInserted, this, showCount);
    connect(autoModel, &QAbstractItemModel::rowsRemoved, this, showCount);
    connect(autoModel, &QAbstractItemModel::modelReset, this, showCount);
    connect(autoModel, &QAbstractItemModel::layoutChanged, this, showCount);
    l->addLayout(gridBox, 1);
    l->addWidget(dfAutoTableResult);
    return page;
}

// Builds a chart with 17 line series: the point series on the left axis and the "const" series on
// the right one, all sharing the frequency axis at the bottom.
QWidget* TfmAutoCal::BuildChartPage() {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    axisBottom = new QValueAxis(chart);
    LabelTicksExactly(axisBottom, 0, 3);
    axisBottom->setTitleText(QStringLiteral("МГц"));
    axisLeft = new QValueAxis(chart);
    LabelTicksExactly(axisLeft, 0, 2);
    axisLeft->setTitleText(QStringLiteral("В\\м"));
    // Starting ranges; UpdateChartAxes moves each bound only when the new value does not cross the
    // opposite bound.
    axisLeft->setRange(0, 10);
    axisRight = new QValueAxis(chart);
    LabelTicksExactly(axisRight, 0, 2);
    axisRight->setRange(0, 245);
    chart->addAxis(axisBottom, Qt::AlignBottom);
    chart->addAxis(axisLeft, Qt::AlignLeft);
    chart->addAxis(axisRight, Qt::AlignRight);
    for (int n = 1; n <= 17; ++n) {
        auto* s = new QLineSeries(chart);
        s->setName(n <= kMaxPoints ? PointField(n) : QStringLiteral("const"));
        s->setPen(SeriesPen(n));
        // The series stay on plain software drawing.
        s->setUseOpenGL(false);
        chart->addSeries(s);
        s->attachAxis(axisBottom);
        s->attachAxis(n == 17 ? axisRight : axisLeft);
        series << s;
    }
    DBChart1 = new zuva::CAutoChartView(chart, page);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    // Hover text comes from ValueText; each read-out goes to the label under the chart and to the
    // status bar.
    DBChart1->textAt = [this](const QPointF& v) { return ValueText(v); };
    connect(DBChart1, &zuva::CAutoChartView::readOut, this, [this](const QString& text) {
        lbValueXY->setText(text);
        StatusBar->showMessage(text);
    });

    auto* bar = new QHBoxLayout;
    RxSpeedButton3 = MakeButton(page, "RxSpeedButton3", QStringLiteral("Обновить график"));
    connect(RxSpeedButton3, &QPushButton::clicked, this, &TfmAutoCal::RxSpeedButton3Click);
    lbValueXY = MakeLabel(page, QString(), "lbValueXY");
    lbValueXY->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
    bar->addWidget(RxSpeedButton3);
    bar->addStretch(1);
    bar->addWidget(lbValueXY);
    bar->addSpacing(50);
    l->addLayout(bar);
    l->addWidget(DBChart1, 1);
    return page;
}

// Binds the widgets to the "AutoTable" storage section under keys built from each widget's place
// in the group tree; after a load, AfterLoadProps re-derives what the load cannot trigger.
void TfmAutoCal::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("AutoTable"));
    s.AfterLoadProps = [this] { PropStorageEh1AfterLoadProps(); };
    const QString p = QStringLiteral("GroupChart.GroupSettings.");
    BindChecked(s, p + "GroupFreq.cbTypeStep.<P>.Checked", cbTypeStep);
    BindValue(s, p + "GroupFreq.edEndFreq.<P>.Value", edEndFreq);
    BindValue(s, p + "GroupFreq.edStartFreq.<P>.Value", edStartFreq);
    BindValue(s, p + "GroupFreq.edStep.<P>.Value", edStep);
    BindItemIndex(s, p + "GroupLevel.cbFieldAxis.<P>.ItemIndex", cbFieldAxis);
    BindItemIndex(s, p + "GroupLevel.cbLimit.<P>.ItemIndex", cbLimit);
    BindChecked(s, p + "GroupLevel.cbLog.<P>.Checked", cbLog);
    BindCaption(s, p + "GroupLevel.lbDopusk.<P>.Caption", lbDopusk);
    BindChecked(s, p + "GroupPointes.cbMatRound.<P>.Checked", cbMatRound);
    BindChecked(s, p + "GroupPointes.cbOneWindow.<P>.Checked", cbOneWindow);
    BindItemIndex(s, p + "GroupPointes.cbTypeSetup.<P>.ItemIndex", cbTypeSetup);
    BindItemIndex(s, p + "GroupPointes.cbPolarization.<P>.ItemIndex", cbPolarization);
    BindChecked(s, p + "GroupTime.cb18.<P>.Checked", cb18);
    BindChecked(s, p + "GroupTime.cbLastPower.<P>.Checked", cbLastPower);
    BindChecked(s, p + "GroupTime.cbFastLevel.<P>.Checked", cbFastLevel);
    BindItemIndex(s, p + "GroupTime.cbMod.<P>.ItemIndex", cbMod);
    BindEnabled(s, p + "GroupTime.ceDEPT.<P>.Enabled", ceDEPT);
    BindValue(s, p + "GroupTime.ceDEPT.<P>.Value", ceDEPT);
    BindItemIndex(s, p + "GroupTime.edUpdatePeriod.<P>.ItemIndex", edUpdatePeriod);
    BindItemIndex(s, p + "GroupGenerator.rgMetod.<P>.ItemIndex", rgMetod);
    // Kept under the name of the run's step timer it sets.
    BindInt(s, QStringLiteral("timerAutoCal.<P>.Interval"), &tickMs_, 1, 60000);
    BindInterval(s, QStringLiteral("timerChartUpdate.<P>.Interval"), timerChartUpdate);
}

int TfmAutoCal::PointCount() const {
    static const int counts[] = {4, 5, 9, 16};
    const int i = cbTypeSetup->currentIndex();
    // Any index outside the list, such as -1 with nothing selected, counts as 4 points.
    return (i >= 0 && i < 4) ? counts[i] : 4;
}

int TfmAutoCal::Limit() const {
    // QString::toInt gives 0 for text that is not a number.
    return cbLimit->currentText().toInt();
}

CalibrationMethod TfmAutoCal::Method() const {
    return rgMetod->ItemIndex() == 0 ? CalibrationMethod::ConstField
                                     : CalibrationMethod::ConstPower;
}

void TfmAutoCal::cb18Click() {
    // Read by Settings() and the simulated fill as the multiplier applied to the field limit.
    fieldFactor = cb18->isChecked() ? 1.8f : 1.0f;
}

void TfmAutoCal::cbLimitChange() {
    // Example: the default limit "3" shows a tolerance of 0.75.
    lbDopusk->setText(GeneralNumber(cbLimit->currentText().toDouble() * 0.25));
}

void TfmAutoCal::cbModChange() {
    ceDEPT->setEnabled(cbMod->currentIndex() != 0);
}

// Re-derives every part of the page that depends on the point count and on whether the table holds
// the meter's readings. Example with 5 points: columns and series 6..16 are hidden, and the
// one-window box is unchecked and disabled.
void TfmAutoCal::ShowPointColumns() {
    const int n = PointCount();
    for (int k = 1; k <= kMaxPoints; ++k)
        dfAutoTable->setColumnHidden(autoModel->ColumnOf(PointField(k)), k > n);
    // The power columns only for a table that has the meter's readings.
    const bool power = HasForwardPower(*mdAutoTable);
    for (int k = 1; k <= kMaxPoints; ++k) {
        dfAutoTable->setColumnHidden(autoModel->ColumnOf(ForwardField(k)), !power || k > n);
        dfAutoTable->setColumnHidden(autoModel->ColumnOf(ReflectedField(k)), !power || k > n);
    }
    dfAutoTable->setColumnHidden(autoModel->ColumnOf(QStringLiteral("fwd")), !power);
    for (int k = 1; k <= kMaxPoints; ++k) series[k - 1]->setVisible(k <= n);
    // The strip of the chosen count; the frame stays the point being measured.
    ShowPointPicture(AnimatedImageAuto->property("frame").toInt());
    // The one-window evaluation exists only for four points.
    const bool four = n == 4;
    cbOneWindow->setEnabled(four);
    // Every call resets the check to the point count, so callers that restore a stored choice must
    // set it afterwards, as ApplySettings does.
    cbOneWindow->setChecked(four);
}

void TfmAutoCal::ShowPointPicture(int k) {
    // The picture frame is clamped to 0..PointCount, while the property keeps the raw k. Example:
    // k = 12 with 9 points draws frame 9 but remembers 12.
    AnimatedImageAuto->setPixmap(artwork::PointPicture(PointCount(), qBound(0, k, PointCount())));
    AnimatedImageAuto->setProperty("frame", k);
}

void TfmAutoCal::cbTypeSetupChange() {
    if (Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание!"),
                           QStringLiteral("Внимание!\n\nВсе данные будут удалены!"),
                           MsgYes | MsgNo) != MsgYes)
        return;  // the list keeps the new count for the next run; the table stays
    // After the operator confirms, the table is emptied before the chart and columns are rebuilt
    // for the new count.
    mdAutoTable->EmptyTable();
    UpdateChartAxes();
    ShowPointColumns();
}

// Colours a main-grid cell: a point cell holding a value that is not positive (the negated test
// also catches NaN) is white on teal. Otherwise the cell of the point named by best gets blue text
// on the default background, shown by the invalid QColor. The teal rule is checked first and wins
// on the best cell too.
bool TfmAutoCal::CellColorsMain(int row, int column, zuva::CellColors* out) const {
    const QString field = autoModel->Columns()[column].field;
    if (field.startsWith(QLatin1String("Point"))) {
        const QVariant v = mdAutoTable->Value(row, field);
        if (v.isValid() && !(v.toDouble() > 0)) {
            *out = {QColor(255, 255, 255), QColor(0, 128, 128)};  // white on teal
            return true;
        }
    }
    const QVariant best = mdAutoTable->Value(row, QStringLiteral("best"));
    if (best.isValid() && best.toInt() > 0 && field == PointField(best.toInt())) {
        *out = {Qt::blue, QColor()};
        return true;
    }
    return false;
}

// Rebuilds every series from the table, skipping rows where that field is empty rather than
// plotting them as zero; replace redraws each series once instead of once per point.
void TfmAutoCal::RefreshChartData() {
    const int n = mdAutoTable->RecordCount();
    const int freq = mdAutoTable->FieldIndex(QStringLiteral("frequency"));
    for (int s = 0; s < 17; ++s) {
        const int field =
            mdAutoTable->FieldIndex(s < kMaxPoints ? PointField(s + 1) : QStringLiteral("const"));
        QList<QPointF> points;
        points.reserve(n);
        for (int r = 0; r < n; ++r) {
            const QVariant y = mdAutoTable->Value(r, field);
            if (y.isValid())
                points.append(QPointF(mdAutoTable->Value(r, freq).toDouble(), y.toDouble()));
        }
        series[s]->replace(points);  // one redraw per series
    }
    if (n > 0) {
        const double first = mdAutoTable->Value(0, freq).toDouble();
        const double last = mdAutoTable->Value(n - 1, freq).toDouble();
        // The range runs from the first row's frequency to the last row's, so it relies on the
        // table's row order; a zoomed chart keeps its range. With one row at 80 MHz, or a last row
        // not above the first, the range becomes 80..81.
        if (!DBChart1->IsZoomed()) axisBottom->setRange(first, last > first ? last : first + 1);
    }
}

// Resets the zoom, reloads the data, then fits the left axis to the visible point series and the
// right axis to the "const" series, each with half the data span added as margin.
void TfmAutoCal::UpdateChartAxes() {
    DBChart1->chart()->zoomReset();
    RefreshChartData();
    // Starting at 0 and 255 means the computed maximum is never below 0 and the minimum never
    // above 255. Example: values 2..4 give half = 1 and a left axis of 1..5.
    double maxY = 0;
    double minY = 255;
    for (int s = 0; s < PointCount(); ++s) {
        for (const QPointF& p : series[s]->points()) {
            maxY = std::max(maxY, p.y());
            minY = std::min(minY, p.y());
        }
    }
    // Flat or empty data: with no data and a limit of 3, minY 255 becomes max 258 and min 254, and
    // only setMax(260) passes the guards against the initial 0..10 range, giving 0..260.
    if (maxY <= minY) {
        maxY = Limit() + minY;
        minY = minY - 1;
    }
    double half = (maxY - minY) * 0.5;
    if (minY < axisLeft->max()) axisLeft->setMin(minY - half);
    if (maxY > axisLeft->min()) axisLeft->setMax(maxY + half);

    // The 17th series is the "const" one, plotted against the right axis.
    const QList<QPointF> c = series[16]->points();
    if (!c.isEmpty()) {
        double cMax = c.first().y();
        double cMin = cMax;
        for (const QPointF& p : c) {
            cMax = std::max(cMax, p.y());
            cMin = std::min(cMin, p.y());
        }
        half = (cMax - cMin) * 0.5;
        if (cMin < axisRight->max()) axisRight->setMin(cMin - half);
        if (cMax > axisRight->min()) axisRight->setMax(cMax + half);
    }
}

// Hover text for the chart: blank outside the frequency span of series 0. The field is rounded
// through RoundDecimal with -2 and shown with two decimals, the frequency with none, both in the
// current locale.
QString TfmAutoCal::ValueText(const QPointF& value) const {
    const QList<QPointF> pts = series[0]->points();
    if (pts.isEmpty() || value.x() < pts.first().x() || value.x() > pts.last().x()) return {};
    const double v = RoundDecimal(value.y(), -2);
    return QLocale().toString(v, 'f', 2) + QStringLiteral(" в/м. ") +
           QLocale().toString(value.x(), 'f', 0) + QStringLiteral(" МГц.");
}

// Evaluates every row through zuva::EvaluateTable with the page's method, point count, one-window
// and rounding choices and the generator's dB per level, showing per-row progress in a waiter. It
// then records the options in the journal, if attached, and beeps.
void TfmAutoCal::EvaluateTable(CalibrationMethod method, int windowDb) {
    CWaiter waiter(255);
    waiter.SetMessage(QStringLiteral("Идет расчет оптимальных значений!"));
    waiter.SetMax(mdAutoTable->RecordCount());
    EvaluationOptions o;
    o.method = method;
    o.points = PointCount();
    o.oneWindow = cbOneWindow->isChecked();
    o.windowDb = windowDb;
    o.tolerantRounding = cbMatRound->isChecked();
    o.dbPerLevel = CGeneratorVKG::DbPerLevel();
    zuva::EvaluateTable(*mdAutoTable, o, [&](int row) { waiter.SetMode(row); });
    // The levels the table now holds are this evaluation's: its journal says so.
    if (journal) journal->NoteEvaluation(o);
    Prompter().beep();
}

void TfmAutoCal::calcBest6dBClick() {
    EvaluateTable(Method(), 6);
}
void TfmAutoCal::calcBest10dBClick() {
    EvaluateTable(Method(), 10);
}

void TfmAutoCal::pmAutoTablePopup() {
    pmAutoTable->onPopup(dfAutoTable);
}

// Switching to the chart tab refits the axes, since the chart is not refreshed while hidden.
void TfmAutoCal::pcVMChange() {
    if (pcVM->currentIndex() == 1) UpdateChartAxes();
}

void TfmAutoCal::mdAutoTableAfterPost() {
    // Posts arriving while the timer is pending start nothing new, so a burst of stored readings
    // yields one redraw per interval; posts made while the table tab is shown start no timer.
    if (pcVM->currentIndex() == 1 && !timerChartUpdate->isActive()) timerChartUpdate->start();
}

void TfmAutoCal::timerChartUpdateTimer() {
    // Stopped first so the timer fires once per start.
    timerChartUpdate->stop();
    // A zoomed chart only gets new data, because UpdateChartAxes would reset the zoom.
    if (DBChart1->IsZoomed())
        RefreshChartData();
    else
        UpdateChartAxes();
}

void TfmAutoCal::RxSpeedButton3Click() {
    UpdateChartAxes();
}

// Fills the table with simulated data built from the page's settings and rng_. Progress is counted
// in MHz up to the end frequency. The journal then forgets the table, so the simulated rows are
// not tied to a journalled run.
void TfmAutoCal::btTestClick() {
    CWaiter waiter(255);
    waiter.Show();
    ShowPointColumns();
    waiter.SetMax(static_cast<int>(edEndFreq->value()));
    SimulatedFillOptions o;
    o.method = Method();
    o.points = PointCount();
    o.start = edStartFreq->value();
    o.end = edEndFreq->value();
    o.step = edStep->value();
    o.inPercent = cbTypeStep->isChecked();
    o.limit = Limit();
    o.fieldFactor = fieldFactor;
    SimulatedFill(*mdAutoTable, o, rng_, [&](int f) { waiter.SetMode(f); });
    if (journal) journal->ForgetTable();
    UpdateChartAxes();
    waiter.Stop();
}

// With no run attached nothing happens. When the instruments report ready, RunStartGate must pass
// before Start; when they are not ready, Start is called without the gate.
void TfmAutoCal::sbStartClick() {
    if (!run) return;
    // Nothing goes to the generator before the journal is settled.
    CPrompterOperator op;
    if (run->InstrumentsReady() && !RunStartGate(journal, RunKind::Calibration, op)) return;
    run->Start();
}
void TfmAutoCal::sbPauseClick() {
    // Receives run.get() even when no run is attached.
    CRunControls::PauseOrResume(run.get());
}
void TfmAutoCal::sbStopClick() {
    if (run) run->Stop();
}

// Recalculates from the grid's current cell: its row and field name, or -1 and an empty field when
// no cell is current, passed through the same start gate as sbStartClick.
void TfmAutoCal::sbRecalcClick() {
    if (!run) return;
    const QModelIndex cell = dfAutoTable->currentIndex();
    const QString field = cell.isValid() ? autoModel->Columns()[cell.column()].field : QString();
    CPrompterOperator op;
    if (run->InstrumentsReady() && !RunStartGate(journal, RunKind::Calibration, op)) return;
    run->Recalc(cell.isValid() ? cell.row() : -1, field);
}

void TfmAutoCal::edUpdatePeriodChange() {
    // The list text is passed as milliseconds; nothing happens before AttachRun supplies a probe.
    if (probe_) probe_->SetPollPeriod(edUpdatePeriod->currentText().toInt());
}

// Takes ownership of the run and wires its signals to the page. The probe is only referenced: it
// gets the current axis at once and then follows cbFieldAxis, and its readings update lbFieldProbe
// directly.
void TfmAutoCal::AttachRun(std::unique_ptr<CAutoCalRun> calibration, CProbeEP600* probe) {
    run = std::move(calibration);
    connect(run.get(), &IRun::stateChanged, this, &TfmAutoCal::ShowRunState);
    // A clock reset zeroes the elapsed time but keeps the clock running or stopped as it was.
    connect(run.get(), &CAutoCalRun::clockReset, this, [this] { Clock(true, clockRunning_); });
    connect(run.get(), &CAutoCalRun::pointShown, this, &TfmAutoCal::ShowPointPicture);
    connect(run.get(), &CAutoCalRun::tableLayoutChanged, this, &TfmAutoCal::ShowPointColumns);
    // The first reading with the meter's power shows the power columns.
    connect(run.get(), &CAutoCalRun::readingStored, this, [this](const CalReading& r) {
        if (std::isfinite(r.forwardDbm) &&
            dfAutoTable->isColumnHidden(autoModel->ColumnOf(ForwardField(r.point))))
            ShowPointColumns();
    });
    connect(run.get(), &CAutoCalRun::tableChanged, this, &TfmAutoCal::UpdateChartAxes);
    connect(run.get(), &CAutoCalRun::readoutsChanged, this, &TfmAutoCal::Labels);
    probe_ = probe;
    probe->SetAxis(cbFieldAxis->currentIndex());
    connect(cbFieldAxis, &QComboBox::currentIndexChanged, probe, &CProbeEP600::SetAxis);
    connect(probe, &CProbeEP600::fieldReading, this, [this](const QString& field) {
        lbFieldProbe->setText(field);
        // repaint draws the label at once, before control returns to the event loop.
        lbFieldProbe->repaint();
    });
}

// A snapshot of the page's sweep settings; table is the page's own dataset pointer, not a copy of
// the rows.
AutoTableView TfmAutoCal::AutoTable() {
    AutoTableView v;
    v.running = IsRunning();
    v.startMHz = edStartFreq->value();
    v.endMHz = edEndFreq->value();
    v.inPercent = cbTypeStep->isChecked();
    v.step = edStep->value();
    v.limit = Limit();
    v.table = mdAutoTable;
    return v;
}

// Collects every setting the run needs from the widgets at call time; periodMs comes from the list
// text and maxPowerDbm and tickMs from members set elsewhere.
RunSettings TfmAutoCal::Settings() {
    RunSettings s;
    s.method = Method();
    s.points = PointCount();
    s.start = edStartFreq->value();
    s.end = edEndFreq->value();
    s.step = edStep->value();
    s.inPercent = cbTypeStep->isChecked();
    s.limit = Limit();
    s.fieldFactor = fieldFactor;
    s.axis = cbFieldAxis->currentIndex();
    s.periodMs = edUpdatePeriod->currentText().toInt();
    s.lastPower = cbLastPower->isChecked();
    s.fastLevel = cbFastLevel->isChecked();
    s.modulation = cbMod->currentIndex();
    s.depth = static_cast<int>(ceDEPT->value());
    s.log = cbLog->isChecked();
    s.oneWindow = cbOneWindow->isChecked();
    s.tolerantRounding = cbMatRound->isChecked();
    s.maxPowerDbm = maxPowerDbm_;
    s.tickMs = tickMs_;
    return s;
}

void TfmAutoCal::SetEndFrequency(double mhz) {
    edEndFreq->setValue(mhz);
}

bool TfmAutoCal::OfferRestore() {
    // Looks for journals in the journal directory.
    return OfferRestore(ListJournals(JournalDir()));
}

bool TfmAutoCal::OfferRestore(const QList<Journal>& journals) {
    // Offers nothing without a journal, without a run, or while the run is going.
    if (!journal || !run || run->Running()) return false;
    const std::optional<Journal> j = RestorableCalibration(journals);
    if (!j) return false;
    RunSettings s;
    QString error;
    RunSettingsFromJson(j->header.value(QStringLiteral("settings")).toObject(), &s, &error);
    // The dialog lists the interrupted run's start time, frequency span, point count and journal
    // path, from the settings parsed out of the journal header.
    const QString details = QStringLiteral("Начата %1, %2–%3 МГц, точек %4.\nЖурнал: %5")
                                .arg(j->started.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                                     GeneralNumber(s.start), GeneralNumber(s.end))
                                .arg(s.points)
                                .arg(QDir::toNativeSeparators(j->path));
    const MsgButton answer = Prompter().message(
        MsgIcon::Question, QStringLiteral("Внимание"),
        QStringLiteral("Восстановить прерванную калибровку?\n\n") + details, MsgYes | MsgNo);
    if (answer == MsgNone) return false;  // closing on a signal: asked again next time
    if (answer != MsgYes) {
        // Declining marks the journal so it is not offered again; if that mark cannot be written,
        // the failure goes to the application log when one exists.
        if (!DeclineRestore(j->path) && appLog)
            appLog->Write(
                QStringLiteral("ERROR"),
                QStringLiteral("Журнал калибровки не отмечен как отклонённый: ") + j->path);
        return false;
    }
    // The interrupted run's settings are what the page shows and what the
    // continued run uses, whatever the stored section held.
    LoadSettingsBeforeOverride();
    // The journal restores the rows into mdAutoTable and is given the page itself;
    // KeepSettingsAsShown runs only after a successful restore, and a failure shows the error
    // text.
    if (journal->Restore(*j, *mdAutoTable, *this, &error)) {
        KeepSettingsAsShown();
        return true;
    }
    Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                       QStringLiteral("Калибровку не удалось восстановить: %1").arg(error), MsgOk);
    return false;
}

// Shows a RunSettings on the widgets. Setting the lists in code does not fire activated, so
// choosing a point count here empties no table. cb18Click is called because setChecked does not
// emit clicked.
void TfmAutoCal::ApplySettings(const RunSettings& s) {
    // A list shows the value when it offers it (an editable one takes any).
    auto choose = [](QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        if (i >= 0)
            box->setCurrentIndex(i);
        else if (box->isEditable())
            box->setEditText(text);
    };
    rgMetod->SetItemIndex(s.method == CalibrationMethod::ConstField ? 0 : 1);
    // A point count or limit missing from a non-editable list leaves that list unchanged.
    choose(cbTypeSetup, QString::number(s.points));
    edStartFreq->setValue(s.start);
    edEndFreq->setValue(s.end);
    edStep->setValue(s.step);
    cbTypeStep->setChecked(s.inPercent);
    choose(cbLimit, QString::number(s.limit));
    cb18->setChecked(s.fieldFactor > 1.0f);
    cb18Click();
    cbFieldAxis->setCurrentIndex(s.axis);
    choose(edUpdatePeriod, QString::number(s.periodMs));
    cbLastPower->setChecked(s.lastPower);
    cbFastLevel->setChecked(s.fastLevel);
    cbMod->setCurrentIndex(s.modulation);
    ceDEPT->setValue(s.depth);
    cbLog->setChecked(s.log);
    // The point columns first: showing them offers the one-window option anew.
    ShowPointColumns();
    cbOneWindow->setChecked(s.oneWindow);
    cbMatRound->setChecked(s.tolerantRounding);
}

// While a run is active the method and the frequency, level and point groups are locked, Start and
// Recalc are disabled, Pause and Stop enabled, and the result grid hidden; the timing options
// group stays editable.
void TfmAutoCal::RunUi(bool runningUi) {
    rgMetod->setEnabled(!runningUi);
    sbStart->setEnabled(!runningUi);
    sbRecalc->setEnabled(!runningUi);
    sbPause->setEnabled(runningUi);
    sbStop->setEnabled(runningUi);
    dfAutoTableResult->setVisible(!runningUi);
    for (QWidget* g : {static_cast<QWidget*>(GroupFreq), static_cast<QWidget*>(GroupLevel),
                       static_cast<QWidget*>(GroupPointes)})
        g->setEnabled(!runningUi);
}

void TfmAutoCal::PauseCaption(const QString& caption) {
    sbPause->setText(caption);
}

// Shows the run's read-outs. A NaN field reads "... в/м.", a negative level "... att", and a
// between-frequencies state "-". For power the negative level is checked before the between state,
// for frequency the between state before NaN.
void TfmAutoCal::Labels(const RunReadouts& r) {
    auto field = [](double v) {
        return std::isnan(v) ? QStringLiteral("... в/м.")
                             : FixedText(float(v), 4, 2) + QStringLiteral(" в/м.");
    };
    auto colour = [](RunReadouts::Mark m) {
        return m == RunReadouts::Mark::Over     ? "red"
               : m == RunReadouts::Mark::Stored ? "green"
                                                : "navy";
    };
    lbFreq->setText(r.between           ? QStringLiteral("- МГц")
                    : std::isnan(r.mhz) ? QStringLiteral("... МГц")
                                        : GeneralNumber(r.mhz) + QStringLiteral(" МГц"));
    lbPower->setText(r.level < 0 ? QStringLiteral("... att")
                     : r.between ? QStringLiteral("- att")
                                 : QString::number(r.level) + QStringLiteral(" att"));
    lbFieldProbe->setText(field(r.field));
    lbFieldProbeOld->setText(field(r.fieldBefore));
    // Frequency is always navy and the previous field reading keeps its colour; power and current
    // field follow their marks: red when over, green when stored, navy otherwise.
    SetLabelColour(lbFreq, "navy");
    SetLabelColour(lbPower, colour(r.levelMark));
    SetLabelColour(lbFieldProbe, colour(r.fieldMark));
    for (QLabel* label : {lbFreq, lbPower, lbFieldProbe, lbFieldProbeOld}) label->repaint();
    ShowClock();
}

void TfmAutoCal::TableGridEnabled(bool enabled) {
    dfAutoTable->setEnabled(enabled);
}

// Folds the time since clockStart_ into the total if the clock was running, optionally zeroes it,
// then restarts from now. Example: running for 90 s and then stopped adds 90000 ms and halts the
// one-second timer.
void TfmAutoCal::Clock(bool reset, bool runningClock) {
    const QDateTime now = zuva::Clock().now();
    if (clockRunning_) clockAccumulatedMs_ += clockStart_.msecsTo(now);
    if (reset) clockAccumulatedMs_ = 0;
    clockStart_ = now;
    clockRunning_ = runningClock;
    if (runningClock)
        clockTimer_->start();
    else
        clockTimer_->stop();
    ShowClock();
}

// Shows hours and minutes of the elapsed time, with no seconds. Example: 3 725 000 ms is 62
// minutes, shown as "01:02".
void TfmAutoCal::ShowClock() {
    qint64 ms = clockAccumulatedMs_;
    if (clockRunning_) ms += clockStart_.msecsTo(zuva::Clock().now());
    const qint64 minutes = ms / 60000;
    clockCalc->setText(QStringLiteral("%1:%2")
                           .arg(minutes / 60, 2, 10, QChar('0'))
                           .arg(minutes % 60, 2, 10, QChar('0')));
}

std::unique_ptr<IProgress> TfmAutoCal::MakeWaiter(Wait what, double mhz) {
    // A stop-point pause gets waiter mode -4, every other wait -1; only evaluation and stop-point
    // pauses get a message, e.g. "Пауза по частоте 80МГц." for 80 MHz.
    auto waiter = std::make_unique<WaiterProgress>(what == Wait::StopPointPause ? -4 : -1);
    if (what == Wait::Evaluation)
        waiter->SetMessage(QStringLiteral("Идет расчет оптимальных значений!"));
    else if (what == Wait::StopPointPause)
        waiter->SetMessage(QStringLiteral("Пауза по частоте ") + GeneralNumber(mhz) +
                           QStringLiteral("МГц."));
    return waiter;
}

// Idle unlocks the settings. Paused shows "Продолжить", enables the grid and stops the clock.
// Running disables the grid and runs the clock. The elapsed time is never reset here.
void TfmAutoCal::ShowRunState(RunState state) {
    RunUi(state != RunState::Idle);
    PauseCaption(state == RunState::Paused ? QStringLiteral("Продолжить")
                                           : QStringLiteral("Остановить"));
    TableGridEnabled(state != RunState::Running);
    Clock(false, state == RunState::Running);
}

// Stored values are set without the operator's clicks, so the point columns and fieldFactor are
// re-derived from what was loaded.
void TfmAutoCal::PropStorageEh1AfterLoadProps() {
    ShowPointColumns();
    cb18Click();
}

QString TfmAutoCal::Polarization() const {
    return cbPolarization->currentData().toString();
}

void TfmAutoCal::ShowTab(int index) {
    // Index 0 shows the table and 1 the chart, which pcVMChange then refits.
    pcVM->setCurrentIndex(index);
}
