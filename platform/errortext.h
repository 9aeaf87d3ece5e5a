#pragma once

// Why a file or device operation failed, in the operator's words: the
// system's texts are English, the program's boxes Russian.

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace zuva {

// The reason behind a system error number (errno), in Russian.
QString SystemErrorText(int error);
// Why the last operation on `file` failed: from the system's error number
// `error` (errno right after the failure) where it names one, else from
// Qt's error code.
QString FileErrorText(const QFileDevice& file, int error);
// Writes `bytes` as the whole of `path`, all or nothing: the old file stays
// until the new one is complete. False with the reason in `error` (may be null).
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace zuva
