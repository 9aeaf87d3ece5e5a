#include "cfiledata.h"

#include "platform/cp1251.h"

#include <QFile>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <limits>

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

int32_t CFileData::ParseInteger(const QByteArray& field) {
    const char* p = field.constData();
    const char* end = p + field.size();
    p = skipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = std::min<long long>(v * 10 + (*p++ - '0'), 1LL << 40);  // saturate, never overflow
    }
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

double CFileData::ParseNumber(const QByteArray& field) {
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
    if (p == start || (p == start + 1 && *start == '.')) return 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        const char* digits = e;
        while (e < end && *e >= '0' && *e <= '9') ++e;
        if (e > digits) p = e;
    }
    // from_chars takes no leading '+' and no leading '.'; both are handled here.
    QByteArray text(start, int(p - start));
    if (text.startsWith('.')) text.prepend('0');
    double v = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), v);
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
    text += QByteArray::number(Rows.size()) + ';';
    text += '\n';
    QByteArray block(kNoteBlock, '\0');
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
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool CFileData::Parse(const QByteArray& raw) {
    // Ctrl-Z ends the file; CR LF reads as one line end.
    qsizetype stop = raw.indexOf('\x1A');
    const QByteArray bytes = stop >= 0 ? raw.left(stop) : raw;
    QByteArray text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    qsizetype pos = 0;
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
    Header.StartFreq = static_cast<float>(ParseNumber(f.value(0)));
    Header.EndFreq = static_cast<float>(ParseNumber(f.value(1)));
    Header.DefLevel = ParseInteger(f.value(2));
    Header.Step = ParseInteger(f.value(3));
    Header.TypeStep = ParseInteger(f.value(4)) != 0;
    Header.Count = ParseInteger(f.value(5));

    const QByteArray block = text.mid(qMin(pos, text.size()), kNoteBlock);
    pos += block.size();
    const qsizetype nul = block.indexOf('\0');
    Header.Note = nul >= 0 ? block.left(nul) : block;

    Rows.clear();
    while (Rows.size() < Header.Count && readLine(&line)) {
        const QList<QByteArray> c = line.split(';');
        ZUVS_DATA r;
        r.Frequency = static_cast<float>(ParseNumber(c.value(0)));
        r.Level = ParseInteger(c.value(1));
        r.IsSel = ParseInteger(c.value(2));
        Rows.append(r);
    }
    return Rows.size() == Header.Count;
}

bool CFileData::Load() {
    QFile f(Path());
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return false;
    return Parse(bytes);
}

bool CFileData::Save() const {
    QSaveFile f(Path());
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = Serialize();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
