#pragma once

#include <QDateTime>
#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

// The small modeless wait window shown while a long operation keeps the
// user-interface thread busy: a fixed message or a progress gauge, with the
// elapsed time in its caption. The operator cannot close it.
class TfWait : public QWidget {
    Q_OBJECT
public:
    TfWait();

    QProgressBar* pbWait = nullptr;
    QLabel* lbMessage = nullptr;
    QTimer* WaitTimer = nullptr;

    QString message;
    QDateTime startTime;

    void ApplyMode(int mode);
    void WaitTimerTimer();

    static QString DefaultCaption() { return QStringLiteral("Пожалуйста подождите..."); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap tile_;
};

// A local object that owns a wait window for the length of one operation.
// Mode: > 0 progress position; 0 and -1..-5 fixed messages; any other
// negative value keeps the current message. The constructor takes the mode
// as a signed 8-bit value: callers pass 255 (mode -1) or 252 (mode -4).
class CWaiter {
public:
    explicit CWaiter(int8_t initialMode);
    CWaiter(int initialMode) : CWaiter(static_cast<int8_t>(initialMode)) {}
    ~CWaiter();
    CWaiter(const CWaiter&) = delete;
    CWaiter& operator=(const CWaiter&) = delete;

    void Show();
    void SetMode(int mode);
    void SetMessage(const QString& text);
    void SetMax(int max);
    void Stop();

    int mode = 0;
    TfWait* form = nullptr;
};

// Messages of the fixed modes 0 to -5 (empty for any other value).
QString WaitModeMessage(int mode);

// The one waiter shared by the grids' copy and export, created at start-up.
extern CWaiter* menuWaiter;
