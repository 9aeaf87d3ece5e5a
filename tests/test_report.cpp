// Reports from the journals of real simulated runs, read back as text
// (pdftotext) and parsed (HTML); the uniformity explanation of zuva-cli.
#include "calibration/autotable.h"
#include "calibration/headlessrun.h"
#include "immunity/headlessimmunity.h"
#include "immunity/immunityrun.h"
#include "immunity/saturation.h"
#include "platform/cp1251.h"
#include "tables/cfiledata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuva;

namespace {

struct CliRun {
    int rc = -1;
    QString out;
};

CliRun Cli(const QStringList& args, const QByteArray& input = {}) {
    QProcess cli;
    cli.start(QStringLiteral(ZUVA_CLI_PATH), args);
    if (!input.isEmpty()) cli.write(input);
    cli.closeWriteChannel();
    cli.waitForFinished(60000);
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError())};
}

QString PdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    // Words wrapped in a narrow cell or a long title join up again.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Python's own HTML parser: every element opened is closed, in order, and
// the charts are embedded.
QString CheckHtml(const QString& path) {
    const char* script = R"(
import sys
from html.parser import HTMLParser
void = {'meta','img','br','hr','link','input'}
class P(HTMLParser):
    def __init__(s):
        super().__init__(); s.stack=[]; s.bad=[]; s.imgs=0
    def handle_starttag(s, t, a):
        if t == 'img':
            s.imgs += dict(a).get('src','').startswith('data:image/png;base64,')
        if t not in void: s.stack.append(t)
    def handle_endtag(s, t):
        if t in void: return
        if not s.stack or s.stack[-1] != t: s.bad.append(t)
        else: s.stack.pop()
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
print('ok' if not p.bad and not p.stack else 'bad %s %s' % (p.bad[:5], p.stack[:5]), p.imgs)
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    py.waitForFinished(30000);
    return QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError()).trimmed();
}

// Whole words only ("однородно" is not counted in "неоднородно").
int Count(const QString& text, const QString& word) {
    const QRegularExpression re(QStringLiteral("(?<!\\w)%1(?!\\w)").arg(QRegularExpression::escape(word)),
                                QRegularExpression::UseUnicodePropertiesOption);
    return int(text.count(re));
}

}  // namespace

TEST(Report, ACalibrationReportStatesEveryFrequencyAndItsVerdict) {
    QTemporaryDir dir;
    CSimStand stand;
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings.method = CalibrationMethod::ConstField;
    o.settings.points = 4;
    o.settings.start = 695;  // into the band where no uniform group exists
    o.settings.end = 760;
    o.settings.oneWindow = true;
    o.journalDir = dir.path();
    ASSERT_TRUE(RunHeadlessCalibration(stand, table, o).completed);
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const CliRun r = Cli({QStringLiteral("report"), QStringLiteral("calibration"), QStringLiteral("--last"),
                       QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), pdf,
                       QStringLiteral("--lab"), QStringLiteral("Испытательная лаборатория №7"),
                       QStringLiteral("--operator"), QStringLiteral("Петрова")});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    const QString text = PdfText(pdf);
    for (const char* words : {"Отчёт о калибровке однородного поля", "Испытательная лаборатория №7",
                              "Петрова", "постоянное поле", "6 дБ, метод одного окна",
                              "завершено полностью", "По частотам"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
    int uniform = 0, none = 0;
    for (int row = 0; row < table.RecordCount(); ++row) {
        const QString f = QString::number(table.Value(row, QStringLiteral("frequency")).toDouble(), 'f', 3);
        EXPECT_TRUE(text.contains(f)) << f.toStdString();
        (table.Value(row, QStringLiteral("level")).toInt() == 255 ? none : uniform)++;
    }
    // A verdict for every frequency, the same as the run's own evaluation.
    // (each word once more in the legend above the table)
    EXPECT_EQ(Count(text, QStringLiteral("неоднородно")), none + 1);
    EXPECT_EQ(Count(text, QStringLiteral("однородно")), uniform + 1);
    EXPECT_GT(none, 0);
    EXPECT_GT(uniform, 0);

    const QString html = dir.filePath(QStringLiteral("r.html"));
    ASSERT_EQ(Cli({QStringLiteral("report"), QStringLiteral("calibration"), QStringLiteral("--last"),
                   QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), html})
                  .rc,
              0);
    EXPECT_EQ(CheckHtml(html), QStringLiteral("ok 2"));
}

TEST(Report, TestAndSaturationReportsStateEveryRow) {
    QTemporaryDir dir;
    CFileData file;
    file.SetFileName(dir.filePath(QStringLiteral("cal.zvs")));
    file.SetStartFreq(80);
    file.SetEndFreq(84);
    file.SetDefLevel(3);
    file.Header.Note = ToCp1251(QStringLiteral("Камера 1, горизонтальная поляризация"));
    for (int i = 0; i < 5; ++i) file.AddRow({float(80 + i), 100 + 5 * i, 0});
    ASSERT_TRUE(file.Save());
    CDataSet testTable(TestTableFields());
    FillTestTable(testTable, file);
    testTable.MoveTo(2);
    testTable.Edit();
    testTable.SetFieldValue(kTestStop, 1);  // the operator stops at 82 MHz
    testTable.Post();
    CSimStand stand;
    ImmunitySettings s;
    s.file = file.FileName;
    s.dwellMs = 300;
    EutDetails eut;
    eut.name = QStringLiteral("Блок питания БП-12");
    ASSERT_EQ(RunHeadlessTest(stand, testTable, s, {}, dir.path(), eut).end, RunEnd::Complete);
    const QString testPdf = dir.filePath(QStringLiteral("test.pdf"));
    CliRun r = Cli({QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
                 QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), testPdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    QString text = PdfText(testPdf);
    for (const char* words : {"Отчёт об испытании на устойчивость", "ГОСТ Р 51317.4.3-2006", "cal.zvs",
                              "Камера 1, горизонтальная поляризация", "80 – 84 МГц",
                              "Блок питания БП-12", "завершено полностью", "5 из 5", "остановка"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(text.contains(QString::number(80 + i, 'f', 3))) << i;

    CDataSet sat(SaturationTableFields());
    for (int i = 0; i < 3; ++i) {
        sat.Append();
        sat.SetFieldValue(QStringLiteral("frequency"), 160.0 + 5 * i);  // a compression band
        sat.SetFieldValue(QStringLiteral("level"), 200);
        sat.Post();
    }
    ASSERT_EQ(RunHeadlessSaturation(stand, sat, 200, {}, dir.path()).end, RunEnd::Complete);
    const QString satPdf = dir.filePath(QStringLiteral("sat.pdf"));
    r = Cli({QStringLiteral("report"), QStringLiteral("saturation"), QStringLiteral("--last"),
             QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), satPdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    text = PdfText(satPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Отчёт о проверке насыщения усилителя")));
    int verdicts = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(text.contains(QString::number(160.0 + 5 * i, 'f', 3))) << i;
        const QString v = sat.Value(i, QStringLiteral("IS_SEL")).toInt() == 2
                              ? QStringLiteral("насыщение")
                              : QStringLiteral("в норме");
        verdicts += text.contains(v) ? 1 : 0;
    }
    EXPECT_EQ(verdicts, 3);
    // The band printed is the band judged, and the conclusion follows the rows.
    EXPECT_TRUE(text.contains(QStringLiteral("уровень генератора ниже на 18 (4.94 дБ)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("спад поля от 2.94 до 4.94 дБ")));
    int red = 0;
    for (int i = 0; i < 3; ++i) red += sat.Value(i, QStringLiteral("IS_SEL")).toInt() == 2;
    ASSERT_GT(red, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("усилитель насыщается на %1").arg(red))) << text.toStdString();

    // The wrong kind, a foreign file, a bad name: a message and exit 2.
    for (const QStringList& args :
         {QStringList{QStringLiteral("report"), QStringLiteral("calibration"), QStringLiteral("--last"),
                      QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), testPdf},
          QStringList{QStringLiteral("report"), QStringLiteral("test"), file.FileName,
                      QStringLiteral("--out"), testPdf},
          QStringList{QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
                      QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"),
                      dir.filePath(QStringLiteral("r.docx"))}}) {
        r = Cli(args);
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("zuva-cli: "))) << r.out.toStdString();
    }
}

TEST(Report, HandEditedRecordsNoRunCanWriteAreSkippedAndCounted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test-edited.zvj"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"zuva\":\"run-journal\",\"version\":1,\"kind\":\"test\","
            "\"started\":\"2026-12-01T10:00:00.000+03:00\",\"rows\":[[80,100,null],[81,110,null]],"
            "\"settings\":{\"dwell_ms\":1000}}\n");
    const QByteArray good = "{\"e\":\"row\",\"ms\":1000,\"row\":0,\"mhz\":80,\"level\":100,"
                            "\"att\":55,\"on_ms\":1000,\"on_at\":\"2026-12-01T10:00:00.000+03:00\","
                            "\"off_at\":\"2026-12-01T10:00:01.000+03:00\"}\n";
    f.write(good);
    QByteArray negative = good, huge = good, future = good;
    negative.replace("\"on_ms\":1000", "\"on_ms\":-5000");
    huge.replace("\"mhz\":80", "\"mhz\":1" + QByteArray(300, '0'));
    future.replace("2026-12-01T10:00:01", "287225-12-01T10:00:01");
    f.write(negative + huge + future);
    f.write("{\"e\":\"end\",\"ms\":3000,\"result\":\"complete\"}\n");
    f.close();
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    const CliRun r = Cli({QStringLiteral("report"), QStringLiteral("test"), path,
                          QStringLiteral("--out"), pdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Записей журнала пропущено как нечитаемые: 3."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("-5,0")));
    EXPECT_FALSE(text.contains(QStringLiteral("287225")));
    EXPECT_FALSE(text.contains(QStringLiteral("1000000000")));
    EXPECT_TRUE(text.contains(QStringLiteral("80.000")));
}

TEST(Report, EvaluateExplainsTheGroupItsSpreadAndTheMarginLeft) {
    const QByteArray csv =
        "frequency,const,Point1,Point2,Point3,Point4\n"
        "80,100,5,5.5,6,7\n"        // spread 20 log10(7/5) = 2.92 dB
        "81,100,1,5,5,5\n"          // one point 14 dB down: no group of all four
        "82,100,5,5,5,5\n";
    const CliRun r = Cli({QStringLiteral("evaluate"), QStringLiteral("--method"), QStringLiteral("power"),
                       QStringLiteral("--points"), QStringLiteral("4"), QStringLiteral("--window"),
                       QStringLiteral("6"), QStringLiteral("--one-window"), QStringLiteral("--explain")},
                      csv);
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("frequency,level,best,group,spread_db,margin_db,level_dbm"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",1+2+3+4,2.92,3.08,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",255,0,,,,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral(",1+2+3+4,0.00,6.00,"))) << lines[3].toStdString();
}

// ------------------------------------------------------------- the page

#include "app/fmain.h"
#include "app/freport.h"
#include "platform/journal.h"
#include "platform/propstorage.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "support/fakes.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QFileInfo>
#include <QTest>

class ReportPage : public AppFixture {};

TEST_F(ReportPage, ListsTheRunsPreviewsTheFirstPageAndWritesThePdf) {
    // A calibration whose journal is in the program's journal folder.
    CSimStand stand;
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings.points = 4;
    o.settings.start = 80;
    o.settings.end = 85;
    o.settings.oneWindow = true;
    o.journalDir = JournalDir();
    ASSERT_TRUE(RunHeadlessCalibration(stand, table, o).completed);

    fmMain->acReport->trigger();
    ASSERT_TRUE(fmReport->isVisible());
    EXPECT_EQ(fmReport->windowTitle(), QStringLiteral("Отчетность (F9)"));
    ASSERT_EQ(fmReport->tbRuns->rowCount(), 1);
    EXPECT_EQ(fmReport->tbRuns->item(0, 0)->text(), QStringLiteral("Калибровка"));
    EXPECT_EQ(fmReport->tbRuns->item(0, 2)->text(), QStringLiteral("завершено"));
    fmReport->edLab->setText(QStringLiteral("Лаборатория ЭМС"));
    fmReport->tbRuns->selectRow(0);
    ASSERT_FALSE(fmReport->lbPreview->pixmap().isNull());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page"));
    testenv::Prompter().AnswerFile(pdf);
    QTest::mouseClick(fmReport->btPdf, Qt::LeftButton);
    const QString text = PdfText(pdf + QStringLiteral(".pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Отчёт о калибровке однородного поля")));
    EXPECT_TRUE(text.contains(QStringLiteral("Лаборатория ЭМС")));
    for (int row = 0; row < table.RecordCount(); ++row)
        EXPECT_TRUE(text.contains(
            QString::number(table.Value(row, QStringLiteral("frequency")).toDouble(), 'f', 3)));
    // A calibration file picked here is listed and reported on too.
    CFileData zvs;
    zvs.SetFileName(dir.filePath(QStringLiteral("picked.zvs")));
    zvs.SetStartFreq(80);
    zvs.SetEndFreq(81);
    zvs.SetDefLevel(3);
    zvs.AddRow({80.0f, 120, 0});
    zvs.AddRow({81.0f, 121, 0});
    ASSERT_TRUE(zvs.Save());
    testenv::Prompter().AnswerFile(zvs.FileName);
    QTest::mouseClick(fmReport->btFile, Qt::LeftButton);
    ASSERT_EQ(fmReport->tbRuns->rowCount(), 2);
    EXPECT_EQ(fmReport->tbRuns->item(1, 4)->text(), QStringLiteral("picked.zvs"));
    EXPECT_TRUE(fmReport->tbRuns->item(1, 0)->isSelected());
    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("file.html")));
    QTest::mouseClick(fmReport->btHtml, Qt::LeftButton);
    EXPECT_EQ(CheckHtml(dir.filePath(QStringLiteral("file.html"))), QStringLiteral("ok 1"));
    // The lab's details are kept in their own section.
    fmMain->acGen->trigger();
    EXPECT_TRUE(SettingsStore::ReadSection(QStringLiteral("Report"))
                    .contains(QStringLiteral("edLab.<P>.Text=\"Лаборатория ЭМС\"")))
        << SettingsStore::ReadSection(QStringLiteral("Report")).join('\n').toStdString();
}

TEST_F(ReportPage, TheListIsFreshThePreviewFollowsTheFieldsAndTheWindowAnswersWhileAPdfIsWritten) {
    pages::Report::Show();
    EXPECT_TRUE(pages::Report::Journals().isEmpty());
    // A run ends while the page is open in its section; the operator looks
    // at the test page and comes back.
    CSimStand stand;
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    o.settings.points = 16;
    o.settings.start = 80;
    o.settings.end = 1000;
    o.journalDir = JournalDir();
    ASSERT_TRUE(RunHeadlessCalibration(stand, table, o).completed);
    pages::ShowTest();
    pages::Report::Show();
    ASSERT_EQ(pages::Report::Journals().size(), 1);

    pages::Report::Select(0);
    const qint64 before = pages::Report::PreviewKey();
    pages::Report::TypeLab(QStringLiteral("ЛЭМС-2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages::Report::PreviewKey() != before; }, 3000))
        << "the preview did not follow the lab's name";

    QTemporaryDir dir;
    int ticks = 0;
    bool buttonsWaited = false;
    pages::Report::SavePdf(dir.filePath(QStringLiteral("big.pdf")), [&] {
        ++ticks;
        buttonsWaited = buttonsWaited || !pages::Report::SaveButtonsEnabled();
    });
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("big.pdf"))).size() > 0);
    EXPECT_GT(ticks, 0) << "the window stood still while the report was written";
    EXPECT_TRUE(buttonsWaited);
    EXPECT_TRUE(pages::Report::SaveButtonsEnabled());
    EXPECT_TRUE(PdfText(dir.filePath(QStringLiteral("big.pdf"))).contains(QStringLiteral("ЛЭМС-2")));
}
