/*
 * Tests for CWaiter, the wait window wrapper: its mode numbers pick either a fixed message or a
 * progress position, and SetMessage and Stop change the caption. The tests read the form's pbWait
 * gauge, lbMessage label, caption and WaitTimer directly. They call the form's WaitTimerTimer tick
 * by hand after moving the testenv clock, so elapsed-time captions do not depend on real time. A
 * last pair checks that zuva::SystemClock::sleep paints a window shown just before it without
 * running timers, and that a shown wait window is already exposed.
 */
#include "widgets/f_wait.h"
#include "platform/platform.h"
#include "support/fakes.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// isVisibleTo(form) asks whether the child would be visible once the form is shown, so these
// helpers give the same answer whether or not the form itself is on screen; plain isVisible would
// be false for every child of a hidden form.
bool gaugeShown(const CWaiter& w) {
    return w.form->pbWait->isVisibleTo(w.form);
}
bool labelShown(const CWaiter& w) {
    return w.form->lbMessage->isVisibleTo(w.form);
}
}  // namespace

// 255 and 252 give modes -1 and -4, the values those bytes have when read as signed 8-bit numbers;
// a new waiter is neither shown nor ticking.
TEST(Waiter, CreatedHiddenWithTheMinusOneOrMinusFourMode) {
    CWaiter a(255);
    EXPECT_EQ(a.mode, -1);
    EXPECT_FALSE(a.form->isVisible());
    EXPECT_FALSE(a.form->WaitTimer->isActive());
    CWaiter b(252);
    EXPECT_EQ(b.mode, -4);
}

TEST(Waiter, FixedMessageModesHideTheGauge) {
    struct Case {
        int mode;
        const char* text;
    };
    const Case cases[] = {
        {0, "Пожалуйста подождите, идет загрузка..."},
        {-1, "Пожалуйста подождите, выполняю запрос..."},
        {-2, "Пожалуйста подождите, обновляю отчет..."},
        {-3, "Пожалуйста подождите, обновляю данные..."},
        {-4, "Пожалуйста подождите..."},
        {-5, "Пожалуйста подождите, закрываю соединение..."},
    };
    // Each case starts from a fresh waiter already in progress mode (position 5 of 10), so the
    // test proves that switching to the fixed mode hides a gauge that was really shown.
    for (const Case& c : cases) {
        CWaiter w(255);
        w.SetMax(10);
        w.SetMode(5);  // a progress position first
        ASSERT_TRUE(gaugeShown(w));
        w.SetMode(c.mode);
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_FALSE(gaugeShown(w)) << c.mode;
        EXPECT_TRUE(labelShown(w)) << c.mode;
        EXPECT_EQ(w.form->lbMessage->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(w.form->WaitTimer->isActive());
    }
}

TEST(Waiter, ProgressModeShowsPositionAndKeepsMessage) {
    CWaiter w(255);
    w.SetMax(94);
    // Show with no mode set keeps the constructor's mode -1 and so shows the mode -1 request text.
    w.Show();
    EXPECT_EQ(w.form->lbMessage->text(),
              QStringLiteral("Пожалуйста подождите, выполняю запрос..."));
    w.SetMode(37);
    EXPECT_TRUE(gaugeShown(w));
    EXPECT_FALSE(labelShown(w));
    EXPECT_EQ(w.form->pbWait->maximum(), 94);
    EXPECT_EQ(w.form->pbWait->value(), 37);
    // Another negative value changes neither gauge nor label.
    w.SetMode(-100);
    EXPECT_TRUE(gaugeShown(w));
    EXPECT_EQ(w.form->pbWait->value(), 37);
}

TEST(Waiter, MessageOnAFreshWaiterShowsOverTheInitialGauge) {
    CWaiter w(255);
    // On a fresh waiter SetMessage sets both caption and label, and the gauge stays visible at its
    // initial 20 of 100.
    w.SetMessage(QStringLiteral("Идет расчет оптимальных значений!"));
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Идет расчет оптимальных значений!"));
    EXPECT_EQ(w.form->lbMessage->text(), QStringLiteral("Идет расчет оптимальных значений!"));
    EXPECT_TRUE(gaugeShown(w));
    EXPECT_TRUE(labelShown(w));
    EXPECT_EQ(w.form->pbWait->value(), 20);
    EXPECT_EQ(w.form->pbWait->maximum(), 100);
}

TEST(Waiter, TitledFixedMessageForTheProbeSearch) {
    CWaiter w(255);
    w.SetMessage(QStringLiteral("Поиск датчика..."));
    // The fixed mode -4 replaces the label text but keeps the caption set by SetMessage.
    w.SetMode(-4);
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Поиск датчика..."));
    EXPECT_EQ(w.form->lbMessage->text(), QStringLiteral("Пожалуйста подождите..."));
}

TEST(Waiter, ElapsedTimeCountsFromTheLatestStep) {
    auto& clock = testenv::Clock();
    CWaiter w(255);
    w.SetMax(100);
    w.SetMode(1);
    // 75,000 ms is 75 s, which shows as 01:15 (one minute, fifteen seconds); the tick is called
    // directly instead of waiting for the timer.
    clock.Advance(75'000);
    w.form->WaitTimerTimer();
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Пожалуйста подождите (время расчета: 01:15)"));
    w.SetMode(2);  // restarts the count
    clock.Advance(4'000);
    w.form->WaitTimerTimer();
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Пожалуйста подождите (время расчета: 00:04)"));
    clock.Advance(6'000'000);  // past 99 minutes the minutes just grow
    // 6,000,000 ms is 6000 s, or exactly 100 minutes, so with the 4 s already counted the caption
    // reads 100:04.
    w.form->WaitTimerTimer();
    EXPECT_EQ(w.form->windowTitle(),
              QStringLiteral("Пожалуйста подождите (время расчета: 100:04)"));
}

TEST(Waiter, StopHidesAndRestoresTheCaption) {
    CWaiter w(255);
    w.SetMessage(QStringLiteral("Пауза по частоте 800"));
    w.Stop();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_FALSE(w.form->WaitTimer->isActive());
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Пожалуйста подождите..."));
    // A hidden window's timer tick changes nothing.
    w.form->WaitTimerTimer();
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Пожалуйста подождите..."));
}

TEST(Waiter, OperatorCannotCloseAndDestructionRemovesTheWindow) {
    QPointer<TfWait> form;
    {
        CWaiter w(255);
        w.Show();
        form = w.form;
        // The close request is refused, so the form stays visible; only destroying the waiter
        // removes it.
        form->close();
        EXPECT_TRUE(form->isVisible());
    }  // destroyed without Stop
    // QPointer turns null once the form object is deleted, which proves that the waiter's
    // destructor deleted it.
    EXPECT_TRUE(form.isNull());
}

namespace {
// Counts paint events, so the test can tell whether the window was drawn during the blocking
// sleep.
class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
}  // namespace

// A blocking wait on the real clock maps and paints a window shown just
// before it, and runs no timer meanwhile: nothing re-enters a handler.
TEST(SystemSleep, PaintsNewWindowsAndRunsNoTimer) {
    zuva::SystemClock clock;
    CountingWindow w;
    int fired = 0;
    QTimer t;
    t.setInterval(5);
    QObject::connect(&t, &QTimer::timeout, [&] { ++fired; });
    t.start();
    w.show();
    // The timer is started before the sleep, with a 5 ms interval, so it would fire many times
    // during 200 ms if the sleep ran timers. The later qWait shows that the timer was live all
    // along.
    clock.sleep(200);
    EXPECT_GT(w.paints, 0);
    EXPECT_EQ(fired, 0);
    QTest::qWait(50);
    EXPECT_GT(fired, 0);
}

// The wait window is on the screen and drawn as soon as it is shown, before
// the work it announces keeps the thread busy.
TEST(SystemSleep, TheWaitWindowIsPaintedWhenShown) {
    // The signed byte -4 selects the same mode as 252 above.
    CWaiter waiter(int8_t(-4));
    waiter.Show();
    ASSERT_TRUE(waiter.form->windowHandle());
    EXPECT_TRUE(waiter.form->windowHandle()->isExposed());
}
