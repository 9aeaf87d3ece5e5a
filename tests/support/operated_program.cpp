// The whole program, started as the real one is (its own process, its
// command line, its start-up, its event loop and clock), with an operator in
// place of the person at the stand: the message boxes are answered and the
// clicks made by code. What the operator does comes from ZUVA_OPERATOR:
//   calibrate  switches both instruments on and starts a constant-power
//              calibration over 80-85 MHz at 200 ms with the log ticked;
//              ZUVA_METHOD=field, ZUVA_POINTS=N, ZUVA_END=MHZ,
//              ZUVA_PERIOD_MS=MS, ZUVA_FAST=1 and ZUVA_LAST_POWER=0 (each
//              frequency from level 0, as on a fresh installation) change
//              it, and with
//              ZUVA_CLOSE=1 the program closes once the run has ended;
//   restore    answers Yes to the restore question, prints the table it got
//              back, switches the instruments on and presses "Продолжить";
//              prints the evaluated table at the end and closes the program;
//   test       switches both instruments on, loads ZUVA_TEST_FILE on the test
//              page (dwell ZUVA_DWELL_MS, 1000 by default) and starts it;
//   idle       switches both instruments on and does nothing more.
// The probe is carried to each point through the stand's control port.
// ZUVA_STOP_AT=MHZ arms an amplifier stop point there before the run;
// ZUVA_HOLD=TEXT leaves the question that starts with TEXT open (the
// operator walked away): "HOLDING" is printed and the box stays until the
// program closes, when it is left unanswered as a real box is.
#include "findwidget.h"
#include "app/fmain.h"
#include "app/program.h"
#include "calibration/autotable.h"
#include "calibration/fautocal.h"
#include "immunity/ftest43.h"
#include "calibration/headlessrun.h"
#include "instruments/famplifire.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "widgets/numberedit.h"
#include "widgets/onoffswitch.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

QString Action() {
    return qEnvironmentVariable("ZUVA_OPERATOR");
}

// The stand's control connection: carries the probe.
QTcpSocket* stand = nullptr;

void MoveProbe(int k) {
    if (!stand) return;
    stand->write("SIM:PROBE:POS " + QByteArray::number(k) + '\n');
    stand->waitForBytesWritten(1000);
    stand->write("SIM:PROBE:POS?\n");
    stand->waitForReadyRead(2000);
    stand->readAll();
}

void Say(const QByteArray& text) {
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
}

class Operator : public zuva::IPrompter {
public:
    zuva::MsgButton message(zuva::MsgIcon, const QString&, const QString& text,
                            zuva::MsgButtons buttons) override {
        Say("ASKED " + text.left(60).toUtf8().replace('\n', ' ') + '\n');
        const QString hold = qEnvironmentVariable("ZUVA_HOLD");
        if (!hold.isEmpty() && text.startsWith(hold)) {
            Say("HOLDING\n");
            QEventLoop open;  // as a modal box's own loop: a signal ends it
            open.exec();
            if (zuva::ProgramClosing()) return zuva::MsgNone;
        }
        if (text.startsWith(QStringLiteral("Восстановить прерванную калибровку?")))
            return Action() == QLatin1String("restore") ? zuva::MsgYes : zuva::MsgNo;
        const zuva::AskedQuestion q = zuva::CurrentQuestion();
        if (q.kind == zuva::Question::PlaceProbe) MoveProbe(q.point);
        for (zuva::MsgButton b : {zuva::MsgYes, zuva::MsgOk, zuva::MsgNo, zuva::MsgCancel})
            if (buttons & b) return b;
        return zuva::MsgOk;
    }
    QString openFileName(const QString&, const QString&, const QString&, QString*) override {
        return qEnvironmentVariable("ZUVA_TEST_FILE");
    }
    QString saveFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    void beep() override {}
};

void Click(QWidget* w) {
    if (!w->isVisible() || !w->isEnabled()) {
        Say("CANNOT CLICK " + w->objectName().toLatin1() + '\n');
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A switch already on (the simulated stand's) is left on.
void SwitchOn(QWidget* page, const char* name) {
    auto* on = FindWidget<zuva::COnOffSwitch>(page, name);
    if (!on->StateOn()) Click(on);
}

void SwitchInstrumentsOn() {
    fmMain->acGen->trigger();
    SwitchOn(fmGenerator, "GenSwitch");
    fmMain->acFieldProbe->trigger();
    SwitchOn(fmFieldProbe, "SwitchCOMPort");
    fmMain->acAutoCal->trigger();
}

QByteArray Table() {
    return zuva::AutoTableCsv(*fmAutoCal->mdAutoTable, fmAutoCal->PointCount());
}

void Operate() {
    const QString action = Action();
    SwitchInstrumentsOn();
    Say("OPERATING\n");
    QObject::connect(fmAutoCal->run.get(), &zuva::IRun::finished, fmMain, [](zuva::RunEnd end) {
        Say(end == zuva::RunEnd::Complete ? "EVALUATED\n" : "ENDED\n");
        Say(Table());
        Say("TABLE END\n");
        // Closed as the operator would, once the run's step is over.
        if (Action() == QLatin1String("restore") || qEnvironmentVariableIsSet("ZUVA_CLOSE"))
            QTimer::singleShot(0, fmMain, [] {
                fmMain->close();
                QCoreApplication::quit();
            });
    });
    if (qEnvironmentVariableIsSet("ZUVA_STOP_AT")) {
        FindWidget<QCheckBox>(fmAmplifire, "cbTimerPause")->setChecked(false);
        FindWidget<zuva::CNumberEdit>(fmAmplifire, "edPoint01")
            ->setValue(qEnvironmentVariable("ZUVA_STOP_AT").toDouble());
        FindWidget<QCheckBox>(fmAmplifire, "cbPoint01")->setChecked(true);
    }
    if (action == QLatin1String("calibrate")) {
        FindWidget<zuva::CNumberEdit>(fmAutoCal, "edStartFreq")->setValue(80);
        FindWidget<zuva::CNumberEdit>(fmAutoCal, "edEndFreq")
            ->setValue(qEnvironmentVariable("ZUVA_END", QStringLiteral("85")).toDouble());
        FindWidget<zuva::CNumberEdit>(fmAutoCal, "edStep")->setValue(1);
        FindWidget<QCheckBox>(fmAutoCal, "cbTypeStep")->setChecked(true);
        auto* period = FindWidget<QComboBox>(fmAutoCal, "edUpdatePeriod");
        period->setCurrentIndex(qMax(
            0, period->findText(qEnvironmentVariable("ZUVA_PERIOD_MS", QStringLiteral("200")))));
        auto* points = FindWidget<QComboBox>(fmAutoCal, "cbTypeSetup");
        points->setCurrentIndex(
            qMax(0, points->findText(qEnvironmentVariable("ZUVA_POINTS", QStringLiteral("4")))));
        FindWidget<zuva::CRadioGroup>(fmAutoCal, "rgMetod")
            ->SetItemIndex(qEnvironmentVariable("ZUVA_METHOD") == QLatin1String("field") ? 0 : 1);
        FindWidget<QCheckBox>(fmAutoCal, "cbFastLevel")
            ->setChecked(qEnvironmentVariableIsSet("ZUVA_FAST"));
        FindWidget<QCheckBox>(fmAutoCal, "cbLastPower")
            ->setChecked(qEnvironmentVariable("ZUVA_LAST_POWER") != QLatin1String("0"));
        FindWidget<QCheckBox>(fmAutoCal, "cbLog")->setChecked(true);
        Click(FindWidget<QPushButton>(fmAutoCal, "sbStart"));
    } else if (action == QLatin1String("test")) {
        fmMain->acTest->trigger();
        Click(FindWidget<QPushButton>(fmTest43, "btOpen"));
        const QString dwell = qEnvironmentVariable("ZUVA_DWELL_MS", QStringLiteral("1000"));
        FindWidget<QComboBox>(fmTest43, "edUpdatePeriod")
            ->setCurrentIndex(FindWidget<QComboBox>(fmTest43, "edUpdatePeriod")->findText(dwell));
        Say("STARTING TEST\n");
        Click(FindWidget<QPushButton>(fmTest43, "sbStart"));
    } else if (action == QLatin1String("restore")) {
        Say(fmAutoCal->run->RestorePending() ? "RESTORED\n" : "NOTHING RESTORED\n");
        Say(Table());
        Say("TABLE END\n");
        if (fmAutoCal->run->RestorePending()) Click(FindWidget<QPushButton>(fmAutoCal, "sbPause"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The stand's control port is the generator's: --generator TCPIP::host::port::SOCKET.
    QString generator;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--generator") generator = QString::fromLocal8Bit(argv[i + 1]);
    Operator op;
    ProgramHooks hooks;
    hooks.prompter = &op;
    hooks.started = [generator] {
        const QStringList p = generator.split(QStringLiteral("::"));
        stand = new QTcpSocket(fmMain);
        stand->connectToHost(p.value(1), quint16(p.value(2).toUInt()));
        stand->waitForConnected(3000);
        Operate();
    };
    return RunProgram(argc, argv, hooks);
}
