/*
 * Shows on a label the row the generator is playing and, when the row has a known dwell, a
 * countdown refreshed by a 100 ms timer. Show starts a row and its clock, Hold freezes the
 * remainder or restarts the whole dwell, and Clear returns to the idle text. All three end in
 * Refresh, which rebuilds the whole text from the stored fields.
 */
#include "nowplaying.h"

#include "platform/platform.h"

#include <QTimer>

zuva::CNowPlaying::CNowPlaying(QWidget* parent) : QLabel(parent), tick_(new QTimer(this)) {
    setObjectName(QStringLiteral("lbNowPlaying"));
    setWordWrap(true);
    // Two lines always, so that the layout around it never moves.
    setMinimumHeight(fontMetrics().lineSpacing() * 2 + 4);
    tick_->setInterval(100);
    connect(tick_, &QTimer::timeout, this, &CNowPlaying::Refresh);
    Clear();
}

void zuva::CNowPlaying::Show(double mhz, int level, qint64 dwellMs, const QString& note) {
    mhz_ = mhz;
    level_ = level;
    dwellMs_ = dwellMs;
    note_ = note;
    startedAt_ = Clock().now();
    leftAtHoldMs_ = dwellMs;
    playing_ = true;
    held_ = false;
    // With dwellMs <= 0 no timer runs and no countdown line appears, so the single Refresh below
    // is the only update.
    if (dwellMs_ > 0) tick_->start();
    Refresh();
}

void zuva::CNowPlaying::Hold(bool held) {
    // Hold before any Show, or a repeat of the same state, does nothing, so a second hold cannot
    // overwrite the frozen remainder.
    if (!playing_ || held == held_) return;
    held_ = held;
    if (held) {
        // For example, a dwell of 5000 ms held 1200 ms after the start freezes 3800, and Refresh
        // shows "3.8 s"; an overdue row is clamped to 0.
        leftAtHoldMs_ = qMax<qint64>(0, dwellMs_ - startedAt_.msecsTo(Clock().now()));
        tick_->stop();
    } else {
        // A resumed row is played for its whole dwell again.
        startedAt_ = Clock().now();
        if (dwellMs_ > 0) tick_->start();
    }
    Refresh();
}

void zuva::CNowPlaying::Clear() {
    playing_ = false;
    held_ = false;
    tick_->stop();
    setText(QStringLiteral("Сейчас: генератор не задан"));
}

void zuva::CNowPlaying::Refresh() {
    // Timer ticks after Clear change nothing, so the idle text stays.
    if (!playing_) return;
    QString text =
        QStringLiteral("Сейчас: %1 МГц, уровень %2").arg(QString::number(mhz_, 'f', 3)).arg(level_);
    if (!note_.isEmpty()) text += QStringLiteral(" (%1)").arg(note_);
    if (dwellMs_ > 0) {
        const qint64 left =
            held_ ? leftAtHoldMs_ : qMax<qint64>(0, dwellMs_ - startedAt_.msecsTo(Clock().now()));
        text += QStringLiteral("\nосталось %1 с").arg(QString::number(left / 1000.0, 'f', 1));
    }
    if (held_) text += QStringLiteral(", пауза");
    setText(text);
}
