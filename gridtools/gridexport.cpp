/*
 * Turns a GridSnapshot, which holds the headers, each row's values, the cell texts as shown and a
 * title, into the bytes of one of five formats. Text uses tabs, CSV uses semicolons, HTML builds a
 * table, RTF builds a table, and XLS is a BIFF8 workbook written by hand and wrapped in a
 * single-stream compound document. Values stored as Int or Double become numbers in CSV and XLS,
 * while every other output uses the shown texts. Export picks the writer by format. ExportToFile
 * takes an empty result to mean the table is too large (only the XLS writer returns one for that
 * reason) and otherwise saves the bytes with SaveWholeFile.
 */
#include "gridexport.h"

#include "platform/errortext.h"

#include <QHash>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>

namespace zuva {

// The filter's five entries carry the same extensions that ExportExtension returns.
QString ExportFilter() {
    return QStringLiteral(
        "Text (*.txt);;Exel (*.csv);;HTML (*.htm);;MS Word (*.rtf);;Exel (книга) (*.xls)");
}

QString ExportExtension(ExportFormat f) {
    switch (f) {
        case ExportFormat::Text:
            return QStringLiteral(".txt");
        case ExportFormat::Csv:
            return QStringLiteral(".csv");
        case ExportFormat::Html:
            return QStringLiteral(".htm");
        case ExportFormat::Rtf:
            return QStringLiteral(".rtf");
        case ExportFormat::Xls:
            return QStringLiteral(".xls");
    }
    // Reached only for a value outside the five formats, which gets an empty extension.
    return {};
}

namespace {

QString cellText(const GridSnapshot& s, int r, int c) {
    // value() gives an empty string for a missing row or column, so short rows export with blank
    // cells.
    return s.texts.value(r).value(c);
}

}  // namespace

QByteArray ExportText(const GridSnapshot& s) {
    // Every row is padded to the header's column count, and lines end in CRLF.
    QString out = s.headers.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (int r = 0; r < s.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < s.headers.size(); ++c) cells << cellText(s, r, c);
        out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray ExportCsv(const GridSnapshot& s) {
    // Quotes a text only when it holds ;, " or a line break, doubling any quote inside. For
    // example, a"b becomes "a""b".
    auto quote = [](const QString& t) {
        if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) ||
            t.contains(QLatin1Char('\n')))
            return QLatin1Char('"') +
                   QString(t).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                   QLatin1Char('"');
        return t;
    };
    QStringList head;
    for (const QString& h : s.headers) head << quote(h);
    // A byte order mark so that spreadsheet programs read the Cyrillic titles.
    QString out = QChar(0xFEFF) + head.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    // Numbers as the grid shows them (its decimals, no unit), with the
    // decimal comma that a Russian spreadsheet reads as a number beside the
    // ";" between cells.
    static const QRegularExpression shown(QStringLiteral("^\\s*([-+]?\\d+(?:\\.\\d+)?)\\b"));
    for (int r = 0; r < s.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < s.headers.size(); ++c) {
            const QVariant v = s.rows[r].value(c);
            // Only Int and Double values count as numbers; everything else goes out as quoted
            // shown text.
            const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int;
            if (!number) {
                cells << quote(cellText(s, r, c));
                continue;
            }
            const QRegularExpressionMatch m = shown.match(cellText(s, r, c));
            const QString text =
                m.hasMatch() ? m.captured(1) : QString::number(v.toDouble(), 'g', 15);
            // Numbers are never quoted: their decimal comma cannot clash with the ; separator.
            cells << QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
        }
        out += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray ExportHtml(const GridSnapshot& s) {
    QString out =
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n"
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>")
            .arg(s.title.toHtmlEscaped());
    for (const QString& h : s.headers) out += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
    out += QStringLiteral("</tr>\n");
    for (int r = 0; r < s.rows.size(); ++r) {
        out += QStringLiteral("<tr>");
        for (int c = 0; c < s.headers.size(); ++c)
            out += QStringLiteral("<td>%1</td>").arg(cellText(s, r, c).toHtmlEscaped());
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body></html>\n");
    return out.toUtf8();
}

namespace {
QByteArray rtfText(const QString& t) {
    QByteArray out;
    for (QChar ch : t) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}
}  // namespace

QByteArray ExportRtf(const GridSnapshot& s) {
    const int cols = int(s.headers.size());
    // Each column is a fixed 1600 twips wide, so the cell right edges fall at 1600, 3200, 4800 and
    // so on.
    const int width = 1600;
    QByteArray rowDef = "\\trowd\\trgaph60";
    for (int c = 0; c < cols; ++c)
        rowDef += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                  QByteArray::number((c + 1) * width);
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\fs20\n";
    // Every row repeats the row definition; the header row is set in bold.
    auto row = [&](const QStringList& cells, bool bold) {
        out += rowDef + "\n";
        for (const QString& cell : cells)
            out += QByteArray("\\pard\\intbl") + (bold ? "\\b " : " ") + rtfText(cell) +
                   (bold ? "\\b0" : "") + "\\cell\n";
        out += "\\row\n";
    };
    row(s.headers, true);
    for (int r = 0; r < s.rows.size(); ++r) {
        QStringList cells;
        // Data rows are padded to the header's column count, matching the cell definitions.
        for (int c = 0; c < cols; ++c) cells << cellText(s, r, c);
        row(cells, false);
    }
    out += "}\n";
    return out;
}

// ------------------------------------------------------------------ BIFF8

namespace {

class Biff {
public:
    // Writes one record as a type, a 16-bit length and the body, all little-endian. The length is
    // cut to 16 bits, so callers keep bodies small; the SST is split below for this reason.
    void Record(quint16 type, const QByteArray& body) {
        Put16(type);
        Put16(quint16(body.size()));
        data += body;
    }
    void Put16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    QByteArray data;
};

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray leDouble(double d) {
    quint64 bits;
    // The double's IEEE bits are copied as they are and stored little-endian, as a BIFF NUMBER
    // record expects.
    std::memcpy(&bits, &d, 8);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}

// A BIFF8 unicode string: length (8 or 16 bit), flags (1 = UTF-16LE), chars.
QByteArray unicodeString(const QString& s, bool longLength) {
    // The length is counted in UTF-16 units, and a one-byte length wraps above 255. The sheet name
    // is cut to 31 characters first, and the font name is fixed.
    QByteArray out = longLength ? le16(quint16(s.size())) : QByteArray(1, char(s.size()));
    out += char(1);
    for (QChar ch : s) out += le16(ch.unicode());
    return out;
}

QByteArray bof(quint16 type) {
    // Version 0x0600 marks BIFF8; the type argument is 0x0005 for the workbook globals and 0x0010
    // for a worksheet.
    return le16(0x0600) + le16(type) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(0x06);
}

QByteArray font(bool bold) {
    // A height of 200 twentieths of a point is 10 pt; a weight of 700 is bold and 400 is normal.
    QByteArray f = le16(200) + le16(0) + le16(0x7FFF) + le16(bold ? 700 : 400) + le16(0) +
                   QByteArray(1, '\0') + QByteArray(1, '\0') + QByteArray(1, '\0') +
                   QByteArray(1, '\0');
    return f + unicodeString(QStringLiteral("Arial"), false);
}

QByteArray xf(bool style, quint16 fontIndex) {
    // font, format, type/protection (style XF: 0xFFF5, cell XF: parent 0), alignment,
    // rotation, indent, used attributes, borders, patterns.
    return le16(fontIndex) + le16(0) + le16(style ? 0xFFF5 : 0x0001) + QByteArray(1, char(0x20)) +
           QByteArray(1, '\0') + QByteArray(1, '\0') + QByteArray(1, char(style ? 0x00 : 0xF8)) +
           le32(0) + le32(0) + le16(0x20C0);
}

// The workbook stream of one sheet.
QByteArray workbookStream(const GridSnapshot& s) {
    // One more row than the data, for the header row.
    const int rows = int(s.rows.size()) + 1;
    const int cols = int(s.headers.size());

    // Shared strings: the titles and every text cell.
    QStringList sst;
    QHash<QString, int> sstIndex;
    int sstTotal = 0;
    // sstTotal counts every use of a string, and sst keeps each distinct text once. Headers A and
    // B with two cells reading x give a total of 4 and 3 unique strings.
    auto intern = [&](const QString& t) {
        ++sstTotal;
        auto it = sstIndex.find(t);
        if (it != sstIndex.end()) return *it;
        sstIndex.insert(t, int(sst.size()));
        sst << t;
        return int(sst.size()) - 1;
    };

    Biff sheet;
    // Worksheet records in order: BOF, DIMENSIONS (rows 0..rows, columns 0..cols), WINDOW2, one
    // LABELSST per header in row 0, the cells, then EOF.
    sheet.Record(0x0809, bof(0x0010));
    sheet.Record(0x0200, le32(0) + le32(quint32(rows)) + le16(0) + le16(quint16(cols)) + le16(0));
    sheet.Record(0x023E,
                 le16(0x06B6) + le16(0) + le16(0) + le16(0x40) + le16(0) + le16(0) + le32(0));
    for (int c = 0; c < cols; ++c)
        sheet.Record(0x00FD,
                     le16(0) + le16(quint16(c)) + le16(16) + le32(quint32(intern(s.headers[c]))));
    for (int r = 0; r < s.rows.size(); ++r) {
        for (int c = 0; c < cols; ++c) {
            const QVariant v = s.rows[r].value(c);
            // Data row r goes to sheet row r + 1, under the header row.
            const quint16 row = quint16(r + 1);
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                sheet.Record(0x0203,
                             le16(row) + le16(quint16(c)) + le16(16) + leDouble(v.toDouble()));
            else if (v.isValid() && !v.toString().isEmpty())
                sheet.Record(0x00FD, le16(row) + le16(quint16(c)) + le16(16) +
                                         le32(quint32(intern(v.toString()))));
        }
    }
    sheet.Record(0x000A, QByteArray());

    Biff book;
    // Globals in order: BOF, CODEPAGE, WINDOW1, fonts, XFs, STYLE, BOUNDSHEET, the SST and EOF.
    book.Record(0x0809, bof(0x0005));
    book.Record(0x0042, le16(1200));  // code page: UTF-16
    book.Record(0x003D, le16(0) + le16(0) + le16(0x4000) + le16(0x2000) + le16(0x38) + le16(0) +
                            le16(0) + le16(1) + le16(0x0258));
    for (int i = 0; i < 5; ++i)
        if (i != 4) book.Record(0x0031, font(false));  // font index 4 does not exist in BIFF
    book.Record(0x0031, font(true));
    // Sixteen style XFs followed by the single cell XF, which is what puts that cell XF at index
    // 16.
    for (int i = 0; i < 16; ++i) book.Record(0x00E0, xf(true, 0));
    book.Record(0x00E0, xf(false, 0));
    book.Record(0x0293, le16(0x8000) + QByteArray(1, '\0') + QByteArray(1, char(0xFF)));
    // A sheet name holds at most 31 characters and none of []:*?/\\.
    QString sheetName = s.title.isEmpty() ? QStringLiteral("Лист1") : s.title.left(31);
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    sheetName.replace(forbidden, QStringLiteral("_"));
    // The BOUNDSHEET body starts 4 bytes after this offset, and its first field, the sheet's
    // position, is filled in once the size of the globals is known.
    const qsizetype boundsheetAt = book.data.size();
    book.Record(0x0085, le32(0) + QByteArray(1, '\0') + QByteArray(1, '\0') +
                            unicodeString(sheetName, false));

    // SST, continued in CONTINUE records when it grows past a record's limit.
    QByteArray sstBody = le32(quint32(sstTotal)) + le32(quint32(sst.size()));
    QList<QByteArray> sstRecords;
    for (const QString& t : sst) {
        const QByteArray str = unicodeString(t, true);
        if (sstBody.size() + str.size() > 8224) {
            sstRecords << sstBody;
            sstBody.clear();
        }
        sstBody += str;
    }
    sstRecords << sstBody;
    // The first part is the SST record, and every later part becomes a CONTINUE record.
    book.Record(0x00FC, sstRecords.first());
    for (int i = 1; i < sstRecords.size(); ++i) book.Record(0x003C, sstRecords[i]);
    book.Record(0x000A, QByteArray());

    // The sheet's position in the stream goes into BOUNDSHEET.
    QByteArray stream = book.data;
    // The sheet follows the globals directly, so its stream position equals the size of the
    // globals.
    qToLittleEndian(quint32(stream.size()), stream.data() + boundsheetAt + 4);
    stream += sheet.data;
    return stream;
}

// A compound document holding one stream named "Workbook".
QByteArray compoundDocument(QByteArray stream) {
    // Layout: a 512-byte header, then the stream's sectors, then one directory sector, then the
    // FAT sectors, in sector numbers counted from just after the header.
    constexpr int kSector = 512;
    // Streams under 4096 bytes would go to the mini stream: pad instead.
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
    // The size is taken after padding to 4096 but before rounding up to whole sectors. A 1000-byte
    // stream reports 4096 bytes in 8 sectors; a 5000-byte stream reports 5000 bytes in 10 sectors.
    const quint32 streamSize = quint32(stream.size());
    if (stream.size() % kSector) stream.append(QByteArray(kSector - stream.size() % kSector, '\0'));
    const quint32 dataSectors = quint32(stream.size() / kSector);
    const quint32 dirSectors = 1;
    // FAT sectors needed for data + directory + FAT itself.
    quint32 fatSectors = 1;
    while ((dataSectors + dirSectors + fatSectors) > fatSectors * 128) ++fatSectors;
    // An empty result makes ExportToFile report the table as too large.
    if (fatSectors > 109) return {};  // beyond what the header's table holds (about 6.8 MB)

    const quint32 dirStart = dataSectors;
    const quint32 fatStart = dataSectors + dirSectors;
    QByteArray fat;
    // The stream's sectors are chained one to the next, and the last one ends the chain with
    // 0xFFFFFFFE. The directory is a one-sector chain, the FAT's own sectors are marked
    // 0xFFFFFFFD, and the remaining entries are 0xFFFFFFFF, meaning free.
    for (quint32 i = 0; i < dataSectors; ++i) fat += le32(i + 1 < dataSectors ? i + 1 : 0xFFFFFFFE);
    fat += le32(0xFFFFFFFE);  // directory
    for (quint32 i = 0; i < fatSectors; ++i) fat += le32(0xFFFFFFFD);
    while (fat.size() < int(fatSectors) * kSector) fat += le32(0xFFFFFFFF);

    // A 128-byte directory entry: the name in UTF-16 from offset 0, its byte length including the
    // terminator at 64, the type at 66, no siblings, the given child, then the start sector and
    // the size.
    auto dirEntry = [](const QString& name, quint8 type, quint32 start, quint32 size,
                       quint32 child) {
        QByteArray e(128, '\0');
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian(quint16(name[i].unicode()), e.data() + 2 * i);
        qToLittleEndian(quint16((name.size() + 1) * 2), e.data() + 64);
        e[66] = char(type);
        e[67] = 1;                                            // black
        qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 68);  // left
        qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 72);  // right
        qToLittleEndian(child, e.data() + 76);                // child
        qToLittleEndian(start, e.data() + 116);
        qToLittleEndian(size, e.data() + 120);
        return e;
    };
    // The root entry has no mini stream, so its start is the end-of-chain value and its size is 0.
    // Its child, entry 1, is the Workbook stream, which starts at sector 0.
    QByteArray dir = dirEntry(QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0, 1);
    dir += dirEntry(QStringLiteral("Workbook"), 2, 0, streamSize, 0xFFFFFFFF);
    QByteArray empty(128, '\0');
    qToLittleEndian(quint32(0xFFFFFFFF), empty.data() + 68);
    qToLittleEndian(quint32(0xFFFFFFFF), empty.data() + 72);
    qToLittleEndian(quint32(0xFFFFFFFF), empty.data() + 76);
    // Two empty entries fill the directory sector: four entries of 128 bytes each make 512.
    dir += empty + empty;

    QByteArray header(512, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), sig, 8);
    qToLittleEndian(quint16(0x003E), header.data() + 24);  // minor version
    qToLittleEndian(quint16(0x0003), header.data() + 26);  // major version 3
    qToLittleEndian(quint16(0xFFFE), header.data() + 28);  // little endian
    qToLittleEndian(quint16(9), header.data() + 30);       // 512-byte sectors
    qToLittleEndian(quint16(6), header.data() + 32);       // 64-byte mini sectors
    qToLittleEndian(fatSectors, header.data() + 44);
    qToLittleEndian(dirStart, header.data() + 48);
    qToLittleEndian(quint32(4096), header.data() + 56);        // mini stream cutoff
    qToLittleEndian(quint32(0xFFFFFFFE), header.data() + 60);  // no mini FAT
    qToLittleEndian(quint32(0), header.data() + 64);
    qToLittleEndian(quint32(0xFFFFFFFE), header.data() + 68);  // no extra FAT table
    qToLittleEndian(quint32(0), header.data() + 72);
    // The header's 109 FAT slots list the FAT sectors in order from fatStart; any unused slot is
    // marked free.
    for (int i = 0; i < 109; ++i)
        qToLittleEndian(quint32(i < int(fatSectors) ? fatStart + quint32(i) : 0xFFFFFFFF),
                        header.data() + 76 + 4 * i);
    // The order matches the sector numbers used above: the stream, then the directory, then the
    // FAT.
    return header + stream + dir + fat;
}

}  // namespace

QByteArray ExportXls(const GridSnapshot& s) {
    return compoundDocument(workbookStream(s));
}

// Any value outside the five formats gives an empty result, which ExportToFile reports as the
// too-large error.
QByteArray Export(const GridSnapshot& s, ExportFormat format) {
    switch (format) {
        case ExportFormat::Text:
            return ExportText(s);
        case ExportFormat::Csv:
            return ExportCsv(s);
        case ExportFormat::Html:
            return ExportHtml(s);
        case ExportFormat::Rtf:
            return ExportRtf(s);
        case ExportFormat::Xls:
            return ExportXls(s);
    }
    return {};
}

bool ExportToFile(const GridSnapshot& s, ExportFormat format, const QString& path, QString* error) {
    const QByteArray bytes = Export(s, format);
    // An empty byte array is taken as too large, so nothing is written and the file on disk is
    // left as it was.
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("Таблица слишком велика для этого формата");
        return false;
    }
    return SaveWholeFile(path, bytes, error);
}

}  // namespace zuva
