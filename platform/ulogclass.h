#pragma once

#include <QDateTime>
#include <QString>

// The event log: an append-only text file, one line per event:
//   [Thu Dec 10 17:28:46 2026][INFO]Start program: ...
// The file is in Windows-1251 with CR LF line ends; every line also goes to
// standard output. The file is opened and closed for every line, so each line
// is on disk when Write returns and other programs may read or move the file.
class LogClass {
public:
    static constexpr int kMaxPath = 259;     // fileName holds at most this many bytes
    static constexpr int kMaxMessage = 255;  // longer messages are cut

    LogClass();

    // Path of the log file, NUL-terminated, in the file system's encoding.
    char fileName[kMaxPath + 1];

    // Copies a path into fileName; a path that does not fit is refused (the
    // previous one stays) and false is returned.
    bool SetFileName(const QString& path);
    QString FileName() const;

    // Appends one line; returns false when the file could not be opened or
    // written (the event is lost; writers ignore the result).
    bool Write(const QString& level, const QString& message);

    // The 24-character time stamp of asctime(), without its line feed.
    static QString TimeStamp(const QDateTime& local);
    // The complete line without its line end.
    static QString FormatLine(const QDateTime& local, const QString& level, const QString& message);
};

// The program's single event log; exists from the main window's construction
// to the end of its close handler, nullptr otherwise.
extern LogClass* appLog;

// Where the main window points the log: "log2.txt" in the program's
// directory, or in the per-user data folder when the program directory cannot
// take a new file (an installed program).
QString DefaultLogPath(const QString& programDir);
