#pragma once

#include <QDateTime>
#include <QLabel>

class QTimer;

namespace zuva {

// What a run has on the generator now: frequency, level and the time left
// of the row's dwell, counted down while the run goes on.
class CNowPlaying : public QLabel {
    Q_OBJECT
public:
    explicit CNowPlaying(QWidget* parent = nullptr);
    // A row went out: `dwellMs` <= 0 when its end is not known in advance
    // (it ends with a reading).
    void Show(double mhz, int level, qint64 dwellMs, const QString& note = QString());
    // The countdown stands still (a pause) or starts again from the whole
    // dwell (the run resumed the row).
    void Hold(bool held);
    // Nothing is played.
    void Clear();

private:
    void Refresh();
    QTimer* tick_;
    double mhz_ = 0;
    int level_ = 0;
    qint64 dwellMs_ = 0;
    qint64 leftAtHoldMs_ = 0;
    QString note_;
    QDateTime startedAt_;
    bool held_ = false;
    bool playing_ = false;
};

}  // namespace zuva
