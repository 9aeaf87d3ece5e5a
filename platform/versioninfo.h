#pragma once

#include <QString>

namespace zuva {

// Reads a value from the version information carried by a program file:
// on Windows its version resource, elsewhere the same records embedded in the
// executable as a text block (see app/versionblob.cpp.in). `query` uses the
// Windows names: "\VarFileInfo\Translation" gives "llllcccc" (language and
// code page, four lower-case hex digits each); "\StringFileInfo\041904e3\FileVersion"
// a string. Returns an empty string when the file, the block or the value is
// missing.
QString QueryVersionValue(const QString& programFile, const QString& query);

// The file version of a program file through its first translation, or an
// empty string.
QString ReadFileVersion(const QString& programFile);

}  // namespace zuva
