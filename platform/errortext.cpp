/*
 * Turns the reason a file or device operation failed into a short Russian text for the operator.
 * SystemErrorText maps errno values to texts and returns an empty string for any value it does not
 * list. FileErrorText tries the errno first and falls back to Qt's own error code only when that
 * string is empty. SaveWholeFile writes through QSaveFile and reports a failure through
 * FileErrorText. For this to work, errno must be read right after the failing call, before
 * anything else can overwrite it.
 */
#include "errortext.h"

#include <QFileDevice>
#include <QSaveFile>

#include <cerrno>

namespace zuva {

// Some errno values share one text: EACCES and EPERM, EMFILE and ENFILE, ENODEV and ENXIO. The
// empty result for an unlisted value means "no system reason" to FileErrorText.
QString SystemErrorText(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("нет такого файла или папки");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет прав доступа");
        case ENOSPC:
            return QStringLiteral("диск переполнен");
#ifdef EDQUOT
        case EDQUOT:
            return QStringLiteral("исчерпана дисковая квота");
#endif
        case EROFS:
            return QStringLiteral("диск только для чтения");
        case EISDIR:
            return QStringLiteral("это папка, а не файл");
        case ENOTDIR:
            return QStringLiteral("часть пути не является папкой");
        case EEXIST:
            return QStringLiteral("такой файл уже есть");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода устройства");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("открыто слишком много файлов");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case EBUSY:
            return QStringLiteral("устройство занято");
        case ENODEV:
        case ENXIO:
            return QStringLiteral("устройство отключено");
        case EFBIG:
            return QStringLiteral("файл слишком велик");
        default:
            return {};
    }
}

QString FileErrorText(const QFileDevice& file, int error) {
    // Example: a write failing with ENOSPC yields "диск переполнен" whatever Qt reports. An errno
    // of 0 gives an empty text, so Qt's code decides.
    const QString system = SystemErrorText(error);
    if (!system.isEmpty()) return system;
    switch (file.error()) {
        case QFileDevice::NoError:
            return QStringLiteral("неизвестная ошибка");
        case QFileDevice::ReadError:
            return QStringLiteral("ошибка чтения");
        case QFileDevice::WriteError:
            return QStringLiteral("ошибка записи");
        case QFileDevice::FatalError:
            return QStringLiteral("неисправимая ошибка");
        case QFileDevice::ResourceError:
            return QStringLiteral("не хватает места на диске или других ресурсов");
        case QFileDevice::OpenError:
            return QStringLiteral("файл не открывается");
        case QFileDevice::AbortError:
            return QStringLiteral("операция прервана");
        case QFileDevice::TimeOutError:
            return QStringLiteral("время ожидания истекло");
        case QFileDevice::UnspecifiedError:
            return QStringLiteral("неизвестная ошибка");
        case QFileDevice::RemoveError:
            return QStringLiteral("файл не удаляется");
        case QFileDevice::RenameError:
            return QStringLiteral("файл не переименовывается");
        case QFileDevice::PositionError:
            return QStringLiteral("ошибка позиционирования в файле");
        case QFileDevice::ResizeError:
            return QStringLiteral("размер файла не меняется");
        case QFileDevice::PermissionsError:
            return QStringLiteral("нет прав доступа");
        case QFileDevice::CopyError:
            return QStringLiteral("файл не копируется");
    }
    // Reached only when file.error() holds a value outside the enumerators listed above.
    return QStringLiteral("неизвестная ошибка");
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // Cleared so that a failure which sets no errno falls back to Qt's code instead of a number
    // left by an earlier call.
    errno = 0;
    // A short write counts as a failure just like a failed open or commit. Only a successful
    // commit replaces the file at `path`.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = FileErrorText(f, errno);
        return false;
    }
    return true;
}

}  // namespace zuva
