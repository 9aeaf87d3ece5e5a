/*
 * Reads version values carried inside a program file. On Windows it uses the system's version
 * resource calls. Elsewhere it scans the file's bytes for a marker-delimited block of "key=value"
 * lines. ReadFileVersion builds on QueryVersionValue with two lookups: the first translation, then
 * the FileVersion string filed under that translation.
 */
#include "versioninfo.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <vector>
#endif

namespace zuva {

#ifdef Q_OS_WIN

QString QueryVersionValue(const QString& programFile, const QString& query) {
    const std::wstring path = programFile.toStdWString();
    DWORD handle = 0;
    // The handle argument only receives a value here. A size of zero means there is no version
    // resource or the file cannot be read, and the answer is then empty.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), query.toStdWString().c_str(), &value, &len) || !value)
        return {};
    // A translation entry is two 16-bit words, language then code page. It is printed as eight
    // lower-case hex digits, so words 0x0419 and 0x04e3 give "041904e3". Fewer than four bytes
    // give an empty string.
    if (query.startsWith(QStringLiteral("\\VarFileInfo\\"))) {
        if (len < 4) return {};
        const auto* words = static_cast<const WORD*>(value);
        return QStringLiteral("%1%2")
            .arg(words[0], 4, 16, QChar('0'))
            .arg(words[1], 4, 16, QChar('0'));
    }
    return QString::fromWCharArray(static_cast<const wchar_t*>(value)).trimmed();
}

#else

namespace {

// The embedded block: a start marker, "key=value" lines, an end byte. The
// marker is assembled here at run time so that this reader does not carry the
// marker itself.
QByteArray startMarker() {
    QByteArray m;
    m.append('\x02');
    m.append("ZUVA");
    m.append("-VERSIONINFO");
    m.append('\x02');
    return m;
}

constexpr int kMaxBlock = 4096;

}  // namespace

QString QueryVersionValue(const QString& programFile, const QString& query) {
    QFile f(programFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    const QByteArray marker = startMarker();
    const QByteArray key = query.toUtf8() + '=';
    // Each marker occurrence is tried in turn. One with no end byte, or with a body longer than
    // kMaxBlock bytes, is passed over. The first block that passes decides the answer: the value
    // of its first line starting with "query=", or empty if no line does.
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        const qsizetype begin = at + marker.size();
        const qsizetype end = data.indexOf('\x03', begin);
        if (end < 0 || end - begin > kMaxBlock) continue;
        const QList<QByteArray> lines = data.mid(begin, end - begin).split('\n');
        for (const QByteArray& line : lines)
            if (line.startsWith(key)) return QString::fromUtf8(line.mid(key.size())).trimmed();
        return {};
    }
    return {};
}

#endif

QString ReadFileVersion(const QString& programFile) {
    const QString translation =
        QueryVersionValue(programFile, QStringLiteral("\\VarFileInfo\\Translation"));
    bool okLang = false;
    bool okCp = false;
    // Both halves are parsed before the length check, but only an answer of exactly eight hex
    // digits builds a query. For example, "041904e3" becomes
    // "\StringFileInfo\041904e3\FileVersion". An empty answer fails the check.
    const uint lang = translation.left(4).toUInt(&okLang, 16);
    const uint cp = translation.mid(4, 4).toUInt(&okCp, 16);
    if (translation.size() != 8 || !okLang || !okCp) return {};
    const QString query = QStringLiteral("\\StringFileInfo\\%1%2\\FileVersion")
                              .arg(lang, 4, 16, QChar('0'))
                              .arg(cp, 4, 16, QChar('0'));
    return QueryVersionValue(programFile, query);
}

}  // namespace zuva
