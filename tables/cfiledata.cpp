/*
 * Reads and writes the .zvs calibration file that CFileData holds, and turns what a read left
 * unread into messages for the operator. Load checks the path and size, reads the bytes, parses
 * them into a scratch object and copies the result over this one only when the header was
 * accepted. Parse records for each row whether its fields were read whole and counts the rows that
 * were not or are missing; ProblemRowsText and ReportProblemRows turn those counts into text.
 * Serialize builds the text with bare line feeds and then writes each one as CR LF, and Save puts
 * those bytes on disk through QSaveFile.
 */
#include "cfiledata.h"

#include "platform/platform.h"

#include "platform/cp1251.h"
#include "platform/errortext.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

// The float is truncated as a double. NaN and infinity store 0, and values beyond int32 are
// clamped: -3.7 stores -3, and 1e10 stores 2147483647.
void CFileData::SetStep(float v) {
    const double t = std::trunc(double(v));
    Header.Step =
        std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0)) : 0;
}

void CFileData::SetNote(const QString& text) {
    Header.Note = zuva::ToCp1251(text);
}

QString CFileData::GetNote() const {
    return zuva::FromCp1251(Header.Note);
}

// to_chars with the general format and precision 6 gives what %g gives, but it ignores the locale,
// so the separator is always '.'. The float 80.8f, which is 80.8000030517578 as a double, prints
// as "80.8". 1234567 prints as "1.23457e+06".
QByteArray CFileData::GeneralFormat(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return QByteArray(buf, int(r.ptr - buf));
}

namespace {

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

}  // namespace

namespace {
bool onlyBlanksLeft(const char* p, const char* end) {
    for (; p < end; ++p)
        if (*p != ' ' && *p != '\t') return false;
    return true;
}
}  // namespace

int32_t CFileData::ParseInteger(const QByteArray& field, bool* whole) {
    const char* p = field.constData();
    const char* end = p + field.size();
    p = skipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // The value is capped at 2^40 before the next multiplication, so v*10 cannot leave long
        // long. The final clamp maps it into int32: "99999999999" gives 2147483647, and "-5x"
        // gives -5 with whole false.
        v = std::min<long long>(v * 10 + (*p++ - '0'), 1LL << 40);  // saturate, never overflow
    }
    if (whole) *whole = onlyBlanksLeft(p, end);
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

double CFileData::ParseNumber(const QByteArray& field, bool* whole) {
    const char* p = field.constData();
    const char* end = p + field.size();
    p = skipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // The longest prefix of digits, fraction and exponent.
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    // With no digits at all (an empty field, ".", or "abc") the result is 0. whole then tells the
    // cases apart: a blank field counts as read whole, "abc" does not.
    if (p == start || (p == start + 1 && *start == '.')) {
        if (whole) *whole = onlyBlanksLeft(p, end);
        return 0;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        const char* digits = e;
        while (e < end && *e >= '0' && *e <= '9') ++e;
        // The exponent is taken only when digits follow it. "1e" therefore reads as 1, with the
        // "e" left unread and whole false.
        if (e > digits) p = e;
    }
    // from_chars takes no leading '+' and no leading '.'; both are handled here.
    if (whole) *whole = onlyBlanksLeft(p, end);
    QByteArray text(start, int(p - start));
    // ".5" becomes "0.5" for from_chars. "1,5" reads as 1, with ",5" unread.
    if (text.startsWith('.')) text.prepend('0');
    double v = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), v);
    // When from_chars cannot represent the text, v keeps the 0 it started with. The check keeps
    // any non-finite value out of the float fields.
    if (!std::isfinite(v)) v = 0;
    return negative ? -v : v;
}

QByteArray CFileData::Serialize() const {
    QByteArray text;
    text += GeneralFormat(Header.StartFreq) + ';';
    text += GeneralFormat(Header.EndFreq) + ';';
    text += QByteArray::number(Header.DefLevel) + ';';
    text += GeneralFormat(double(Header.Step)) + ';';
    text += (Header.TypeStep ? "1" : "0");
    text += ';';
    // The count written is Rows.size(), not Header.Count, so a saved file always announces exactly
    // the rows it holds.
    text += QByteArray::number(Rows.size()) + ';';
    text += '\n';
    QByteArray block(kNoteBlock, '\0');
    // At most 199 note bytes are kept, so the 200-byte block always holds at least one NUL, and
    // Parse ends the note at that NUL.
    const QByteArray note = Header.Note.left(kNoteBlock - 1);
    std::copy(note.begin(), note.end(), block.begin());
    text += block;
    for (const ZUVS_DATA& r : Rows) {
        text += GeneralFormat(r.Frequency) + ';' + QByteArray::number(r.Level) + ';' +
                QByteArray::number(r.IsSel) + ";\n";
    }
    // Text mode: every line feed is written as CR LF.
    QByteArray out;
    out.reserve(text.size() + text.size() / 16 + 8);
    for (char c : text) {
        // The note block is converted as well. A note "Test\r\n" is written as "Test\r\r\n", and
        // Parse's CR LF collapse turns it back into "Test\r\n".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool CFileData::Parse(const QByteArray& raw) {
    // Ctrl-Z ends the file; a UTF-8 byte order mark (an editor's) is no part
    // of it.
    qsizetype stop = raw.indexOf('\x1A');
    QByteArray bytes = stop >= 0 ? raw.left(stop) : raw;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // The program writes every line feed as CR LF, so CR LF reads as one line
    // end. A file whose CR LFs were all turned into bare line feeds (the
    // header line ends without CR) already holds the text as written.
    const qsizetype firstLf = bytes.indexOf('\n');
    // Only the header line decides. If it ends in a bare LF the bytes are taken as they are;
    // otherwise every CR LF pair becomes LF and a lone CR is kept.
    const bool bareLf = firstLf >= 0 && (firstLf == 0 || bytes[firstLf - 1] != '\r');
    QByteArray text;
    if (bareLf) {
        text = bytes;
    } else {
        text.reserve(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            text += bytes[i];
        }
    }
    qsizetype pos = 0;
    // A last line without a line feed is still returned. Only the end of the text returns false.
    auto readLine = [&](QByteArray* line) {
        if (pos >= text.size()) return false;
        qsizetype nl = text.indexOf('\n', pos);
        if (nl < 0) nl = text.size();
        *line = text.mid(pos, nl - pos);
        pos = nl + 1;
        return true;
    };

    QByteArray line;
    readLine(&line);
    const QList<QByteArray> f = line.split(';');
    loadError_.clear();
    // A missing count field parses as 0 and is accepted, which gives a file of no rows.
    if (ParseInteger(f.value(5)) < 0) {
        // No file of the program says so: the header is not one.
        loadError_ = QStringLiteral("в заголовке отрицательное число строк (%1)")
                         .arg(ParseInteger(f.value(5)));
        return false;
    }
    Header.StartFreq = static_cast<float>(ParseNumber(f.value(0)));
    Header.EndFreq = static_cast<float>(ParseNumber(f.value(1)));
    Header.DefLevel = ParseInteger(f.value(2));
    Header.Step = ParseInteger(f.value(3));
    Header.TypeStep = ParseInteger(f.value(4)) != 0;
    Header.Count = ParseInteger(f.value(5));

    // The note is taken by byte count straight after the header line, not as a line, because it
    // may contain line feeds. After the last line pos can be size+1, and qMin keeps mid in range.
    const QByteArray block = text.mid(qMin(pos, text.size()), kNoteBlock);
    pos += block.size();
    const qsizetype nul = block.indexOf('\0');
    Header.Note = nul >= 0 ? block.left(nul) : block;

    Rows.clear();
    readAsWritten_.clear();
    problemRows_ = 0;
    // At most Header.Count rows are read, and lines after them are ignored.
    while (Rows.size() < Header.Count && readLine(&line)) {
        const QList<QByteArray> c = line.split(';');
        ZUVS_DATA r;
        bool w1 = false, w2 = false, w3 = false;
        r.Frequency = static_cast<float>(ParseNumber(c.value(0), &w1));
        r.Level = ParseInteger(c.value(1), &w2);
        r.IsSel = ParseInteger(c.value(2), &w3);
        // Three fields and the empty one after the last ";".
        const bool tail =
            c.size() == 3 || (c.size() == 4 && onlyBlanksLeft(c[3].cbegin(), c[3].cend()));
        // "80.8;140;0;" splits into four fields with an empty last one and counts as written.
        // "80,8;140;0;" reads 80 with ",8" unread and counts as a problem row.
        const bool asWritten = w1 && w2 && w3 && tail;
        if (!asWritten) ++problemRows_;
        Rows.append(r);
        readAsWritten_.append(asWritten);
    }
    if (Header.Count > Rows.size())
        problemRows_ += int(qMin<qint64>(Header.Count - Rows.size(), 1 << 30));
    return Rows.size() == Header.Count;
}

bool CFileData::Load() {
    loadError_.clear();
    // A FIFO or a device would block the program, or never end.
    const QFileInfo info(Path());
    if (info.exists() && !info.isFile()) {
        loadError_ = QStringLiteral("это не файл");
        return false;
    }
    // The size is checked before opening so that a large file is refused unread. Reading
    // kMaxFileBytes + 1 also catches a file that grew after this check.
    if (info.exists() && info.size() > kMaxFileBytes) {
        loadError_ =
            QStringLiteral("файл слишком велик для файла калибровки (%1 байт)").arg(info.size());
        return false;
    }
    QFile f(Path());
    if (!f.open(QIODevice::ReadOnly)) {
        loadError_ = zuva::FileErrorText(f, errno);
        return false;
    }
    errno = 0;
    const QByteArray bytes = f.read(kMaxFileBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        loadError_ = zuva::FileErrorText(f, errno);
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        loadError_ = QStringLiteral("файл слишком велик для файла калибровки");
        return false;
    }
    // A header that is not one leaves the object as it was.
    CFileData parsed;
    const bool whole = parsed.Parse(bytes);
    // Only a rejected header refuses the file. A short file is still copied in, and Load returns
    // false with loadError_ empty, which ReportUnreadable treats as something read.
    if (!parsed.loadError_.isEmpty()) {
        loadError_ = parsed.loadError_;
        return false;
    }
    Header = parsed.Header;
    Rows = parsed.Rows;
    problemRows_ = parsed.problemRows_;
    readAsWritten_ = parsed.readAsWritten_;
    return whole;
}

bool CFileData::Save() const {
    QSaveFile f(Path());
    // QSaveFile writes to a temporary file and replaces the target only on commit. cancelWriting
    // after a short write leaves the old file in place.
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = Serialize();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool ReportUnreadable(const CFileData& file, bool loaded) {
    // A failed Load with no error text is a file with missing rows. Its rows are shown, so this
    // returns true.
    if (!loaded && !file.LoadError().isEmpty()) {
        zuva::Prompter().message(
            zuva::MsgIcon::Error, QStringLiteral("Ошибка"),
            QStringLiteral("Файл не прочитан:\n%1\n%2").arg(file.Path(), file.LoadError()),
            zuva::MsgOk);
        return false;
    }
    return true;
}

QString ProblemRowsText(const CFileData& file) {
    QStringList lines;
    QList<int> garbled;
    for (int i = 0; i < int(file.RowCount()); ++i)
        if (!file.RowReadAsWritten(i)) garbled << i + 1;
    if (!garbled.isEmpty())
        lines << QStringLiteral("Строки, прочитанные не так, как они записаны: %1.")
                     .arg(RowNumbersText(garbled));
    if (file.MissingRows() > 0)
        lines << QStringLiteral("В заголовке объявлено строк: %1, в файле найдено: %2.")
                     .arg(file.Header.Count)
                     .arg(file.RowCount());
    return lines.join(QLatin1Char('\n'));
}

QString RowNumbersText(const QList<int>& rows, int listed) {
    QStringList out;
    for (int i = 0; i < rows.size() && i < listed; ++i) out << QString::number(rows[i]);
    QString text = out.join(QStringLiteral(", "));
    // Twenty-five rows with listed 20 give the first twenty numbers followed by " и ещё 5".
    if (rows.size() > listed) text += QStringLiteral(" и ещё %1").arg(rows.size() - listed);
    return text;
}

void ReportProblemRows(const CFileData& file) {
    if (file.ProblemRows() > 0)
        zuva::Prompter().message(zuva::MsgIcon::Warning, QStringLiteral("Внимание!"),
                                 QStringLiteral("Файл прочитан не полностью:\n%1\n\n%2\n"
                                                "Показано то, что прочитано; проверьте данные.")
                                     .arg(file.Path(), ProblemRowsText(file)),
                                 zuva::MsgOk);
}
