/*
 * Drives a busy window that must stay visible while the user-interface thread is occupied. CWaiter
 * owns one TfWait and switches its mode. ApplyMode shows either the progress bar or the message
 * label and forces an immediate paint. A one-second timer rewrites the caption with the time
 * elapsed since Show set startTime.
 */
#include "f_wait.h"

#include "widgets/formutil.h"
#include "platform/platform.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

// Stays null until assigned elsewhere.
CWaiter* menuWaiter = nullptr;

QString WaitModeMessage(int mode) {
    switch (mode) {
        case 0:
            return QStringLiteral("Пожалуйста подождите, идет загрузка...");
        case -1:
            return QStringLiteral("Пожалуйста подождите, выполняю запрос...");
        case -2:
            return QStringLiteral("Пожалуйста подождите, обновляю отчет...");
        case -3:
            return QStringLiteral("Пожалуйста подождите, обновляю данные...");
        case -4:
            return QStringLiteral("Пожалуйста подождите...");
        case -5:
            return QStringLiteral("Пожалуйста подождите, закрываю соединение...");
        default:
            return {};
    }
}

namespace {
// Returns one 10 × 10 tile with a diagonal line. paintEvent repeats it as a brush to give the
// background its hatching.
QPixmap makeTile() {
    QPixmap tile(10, 10);
    tile.fill(QColor(214, 226, 240));
    QPainter p(&tile);
    p.setPen(QColor(200, 214, 231));
    p.drawLine(0, 9, 9, 0);
    return tile;
}
}  // namespace

TfWait::TfWait()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fWait"));
    setWindowTitle(DefaultCaption());
    setFixedSize(412, 43);
    tile_ = makeTile();

    pbWait = new QProgressBar(this);
    pbWait->setObjectName(QStringLiteral("pbWait"));
    pbWait->setGeometry(12, 9, 393, 24);
    pbWait->setRange(0, 100);
    pbWait->setValue(20);
    pbWait->setTextVisible(false);
    pbWait->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgb(240,251,255); border: 1px solid #7f9db9; }"
                       "QProgressBar::chunk { background: rgb(192,220,192); }"));  // clMoneyGreen

    // The label lies on top of the progress bar's area, and ApplyMode shows only one of the two at
    // a time.
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setGeometry(12, 13, 389, 16);
    lbMessage->setAlignment(Qt::AlignCenter);
    lbMessage->setAttribute(Qt::WA_TranslucentBackground);
    QFont f = lbMessage->font();
    f.setBold(true);
    f.setPixelSize(13);
    lbMessage->setFont(f);
    lbMessage->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
    auto* shadow = new QGraphicsDropShadowEffect(lbMessage);
    shadow->setColor(palette().color(QPalette::Highlight));
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    lbMessage->setGraphicsEffect(shadow);
    message = QStringLiteral("Пожалуйста подождите, идет загрузка....");
    lbMessage->setText(message);

    WaitTimer = new QTimer(this);
    WaitTimer->setInterval(1000);
    connect(WaitTimer, &QTimer::timeout, this, &TfWait::WaitTimerTimer);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfWait::ApplyMode(int mode) {
    if (mode > 0) {
        pbWait->setVisible(true);
        lbMessage->setVisible(false);
        // Clamps the position to the bar's maximum, which SetMax can change.
        pbWait->setValue(qMin(mode, pbWait->maximum()));
    } else if (mode >= -5) {
        pbWait->setVisible(false);
        message = WaitModeMessage(mode);
        lbMessage->setVisible(true);
    }
    lbMessage->setText(message);
    if (!WaitTimer->isActive()) WaitTimer->start();
    // The work that follows keeps the thread busy: the window must be on the
    // screen and painted now, not when the event loop next runs.
    if (isHidden())
        zuva::ShowAndPaintNow(this);
    else
        repaint();
}

void TfWait::WaitTimerTimer() {
    if (!isVisible()) return;
    // Negative differences are clamped to zero. 125 seconds shows as "02:05". This overwrites any
    // caption SetMessage set, at the next tick.
    const qint64 seconds = qMax<qint64>(0, startTime.secsTo(zuva::Clock().now()));
    setWindowTitle(QStringLiteral("Пожалуйста подождите (время расчета: %1:%2)")
                       .arg(seconds / 60, 2, 10, QChar('0'))
                       .arg(seconds % 60, 2, 10, QChar('0')));
    repaint();
}

void TfWait::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QBrush(tile_));
}

void TfWait::closeEvent(QCloseEvent* event) {
    // Only the waiter removes the window.
    event->ignore();
}

// The int overload narrows to int8_t, so 255 becomes −1 and 252 becomes −4.
CWaiter::CWaiter(int8_t initialMode) : mode(initialMode), form(new TfWait) {}

CWaiter::~CWaiter() {
    form->hide();
    delete form;
    form = nullptr;
}

void CWaiter::Show() {
    form->ApplyMode(mode);
    // Resets the elapsed-time origin on every Show, including each SetMode and SetMessage.
    form->startTime = zuva::Clock().now();
    if (!form->WaitTimer->isActive()) form->WaitTimer->start();
}

void CWaiter::SetMode(int newMode) {
    mode = newMode;
    Show();
}

void CWaiter::SetMessage(const QString& text) {
    form->setWindowTitle(text);
    form->message = text;
    // The message must be stored before this call, because the −100 mode only redisplays what is
    // already stored.
    SetMode(-100);
}

void CWaiter::SetMax(int max) {
    form->pbWait->setMaximum(max);
}

// Only stops and hides the window. The form stays allocated until the waiter is destroyed.
void CWaiter::Stop() {
    form->WaitTimer->stop();
    form->setWindowTitle(TfWait::DefaultCaption());
    form->hide();
}
