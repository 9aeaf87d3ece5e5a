/*
 * Tests the .zvs calibration file format through CFileData: saving, loading, the exact byte
 * layout, damaged and foreign input, and failed saves. It also runs the command-line tool found at
 * ZUVA_CLI_PATH as a child process and reads its exit codes and messages. Finally it drives the
 * manual calibration page through AppFixture: tests call the page's click handlers directly and
 * queue each dialog answer or file name on testenv::Prompter before the click that shows the
 * dialog. File tests write into QTemporaryDir folders, and FailingFolder gives a folder where
 * writing fails, so the tests can check that a failed save leaves the old file unchanged.
 */
#include "app/fmain.h"
#include "widgets/numberedit.h"
#include "calibration/autotable.h"
#include "calibration/fautocal.h"
#include "gridtools/dbgrideh.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "tables/cfiledata.h"
#include "tables/datasetmodel.h"
#include "tables/fmanualecal.h"
#include "tables/manualtable.h"

#include <QAction>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QXYSeries>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <unistd.h>

using namespace zuva;

namespace zuva {
// A calibration taken for under way without running one.
struct AutoCalRunAccess {
    // Returns a reference to the run's running_ flag, so a test can set it to true and back
    // without starting a calibration.
    static bool& Running(CAutoCalRun& r) { return r.running_; }
};
}  // namespace zuva

namespace {

// An unreadable or missing file reads as an empty array, so comparisons fail on content rather
// than throwing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so the file holds exactly these bytes; failures to open or
// write are not reported.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Header line (19 bytes), then the note block: "Test\r" followed by "\r\n" and 194 zero bytes, 201
// bytes in all. Then three row lines of 11, 13 and 15 bytes, 259 bytes in total.
QByteArray workedExample() {
    QByteArray b = "80;1000;10;1;1;3;\r\nTest\r\r\n";
    b += QByteArray(194, '\0');
    b += "80;134;1;\r\n80.8;140;0;\r\n81.608;255;4;\r\n";
    return b;
}

// The same content as workedExample, built through the setters; the tests expect Save of this to
// reproduce those bytes exactly.
CFileData exampleData(const QString& path) {
    CFileData f;
    f.SetFileName(path);
    f.SetStartFreq(80);
    f.SetEndFreq(1000);
    f.SetDefLevel(10);
    f.SetStep(1);
    f.SetTypeStep(true);
    f.SetNote(QStringLiteral("Test\r\n"));
    f.AddRow({80.0f, 134, 1});
    f.AddRow({80.8f, 140, 0});
    f.AddRow({81.608f, 255, 4});
    return f;
}

}  // namespace

TEST(ZvsFile, WorkedExampleByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("example.zvs"));
    ASSERT_TRUE(exampleData(path).Save());
    const QByteArray bytes = readFile(path);
    EXPECT_EQ(bytes, workedExample());
    // 19 + 201 + 11 + 13 + 15 = 259, the lengths of the header, note block and three rows traced
    // in workedExample.
    EXPECT_EQ(bytes.size(), 19 + 201 + 11 + 13 + 15);

    CFileData back;
    back.SetFileName(path);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.RowCount(), 3u);
    EXPECT_EQ(back.GetNote(), QStringLiteral("Test\r\n"));
    // The frequency comes back as a float, so EXPECT_FLOAT_EQ allows the last-bit difference
    // between 80.8 parsed from text and the literal 80.8f.
    EXPECT_FLOAT_EQ(back.GetFrequency(1), 80.8f);
    EXPECT_EQ(back.GetLevel(2), 255.0f);
    EXPECT_EQ(back.GetIsSel(2), 4);
    EXPECT_TRUE(back.GetTypeStep());
    EXPECT_EQ(back.GetStep(), 1.0f);
}

TEST(ZvsFile, EdgeCases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zvs"));
    // 0 rows: the header and the note block only.
    CFileData empty;
    empty.SetFileName(path);
    ASSERT_TRUE(empty.Save());
    // With no rows, the header is six zero fields (14 bytes) and the note block is 200 zero bytes,
    // with no line break after it.
    EXPECT_EQ(readFile(path), QByteArray("0;0;0;0;0;0;\r\n") + QByteArray(200, '\0'));
    CFileData back;
    back.SetFileName(path);
    EXPECT_TRUE(back.Load());
    EXPECT_EQ(back.RowCount(), 0u);

    // An empty file: zeros, no rows, true.
    writeFile(path, QByteArray());
    CFileData e;
    e.SetFileName(path);
    EXPECT_TRUE(e.Load());
    EXPECT_EQ(e.GetStartFreq(), 0.0f);
    EXPECT_TRUE(e.GetNote().isEmpty());

    // 3 announced, 2 held: false with 2 rows; 4 held: true with 3.
    const QByteArray head = QByteArray("80;100;10;1;1;3;\r\n") + QByteArray(200, '\0');
    writeFile(path, head + "80;1;0;\r\n81;2;0;\r\n");
    CFileData two;
    two.SetFileName(path);
    EXPECT_FALSE(two.Load());
    EXPECT_EQ(two.RowCount(), 2u);
    // A fourth row past the announced three is ignored, and the load still counts as whole.
    writeFile(path, head + "80;1;0;\r\n81;2;0;\r\n82;3;0;\r\n83;4;0;\r\n");
    CFileData four;
    four.SetFileName(path);
    EXPECT_TRUE(four.Load());
    EXPECT_EQ(four.RowCount(), 3u);

    // Steps are whole numbers.
    CFileData s;
    // The expected values show that steps keep only their whole part: 0.5 becomes 0 and 2.9
    // becomes 2.
    s.SetStep(0.5f);
    EXPECT_EQ(s.GetStep(), 0.0f);
    s.SetStep(2.9f);
    EXPECT_EQ(s.GetStep(), 2.0f);

    // A short header line reads its missing fields as 0; a fraction in an
    // integer field reads as its whole part.
    writeFile(path, QByteArray("80;100;5.7\r\n") + QByteArray(200, '\0'));
    CFileData shortHead;
    shortHead.SetFileName(path);
    EXPECT_TRUE(shortHead.Load());
    EXPECT_EQ(shortHead.GetDefLevel(), 5);
    EXPECT_EQ(shortHead.GetStep(), 0.0f);
    EXPECT_FALSE(shortHead.GetTypeStep());

    // A long note is cut to 199 bytes; line breaks come back as CR LF.
    CFileData note;
    note.SetFileName(path);
    // The test expects 199 of the 300 characters back after saving and loading.
    note.SetNote(QString(300, QChar(u'Ж')));
    ASSERT_TRUE(note.Save());
    CFileData noteBack;
    noteBack.SetFileName(path);
    noteBack.Load();
    EXPECT_EQ(noteBack.GetNote(), QString(199, QChar(u'Ж')));
    note.SetNote(QStringLiteral("первая\r\nвторая\r\n"));
    ASSERT_TRUE(note.Save());
    noteBack.Load();
    EXPECT_EQ(noteBack.GetNote(), QStringLiteral("первая\r\nвторая\r\n"));

    // Saving over a longer file leaves nothing of it.
    writeFile(path, QByteArray(5000, 'x'));
    // Save truncates, so the 5000-byte file shrinks to the empty data's 14 + 200 bytes.
    ASSERT_TRUE(empty.Save());
    EXPECT_EQ(readFile(path).size(), 14 + 200);
}

TEST(ZvsFile, TableRoundingOnTheWayOut) {
    CDataSet t(ManualTableFields());
    // Levels 140.5, 141.5, 137.33 and 137.5 are expected to become 140, 142, 137 and 138. The
    // halves go to the even neighbour, and 137.33 rounds down.
    for (auto [f, l] : {std::pair{80.0, 140.5}, {80.8, 141.5}, {81.6, 137.33}, {82.4, 137.5}}) {
        t.Append();
        t.SetFieldValue(QStringLiteral("frequency"), f);
        t.SetFieldValue(QStringLiteral("level"), l);
        t.SetFieldValue(QStringLiteral("IS_SEL"), 0);
        t.Post();
    }
    const CFileData f = ToFileData(t, ManualHeader{}, QString());
    EXPECT_EQ(f.Rows[0].Level, 140);
    EXPECT_EQ(f.Rows[1].Level, 142);
    EXPECT_EQ(f.Rows[2].Level, 137);
    EXPECT_EQ(f.Rows[3].Level, 138);
    // The 80.8 frequency keeps its text form in the serialized row, while the level is the rounded
    // 142.
    EXPECT_TRUE(f.Serialize().contains("\r\n80.8;142;0;\r\n"));
}

TEST(ZvsFile, HostileFilesLoadWithoutHarm) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.zvs"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool result;
        unsigned rows;
    };
    QByteArray garbage;
    // A fixed byte pattern, so every run feeds Load the same garbage.
    for (int i = 0; i < 4096; ++i) garbage += char((i * 131 + 7) & 0xFF);
    const Case cases[] = {
        {"two billion rows announced",
         QByteArray("80;100;10;1;1;2000000000;\r\n") + QByteArray(200, '\0') + "80;1;0;\r\n", false,
         1},
        {"negative count", QByteArray("80;100;10;1;1;-5;\r\n") + QByteArray(200, '\0'), false, 0},
        {"megabyte line",
         QByteArray("80;100;10;1;1;1;\r\n") + QByteArray(200, '\0') + QByteArray(1 << 20, '7') +
             "\r\n",
         true, 1},
        {"no note block", QByteArray("80;100;10;1;1;2;\r\n"), false, 0},
        {"binary garbage", garbage, true, 0},  // no count in its first line: 0 rows expected
        {"Ctrl-Z ends it",
         QByteArray("80;100;10;1;1;1;\r\n") + QByteArray(200, '\0') + "\x1A" + "80;1;0;\r\n", false,
         0},
        {"huge numbers",
         QByteArray("1e999;-1e999;99999999999999;1;1;1;\r\n") + QByteArray(200, '\0') +
             "nan;inf;x;\r\n",
         true, 1},
    };
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        CFileData f;
        f.SetFileName(path);
        EXPECT_EQ(f.Load(), c.result) << c.name;
        EXPECT_EQ(f.RowCount(), c.rows) << c.name;
        // Every case must leave a finite start frequency, including 1e999, which does not fit in a
        // float.
        EXPECT_TRUE(std::isfinite(f.GetStartFreq())) << c.name;
    }
    CFileData missing;
    missing.SetFileName(dir.filePath(QStringLiteral("missing.zvs")));
    // A row placed before a failed Load stays there, so a missing file leaves earlier data
    // untouched.
    missing.Rows.append(ZUVS_DATA{1, 2, 3});
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.RowCount(), 1u);  // untouched
}

namespace {

// A folder where writing fails: a tiny file system that is full (as root),
// or a read-only folder (otherwise).
class FailingFolder {
public:
    // As root, permission bits do not stop writes, so a 4 KB tmpfs mounted over the folder is used
    // instead; mounted_ records whether that mount worked.
    FailingFolder() {
        path = dir_.filePath(QStringLiteral("mnt"));
        QDir().mkpath(path);
        if (::geteuid() == 0) {
            mounted_ = QProcess::execute(QStringLiteral("mount"),
                                         {"-t", "tmpfs", "-o", "size=4k", "tmpfs", path}) == 0;
        }
    }
    // This body runs before dir_ is destroyed, so the mount is gone and the folder is writable
    // again when QTemporaryDir removes it.
    ~FailingFolder() {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {path});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Puts an old file there, then makes the folder refuse more.
    bool Prepare(const QByteArray& old) {
        // The old file is written while the folder still accepts writes.
        writeFile(QDir(path).filePath(QStringLiteral("cal.zvs")), old);
        if (mounted_) {
            // Fill the rest of the file system.
            QFile filler(QDir(path).filePath(QStringLiteral("filler")));
            filler.open(QIODevice::WriteOnly);
            // flush is checked too because QFile buffers writes: a write can succeed into the
            // buffer even when the file system is already full.
            while (filler.write(QByteArray(512, 'f')) > 0 && filler.flush()) {
            }
            return true;
        }
        // Running as root without the mount, a read-only folder would still be writable, so no
        // failing folder is possible and the test is skipped.
        if (::geteuid() == 0) return false;
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    QString path;

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace

TEST(ZvsFile, AFailedSaveKeepsTheOldFile) {
    FailingFolder folder;
    const QByteArray old = workedExample();
    if (!folder.Prepare(old)) GTEST_SKIP() << "no way to make a failing folder here";
    CFileData big;
    big.SetFileName(QDir(folder.path).filePath(QStringLiteral("cal.zvs")));
    // 2000 rows make a file far larger than the 4 KB that the tmpfs can hold.
    for (int i = 0; i < 2000; ++i) big.AddRow({80.0f + i, 100, 0});
    EXPECT_FALSE(big.Save());
    EXPECT_EQ(readFile(QDir(folder.path).filePath(QStringLiteral("cal.zvs"))), old);
    // Nothing of the failed attempt is left beside it.
    QStringList left = QDir(folder.path).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("cal.zvs"));
    left.removeAll(QStringLiteral("filler"));
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

TEST(ZvsCli, EveryFailureSaysWhyAndExitsNonZeroWithoutHanging) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.zvs"));
    // A FIFO would block a reader that opens it, so this case shows the tool refuses it without
    // hanging.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString shortFile = dir.filePath(QStringLiteral("short.zvs"));
    writeFile(shortFile,
              QByteArray("80;100;10;1;1;3;\r\n") + QByteArray(200, '\0') + "80;1;0;\r\n");
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"zvs", "dump", fifo}, 2, "это не файл"},
        {{"zvs", "dump", shortFile}, 1, "В заголовке объявлено строк: 3, в файле найдено: 1."},
        {{"evaluate", "--method", "field", "--points", "4", "--window", "6", "/dev/zero"},
         2,
         "not a regular file"},
        {{"calibrate", "--simulate", "--points", "4", "--start", "80", "--end", "82", "--out",
          dir.filePath(QStringLiteral("c.csv")), "--journal", "/dev/null"},
         1,
         "the journal cannot be written"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(QStringLiteral(ZUVA_CLI_PATH), c.args);
        // The 20-second limit turns a hang into a failure instead of a stuck run.
        ASSERT_TRUE(p.waitForFinished(20000)) << c.args.join(' ').toStdString() << " hangs";
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
    }
}

TEST(ZvsCli, DumpAndMake) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.zvs"));
    ASSERT_TRUE(exampleData(path).Save());
    QProcess p;
    p.start(QStringLiteral(ZUVA_CLI_PATH), {"zvs", "dump", path});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("80,1000,10,1,1,3,Test\\r\\n\n80,134,1\n80.8,140,0\n81.608,255,4\n"));

    writeFile(path, QByteArray("80;100;10;1;1;3;\r\n") + QByteArray(200, '\0') + "80;1;0;\r\n");
    p.start(QStringLiteral(ZUVA_CLI_PATH), {"zvs", "dump", path});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 1);
    p.start(QStringLiteral(ZUVA_CLI_PATH),
            {"zvs", "dump", dir.filePath(QStringLiteral("none.zvs"))});
    p.waitForFinished();
    // Per these expectations, exit code 1 means a short file was read, and exit code 2 means the
    // file could not be read at all.
    EXPECT_EQ(p.exitCode(), 2);

    const QString made = dir.filePath(QStringLiteral("made.zvs"));
    p.start(QStringLiteral(ZUVA_CLI_PATH),
            {"zvs", "make", "--out", made, "--start", "80", "--end", "1000", "--deflevel", "10",
             "--step", "1", "--percent", "1", "--note", "Test\r\n"});
    p.waitForStarted();
    // make reads rows from standard input; closing the write channel sends end of input so the
    // tool can finish.
    p.write("80,134,1\n80.8,140,0\n81.608,255,4\n");
    p.closeWriteChannel();
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(readFile(made), workedExample());

    // A level no file can hold fails the whole command, naming its line, and
    // writes nothing.
    for (const char* level : {"1e300", "3e9", "-1e12"}) {
        const QString bad = dir.filePath(QStringLiteral("bad.zvs"));
        p.start(QStringLiteral(ZUVA_CLI_PATH),
                {"zvs", "make", "--out", bad, "--start", "80", "--end", "1000", "--deflevel", "10",
                 "--step", "1", "--percent", "1"});
        p.waitForStarted();
        // The bad level is on the second input line, which the error message must name.
        p.write(QByteArray("80,134,1\n81,") + level + ",0\n");
        p.closeWriteChannel();
        p.waitForFinished();
        EXPECT_EQ(p.exitCode(), 2) << level;
        EXPECT_TRUE(p.readAllStandardError().contains("line 2")) << level;
        // No output file may exist after such a failure, not even a partial one.
        EXPECT_FALSE(QFile::exists(bad)) << level;
    }
}

// -------------------------------------------------------- the manual page

class ManualPage : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Triggering the main window's action opens the manual calibration page that every test
        // here works on.
        fmMain->acManualeCal->trigger();
    }
    CDataSet* table() { return fmManualeCal->mdManualTable; }
    // Empties the table first, so each call sets the whole table; a level may be a null QVariant,
    // for a row without a level.
    void SetRows(const QList<std::tuple<double, QVariant, int>>& rows) {
        table()->EmptyTable();
        for (const auto& [f, l, m] : rows) {
            table()->Append();
            table()->SetFieldValue(QStringLiteral("frequency"), f);
            table()->SetFieldValue(QStringLiteral("level"), l);
            table()->SetFieldValue(QStringLiteral("IS_SEL"), m);
            table()->Post();
        }
    }
    QVariant level(int row) { return table()->Value(row, QStringLiteral("level")); }
    int mark(int row) { return table()->Value(row, QStringLiteral("IS_SEL")).toInt(); }
};

TEST_F(ManualPage, GenerateACleanTable) {
    pages::Manual::SetRange(80, 100);
    testenv::Prompter().Answer(MsgYes);
    // The page is expected to produce 24 rows from 80 to 100: the frequencies grow by 1% per row
    // (80, 80.8, 81.608, ... 98.591, 99.577), and since the next value would be above 100 the last
    // row is exactly 100.
    fmManualeCal->pmCreateClick();
    ASSERT_EQ(table()->RecordCount(), 24);
    EXPECT_DOUBLE_EQ(table()->Value(21, QStringLiteral("frequency")).toDouble(), 98.591);
    EXPECT_DOUBLE_EQ(table()->Value(22, QStringLiteral("frequency")).toDouble(), 99.577);
    EXPECT_DOUBLE_EQ(table()->Value(23, QStringLiteral("frequency")).toDouble(), 100);
    EXPECT_EQ(level(5).toInt(), 0);
    EXPECT_EQ(mark(5), 0);
    EXPECT_EQ(testenv::Prompter().shown.last().icon, MsgIcon::None);
    // 100.7 MHz cannot be held exactly; the last row holds it all the same.
    pages::Manual::SetEnd(100.7);
    testenv::Prompter().Answer(MsgYes);
    fmManualeCal->pmCreateClick();
    EXPECT_NEAR(table()->Value(table()->RecordCount() - 1, QStringLiteral("frequency")).toDouble(),
                100.7, 1e-4);
}

TEST_F(ManualPage, InterpolationBetweenMarkedRows) {
    // Between the marks at 81 (level 10) and 85 (level 30) there are four steps, each adding (30 -
    // 10) / 4 = 5, so 82, 83 and 84 get 15, 20 and 25.
    SetRows({{80, 0, 0}, {81, 10, 1}, {82, 0, 0}, {83, 0, 0}, {84, 0, 0}, {85, 30, 4}, {86, 7, 0}});
    testenv::Prompter().Answer(MsgYes);
    fmManualeCal->miIncrementClick();
    EXPECT_DOUBLE_EQ(level(2).toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(level(3).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(level(4).toDouble(), 25.0);
    EXPECT_EQ(mark(3), 0);
    EXPECT_DOUBLE_EQ(level(6).toDouble(), 7.0);  // after the last mark: kept

    // Marks at 1 (100), 4 (130) and 5 (90): rows 2 and 3 get 110 and 120.
    SetRows({{80, 100, 1}, {81, 0, 0}, {82, 0, 0}, {83, 130, 1}, {84, 90, 1}, {85, 1, 0}});
    testenv::Prompter().Answer(MsgYes);
    fmManualeCal->miIncrementClick();
    // Between the marks at rows 0 (level 100) and 3 (level 130) each of three steps adds 10,
    // giving 110 and 120.
    EXPECT_DOUBLE_EQ(level(1).toDouble(), 110.0);
    EXPECT_DOUBLE_EQ(level(2).toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(level(5).toDouble(), 1.0);

    // One marked row changes nothing; a marked row without a level loses its mark.
    SetRows({{80, 0, 0}, {81, 50, 1}, {82, 0, 0}, {83, QVariant(), 1}});
    testenv::Prompter().Answer(MsgYes);
    fmManualeCal->miIncrementClick();
    EXPECT_EQ(level(2).toDouble(), 0.0);
    EXPECT_EQ(level(3).toDouble(), 0.0);
    EXPECT_EQ(mark(3), 0);
    // No: nothing happens.
    testenv::Prompter().Answer(MsgNo);
    // Answering No must leave the table as it was; the test checks nothing after this click, only
    // that it runs.
    fmManualeCal->miIncrementClick();
}

TEST_F(ManualPage, ReplaceEqualLevels) {
    SetRows({{80, 140, 1}, {81, 140.5, 0}, {82, 140, 4}, {83, 141, 0}});
    table()->MoveTo(3);
    fmManualeCal->SetChangeDialog([](QString* source, QString* destination) {
        EXPECT_EQ(*source, QStringLiteral("141"));  // from the current row
        *source = QStringLiteral("140");
        *destination = QStringLiteral("150");
        return true;
    });
    // The grid's current cell is row 3, column 1, which supplies the 141 that the dialog receives
    // as its default source.
    pages::Manual::Grid()->setCurrentIndex(fmManualeCal->manualModel->index(3, 1));
    fmManualeCal->pmChangeClick();
    EXPECT_EQ(level(0).toDouble(), 150.0);
    EXPECT_EQ(level(2).toDouble(), 150.0);
    EXPECT_EQ(level(1).toDouble(), 140.5);
    // Both rows changed from 140 to 150 lose their marks, whatever their marks were before (1 and
    // 4).
    EXPECT_EQ(mark(0), 0);
    EXPECT_EQ(mark(2), 0);
    EXPECT_EQ(table()->RecNo(), 3);  // the cursor stays
    // A destination that is not a number changes nothing.
    fmManualeCal->SetChangeDialog([](QString* s, QString* d) {
        *s = QStringLiteral("150");
        *d = QStringLiteral("abc");
        return true;
    });
    fmManualeCal->pmChangeClick();
    EXPECT_EQ(level(0).toDouble(), 150.0);
}

TEST_F(ManualPage, ImportFromTheAutomaticCalibration) {
    CDataSet* a = fmAutoCal->mdAutoTable;
    FillFrequencies(*a, {80, 80.8, 81.608});
    a->SetValue(0, a->FieldIndex(QStringLiteral("level")), 134);
    a->SetValue(0, a->FieldIndex(QStringLiteral("best")), 2);
    a->SetValue(1, a->FieldIndex(QStringLiteral("level")), 255);
    a->SetValue(1, a->FieldIndex(QStringLiteral("best")), 0);
    testenv::Prompter().Answer(MsgYes);
    fmManualeCal->N4Click();
    // Only rows with a "best" value are imported: rows 0 and 1 come over, with best 2 giving mark
    // 1 and best 0 giving mark 0.
    ASSERT_EQ(table()->RecordCount(), 2);  // the third row has no "best"
    EXPECT_EQ(mark(0), 1);
    EXPECT_EQ(mark(1), 0);
    EXPECT_EQ(level(1).toInt(), 255);
    EXPECT_EQ(pages::Manual::DefaultLevelShown(), 3);  // the automatic page's limit

    // While a run is active: "Ошибка" and nothing changes.
    zuva::AutoCalRunAccess::Running(*fmAutoCal->run) = true;
    // The prompt is answered with Cancel; the test then expects the last prompt to read "Ошибка"
    // and the table to keep its two rows.
    testenv::Prompter().Answer(MsgCancel);
    fmManualeCal->N4Click();
    zuva::AutoCalRunAccess::Running(*fmAutoCal->run) = false;
    EXPECT_EQ(testenv::Prompter().shown.last().text, QStringLiteral("Ошибка"));
    EXPECT_EQ(table()->RecordCount(), 2);
}

TEST_F(ManualPage, HandEditsMarkTheRowAndColoursFollowTheMarks) {
    SetRows({{80, 100, 0}, {81, 255, 1}, {82, 120, 1}});
    QAbstractItemModel* m = pages::Manual::Grid()->model();
    // Setting data is refused until the grid's read-only switch is turned off.
    EXPECT_FALSE(m->setData(m->index(0, 1), 101.0));  // read-only at first
    pages::Manual::Grid()->SetReadOnly(false);
    ASSERT_TRUE(m->setData(m->index(0, 1), QStringLiteral("101")));
    // A hand edit sets the row's mark to 4.
    EXPECT_EQ(mark(0), 4);
    // A level no calibration file can hold is refused like an out-of-bounds
    // number; the row keeps its value.
    for (const char* level : {"1e300", "3e9", "-1e12", "inf"})
        EXPECT_FALSE(m->setData(m->index(0, 1), QString::fromLatin1(level))) << level;
    EXPECT_EQ(table()->Value(0, QStringLiteral("level")).toDouble(), 101.0);
    zuva::CellColors c;
    // Mark 4 gives white text on teal, level 255 gives yellow on red, and the row with mark 1 and
    // level 120 has green text.
    ASSERT_TRUE(fmManualeCal->manualModel->cellColors(0, 1, &c));
    EXPECT_EQ(c.text, QColor(255, 255, 255));
    EXPECT_EQ(c.background, QColor(0, 128, 128));
    ASSERT_TRUE(fmManualeCal->manualModel->cellColors(1, 1, &c));  // 255: yellow on red
    EXPECT_EQ(c.text, QColor(255, 255, 0));
    EXPECT_EQ(c.background, QColor(255, 0, 0));
    ASSERT_TRUE(fmManualeCal->manualModel->cellColors(2, 1, &c));
    EXPECT_EQ(c.text, QColor(0, 128, 0));
    EXPECT_EQ(pages::Manual::Footer(), QStringLiteral("Строк = 3"));
}

TEST_F(ManualPage, OneChartSeriesAtATimeAndTheStepUnit) {
    SetRows({{80, 100, 0}, {81, 120, 0}});
    fmManualeCal->sbRefreshClick();
    EXPECT_TRUE(fmManualeCal->series[0]->isVisible());
    EXPECT_FALSE(fmManualeCal->series[2]->isVisible());
    pages::Manual::ShowSeries(2);
    EXPECT_FALSE(fmManualeCal->series[0]->isVisible());
    EXPECT_TRUE(fmManualeCal->series[2]->isVisible());
    EXPECT_EQ(static_cast<QXYSeries*>(fmManualeCal->series[2])->count(), 2);
    pages::Manual::SetStepInPercent(false);
    EXPECT_TRUE(pages::Manual::StepText().endsWith(QStringLiteral("МГц")));
    EXPECT_EQ(pages::Manual::StepShown(), 1.0);  // the number itself is not converted
}

TEST_F(ManualPage, TheNoteRefusesWhatGoesPastItsHundredCharacters) {
    // "Камера 1, " is 10 characters, so ten copies fill the note's limit of exactly 100.
    const QString hundred = QString(QStringLiteral("Камера 1, ")).repeated(10);
    pages::Manual::TypeNote(hundred);
    ASSERT_EQ(pages::Manual::Note(), hundred);
    pages::Manual::TypeNote(QStringLiteral("XYZ"));  // at the end
    EXPECT_EQ(pages::Manual::Note(), hundred);
    pages::Manual::NoteCursorTo(6);
    pages::Manual::TypeNote(QStringLiteral("XYZ"));  // in the middle
    EXPECT_EQ(pages::Manual::Note(), hundred);
    // The cursor stays where the operator typed: one freed character
    // goes in there.
    pages::Manual::NoteCursorTo(100);
    pages::Manual::NoteBackspace();
    pages::Manual::NoteCursorTo(6);
    pages::Manual::TypeNote(QStringLiteral("AB"));
    // After the backspace there are 99 characters, so of "AB" only "A" fits: 6 + 1 + 93 = 100.
    EXPECT_EQ(pages::Manual::Note(), hundred.left(6) + QStringLiteral("A") + hundred.mid(6, 93));
}

TEST_F(ManualPage, SaveAndOpenAgain) {
    QTemporaryDir dir;
    SetRows({{80, 137.33, 0}, {80.8, 137.5, 4}});
    pages::Manual::SetNote(QStringLiteral("Камера №2\nантенна 1"));
    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("cal")));
    // The file name is given without an extension, and the page is expected to add ".zvs".
    fmManualeCal->dtSaveClick();
    const QString path = dir.filePath(QStringLiteral("cal.zvs"));
    EXPECT_EQ(pages::Manual::FileShown(), path);
    ASSERT_TRUE(QFile::exists(path));

    testenv::Prompter().Answer(MsgYes);
    fmManualeCal->pmCleanClick();
    EXPECT_EQ(table()->RecordCount(), 0);
    testenv::Prompter().AnswerFile(path);
    fmManualeCal->btOpenClick();
    ASSERT_EQ(table()->RecordCount(), 2);
    // Saved levels 137.33 and 137.5 come back as 137 and 138, the same rounding as in
    // TableRoundingOnTheWayOut.
    EXPECT_EQ(level(0).toDouble(), 137.0);
    EXPECT_EQ(level(1).toDouble(), 138.0);
    EXPECT_EQ(mark(1), 4);
    // The note's bare line feed survives the round trip through the file.
    EXPECT_EQ(pages::Manual::Note(), QStringLiteral("Камера №2\nантенна 1"));
    EXPECT_EQ(pages::Manual::DefaultLevelShown(), 10);
}

TEST_F(ManualPage, AFailedSaveIsReportedAndTheOldFileKept) {
    FailingFolder folder;
    const QByteArray old = workedExample();
    if (!folder.Prepare(old)) GTEST_SKIP() << "no way to make a failing folder here";
    QList<std::tuple<double, QVariant, int>> rows;
    for (int i = 0; i < 2000; ++i) rows.append({80.0 + i, 100, 0});
    SetRows(rows);
    const QString path = QDir(folder.path).filePath(QStringLiteral("cal.zvs"));
    testenv::Prompter().AnswerFile(path);
    // Ok dismisses the error message that the failed save is expected to show.
    testenv::Prompter().Answer(MsgOk);
    fmManualeCal->dtSaveClick();
    ASSERT_FALSE(testenv::Prompter().shown.isEmpty());
    EXPECT_TRUE(
        testenv::Prompter().shown.last().text.startsWith(QStringLiteral("Файл не сохранен")));
    EXPECT_EQ(readFile(path), old);
}

TEST(ZvsFile, FilesFromOtherToolsLoadAsWrittenOrSaySo) {
    QByteArray lf = workedExample();
    // Converting every CR LF also changes the "\r\r\n" in the note block, which becomes "\r\n".
    lf.replace("\r\n", "\n");  // every CR LF turned into a bare line feed
    QByteArray comma = workedExample();
    comma.replace("80.8;140", "80,8;140");
    QByteArray shortFile = workedExample();
    shortFile.replace("3;\r\nTest", "5;\r\nTest");  // announces 5 rows, holds 3
    struct Case {
        const char* name;
        QByteArray bytes;
        bool whole;
        int problems;
    };
    const Case cases[] = {
        {"as written", workedExample(), true, 0},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + workedExample(), true, 0},
        {"bare line feeds", lf, true, 0},
        {"comma decimal separator", comma, true, 1},
        {"fewer rows than announced", shortFile, false, 2},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("in.zvs"));
        writeFile(path, c.bytes);
        CFileData f;
        f.SetFileName(path);
        EXPECT_EQ(f.Load(), c.whole) << c.name;
        // The comma decimal reads 80.8 as something else, so it is counted as one problem row. The
        // file that announces 5 rows but holds 3 is expected to give 2 problem rows and an
        // incomplete load.
        EXPECT_EQ(f.ProblemRows(), c.problems) << c.name;
        EXPECT_EQ(f.GetStartFreq(), 80.0f) << c.name;
        ASSERT_EQ(f.RowCount(), 3u) << c.name;
        EXPECT_EQ(f.GetFrequency(0), 80.0f) << c.name;
        EXPECT_EQ(f.GetLevel(2), 255.0f) << c.name;
        // The note and the 80.8 frequency are checked only for cases that load without problems.
        if (c.problems == 0) {
            EXPECT_EQ(f.GetNote(), QStringLiteral("Test\r\n")) << c.name;
            EXPECT_EQ(f.GetFrequency(1), 80.8f) << c.name;
        }
    }
}

TEST(ZvsFile, APathThatIsNoFileIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.zvs"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    CFileData f;
    f.SetFileName(fifo);
    // Both the FIFO and the folder must fail without blocking and leave a reason in LoadError.
    EXPECT_FALSE(f.Load());  // would block for ever on open
    EXPECT_FALSE(f.LoadError().isEmpty());
    f.SetFileName(dir.path());
    EXPECT_FALSE(f.Load());
    EXPECT_FALSE(f.LoadError().isEmpty());
}

TEST_F(ManualPage, AFileThatCannotBeReadLeavesTheTableAndSaysWhy) {
    SetRows({{80, 100, 0}, {81, 120, 0}});
    QTemporaryDir dir;
    // A folder given as the file to open must fail; the table keeps its two rows.
    testenv::Prompter().AnswerFile(dir.path());  // a folder, not a file
    testenv::Prompter().Answer(MsgOk);
    fmManualeCal->btOpenClick();
    ASSERT_FALSE(testenv::Prompter().shown.isEmpty());
    EXPECT_TRUE(
        testenv::Prompter().shown.last().text.startsWith(QStringLiteral("Файл не прочитан")));
    EXPECT_EQ(table()->RecordCount(), 2);

    QByteArray comma = workedExample();
    comma.replace("80.8;140", "80,8;140");
    const QString path = dir.filePath(QStringLiteral("comma.zvs"));
    writeFile(path, comma);
    testenv::Prompter().AnswerFile(path);
    testenv::Prompter().Answer(MsgOk);
    fmManualeCal->btOpenClick();
    // The rows that were read replace the table even though the file was not read exactly as
    // written; the message gives the count of such rows.
    EXPECT_EQ(table()->RecordCount(), 3);  // what was read is shown
    EXPECT_TRUE(testenv::Prompter().shown.last().text.contains(
        QStringLiteral("Строки, прочитанные не так, как они записаны: 2.")))
        << testenv::Prompter().shown.last().text.toStdString();

    // The system's reason in the operator's words.
    testenv::Prompter().AnswerFile(dir.filePath(QStringLiteral("gone.zvs")));
    testenv::Prompter().Answer(MsgOk);
    fmManualeCal->btOpenClick();
    // The system's reason for the missing file is shown in the operator's language, and the table
    // keeps its three rows.
    EXPECT_TRUE(testenv::Prompter().shown.last().text.endsWith(
        QStringLiteral("нет такого файла или папки")))
        << testenv::Prompter().shown.last().text.toStdString();
    EXPECT_EQ(table()->RecordCount(), 3);
}

TEST_F(ManualPage, AFileOfEmptyLinesChartsOnePointNotThousands) {
    // Announces more rows than any file holds; the lines are empty.
    QByteArray b = "80;1000;10;1;1;2147483647;\r\n";
    b += QByteArray(200, '\0');
    for (int i = 0; i < 20000; ++i) b += "\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.zvs"));
    writeFile(path, b);
    testenv::Prompter().AnswerFile(path);
    testenv::Prompter().Answer(MsgOk);  // "not read as written"
    fmManualeCal->btOpenClick();
    EXPECT_EQ(table()->RecordCount(), 20000);  // what was read is shown
    for (QAbstractSeries* s : fmManualeCal->series)
        EXPECT_EQ(static_cast<QXYSeries*>(s)->count(), 1);  // the same point, drawn once
    ASSERT_FALSE(testenv::Prompter().shown.isEmpty());
    EXPECT_TRUE(testenv::Prompter().shown.last().text.startsWith(
        QStringLiteral("Файл прочитан не полностью")));
}
