/*
 * Builds the manual calibration page: a parameter column (file path, note, level, frequency range
 * and step), a grid over mdManualTable through CDataSetModel, and a chart whose three series show
 * the same rows. Each menu action and file button changes the table through a helper, then redraws
 * with RefreshChart and mostly rescales the level axis with RescaleLevelAxis. A hand edit in the
 * grid marks its row with kMarkByHand, and the row's mark then picks the colour of its level cell.
 * Loading and saving go through CFileData, with the forward power in a companion file.
 */
#include "fmanualecal.h"

#include "widgets/f_wait.h"
#include "widgets/formutil.h"
#include "widgets/numberedit.h"
#include "platform/platform.h"
#include "widgets/propbind.h"
#include "gridtools/dbgrideh.h"
#include "gridtools/popupmenueh.h"
#include "tables/datasetmodel.h"
#include "tables/fchange.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTextCursor>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace zuva;

// The destructor resets it only while it still points at the page being destroyed.
TfmManualeCal* fmManualeCal = nullptr;

namespace {
// The note is kept to this many characters.
constexpr int kNoteChars = 100;
const QString kFilter = QStringLiteral("Калибровочные данные (*.zvs)");

// Adds .zvs only to a non-empty path with no suffix: "cal" becomes "cal.zvs" and "cal.txt" is
// kept. An empty path from a cancelled dialog stays empty, so the caller can still stop.
QString withZvs(QString path) {
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".zvs");
    return path;
}

}  // namespace

TfmManualeCal::TfmManualeCal(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmManualeCal"), QStringLiteral("Ручная калибровка поля (F6)"),
                  parent) {
    // The table is made before BuildControls, because the grid model and the footer connections
    // bind to it there.
    mdManualTable = new CDataSet(ManualTableFields(), this);
    mdManualTable->setObjectName(QStringLiteral("mdManualTable"));
    BuildControls();
    BindStoredProperties();
    // The dialog is looked up through the global at each call, so the replace action does nothing
    // while no fmChange exists.
    changeDialog_ = [](QString* source, QString* destination) {
        return fmChange && fmChange->AskReplace(source, destination);
    };
    RefreshChart();
}

// Pairs the current parameter values with mdManualTable itself.
ManualTableView TfmManualeCal::ManualTable() {
    ManualTableView v;
    v.defLevel = edDefLevel->value();
    v.startMHz = edStartFreq->value();
    v.endMHz = edEndFreq->value();
    v.table = mdManualTable;
    return v;
}

TfmManualeCal::~TfmManualeCal() {
    if (fmManualeCal == this) fmManualeCal = nullptr;
}

void TfmManualeCal::BuildControls() {
    QHBoxLayout* chartLayout = nullptr;
    GroupChart = MakePageFrame(this, &chartLayout);

    QVBoxLayout* params = nullptr;
    GroupParams = MakeColumn(GroupChart, "GroupParams", &params);

    GroupFile =
        MakeGroup(GroupParams, "GroupFile", QStringLiteral("Работа с файл параметров поля"));
    auto* gfile = new QGridLayout(GroupFile);
    fileManualeTable = new QLineEdit(GroupFile);
    fileManualeTable->setObjectName(QStringLiteral("fileManualeTable"));
    fileManualeTableBrowse = new QToolButton(GroupFile);
    fileManualeTableBrowse->setText(QStringLiteral("…"));
    fileManualeTableBrowse->setToolTip(QStringLiteral("Калибровочные данные"));
    btOpen = MakeButton(GroupFile, "btOpen", QStringLiteral("Загрузить"));
    dtSave = MakeButton(GroupFile, "dtSave", QStringLiteral("Сохранить"));
    meContinue = new QPlainTextEdit(GroupFile);
    meContinue->setObjectName(QStringLiteral("meContinue"));
    meContinue->setMaximumHeight(70);
    meContinue->setPlaceholderText(QStringLiteral("Примечание"));
    gfile->addWidget(fileManualeTable, 0, 0, 1, 2);
    gfile->addWidget(fileManualeTableBrowse, 0, 2);
    gfile->addWidget(btOpen, 1, 0);
    gfile->addWidget(dtSave, 1, 1, 1, 2);
    gfile->addWidget(MakeLabel(GroupFile, QStringLiteral("Примечание")), 2, 0, 1, 3);
    gfile->addWidget(meContinue, 3, 0, 1, 3);
    connect(btOpen, &QPushButton::clicked, this, &TfmManualeCal::btOpenClick);
    connect(dtSave, &QPushButton::clicked, this, &TfmManualeCal::dtSaveClick);
    connect(fileManualeTableBrowse, &QToolButton::clicked, this, &TfmManualeCal::btOpenClick);
    connect(meContinue, &QPlainTextEdit::textChanged, this, [this] {
        // At most 100 characters: what goes past them is refused where it
        // was typed or pasted (just before the cursor); the rest of the note
        // and the cursor stay where they were.
        const int excess = meContinue->document()->characterCount() - 1 - kNoteChars;
        // characterCount includes the document's closing paragraph mark, hence the minus one.
        // Typing 5 characters at position 40 of a full note gives an excess of 5 with the cursor
        // at 45, so exactly those 5 are cut.
        if (excess <= 0) return;
        QTextCursor c = meContinue->textCursor();
        c.clearSelection();
        // qMin keeps the cut from running past the start of the document when the cursor sits near
        // it.
        const int before = qMin(excess, c.position());
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, before);
        c.removeSelectedText();
        if (excess > before) {  // text set as a whole: its end goes
            QTextCursor end(meContinue->document());
            end.movePosition(QTextCursor::End);
            end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess - before);
            end.removeSelectedText();
        }
        // Putting back the shortened cursor leaves it where the refused text began.
        meContinue->setTextCursor(c);
    });

    GroupFreq =
        MakeGroup(GroupParams, "GroupFreq", QStringLiteral("Параметры для калибровки поля"));
    auto* gf = new QGridLayout(GroupFreq);
    cbTypeStep = new QCheckBox(QStringLiteral("Шаг в процентах"), GroupFreq);
    cbTypeStep->setObjectName(QStringLiteral("cbTypeStep"));
    cbTypeStep->setChecked(true);
    edDefLevel = MakeNumber(GroupFreq, "edDefLevel", 1, 1500, 3, 0, 3, QStringLiteral("В/м"), 10);
    edStartFreq =
        MakeNumber(GroupFreq, "edStartFreq", 30, 6000, 3, 0, 3, QStringLiteral("МГц"), 80);
    edEndFreq = MakeNumber(GroupFreq, "edEndFreq", 30, 6000, 3, 0, 3, QStringLiteral("МГц"), 100);
    edStep = MakeNumber(GroupFreq, "edStep", 0.001, 100, 4, 2, 2, QStringLiteral("%"), 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Уровень поля")), 0, 0);
    gf->addWidget(edDefLevel, 0, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Начальная")), 1, 0);
    gf->addWidget(edStartFreq, 1, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Конечная")), 2, 0);
    gf->addWidget(edEndFreq, 2, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Шаг")), 3, 0);
    gf->addWidget(edStep, 3, 1);
    gf->addWidget(cbTypeStep, 4, 0, 1, 2);
    connect(cbTypeStep, &QCheckBox::toggled, this, &TfmManualeCal::cbTypeStepClick);

    params->addWidget(GroupFile);
    params->addWidget(GroupFreq);
    params->addStretch(1);
    GroupParams->setFixedWidth(250);
    chartLayout->addWidget(GroupParams);

    // Grid and chart side by side.
    auto* split = new QSplitter(Qt::Horizontal, GroupChart);
    auto* gridBox = new QWidget(split);
    auto* gl = new QVBoxLayout(gridBox);
    gl->setContentsMargins(0, 0, 0, 0);
    // fixed(d) makes a formatter for d decimals; levels use 0, so 37.6 shows as 38.
    auto fixed = [](int d) { return [d](const QVariant& v) { return FormatFixedDecimals(v, d); }; };
    // A level the file cannot hold is refused as it is typed.
    zuva::GridColumn level{QStringLiteral("level"), QStringLiteral("Уровень"), fixed(0)};
    level.min = kFileLevelMin;
    level.max = kFileLevelMax;
    manualModel = new zuva::CDataSetModel(
        mdManualTable,
        {zuva::GridColumn{
             QStringLiteral("frequency"), QStringLiteral("Частота"),
             [](const QVariant& v) { return FormatFixedDecimals(v, 3) + QStringLiteral(" МГц"); }},
         level},
        this);
    // Only the level column is coloured. IS_SEL is read with toInt, so a null mark counts as 0
    // (black on white) unless the level is 255.
    manualModel->cellColors = [this](int row, int column, zuva::CellColors* out) {
        if (manualModel->Columns()[column].field != QLatin1String("level")) return false;
        return MarkCellColors(mdManualTable->Value(row, QStringLiteral("IS_SEL")).toInt(),
                              mdManualTable->Value(row, QStringLiteral("level")), out);
    };
    // afterEdit runs only from the model's setData, so the mark written through the table
    // afterwards does not loop back here.
    manualModel->afterEdit = [this](int row, int) { dsManualeColUpdateData(row); };
    dfManualTable = new zuva::CDataGrid(gridBox);
    dfManualTable->setObjectName(QStringLiteral("dfManualTable"));
    dfManualTable->SetTableName(QStringLiteral("Ручная калибровка"));
    dfManualTable->SetModel(manualModel);
    dfManualTable->setColumnWidth(0, 105);
    dfManualTable->setColumnWidth(1, 70);
    dfManualTable->horizontalHeader()->setStretchLastSection(true);
    lbFooter = MakeLabel(gridBox, QString(), "lbFooter");
    gl->addWidget(dfManualTable, 1);
    gl->addWidget(lbFooter);
    // Only resets and appends change the row count, so only they refresh the footer here;
    // RefreshChart refreshes it too.
    connect(mdManualTable, &CDataSet::reset, this, &TfmManualeCal::ShowFooter);
    connect(mdManualTable, &CDataSet::rowAppended, this, &TfmManualeCal::ShowFooter);

    pmManualeTable = new TPopupMenuEh(this);
    pmManualeTable->setObjectName(QStringLiteral("pmManualeTable"));
    N4 = pmManualeTable->addAction(QStringLiteral("Загрузить с Авто-калибровки"), this,
                                   &TfmManualeCal::N4Click);
    miIncrement = pmManualeTable->addAction(QStringLiteral("Инкрементировать пустые"), this,
                                            &TfmManualeCal::miIncrementClick);
    pmManualeTable->addSeparator();
    pmCreate = pmManualeTable->addAction(QStringLiteral("Сгенерить чистую..."), this,
                                         &TfmManualeCal::pmCreateClick);
    pmChange = pmManualeTable->addAction(QStringLiteral("Заменить одинаковые на ..."), this,
                                         &TfmManualeCal::pmChangeClick);
    pmManualeTable->addSeparator();
    pmClean = pmManualeTable->addAction(QStringLiteral("Удалить таблицу"), this,
                                        &TfmManualeCal::pmCleanClick);
    pmManualeTable->addSeparator();
    pmManualeTable->setDBGrid(dfManualTable);
    pmManualeTable->addEhMenu(TYPEUSER_READONLY_SWITCH);
    connect(pmManualeTable, &QMenu::aboutToShow, this, &TfmManualeCal::pmManualeTablePopup);

    auto* chartBox = new QWidget(split);
    auto* cl = new QVBoxLayout(chartBox);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    sbGroup = new QButtonGroup(this);
    sbGroup->setObjectName(QStringLiteral("sbGroup"));
    const QStringList captions{QStringLiteral("Основной график уровней"),
                               QStringLiteral("С маркером"), QStringLiteral("Столбики")};
    // Button ids 0 to 2 match positions in `series`, which is filled below in the same order;
    // sbClick depends on that.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(captions[i], chartBox);
        b->setObjectName(QStringLiteral("sb0%1").arg(i + 1));
        b->setCheckable(true);
        b->setChecked(i == 0);
        sbGroup->addButton(b, i);
        bar->addWidget(b);
    }
    sbRefresh = MakeButton(chartBox, "sbRefresh", QStringLiteral("Обновить"));
    bar->addStretch(1);
    bar->addWidget(sbRefresh);
    connect(sbGroup, &QButtonGroup::idClicked, this, &TfmManualeCal::sbClick);
    connect(sbRefresh, &QPushButton::clicked, this, &TfmManualeCal::sbRefreshClick);

    auto* chart = MakeTableChart(QStringLiteral("График значений таблицы для генератора"),
                                 QStringLiteral("В/м"), &axisBottom, &axisLeft);
    // The level axis starts at 0 to 255 until RescaleLevelAxis sets it from the data.
    axisLeft->setRange(0, 255);
    auto* main = new QLineSeries(chart);
    main->setName(captions[0]);
    main->setPen(QPen(Qt::red, 2));
    main->setPointsVisible(true);
    auto* marked = new QLineSeries(chart);
    marked->setName(captions[1]);
    marked->setPen(QPen(Qt::green, 2));
    marked->setPointsVisible(true);
    marked->setPointLabelsVisible(true);
    marked->setPointLabelsFormat(QStringLiteral("@yPoint"));
    auto* bars = new QScatterSeries(chart);
    bars->setName(captions[2]);
    bars->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    bars->setColor(Qt::blue);
    bars->setMarkerSize(7);
    bars->setPointLabelsVisible(true);
    bars->setPointLabelsFormat(QStringLiteral("@yPoint"));
    for (QXYSeries* s : {static_cast<QXYSeries*>(main), static_cast<QXYSeries*>(marked),
                         static_cast<QXYSeries*>(bars)}) {
        AddTableSeries(chart, s, axisBottom, axisLeft);
        series << s;
    }
    // Only the main series starts visible, matching the checked first button.
    marked->setVisible(false);
    bars->setVisible(false);
    DBChart1 = new QChartView(chart, chartBox);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    cl->addLayout(bar);
    cl->addWidget(DBChart1, 1);
    split->addWidget(gridBox);
    split->addWidget(chartBox);
    split->setStretchFactor(1, 1);
    gridBox->setMinimumWidth(245);
    split->setStretchFactor(0, 0);
    split->setSizes({245, 460});
    chartLayout->addWidget(split, 1);
    ShowFooter();
}

// Binds each parameter control to a key in the "ManualeTable" storage, built from the control's
// path inside the page.
void TfmManualeCal::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("ManualeTable"));
    const QString p = QStringLiteral("GroupChart.GroupParams.");
    BindText(s, p + "GroupFile.fileManualeTable.<P>.Text", fileManualeTable);
    BindChecked(s, p + "GroupFreq.cbTypeStep.<P>.Checked", cbTypeStep);
    BindValue(s, p + "GroupFreq.edDefLevel.<P>.Value", edDefLevel);
    BindValue(s, p + "GroupFreq.edEndFreq.<P>.Value", edEndFreq);
    BindValue(s, p + "GroupFreq.edStartFreq.<P>.Value", edStartFreq);
    BindValue(s, p + "GroupFreq.edStep.<P>.Value", edStep);
}

bool TfmManualeCal::Confirm(const QString& text) {
    // Any answer other than No counts as yes.
    return Prompter().message(MsgIcon::None, windowTitle(), text, MsgYes | MsgNo) != MsgNo;
}

void TfmManualeCal::ShowFooter() {
    lbFooter->setText(QStringLiteral("Строк = %1").arg(mdManualTable->RecordCount()));
}

ManualHeader TfmManualeCal::Header() const {
    ManualHeader h;
    h.start = edStartFreq->value();
    h.end = edEndFreq->value();
    h.step = edStep->value();
    h.inPercent = cbTypeStep->isChecked();
    h.defLevel = edDefLevel->value();
    // Each line of the note followed by CR LF.
    const QStringList lines = meContinue->toPlainText().split(QLatin1Char('\n'));
    // An empty note stays empty instead of becoming one CR LF. A note with lines a and b becomes
    // a, CR LF, b, CR LF, so the last line is ended too.
    if (!meContinue->toPlainText().isEmpty())
        for (const QString& l : lines) h.note += l + QStringLiteral("\r\n");
    return h;
}

// Only rows with a level give points, with x taken from the frequency. The same list goes to all
// three series, which differ only in style.
void TfmManualeCal::RefreshChart() {
    QList<QPointF> points;
    for (int r = 0; r < mdManualTable->RecordCount(); ++r) {
        const QVariant level = mdManualTable->Value(r, QStringLiteral("level"));
        if (!level.isValid()) continue;
        const QPointF p(mdManualTable->Value(r, QStringLiteral("frequency")).toDouble(),
                        level.toDouble());
        // Rows that repeat the point before them draw nothing new (a file
        // full of empty lines would otherwise stall the chart).
        if (points.isEmpty() || points.last() != p) points.append(p);
    }
    for (QAbstractSeries* s : series) static_cast<QXYSeries*>(s)->replace(points);
    // With no points the bottom axis keeps its old range. Otherwise it spans the first to the last
    // frequency, for example 80 to 100. One point at 80 gives 80 to 81, so the range is never
    // empty.
    if (!points.isEmpty()) {
        const double first = points.first().x();
        const double last = points.last().x();
        axisBottom->setRange(first, last > first ? last : first + 1);
    }
    ShowFooter();
}

void TfmManualeCal::RescaleLevelAxis() {
    RefreshChart();
    if (static_cast<QXYSeries*>(series.first())->count() == 0) return;  // no data: keep the axis
    // min starts at 255 and max at 0, so the first point sets both. Checking only the first series
    // above suffices because all three hold the same points.
    float max = 0;
    float min = 255;
    for (QAbstractSeries* s : series)
        for (const QPointF& p : static_cast<QXYSeries*>(s)->points()) {
            max = std::max(max, float(p.y()));
            min = std::min(min, float(p.y()));
        }
    // A flat table is widened around its one level: all levels at 50 with a default level of 10
    // give 49 to 60.
    if (!(max > min)) {
        max = min + float(edDefLevel->value());
        min = min - 1;
    }
    WidenAxis(axisLeft, min, max, &levelAxisScaled_);
}

// Shows only the series whose button was clicked, and only while that button is checked; every
// other series is hidden.
void TfmManualeCal::sbClick(int index) {
    for (int i = 0; i < series.size(); ++i)
        series[i]->setVisible(i == index && sbGroup->button(i)->isChecked());
}

void TfmManualeCal::sbRefreshClick() {
    RefreshChart();
    RescaleLevelAxis();
}

void TfmManualeCal::cbTypeStepClick() {
    // Only the unit shown changes, percent or MHz; the step value itself is kept.
    edStep->SetDisplay(2, 2, cbTypeStep->isChecked() ? QStringLiteral("%") : QStringLiteral("МГц"));
}

// Runs after each stored hand edit. The row gets the hand mark, which recolours its level cell,
// and then the chart and level axis are redone.
void TfmManualeCal::dsManualeColUpdateData(int row) {
    mdManualTable->SetValue(row, mdManualTable->FieldIndex(QStringLiteral("IS_SEL")), kMarkByHand);
    RefreshChart();
    RescaleLevelAxis();
}

void TfmManualeCal::pmManualeTablePopup() {
    pmManualeTable->onPopup(dfManualTable);
}

void TfmManualeCal::pmCreateClick() {
    if (!Confirm(QStringLiteral("Создать новую таблицу частот?"))) return;
    CWaiter waiter(255);
    waiter.Show();
    GenerateManualTable(*mdManualTable, edStartFreq->value(), edEndFreq->value(), edStep->value(),
                        cbTypeStep->isChecked());
    // Unlike most actions, generating leaves the level axis as it was.
    RefreshChart();
    waiter.Stop();
}

void TfmManualeCal::miIncrementClick() {
    if (!Confirm(QStringLiteral("Заполнить по имеющимся данным?"))) return;
    CWaiter waiter(255);
    waiter.Show();
    // The cursor row is taken before the helper and restored after it, so the cursor ends on the
    // same row whatever the helper does with it.
    const int row = mdManualTable->RecNo();
    InterpolateUnmarked(*mdManualTable);
    mdManualTable->MoveTo(row);
    RefreshChart();
    RescaleLevelAxis();
    waiter.Stop();
}

void TfmManualeCal::pmChangeClick() {
    const QModelIndex cur = dfManualTable->currentIndex();
    // The level offered comes from the grid's current row, or from the table's cursor when the
    // grid has no current index.
    const int row = cur.isValid() ? cur.row() : mdManualTable->RecNo();
    QString source = LevelText(mdManualTable->Value(row, QStringLiteral("level")).toDouble());
    QString destination;
    // A missing dialog or a cancel stops before anything changes.
    if (!changeDialog_ || !changeDialog_(&source, &destination)) return;
    CWaiter waiter(255);
    waiter.Show();
    const int remembered = mdManualTable->RecNo();
    // The dialog may have changed source; both strings are in TfmChange::ValueText's rounded form.
    ReplaceEqualLevels(*mdManualTable, source, destination);
    mdManualTable->MoveTo(remembered);
    // RescaleLevelAxis redraws the chart first, so no separate RefreshChart is needed.
    RescaleLevelAxis();
    waiter.Stop();
}

void TfmManualeCal::N4Click() {
    const AutoTableView source = autoSource_ ? autoSource_->AutoTable() : AutoTableView{};
    // Importing is refused while the automatic calibration is running.
    if (source.running) {
        Prompter().message(MsgIcon::Error, windowTitle(), QStringLiteral("Ошибка"), MsgCancel);
        return;
    }
    // Without a source table the action ends silently; otherwise the operator must agree first.
    if (!source.table || !Confirm(QStringLiteral("Загрузить данные из таблицы авто-калибровки?")))
        return;
    // The auto table's parameters are copied into the fields before its rows, so the fields
    // describe the imported data.
    edStartFreq->setValue(source.startMHz);
    edEndFreq->setValue(source.endMHz);
    cbTypeStep->setChecked(source.inPercent);
    edStep->setValue(source.step);
    edDefLevel->setValue(source.limit);
    CWaiter waiter(255);
    waiter.SetMax(source.table->RecordCount());
    waiter.SetMode(1);
    // The auto table's cursor is restored after the import, so it stays where it was.
    const int autoRow = source.table->RecNo();
    ImportFromAutoTable(*mdManualTable, *source.table);
    source.table->MoveTo(autoRow);
    RefreshChart();
    RescaleLevelAxis();
    waiter.Stop();
}

void TfmManualeCal::pmCleanClick() {
    if (!Confirm(QStringLiteral("Очистить таблицу?"))) return;
    CWaiter waiter(255);
    waiter.Show();
    // The table's reset signal updates the grid and footer. RefreshChart then clears the series,
    // and both axes keep their ranges.
    mdManualTable->EmptyTable();
    RefreshChart();
    waiter.Stop();
}

void TfmManualeCal::btOpenClick() {
    const QString path = Prompter().openFileName(QStringLiteral("Калибровочные данные"),
                                                 fileManualeTable->text(), kFilter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    CFileData file;
    file.SetFileName(path);
    const bool loaded = file.Load();
    // The path field also keeps its old text.
    if (!ReportUnreadable(file, loaded)) return;  // nothing read: the table stays
    CWaiter waiter(255);
    waiter.Show();
    fileManualeTable->setText(path);
    FromFileData(*mdManualTable, file);
    // Its forward power comes along, so that saving it again keeps it.
    PowerFile power;
    QString powerError;
    const PowerFileState powerState = LoadPowerFileFor(path, &power, &powerError);
    // Power is attached only when it loaded. A refused power file leaves the table without power
    // and is reported at the end; other states pass silently.
    if (powerState == PowerFileState::Loaded) AttachPower(*mdManualTable, power);
    edStartFreq->setValue(file.GetStartFreq());
    edEndFreq->setValue(file.GetEndFreq());
    cbTypeStep->setChecked(file.GetTypeStep());
    edDefLevel->setValue(file.GetDefLevel());
    edStep->setValue(file.GetStep());
    // A loaded note longer than 100 characters loses its end in the note's textChanged handler.
    meContinue->clear();
    QString note = file.GetNote();
    // Reverses Header's encoding: the final CR LF is dropped and the remaining ones become line
    // breaks, so a saved note with lines a and b reads back as those two lines.
    if (note.endsWith(QStringLiteral("\r\n"))) note.chop(2);
    meContinue->setPlainText(note.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    RescaleLevelAxis();
    waiter.Stop();
    // sbRefreshClick redraws and rescales once more after the waiter has stopped.
    sbRefreshClick();
    ReportProblemRows(file);  // after what was read is on the page
    if (powerState == PowerFileState::Refused)
        Prompter().message(MsgIcon::Warning, QStringLiteral("Внимание!"),
                           QStringLiteral("Прямая мощность калибровки не принята:\n%1\n\n"
                                          "При сохранении файла она будет удалена.")
                               .arg(powerError),
                           MsgOk);
}

void TfmManualeCal::dtSaveClick() {
    // The .zvs suffix is added to the chosen name. The path field is updated before saving,
    // whether or not the save succeeds.
    const QString path = withZvs(Prompter().saveFileName(QStringLiteral("Калибровочные данные"),
                                                         fileManualeTable->text(), kFilter));
    if (path.isEmpty()) return;
    CWaiter waiter(255);
    waiter.Show();
    fileManualeTable->setText(path);
    // The file is built from the table and the page header before the cursor moves to the first
    // row.
    const CFileData file = ToFileData(*mdManualTable, Header(), path);
    mdManualTable->First();
    const bool saved = file.Save();
    // The forward power goes beside it (or an older companion goes away).
    QString powerError;
    // When the main save failed, powerSaved is true without trying, so no power file is written
    // and only the main failure is reported.
    const bool powerSaved =
        !saved ||
        SavePowerFile(path, file.Serialize(), PowerOfTable(*mdManualTable, file), &powerError);
    waiter.Stop();
    // A main failure takes precedence; a power failure is reported only when the calibration file
    // itself was saved.
    if (!saved)
        Prompter().message(
            MsgIcon::Error, QStringLiteral("Ошибка"),
            QStringLiteral("Файл не сохранен:\n%1\nПрежний файл, если он был, не изменен.")
                .arg(path),
            MsgOk);
    else if (!powerSaved)
        Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                           QStringLiteral("Файл калибровки сохранен, но прямая мощность к нему "
                                          "не записана:\n%1")
                               .arg(powerError),
                           MsgOk);
}
