#pragma once

// The calibration data file (.zvs): a header line, a 200-byte note block and
// one line per row, 8-bit text in Windows-1251 with CR LF line ends:
//
//   80;1000;10;1;1;3;<CR><LF>
//   Test<CR><CR><LF><194 NUL bytes>80;134;1;<CR><LF>
//   80.8;140;0;<CR><LF>
//   81.608;255;4;<CR><LF>
//
// CFileData holds one such file in memory and is its only reader and writer.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

struct ZUVS_DATA {
    float Frequency = 0;
    int32_t Level = 0;
    int32_t IsSel = 0;
};

struct ZUVS_FILE_DATA {
    float StartFreq = 0;
    float EndFreq = 0;
    int32_t Step = 0;
    bool TypeStep = false;
    int32_t DefLevel = 0;
    int32_t Count = 0;
    QByteArray Note;  // Windows-1251 bytes, at most 199 kept on saving
};

class CFileData {
public:
    static constexpr int kNoteBlock = 200;

    QString Folder;
    QString FileName;
    ZUVS_FILE_DATA Header;
    QList<ZUVS_DATA> Rows;

private:
    int problemRows_ = 0;
    QList<bool> readAsWritten_;
    QString loadError_;

public:
    void SetFileName(const QString& name) { FileName = name; }
    void SetStartFreq(float v) { Header.StartFreq = v; }
    void SetEndFreq(float v) { Header.EndFreq = v; }
    void SetTypeStep(bool v) { Header.TypeStep = v; }
    void SetDefLevel(int32_t v) { Header.DefLevel = v; }
    // Stored truncated toward zero (2.9 -> 2, 0.5 -> 0).
    void SetStep(float v);
    // The note as the program shows it; stored as Windows-1251.
    void SetNote(const QString& text);
    void AddRow(const ZUVS_DATA& row) { Rows.append(row); }

    float GetStartFreq() const { return Header.StartFreq; }
    float GetEndFreq() const { return Header.EndFreq; }
    bool GetTypeStep() const { return Header.TypeStep; }
    int32_t GetDefLevel() const { return Header.DefLevel; }
    float GetStep() const { return static_cast<float>(Header.Step); }
    QString GetNote() const;
    unsigned RowCount() const { return static_cast<unsigned>(Rows.size()); }
    float GetFrequency(int i) const { return Rows.value(i).Frequency; }
    float GetLevel(int i) const { return static_cast<float>(Rows.value(i).Level); }
    int32_t GetIsSel(int i) const { return Rows.value(i).IsSel; }

    // Reads the file: false when it cannot be read (the object untouched; a
    // path that is no regular file is not opened) or holds fewer rows than
    // its header announces (the rows found are kept). A UTF-8 byte order
    // mark is skipped, and a file whose line ends were turned into bare line
    // feeds reads as it was written.
    bool Load();
    // Rows of the last Load or Parse that could not be read as written:
    // rows missing against the header's count, and rows with characters
    // left unread (a comma as decimal separator, text).
    int ProblemRows() const { return problemRows_; }
    // Row i was read as written (false: characters were left unread). A row
    // made in memory was never misread.
    bool RowReadAsWritten(int i) const { return readAsWritten_.value(i, true); }
    // Rows the header announces that the file does not hold.
    qint64 MissingRows() const { return qMax<qint64>(0, qint64(Header.Count) - Rows.size()); }
    // A calibration file is small (the largest table is a few hundred
    // kilobytes); anything bigger is refused unread.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    // Why the last Load read nothing (empty when it read the file).
    QString LoadError() const { return loadError_; }
    // Writes the file: all of it or nothing. The previous file is replaced
    // only once the new one is completely written; false when it could not
    // be (and then the previous file is as it was).
    bool Save() const;

    QString Path() const { return Folder + FileName; }

    // The file's bytes for the current header and rows, and their reading.
    QByteArray Serialize() const;
    bool Parse(const QByteArray& bytes);

    // A number as %g writes it (6 significant digits, "." always).
    static QByteArray GeneralFormat(double v);
    // The lenient readers of the file's fields.
    // `whole` (when given) tells whether nothing but blanks was left unread.
    static double ParseNumber(const QByteArray& field, bool* whole = nullptr);
    static int32_t ParseInteger(const QByteArray& field, bool* whole = nullptr);
};

// Tells the operator that a Load read nothing: false (after an error box),
// so that the caller keeps what it showed; true when something was read.
bool ReportUnreadable(const CFileData& file, bool loaded);
// Once what was read is shown: a warning when some rows were not read as
// written.
void ReportProblemRows(const CFileData& file);
// The rows not read as written and those the header announces in vain, in
// words (empty when there are none).
QString ProblemRowsText(const CFileData& file);
// "3, 7, 12 и ещё 40": row numbers, at most `listed` of them.
QString RowNumbersText(const QList<int>& rows, int listed = 20);
