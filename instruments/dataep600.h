#pragma once

// The EP-600 probe's readings and the decoding of its replies.
//
// Queries (ASCII, no line end): "#00?T*" total, "#00?A*" axes, "#00?b*"
// battery, "#00?s*" serial number. A reply is the query's letter followed by
// its body: "T" the squared total as a little-endian float (4 bytes), "A" the
// X, Y, Z fields as little-endian floats (12 bytes), "b" the raw battery value
// big-endian (2 bytes), "s" the serial number text.

#include <QList>
#include <QString>

namespace zuva {

class ISerialPort;

class CDataEP600 {
public:
    // How long a reply's body may take to arrive in pieces after its type byte.
    static constexpr int kBodyTimeoutMs = 150;
    // The longest serial number kept; the rest of a longer reply is discarded.
    static constexpr int kMaxSerial = 32;

    CDataEP600() { Reset(); }

    void Reset();
    float GetTotal() const { return total; }
    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetZ() const { return z; }
    bool IsFresh() const { return fresh; }
    void ClearFresh() { fresh = false; }

    // Decoders: each reads its body from the port (waiting up to
    // kBodyTimeoutMs for it). A body that does not complete changes nothing
    // and gives an empty text (false for the battery).
    QString ReadTotal(ISerialPort& port);
    QString ReadAxes(ISerialPort& port);
    bool ReadBattery(ISerialPort& port);
    QString ReadSerial(ISerialPort& port, int count);

    // Decoding of complete bodies.
    QString DecodeTotal(const QByteArray& body4);
    QString DecodeAxes(const QByteArray& body12);
    bool DecodeBattery(const QByteArray& body2);

    // The program sent a total ('T') or axes ('A') query at this time (ms
    // since the epoch on the program's clock). A later reply of that type is
    // matched to the oldest such query still outstanding, so that a reading
    // tells when it was asked for.
    void QuerySent(char type, qint64 atMs);
    // When the query the last decoded reading answers was sent; -1 when the
    // reply matched no query (unsolicited, or its query timed out).
    qint64 QueryMs() const { return queryMs; }
    // A query with no reply for this long is forgotten.
    static constexpr int kQueryExpiryMs = 2000;
    // The probe answers within this: a query of the same type still
    // outstanding when the next goes out this much later lost its reply.
    // Which query the next reply answers is then unknown (the lost one's
    // reply may yet come late), so that reply matches none: one reading is
    // given up, and the replies after it are matched to their queries again.
    static constexpr int kReplyWithinMs = 250;

    QString TotalText() const;
    QString BatteryText() const;
    QString SerialText() const { return serial; }
    float GetBattery() const { return battery; }

private:
    // Tests set a state before a decoder runs through this.
    friend struct DataEP600Access;
    float x = 0;
    float y = 0;
    float z = 0;
    QString serial;
    float battery = 3.0f;
    float total = 0.1f;
    bool fresh = false;
    qint64 queryMs = -1;
    struct PendingQuery {
        char type;
        qint64 atMs;
        bool ambiguous = false;  // sent after a query of its type lost its reply
    };
    // Matches a decoded reply of this type to its query (sets queryMs).
    void MatchReply(char type);
    QList<PendingQuery> pending_;
};

// What one receive event decoded.
struct ProbeReply {
    char type = 0;  // 'T', 'A', 'b', 's', or 0 when nothing was decoded
    QString text;   // the decoder's text (total, axes, serial)
    bool batteryOk = false;
    bool complete = false;  // the body arrived whole
};

// Handles one receive event of the port: reads the type byte, decodes the
// body, then discards whatever else is waiting. `waiting` is the count the
// event reported.
ProbeReply DispatchProbeReply(CDataEP600& data, ISerialPort& port, int waiting);

// Number text: rounded to `precision` significant digits, written with
// `digits` decimals, with the user's decimal separator (12.35, 123.50).
QString FixedText(double value, int precision, int digits);

// The four queries.
inline const char* kQueryTotal = "#00?T*";
inline const char* kQueryAxes = "#00?A*";
inline const char* kQueryBattery = "#00?b*";
inline const char* kQuerySerial = "#00?s*";

}  // namespace zuva
