// The operator's hand during a run: key presses and clicks go through the
// platform's input queue, as real ones arrive, and the program must take
// each of them within 300 ms at the fastest measuring time while the run
// keeps its pacing. The run is real: system clock, QTimers, the event loop
// and zuva-stand-sim as its own process over TCP and a pseudo-terminal.
#include "calibration/autocalrun.h"
#include "calibration/fautocal.h"
#include "instruments/generatorvkg.h"
#include "support/appfixture.h"
#include "support/pages.h"
#include "support/standsim.h"
#include "widgets/qtprompter.h"

#include <QApplication>
#include <QInputDevice>
#include <QMessageBox>
#include <QPointingDevice>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zuva;
using Steady = std::chrono::steady_clock;

namespace {

qint64 Ms(Steady::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The boxes the program shows, as the operator sees them come and go. It
// watches from the user-interface thread; the operator's own thread waits on it.
class BoxWatch : public QObject {
public:
    struct Box {
        int id = 0;
        QString text;
        QWindow* window = nullptr;
        Steady::time_point shownAt;
    };
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* box = qobject_cast<QMessageBox*>(o);
        if (!box || (e->type() != QEvent::Show && e->type() != QEvent::Hide)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (e->type() == QEvent::Show) {
            boxes_.push_back({++lastId_, box->text(), box->windowHandle(), Steady::now()});
            ids_[box] = lastId_;
        } else {
            hiddenAt_[ids_.value(box)] = Steady::now();
        }
        changed_.notify_all();
        return false;
    }
    // The next box shown after `afterId`, or none within the time.
    bool Next(int afterId, Box* out, std::chrono::milliseconds within) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool seen = changed_.wait_for(
            lock, within, [&] { return !boxes_.empty() && boxes_.back().id > afterId; });
        if (!seen) return false;
        for (const Box& b : boxes_)
            if (b.id > afterId) {
                *out = b;
                return true;
            }
        return false;
    }
    bool HiddenAt(int id, Steady::time_point* at, std::chrono::milliseconds within) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, within, [&] { return hiddenAt_.contains(id); })) return false;
        *at = hiddenAt_.value(id);
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Box> boxes_;
    QHash<QObject*, int> ids_;
    QHash<int, Steady::time_point> hiddenAt_;
    int lastId_ = 0;
};

void PressReturn(QWindow* window) {
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

void ClickAt(QWindow* window, QPoint local, QPoint global) {
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

}  // namespace

class OperatorResponse : public AppFixture {
protected:
    void SetUp() override {
        StandSimAddress at;
        ASSERT_TRUE(StartStandSim(sim, QStringLiteral(ZUVA_STAND_SIM_PATH),
                                  {QStringLiteral("--probe-delay"), QStringLiteral("20")}, &at));
        generator = at.generator;
        stand_.generatorResource = at.generator;
        stand_.probePort = at.probePort;
        SetClock(nullptr);
        SetPrompter(&boxes);  // the program's own message boxes
        realSerialPort_ = true;
        AppFixture::SetUp();
        pages::ShowGenerator();
        pages::ShowProbe();
        pages::SwitchInstrumentsOn();
        ASSERT_EQ(Generator().ConnectStatus(), 0);
        qApp->installEventFilter(&watch);
        // The devices the injected input comes from, made here and not by
        // the operator's thread.
        QInputDevice::primaryKeyboard();
        QPointingDevice::primaryPointingDevice();
    }
    void TearDown() override {
        qApp->removeEventFilter(&watch);
        AppFixture::TearDown();
        sim.kill();
        sim.waitForFinished(3000);
    }
    QProcess sim;
    QString generator;
    CQtPrompter boxes;
    BoxWatch watch;
};

TEST_F(OperatorResponse, AKeyAndAClickAreTakenWithin300msAtTheFastestMeasuringTime) {
    pages::Amplifier::ArmStopPoint(81);
    pages::ShowAutoCal();
    RunSettings s = pages::AutoCal::Shown();
    s.method = CalibrationMethod::ConstField;
    s.start = 80;
    s.end = 84;
    s.step = 1;
    s.inPercent = true;
    s.periodMs = 200;
    s.lastPower = false;
    s.fastLevel = false;
    pages::AutoCal::Set(s);
    QPoint stopLocal;
    QWindow* mainWindow = pages::AutoCal::StopButtonAt(&stopLocal);
    ASSERT_NE(mainWindow, nullptr);
    const QPoint stopGlobal = mainWindow->mapToGlobal(stopLocal);

    bool ended = false;
    QObject::connect(fmAutoCal->run.get(), &IRun::finished, fmAutoCal,
                     [&](RunEnd) { ended = true; });
    std::atomic<bool> over{false};
    qint64 answerMs = -1, stopShownMs = -1, stopAnsweredMs = -1;
    QStringList seen;
    // The probe goes where the run asks for it (through the stand's control
    // connection). The operator answers every box with Return; at the stop
    // point looks for a moment, then presses Return; a second later clicks
    // "Стоп" and confirms.
    QTcpSocket control;
    {
        const QStringList p = generator.split(QStringLiteral("::"));
        control.connectToHost(p.value(1), quint16(p.value(2).toUInt()));
        ASSERT_TRUE(control.waitForConnected(3000));
    }
    QObject::connect(fmAutoCal->run.get(), &CAutoCalRun::pointRequested, &control, [&](int k) {
        control.write("SIM:PROBE:POS " + QByteArray::number(k) + '\n');
        control.waitForBytesWritten(1000);
    });
    std::thread hand([&] {
        int last = 0;
        BoxWatch::Box box;
        while (!over && watch.Next(last, &box, std::chrono::seconds(90))) {
            last = box.id;
            seen << box.text;
            if (!box.text.contains(QStringLiteral("Остановка по установленной частоте"))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                PressReturn(box.window);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Steady::time_point t0 = Steady::now(), t1;
            PressReturn(box.window);
            if (watch.HiddenAt(box.id, &t1, std::chrono::seconds(30))) answerMs = Ms(t1 - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            t0 = Steady::now();
            ClickAt(mainWindow, stopLocal, stopGlobal);
            BoxWatch::Box question;
            if (!watch.Next(box.id, &question, std::chrono::seconds(30))) break;
            last = question.id;
            seen << question.text;
            stopShownMs = Ms(question.shownAt - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            t0 = Steady::now();
            PressReturn(question.window);
            if (watch.HiddenAt(question.id, &t1, std::chrono::seconds(30)))
                stopAnsweredMs = Ms(t1 - t0);
            break;
        }
    });
    pages::AutoCal::Start();
    const bool done = QTest::qWaitFor([&] { return ended; }, 120000);
    over = true;
    hand.join();
    ASSERT_TRUE(done) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(fmAutoCal->run->Evaluated());  // stopped by the operator
    EXPECT_TRUE(
        seen.contains(QStringLiteral("Вы действительно хотите остановить калибровку поля?")))
        << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_GE(answerMs, 0) << "the stop-point box was never answered";
    EXPECT_LE(answerMs, 300);
    EXPECT_GE(stopShownMs, 0) << "the stop question never came";
    EXPECT_LE(stopShownMs, 300);
    EXPECT_GE(stopAnsweredMs, 0);
    EXPECT_LE(stopAnsweredMs, 300);
}
