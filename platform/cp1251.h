#pragma once

#include <QByteArray>
#include <QString>

namespace zuva {

// Windows-1251, the code page of every Russian text the stand writes to disk
// (event log, note block of a calibration file). Characters the code page
// lacks are written as '?'.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);

}  // namespace zuva
