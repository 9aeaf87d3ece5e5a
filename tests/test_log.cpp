/*
 * Tests the program's text log and the cp1251 code page it writes in. After SetFileName, each
 * LogClass::Write appends one line of time stamp, level and message, encoded in cp1251, ending in
 * CR LF and cut to 255 characters. A file that cannot be opened or written makes Write return
 * false and stays unchanged. testenv::Clock fixes the time so stamps compare byte for byte. The
 * remaining tests cover the asctime-style stamp, the default name, the choice of log folder and a
 * round trip through the code page.
 */
#include "platform/cp1251.h"
#include "platform/ulogclass.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Returns empty bytes when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(LogTimeStamp, AsctimeLayoutWithBlankPaddedDay) {
    struct Case {
        QDateTime t;
        const char* expected;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 10), QTime(17, 28, 46)), "Thu Dec 10 17:28:46 2026"},
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0)), "Sun Mar  1 00:00:00 2026"},
        {QDateTime(QDate(2027, 1, 9), QTime(9, 5, 7)), "Sat Jan  9 09:05:07 2027"},
        {QDateTime(QDate(2026, 6, 29), QTime(23, 59, 59)), "Mon Jun 29 23:59:59 2026"},
    };
    for (const Case& c : cases) {
        const QString stamp = LogClass::TimeStamp(c.t);
        EXPECT_EQ(stamp.toStdString(), c.expected);
        // The layout is weekday, month, day padded to two, time and year, always 24 characters.
        EXPECT_EQ(stamp.size(), 24);
    }
    // Every day 1 to 9 keeps the width of 24.
    for (int day = 1; day <= 9; ++day) {
        const QString stamp = LogClass::TimeStamp(QDateTime(QDate(2026, 2, day), QTime(1, 2, 3)));
        EXPECT_EQ(stamp.size(), 24) << day;
        // Characters 8 and 9 are the day padded with a blank, so day 1 gives " 1".
        EXPECT_EQ(stamp.mid(8, 2), QStringLiteral(" %1").arg(day));
    }
}

TEST(LogClassTest, ConstructorPointsAtLogTxt) {
    LogClass log;
    // The name is kept as a C string, hence STREQ.
    EXPECT_STREQ(log.fileName, "log.txt");
}

TEST(LogClassTest, AppendsCp1251LinesWithCrLfAndKeepsEarlierRuns) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log2.txt"));
    // The time is fixed, so both lines carry the same stamp.
    testenv::Clock().Set(QDateTime(QDate(2026, 12, 3), QTime(8, 1, 2)));
    {
        LogClass first;  // first run
        ASSERT_TRUE(first.SetFileName(path));
        EXPECT_TRUE(
            first.Write(QStringLiteral("INFO"), QStringLiteral("Start program: Испытание ")));
    }
    {
        // A new LogClass on the same path appends after the first run's line instead of replacing
        // the file.
        LogClass second;  // the next run appends
        ASSERT_TRUE(second.SetFileName(path));
        EXPECT_TRUE(
            second.Write(QStringLiteral("ERROR"),
                         QStringLiteral("Маленькое значение поля: %1").arg(0.0512, 0, 'f', 4)));
    }
    const QByteArray expected = zuva::ToCp1251(
        QStringLiteral("[Thu Dec  3 08:01:02 2026][INFO]Start program: Испытание \r\n"
                       "[Thu Dec  3 08:01:02 2026][ERROR]Маленькое значение поля: 0.0512\r\n"));
    EXPECT_EQ(readAll(path), expected);
    // Cyrillic is one byte per letter in the file.
    EXPECT_EQ(zuva::ToCp1251(QStringLiteral("Ая")), QByteArray("\xC0\xFF"));
}

TEST(LogClassTest, LongMessageIsCutAt255Characters) {
    QTemporaryDir dir;
    LogClass log;
    ASSERT_TRUE(log.SetFileName(dir.filePath(QStringLiteral("log2.txt"))));
    const QString message = QString(300, QChar(u'Ж')) + QStringLiteral("tail");
    EXPECT_TRUE(log.Write(QStringLiteral("FIELD"), message));
    const QByteArray bytes = readAll(log.FileName());
    // 7 is the length of "[FIELD]", so `close` is where the message starts. With one byte per
    // letter in cp1251, 255 bytes are 255 characters, and "tail" falls beyond the cut.
    const qsizetype close = bytes.indexOf("[FIELD]") + 7;
    EXPECT_EQ(bytes.size() - close, 255 + 2);  // message + CR LF
    EXPECT_FALSE(bytes.contains("tail"));
}

TEST(LogClassTest, UnopenableFileLosesTheEventSilently) {
    QTemporaryDir dir;
    LogClass log;
    // A directory where the file should be cannot be opened even by root.
    const QString path = dir.filePath(QStringLiteral("log2.txt"));
    ASSERT_TRUE(QDir().mkpath(path));
    // SetFileName accepts the path without opening it. Only Write fails, and it returns false.
    ASSERT_TRUE(log.SetFileName(path));
    EXPECT_FALSE(log.Write(QStringLiteral("INFO"), QStringLiteral("lost")));
    // A missing folder likewise.
    ASSERT_TRUE(log.SetFileName(dir.filePath(QStringLiteral("missing/log2.txt"))));
    EXPECT_FALSE(log.Write(QStringLiteral("INFO"), QStringLiteral("lost")));
}

TEST(LogClassTest, ReadOnlyFileIsLeftUntouched) {
    // Root is not stopped by missing write permission, so the check could not hold there.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log2.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    LogClass log;
    ASSERT_TRUE(log.SetFileName(path));
    EXPECT_FALSE(log.Write(QStringLiteral("INFO"), QStringLiteral("new")));
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));
}

TEST(LogClassTest, OverlongPathIsRefusedAndTheOldOneKept) {
    LogClass log;
    // 300 characters are refused and leave the name as it was. 259 are accepted in full.
    EXPECT_FALSE(log.SetFileName(QString(300, QLatin1Char('a'))));
    EXPECT_STREQ(log.fileName, "log.txt");
    EXPECT_TRUE(log.SetFileName(QString(259, QLatin1Char('b'))));
    EXPECT_EQ(std::strlen(log.fileName), 259u);
}

TEST(LogPath, ProgramDirectoryUnlessItCannotTakeTheFile) {
    QTemporaryDir dir;
    EXPECT_EQ(DefaultLogPath(dir.path()), dir.filePath(QStringLiteral("log2.txt")));

    const QString missing = dir.filePath(QStringLiteral("not-there"));
    // A directory that does not exist sends the log to the user's local data folder, still named
    // log2.txt.
    const QString fallback = DefaultLogPath(missing);
    EXPECT_TRUE(
        fallback.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)))
        << fallback.toStdString();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/log2.txt")));

    // An installed copy (bin/ beside share/applications/zuva.desktop) logs to
    // the user's data folder even where it could write.
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    QDir(dir.path()).mkpath(QStringLiteral("share/applications"));
    QFile entry(dir.filePath(QStringLiteral("share/applications/zuva.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    const QString installed = DefaultLogPath(dir.filePath(QStringLiteral("bin")));
    EXPECT_TRUE(installed.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)))
        << installed.toStdString();
}

TEST(Cp1251, RoundTripsEveryAssignedByte) {
    // Every byte from 1 to 255 except 0x98 must come back unchanged through decode and encode.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98) all.append(static_cast<char>(b));
    EXPECT_EQ(zuva::ToCp1251(zuva::FromCp1251(all)), all);
    EXPECT_EQ(zuva::FromCp1251(QByteArray("\xB9\xA8\xB8")), QStringLiteral("№Ёё"));
    // A character with no cp1251 byte becomes "?".
    EXPECT_EQ(zuva::ToCp1251(QStringLiteral("日")), QByteArray("?"));
}
