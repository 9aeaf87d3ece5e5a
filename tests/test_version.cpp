/*
 * Tests ReadFileVersion and QueryVersionValue on files that carry a version block, framed by
 * \x02ZUVA-VERSIONINFO\x02 and \x03, with key=value lines inside. The reader must find the block
 * amid other bytes, take the FileVersion listed under the translation the block names, and return
 * an empty string when any piece is missing. The built executable must carry its release version.
 */
#include "platform/versioninfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes bytes to a file named name in dir and returns its path for the reader.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Frames lines as a version block: the marker between two \x02 bytes in front, and a single \x03
// behind.
QByteArray block(const QByteArray& lines) {
    return QByteArray("\x02ZUVA-VERSIONINFO\x02") + lines + '\x03';
}

}  // namespace

TEST(VersionInfo, ReadsFileVersionThroughTheFirstTranslation) {
    QTemporaryDir dir;
    // 5000 bytes of \x7f on both sides keep the block away from both the start and the end of the
    // file.
    const QByteArray junk(5000, '\x7f');
    const QString path = writeFile(dir, "prog",
                                   junk +
                                       block("\\VarFileInfo\\Translation=041904e3\n"
                                             "\\StringFileInfo\\040904b0\\FileVersion=9.9.9.9\n"
                                             "\\StringFileInfo\\041904e3\\FileVersion=1.3.0.10\n") +
                                       junk);
    EXPECT_EQ(zuva::ReadFileVersion(path), QStringLiteral("1.3.0.10"));
}

TEST(VersionInfo, MissingInformationGivesEmpty) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each file lacks one piece: the block, the translation line, the FileVersion line, a
    // FileVersion under the named translation, a readable translation value, or the closing \x03.
    const Case cases[] = {
        {"no-block", QByteArray(100, 'x')},
        {"no-translation", block("\\StringFileInfo\\041904e3\\FileVersion=1.3.0.10\n")},
        {"no-file-version", block("\\VarFileInfo\\Translation=041904e3\n")},
        {"other-translation", block("\\VarFileInfo\\Translation=040904b0\n"
                                    "\\StringFileInfo\\041904e3\\FileVersion=1.3.0.10\n")},
        {"garbled-translation", block("\\VarFileInfo\\Translation=zz\n")},
        {"unterminated",
         QByteArray("\x02ZUVA-VERSIONINFO\x02\\VarFileInfo\\Translation=041904e3\n")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(zuva::ReadFileVersion(writeFile(dir, c.name, c.bytes)).isEmpty()) << c.name;
    // A path with no file behind it also gives an empty string.
    EXPECT_TRUE(zuva::ReadFileVersion(dir.filePath(QStringLiteral("absent"))).isEmpty());
}

TEST(VersionInfo, TheProgramCarriesItsVersion) {
    // The built program must carry the version its start line shows, and QueryVersionValue returns
    // the raw translation value.
    EXPECT_EQ(zuva::ReadFileVersion(QStringLiteral(ZUVA_EXE_PATH)), QStringLiteral("1.3.0.10"));
    EXPECT_EQ(zuva::QueryVersionValue(QStringLiteral(ZUVA_EXE_PATH),
                                      QStringLiteral("\\VarFileInfo\\Translation")),
              QStringLiteral("041904e3"));
}
