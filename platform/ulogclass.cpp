#include "ulogclass.h"

#include "cp1251.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

LogClass* appLog = nullptr;

LogClass::LogClass() {
    std::memset(fileName, 0, sizeof(fileName));
    std::strcpy(fileName, "log.txt");
}

bool LogClass::SetFileName(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() > kMaxPath) return false;
    std::memset(fileName, 0, sizeof(fileName));
    std::memcpy(fileName, encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}

QString LogClass::FileName() const {
    return QFile::decodeName(fileName);
}

QString LogClass::TimeStamp(const QDateTime& local) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    const QTime t = local.time();
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s %s %2d %02d:%02d:%02d %d", kDays[d.dayOfWeek() - 1],
                  kMonths[d.month() - 1], d.day(), t.hour(), t.minute(), t.second(), d.year());
    return QString::fromLatin1(buf);
}

QString LogClass::FormatLine(const QDateTime& local, const QString& level, const QString& message) {
    return QStringLiteral("[%1][%2]%3").arg(TimeStamp(local), level, message.left(kMaxMessage));
}

bool LogClass::Write(const QString& level, const QString& message) {
    const QString line = FormatLine(zuva::Clock().now(), level, message);

    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);

    // Binary append with explicit CR LF: the same bytes on every platform.
    std::FILE* f = std::fopen(fileName, "ab+");
    if (!f) return false;
    const QByteArray bytes = zuva::ToCp1251(line) + "\r\n";
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f) ==
                         static_cast<size_t>(bytes.size());
    return (std::fclose(f) == 0) && written;
}

QString DefaultLogPath(const QString& programDir) {
    const QString inProgramDir = QDir(programDir).filePath(QStringLiteral("log2.txt"));
    // An installed copy (its menu entry beside it in share/) never writes
    // into its own folder, even when it could (run as root).
    const bool installed = QFileInfo::exists(
        QDir(programDir).filePath(QStringLiteral("../share/applications/zuva.desktop")));
    // An existing log keeps being used (even a read-only one: then events are
    // lost as the operator chose); a new one goes where it can be created.
    if (!installed && (QFileInfo::exists(inProgramDir) || QFileInfo(programDir).isWritable()))
        return inProgramDir;
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dataDir.isEmpty()) return inProgramDir;
    QDir().mkpath(dataDir);
    return QDir(dataDir).filePath(QStringLiteral("log2.txt"));
}
