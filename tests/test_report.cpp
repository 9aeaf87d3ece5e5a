// Reports from the journals of real simulated runs, read back as text
// (pdftotext) and parsed (HTML); the uniformity explanation of zuva-cli.
#include "calibration/autotable.h"
#include "calibration/headlessrun.h"
#include "immunity/headlessimmunity.h"
#include "immunity/immunityrun.h"
#include "immunity/saturation.h"
#include "platform/cp1251.h"
#include "tables/cfiledata.h"
#include "immunity/runjournals.h"
#include "platform/equipment.h"
#include "reports/report.h"
#include "support/reporttext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuva;

namespace {

// Result of one run of the command-line program: rc is the exit code, and -1 stays only if nothing
// set it. out holds standard output followed by standard error, so the error messages can be
// searched in the same string.
struct CliRun {
    int rc = -1;
    QString out;
};

// Starts the program at ZUVA_CLI_PATH with args and waits up to 60 s for it. If input is given, it
// is fed to standard input, which is how the evaluate command gets its CSV.
CliRun Cli(const QStringList& args, const QByteArray& input = {}) {
    QProcess cli;
    cli.start(QStringLiteral(ZUVA_CLI_PATH), args);
    if (!input.isEmpty()) cli.write(input);
    // The write channel is closed even with no input, so a child that reads standard input sees
    // its end instead of waiting until the timeout.
    cli.closeWriteChannel();
    cli.waitForFinished(60000);
    return {cli.exitCode(),
            QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError())};
}

// pdftotext is given "-" as its output file, so the text comes back on its standard output rather
// than as a file next to the PDF.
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
    // The parser keeps a stack of open non-void tags. An end tag that does not match the top is
    // recorded as bad and pops nothing. The script prints "ok" only when nothing was bad and
    // nothing was left open, then the count of img tags whose src is a base64 PNG, e.g. "ok 2" for
    // two embedded charts.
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
    // The script runs through "-c" with the HTML path as its one argument, so it reads
    // sys.argv[1].
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), path});
    py.waitForFinished(30000);
    // Standard error is appended so that a Python traceback shows in the failed expectation.
    // trimmed() drops the newline that print adds.
    return QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError()).trimmed();
}

// Whole words only ("однородно" is not counted in "неоднородно").
int Count(const QString& text, const QString& word) {
    // The word is escaped, so any regex characters in it match literally. The lookarounds need the
    // Unicode option: without it \w covers only ASCII letters, a Cyrillic letter before the word
    // would not block a match, and "неоднородно" would count as one more "однородно".
    const QRegularExpression re(
        QStringLiteral("(?<!\\w)%1(?!\\w)").arg(QRegularExpression::escape(word)),
        QRegularExpression::UseUnicodePropertiesOption);
    return int(text.count(re));
}

}  // namespace

// A real constant-field calibration is run headlessly into a temporary journal folder. The newest
// journal there is then reported through the CLI as a PDF and as HTML, and checked against the
// run's own table.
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
    // If the run did not complete, the test stops here, since there would be no journal for --last
    // to find.
    ASSERT_TRUE(RunHeadlessCalibration(stand, table, o).completed);
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const CliRun r =
        Cli({QStringLiteral("report"), QStringLiteral("calibration"), QStringLiteral("--last"),
             QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), pdf,
             QStringLiteral("--lab"), QStringLiteral("Испытательная лаборатория №7"),
             QStringLiteral("--operator"), QStringLiteral("Петрова")});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    const QString text = PdfText(pdf);
    for (const char* words :
         {"Отчёт о калибровке однородного поля", "Испытательная лаборатория №7", "Петрова",
          "постоянное поле", "6 дБ, метод одного окна", "завершено полностью", "По частотам"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
    int uniform = 0, none = 0;
    for (int row = 0; row < table.RecordCount(); ++row) {
        // Frequencies are formatted the way the report prints them, three decimals, e.g. 695
        // becomes "695.000".
        const QString f =
            QString::number(table.Value(row, QStringLiteral("frequency")).toDouble(), 'f', 3);
        EXPECT_TRUE(text.contains(f)) << f.toStdString();
        (table.Value(row, QStringLiteral("level")).toInt() == 255 ? none : uniform)++;
    }
    // A verdict for every frequency, the same as the run's own evaluation.
    // (each word once more in the legend above the table)
    EXPECT_EQ(Count(text, QStringLiteral("неоднородно")), none + 1);
    EXPECT_EQ(Count(text, QStringLiteral("однородно")), uniform + 1);
    // Both kinds must occur, so the verdict counts above are not met trivially by a band that is
    // all one kind.
    EXPECT_GT(none, 0);
    EXPECT_GT(uniform, 0);

    const QString html = dir.filePath(QStringLiteral("r.html"));
    // The same journal is reported again, with the output chosen by the ".html" extension and no
    // lab or operator given. Two embedded PNG charts are expected.
    ASSERT_EQ(
        Cli({QStringLiteral("report"), QStringLiteral("calibration"), QStringLiteral("--last"),
             QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), html})
            .rc,
        0);
    EXPECT_EQ(CheckHtml(html), QStringLiteral("ok 2"));
}

TEST(Report, TestAndSaturationReportsStateEveryRow) {
    QTemporaryDir dir;
    CFileData file;
    // A five-row calibration file is built, 80 to 84 MHz in 1 MHz steps, with levels 100, 105,
    // 110, 115, 120. The note is stored as CP1251 bytes, and the report must print it back as the
    // original text.
    file.SetFileName(dir.filePath(QStringLiteral("cal.zvs")));
    file.SetStartFreq(80);
    file.SetEndFreq(84);
    file.SetDefLevel(3);
    file.Header.Note = ToCp1251(QStringLiteral("Камера 1, горизонтальная поляризация"));
    for (int i = 0; i < 5; ++i) file.AddRow({float(80 + i), 100 + 5 * i, 0});
    ASSERT_TRUE(file.Save());
    CDataSet testTable(TestTableFields());
    // The test table is filled from the saved file, one record per file row, so record 2 is 82
    // MHz.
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
    // The run must still end as Complete with the stop mark set. The report then states "5 из 5"
    // and names the stop.
    ASSERT_EQ(RunHeadlessTest(stand, testTable, s, {}, dir.path(), eut).end, RunEnd::Complete);
    const QString testPdf = dir.filePath(QStringLiteral("test.pdf"));
    CliRun r = Cli({QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
                    QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), testPdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    QString text = PdfText(testPdf);
    // "80 – 84 МГц" comes from the file's start and end frequencies.
    for (const char* words : {"Отчёт об испытании на устойчивость", "ГОСТ Р 51317.4.3-2006",
                              "cal.zvs", "Камера 1, горизонтальная поляризация", "80 – 84 МГц",
                              "Блок питания БП-12", "завершено полностью", "5 из 5", "остановка"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(text.contains(QString::number(80 + i, 'f', 3))) << i;

    CDataSet sat(SaturationTableFields());
    // Three saturation rows are set at 160, 165 and 170 MHz, each at level 200.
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
        // The run writes its per-row result into IS_SEL, and 2 means saturated. The word expected
        // for each row follows that value. contains() searches the whole text, so this proves the
        // word appears, not on which row.
        const QString v = sat.Value(i, QStringLiteral("IS_SEL")).toInt() == 2
                              ? QStringLiteral("насыщение")
                              : QStringLiteral("в норме");
        verdicts += text.contains(v) ? 1 : 0;
    }
    EXPECT_EQ(verdicts, 3);
    // The band printed is the band judged, and the conclusion follows the rows.
    EXPECT_TRUE(text.contains(QStringLiteral("уровень генератора ниже на 18 (4.94 дБ)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("спад поля от 2.94 до 4.94 дБ")));
    int red = 0;
    // red is the number of saturated rows, and the report's conclusion must quote exactly that
    // number.
    for (int i = 0; i < 3; ++i) red += sat.Value(i, QStringLiteral("IS_SEL")).toInt() == 2;
    ASSERT_GT(red, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("усилитель насыщается на %1").arg(red)))
        << text.toStdString();

    // The wrong kind, a foreign file, a bad name: a message and exit 2.
    for (const QStringList& args :
         {QStringList{QStringLiteral("report"), QStringLiteral("calibration"),
                      QStringLiteral("--last"), QStringLiteral("--dir"), dir.path(),
                      QStringLiteral("--out"), testPdf},
          QStringList{QStringLiteral("report"), QStringLiteral("test"), file.FileName,
                      QStringLiteral("--out"), testPdf},
          QStringList{QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
                      QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"),
                      dir.filePath(QStringLiteral("r.docx"))}}) {
        // r is reused on purpose. Each case must fail with exit code 2 and a message prefixed
        // "zuva-cli: ", found in the combined output.
        r = Cli(args);
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("zuva-cli: "))) << r.out.toStdString();
    }
}

// A journal is written by hand: one header line, then one JSON event per line, closed by an end
// event. Only the first row event is sound. Three copies of it are each broken in one field, and
// all three must be dropped and counted rather than printed.
TEST(Report, HandEditedRecordsNoRunCanWriteAreSkippedAndCounted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test-edited.zvj"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "{\"zuva\":\"run-journal\",\"version\":1,\"kind\":\"test\","
        "\"started\":\"2026-12-01T10:00:00.000+03:00\",\"rows\":[[80,100,null],[81,110,null]],"
        "\"settings\":{\"dwell_ms\":1000}}\n");
    const QByteArray good =
        "{\"e\":\"row\",\"ms\":1000,\"row\":0,\"mhz\":80,\"level\":100,"
        "\"att\":55,\"on_ms\":1000,\"on_at\":\"2026-12-01T10:00:00.000+03:00\","
        "\"off_at\":\"2026-12-01T10:00:01.000+03:00\"}\n";
    // This good row must survive, and it appears in the report as "80.000".
    f.write(good);
    QByteArray negative = good, huge = good, future = good;
    // The copies are made by replacing one text fragment each: a negative on-time, a frequency
    // written as 1 followed by 300 zeros, and an off time with a six-digit year.
    negative.replace("\"on_ms\":1000", "\"on_ms\":-5000");
    huge.replace("\"mhz\":80", "\"mhz\":1" + QByteArray(300, '0'));
    future.replace("2026-12-01T10:00:01", "287225-12-01T10:00:01");
    f.write(negative + huge + future);
    f.write("{\"e\":\"end\",\"ms\":3000,\"result\":\"complete\"}\n");
    f.close();
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    const CliRun r =
        Cli({QStringLiteral("report"), QStringLiteral("test"), path, QStringLiteral("--out"), pdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    const QString text = PdfText(pdf);
    // All three broken records are counted, and the good one is not among them.
    EXPECT_TRUE(text.contains(QStringLiteral("Записей журнала пропущено как нечитаемые: 3.")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("-5,0")));
    EXPECT_FALSE(text.contains(QStringLiteral("287225")));
    // A run of zeros like this would appear if any digits of the huge frequency reached the page.
    EXPECT_FALSE(text.contains(QStringLiteral("1000000000")));
    EXPECT_TRUE(text.contains(QStringLiteral("80.000")));
}

// The CSV reaches the evaluate command on standard input. With --explain, each frequency gets its
// chosen group, the spread of that group and what is left of the 6 dB window.
TEST(Report, EvaluateExplainsTheGroupItsSpreadAndTheMarginLeft) {
    const QByteArray csv =
        "frequency,const,Point1,Point2,Point3,Point4\n"
        "80,100,5,5.5,6,7\n"  // spread 20 log10(7/5) = 2.92 dB
        "81,100,1,5,5,5\n"    // one point 14 dB down: no group of all four
        "82,100,5,5,5,5\n";
    const CliRun r =
        Cli({QStringLiteral("evaluate"), QStringLiteral("--method"), QStringLiteral("power"),
             QStringLiteral("--points"), QStringLiteral("4"), QStringLiteral("--window"),
             QStringLiteral("6"), QStringLiteral("--one-window"), QStringLiteral("--explain")},
            csv);
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    // trimmed() drops the final newline, so the split gives exactly the header plus one line per
    // frequency, 4 in all.
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("frequency,level,best,group,spread_db,margin_db,level_dbm"));
    // A margin of 3.08 is the 6 dB window minus the 2.92 dB spread.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",1+2+3+4,2.92,3.08,"))) << lines[1].toStdString();
    // With no group, the level is 255 and best is 0, and group, spread, margin and level_dbm are
    // all left empty.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",255,0,,,,"))) << lines[2].toStdString();
    // Four equal points give a spread of 0.00, so the whole 6.00 dB window is left.
    EXPECT_TRUE(lines[3].contains(QStringLiteral(",1+2+3+4,0.00,6.00,"))) << lines[3].toStdString();
}

// ------------------------------------------------------------- the page

#include "app/fmain.h"
#include "app/freport.h"
#include "platform/journal.h"
#include "platform/propstorage.h"
namespace {

// A headless test run of `rows` rows from 80 MHz into `dir`, with `eut`.
QString TestRun(const QString& dir, int rows, const EutDetails& eut = {}) {
    // The file covers 80 to 80+rows-1 MHz with levels 100+i; for 40 rows that is 80 to 119 MHz.
    // The helper uses EXPECT rather than ASSERT because gtest allows ASSERT only in functions that
    // return void. It returns the journal path the run reports.
    CFileData file;
    file.SetFileName(QDir(dir).filePath(QStringLiteral("t.zvs")));
    file.SetStartFreq(80);
    file.SetEndFreq(float(80 + rows - 1));
    file.SetDefLevel(3);
    for (int i = 0; i < rows; ++i) file.AddRow({float(80 + i), 100 + i, 0});
    EXPECT_TRUE(file.Save());
    CDataSet table(TestTableFields());
    FillTestTable(table, file);
    CSimStand stand;
    ImmunitySettings s;
    s.file = file.FileName;
    s.dwellMs = 200;
    const HeadlessImmunityResult r = RunHeadlessTest(stand, table, s, {}, dir, eut);
    EXPECT_EQ(r.end, RunEnd::Complete);
    return r.journal;
}

// A headless constant-field calibration from 80 MHz to `end` into `dir`.
void CalibrationRun(const QString& dir, double end, CDataSet& table,
                    const QString& polarization = {}) {
    // The calibration uses a 1 MHz step from 80 MHz. It fills the caller's table, so the caller
    // can compare or copy its levels. The polarization is passed only when the caller gives one.
    CSimStand stand;
    HeadlessOptions o;
    o.settings.method = CalibrationMethod::ConstField;
    o.settings.start = 80;
    o.settings.end = end;
    o.settings.step = 1;
    o.journalDir = dir;
    o.polarization = polarization;
    EXPECT_TRUE(RunHeadlessCalibration(stand, table, o).completed);
}

// Reads a journal back and builds the test report with empty lab details. It returns the report's
// HTML without writing any file, so verdict text can be checked directly.
QString ReportHtml(const QString& journal) {
    Journal j;
    QString error;
    EXPECT_TRUE(ReadJournal(journal, &j, &error)) << error.toStdString();
    zuva::Report report;
    EXPECT_TRUE(TestReport(j, LabDetails{}, &report, &error)) << error.toStdString();
    return report.html;
}

}  // namespace

// What a lab must state, in every kind of report, read back from the PDF:
// its number (each new and in order), every page's "стр. N из M", the issue
// date, the approver, the standard with its year, the polarization and the
// face, the uncertainty, the instruments on the stand with serial numbers
// and due dates (one past it, and the run that went on anyway), levels in
// dBm. A damaged register of numbers gives none.
TEST(Report, EveryKindStatesWhatALabMustState) {
    QTemporaryDir dir;
    // The register path is static, and every run below sees this temporary register. It is reset
    // once the runs are done. The CLI reports run in their own process and are not given this
    // path.
    CEquipmentRegister::SetPath(dir.filePath(QStringLiteral("equipment.json")));
    CEquipmentRegister reg;
    // Builds an instrument whose last date is one year before its due date. The last flag says
    // whether it is on the stand; the one item set false must appear in no report.
    auto item = [](const char* kind, const char* model, const char* serial, QDate due, bool on) {
        return EquipmentItem{QString::fromUtf8(kind),
                             QString::fromUtf8(model),
                             QString::fromUtf8(serial),
                             due.addYears(-1),
                             due,
                             on};
    };
    reg.items = {item("генератор", "VKG06", "1234", QDate(2030, 2, 1), true),
                 item("антенна", "STLP 9128", "9128-211", QDate(2020, 6, 1), true),
                 item("датчик поля", "EP-601", "511WX60712", QDate(2030, 1, 15), true),
                 item("кабель", "N-N 5 м", "К-99", QDate(2030, 4, 1), false)};
    ASSERT_TRUE(reg.Save());

    CDataSet cal(AutoTableFields());
    CalibrationRun(dir.path(), 90, cal, QStringLiteral("horizontal"));
    EutDetails eut;
    eut.name = QStringLiteral("Блок питания БП-12");
    eut.polarization = QStringLiteral("vertical");
    eut.face = QStringLiteral("left");
    TestRun(dir.path(), 4, eut);
    CDataSet sat(SaturationTableFields());
    for (double f : {80.0, 85.0}) {
        sat.Append();
        sat.SetFieldValue(QStringLiteral("frequency"), f);
        sat.SetFieldValue(QStringLiteral("level"), 150);
        sat.Post();
    }
    CSimStand stand;
    ASSERT_EQ(
        RunHeadlessSaturation(stand, sat, 200, {}, dir.path(), QStringLiteral("horizontal")).end,
        RunEnd::Complete);
    CEquipmentRegister::SetPath({});

    // Report numbers take the form prefix-year-sequence, with the sequence padded to four digits.
    // All three reports share the folder's number register, so in loop order they get 0001, 0002
    // and 0003 of the current year.
    const QString year = QString::number(QDate::currentDate().year());
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    int issued = 0;
    // Each case gives the report kind, the polarization wording it must print and the face
    // wording. Only the test run had a face set, so the other two must say it does not apply.
    for (const auto& [kind, polarization, face] : QList<std::tuple<QString, QString, QString>>{
             {QStringLiteral("calibration"), QStringLiteral("горизонтальная"),
              QStringLiteral("не применяется")},
             {QStringLiteral("test"), QStringLiteral("вертикальная"), QStringLiteral("левая")},
             {QStringLiteral("saturation"), QStringLiteral("горизонтальная"),
              QStringLiteral("не применяется")}}) {
        const QString pdf = dir.filePath(kind + QStringLiteral(".pdf"));
        const CliRun r = Cli(
            {QStringLiteral("report"), kind, QStringLiteral("--last"), QStringLiteral("--dir"),
             dir.path(), QStringLiteral("--out"), pdf, QStringLiteral("--prefix"),
             QStringLiteral("ИЛ"), QStringLiteral("--approved-by"), QStringLiteral("Петров П. П."),
             QStringLiteral("--customer"), QStringLiteral("ООО Заказчик"),
             QStringLiteral("--standard"), QStringLiteral("2"), QStringLiteral("--uncertainty"),
             QStringLiteral("1.8"), QStringLiteral("--coverage"), QStringLiteral("2")});
        ASSERT_EQ(r.rc, 0) << r.out.toStdString();
        // issued is incremented before use, so the first report expects the sequence 0001.
        const QString number =
            QStringLiteral("ИЛ-%1-%2").arg(year).arg(++issued, 4, 10, QLatin1Char('0'));
        EXPECT_TRUE(r.out.contains(number)) << r.out.toStdString();
        const QStringList pages = reporttext::Pages(pdf);
        ASSERT_FALSE(pages.isEmpty());
        // Every page must carry both "page N of M", with M the real page count, and the report
        // number.
        for (int p = 0; p < pages.size(); ++p) {
            EXPECT_TRUE(
                pages[p].contains(QStringLiteral("стр. %1 из %2").arg(p + 1).arg(pages.size())))
                << kind.toStdString() << " page " << p + 1;
            EXPECT_TRUE(pages[p].contains(QStringLiteral("Отчёт № ") + number)) << p;
        }
        const QString text = pages.join(QLatin1Char(' '));
        for (const QString& words :
             {QStringLiteral("Дата выпуска ") + today, QStringLiteral("Отчёт утвердил"),
              QStringLiteral("Петров П. П."), QStringLiteral("ООО Заказчик"),
              QStringLiteral("IEC 61000-4-3:2020"),
              QStringLiteral("Поляризация антенны ") + polarization, face,
              QStringLiteral("±1.80 дБ"), QStringLiteral("k = 2"), QStringLiteral("1234"),
              QStringLiteral("01.02.2030"), QStringLiteral("9128-211"),
              QStringLiteral("01.06.2020"), QStringLiteral("срок истёк"),
              QStringLiteral("511WX60712"), QStringLiteral("15.01.2030"),
              QStringLiteral("с истёкшим сроком поверки по решению оператора"),
              QStringLiteral("Выход, дБм")})
            EXPECT_TRUE(text.contains(words)) << kind.toStdString() << ": " << words.toStdString();
        // This serial belongs to the cable registered as off the stand.
        EXPECT_FALSE(text.contains(QStringLiteral("К-99"))) << "an instrument not on the stand";
    }
    // A register of numbers that cannot be read gives no number and no report.
    QFile damaged(QDir(dir.path()).filePath(QStringLiteral("report-numbers.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{\"zuva\":\"report-numbers\",\"issued\":[{\"number\":");
    damaged.close();
    const QString refused = dir.filePath(QStringLiteral("refused.pdf"));
    const CliRun r =
        Cli({QStringLiteral("report"), QStringLiteral("test"), QStringLiteral("--last"),
             QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), refused});
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(r.out.contains(QStringLiteral("повреждён"))) << r.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));
}

// The verdict is the run's own: recorded on one run, it is in that run's
// report and in no other's; a report of a .zvs file gives the file's note
// and the calibration journal whose table the file holds.
TEST(Report, AVerdictAndAFileReportSayWhatTheirOwnRunDid) {
    QTemporaryDir dir;
    // Two identical test runs are made into one folder, with a verdict recorded on the first only
    // before the second starts.
    const QString first = TestRun(dir.path(), 3);
    QString error;
    ASSERT_TRUE(RecordVerdict(first, QStringLiteral("conforms"), QStringLiteral("нет"),
                              QStringLiteral("Иванов"), &error))
        << error.toStdString();
    const QString second = TestRun(dir.path(), 3);
    EXPECT_TRUE(ReportHtml(first).contains(QStringLiteral("Соответствует")));
    const QString other = ReportHtml(second);
    EXPECT_FALSE(other.contains(QStringLiteral("Соответствует")));
    EXPECT_TRUE(other.contains(QStringLiteral("не вынесено")));
    // Recording into a journal that does not exist must fail.
    EXPECT_FALSE(
        RecordVerdict(QStringLiteral("/nonexistent.zvj"), QStringLiteral("fails"), {}, {}, &error));

    CDataSet cal(AutoTableFields());
    CalibrationRun(dir.path(), 84, cal);
    // The calibration journal just written is taken as the list's last entry. Its file name is
    // what the .zvs report must cite.
    const QString journal = ListJournals(dir.path()).last().path;
    CFileData file;
    file.SetFileName(dir.filePath(QStringLiteral("c.zvs")));
    file.SetStartFreq(80);
    file.SetEndFreq(84);
    file.SetStep(1);
    file.SetTypeStep(true);
    // The file is filled with the calibration's own frequencies and levels, row for row, so its
    // table is the one that journal holds. The report is expected to find that journal through
    // --dir.
    file.SetDefLevel(RunSettings{}.limit);
    file.Header.Note = ToCp1251(QStringLiteral("Bar sample"));
    for (int r = 0; r < cal.RecordCount(); ++r)
        file.AddRow({float(cal.Value(r, QStringLiteral("frequency")).toDouble()),
                     cal.Value(r, QStringLiteral("level")).toInt(), 0});
    ASSERT_TRUE(file.Save());
    const QString pdf = dir.filePath(QStringLiteral("zvs.pdf"));
    CliRun r = Cli({QStringLiteral("report"), QStringLiteral("calibration"), file.FileName,
                    QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), pdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Bar sample"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("не хранит ни даты калибровки, ни приборов")));
    EXPECT_TRUE(text.contains(QFileInfo(journal).fileName())) << text.toStdString();
    // One level changed by hand: no journal holds that table.
    file.Rows[1].Level += 3;
    ASSERT_TRUE(file.Save());
    r = Cli({QStringLiteral("report"), QStringLiteral("calibration"), file.FileName,
             QStringLiteral("--dir"), dir.path(), QStringLiteral("--out"), pdf});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    text = PdfText(pdf);
    EXPECT_FALSE(text.contains(QFileInfo(journal).fileName()));
    EXPECT_TRUE(text.contains(QStringLiteral("не найден")));
}

// A row whose text wraps is never parted by a page: both ends of every
// row's long effect are on the same page, and every page of the table
// repeats its header.
TEST(Report, ARowIsNeverPartedByAPage) {
    QTemporaryDir dir;
    const QString journal = TestRun(dir.path(), 40);
    Journal j;
    QString error;
    ASSERT_TRUE(ReadJournal(journal, &j, &error));
    // The finished journal is reopened with its own start time, and one long effect text per row
    // is appended. Each text begins with начало<row> and ends with конец<row>, so both ends of
    // every row can be searched on each page.
    CJournalWriter w;
    ASSERT_TRUE(w.Reopen(journal, j.started));
    for (int row = 0; row < 40; ++row)
        w.Append(QStringLiteral("effect"),
                 {{QStringLiteral("row"), row},
                  {QStringLiteral("mhz"), 80.0 + row},
                  {QStringLiteral("text"),
                   QStringLiteral("начало%1 мигание индикатора питания и кратковременный "
                                  "сброс интерфейса с восстановлением связи конец%1")
                       .arg(row)}});
    w.Close();
    ASSERT_TRUE(ReadJournal(journal, &j, &error));
    zuva::Report report;
    ASSERT_TRUE(TestReport(j, LabDetails{}, &report, &error));
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(WriteReport(report, pdf, &error)) << error.toStdString();
    const QStringList pages = reporttext::Pages(pdf);
    // tableStarts is the first page that holds the table heading. The loop stops as soon as it is
    // found.
    int tableStarts = -1;
    for (int p = 0; p < pages.size() && tableStarts < 0; ++p)
        if (pages[p].contains(QStringLiteral("По частотам"))) tableStarts = p;
    ASSERT_GE(tableStarts, 0);
    // The table must run on for at least two pages after its first one, or the page-break check
    // below tests nothing.
    ASSERT_GT(pages.size(), tableStarts + 2) << "the table spans pages";
    // The first table page and the last page are skipped. Every page in between must repeat the
    // column header, and for each row either both markers or neither are on it. The space after
    // "начало%1" keeps "начало1" from matching "начало10" to "начало19". The end marker may be
    // followed by a closing quote or a space.
    for (int p = tableStarts + 1; p < pages.size() - 1; ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Частота, МГц"))) << "page " << p + 1;
        for (int row = 0; row < 40; ++row)
            EXPECT_EQ(pages[p].contains(QStringLiteral("начало%1 ").arg(row)),
                      pages[p].contains(QStringLiteral("конец%1»").arg(row)) ||
                          pages[p].contains(QStringLiteral("конец%1 ").arg(row)))
                << "page " << p + 1 << ", row " << row;
    }
}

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
    // The journal goes into the folder the report page lists, so the page shows exactly this one
    // run.
    o.journalDir = JournalDir();
    ASSERT_TRUE(RunHeadlessCalibration(stand, table, o).completed);

    // The action opens the report window, and its first list row must show the calibration kind
    // and the finished status.
    fmMain->acReport->trigger();
    ASSERT_TRUE(fmReport->isVisible());
    EXPECT_EQ(fmReport->windowTitle(), QStringLiteral("Отчетность (F9)"));
    ASSERT_EQ(pages::Report::RunCount(), 1);
    EXPECT_EQ(pages::Report::RunCell(0, 0), QStringLiteral("Калибровка"));
    EXPECT_EQ(pages::Report::RunCell(0, 2), QStringLiteral("завершено"));
    pages::Report::SetLabName(QStringLiteral("Лаборатория ЭМС"));
    pages::Report::Select(0);
    ASSERT_TRUE(pages::Report::PreviewShown());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page"));
    // The file dialog is answered with a path that has no extension, and the PDF is then read from
    // that path with ".pdf" added.
    testenv::Prompter().AnswerFile(pdf);
    pages::Report::ClickPdf();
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
    // The picked .zvs becomes a second list row, with its file name in column 4, and it is
    // selected at once. Its HTML report carries one embedded chart, not two.
    testenv::Prompter().AnswerFile(zvs.FileName);
    pages::Report::ClickFile();
    ASSERT_EQ(pages::Report::RunCount(), 2);
    EXPECT_EQ(pages::Report::RunCell(1, 4), QStringLiteral("picked.zvs"));
    EXPECT_TRUE(pages::Report::RunSelected(1));
    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("file.html")));
    pages::Report::ClickHtml();
    EXPECT_EQ(CheckHtml(dir.filePath(QStringLiteral("file.html"))), QStringLiteral("ok 1"));
    // The lab's details are kept in their own section.
    fmMain->acGen->trigger();
    EXPECT_TRUE(SettingsStore::ReadSection(QStringLiteral("Report"))
                    .contains(QStringLiteral("edLab.<P>.Text=\"Лаборатория ЭМС\"")))
        << SettingsStore::ReadSection(QStringLiteral("Report")).join('\n').toStdString();
}

TEST_F(ReportPage, TheListIsFreshThePreviewFollowsTheFieldsAndTheWindowAnswersWhileAPdfIsWritten) {
    pages::Report::Show();
    // The list starts empty. The run below ends while the page is open, and the list holds it only
    // after the page is shown again.
    EXPECT_TRUE(pages::Report::Journals().isEmpty());
    // A run ends while the page is open in its section; the operator looks
    // at the test page and comes back.
    CSimStand stand;
    CDataSet table(AutoTableFields());
    HeadlessOptions o;
    // 16 points over 80 to 1000 MHz make a report large enough that writing it takes noticeable
    // time.
    o.settings.points = 16;
    o.settings.start = 80;
    o.settings.end = 1000;
    o.journalDir = JournalDir();
    ASSERT_TRUE(RunHeadlessCalibration(stand, table, o).completed);
    pages::ShowTest();
    pages::Report::Show();
    ASSERT_EQ(pages::Report::Journals().size(), 1);

    pages::Report::Select(0);
    // PreviewKey identifies the current preview. Typing a lab name must change it within 3 s,
    // without any button being pressed.
    const qint64 before = pages::Report::PreviewKey();
    pages::Report::TypeLab(QStringLiteral("ЛЭМС-2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages::Report::PreviewKey() != before; }, 3000))
        << "the preview did not follow the lab's name";

    QTemporaryDir dir;
    int ticks = 0;
    bool buttonsWaited = false;
    // The callback counts how many times it is run while the PDF is being written. It also records
    // whether the save buttons were disabled at some point. After the save they must be enabled
    // again.
    pages::Report::SavePdf(dir.filePath(QStringLiteral("big.pdf")), [&] {
        ++ticks;
        buttonsWaited = buttonsWaited || !pages::Report::SaveButtonsEnabled();
    });
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("big.pdf"))).size() > 0);
    EXPECT_GT(ticks, 0) << "the window stood still while the report was written";
    EXPECT_TRUE(buttonsWaited);
    EXPECT_TRUE(pages::Report::SaveButtonsEnabled());
    EXPECT_TRUE(
        PdfText(dir.filePath(QStringLiteral("big.pdf"))).contains(QStringLiteral("ЛЭМС-2")));
}

// The conclusion is written into the chosen test run's journal from the
// page; a PDF saved there is numbered, and the next one gets the next number.
TEST_F(ReportPage, TheVerdictGoesIntoTheRunsJournalAndEveryPdfGetsItsOwnNumber) {
    // Only this test run is in the journal folder, so it is the first row of the list.
    const QString journal = TestRun(JournalDir(), 3);
    pages::Report::Show();
    ASSERT_EQ(pages::Report::Journals().value(0), QFileInfo(journal).fileName());
    pages::Report::Select(0);
    // A test run offers a verdict, and until one is written the page shows "none".
    ASSERT_TRUE(pages::Report::VerdictOffered());
    EXPECT_EQ(pages::Report::VerdictShown(), QStringLiteral("none"));
    pages::Report::WriteVerdict(QStringLiteral("conforms"), QStringLiteral("нет реакций"));
    Journal j;
    QString error;
    // The verdict and the effects text are read back from the journal itself, as its last verdict
    // record.
    ASSERT_TRUE(ReadJournal(journal, &j, &error));
    EXPECT_EQ(LastVerdict(j).value(QStringLiteral("verdict")).toString(),
              QStringLiteral("conforms"));
    EXPECT_EQ(LastVerdict(j).value(QStringLiteral("effects")).toString(),
              QStringLiteral("нет реакций"));

    // The uncertainty is typed with a decimal comma and must print as "±1.50 дБ".
    pages::Report::SetLab(QStringLiteral("ИЛ ЭМС"), QStringLiteral("ООО Заказчик"),
                          QStringLiteral("Петров П. П."), QStringLiteral("ИЛ"),
                          QStringLiteral("1,5"), 1);
    QTemporaryDir dir;
    const QString year = QString::number(QDate::currentDate().year());
    // Two saves in a row must take consecutive numbers, 0001 and then 0002. The "000%2" pattern
    // holds only while n stays below 10.
    for (int n = 1; n <= 2; ++n) {
        const QString pdf = dir.filePath(QStringLiteral("r%1.pdf").arg(n));
        pages::Report::SavePdf(pdf, [] {});
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("ИЛ-%1-000%2").arg(year).arg(n)))
            << text.toStdString();
        for (const char* words : {"стр. 1 из", "ГОСТ IEC 61000-4-3-2016", "±1.50 дБ",
                                  "ООО Заказчик", "Петров П. П.", "Соответствует", "нет реакций"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
    }
    // A calibration file is no run: there is no conclusion to write.
    const QStringList listed = pages::Report::Journals();
    // The t.zvs that TestRun saved beside the journal is listed as its own row. For that row no
    // verdict is offered.
    const int fileRow = int(listed.indexOf(QStringLiteral("t.zvs")));
    ASSERT_GE(fileRow, 0);
    pages::Report::Select(fileRow);
    EXPECT_FALSE(pages::Report::VerdictOffered());
}
