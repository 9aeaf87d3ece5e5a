/*
 * Runs a whole automatic calibration with no window, on the simulated stand. A settings holder, a
 * simulated probe, a stop-point stub and a silent progress are handed to CAutoCalRun. A
 * CMachineTimers loop then fires the run's timers and the probe's queries and replies in the order
 * they fall due, on a machine clock swapped in for the global one. The probe reads the stand's
 * model at each query and answers after the stand's reply delay, and the stand moves the probe to
 * each point the run asks for. The finished table can then be written out as CSV.
 */
#include "headlessrun.h"

#include "calibration/caljournal.h"
#include "instruments/probeep600.h"
#include "instruments/stand.h"
#include "platform/machinetimers.h"

#include <QJsonObject>

#include "platform/platform.h"
#include "calibration/acvclutils.h"

#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace zuva {

namespace {

// The run's waits show nothing and cannot be cancelled from here.
class NullProgress : public IProgress {
public:
    void Show() override {}
    void SetMessage(const QString&) override {}
    void SetMax(int) override {}
    void SetMode(int) override {}
    void Stop() override {}
};

// Holds its own copy of the options' settings; SetEndFrequency and ApplySettings write that copy,
// so later Settings() calls return what the run changed.
class HeadlessView : public IAutoCalSettings {
public:
    explicit HeadlessView(const RunSettings& s) : settings(s) {}
    RunSettings settings;
    RunSettings Settings() override { return settings; }
    void SetEndFrequency(double mhz) override { settings.end = mhz; }
    void ApplySettings(const RunSettings& s) override { settings = s; }
    std::unique_ptr<IProgress> MakeWaiter(Wait, double) override {
        return std::make_unique<NullProgress>();
    }
};

// The simulated probe in machine time, paced as the program meets the real
// one: the poll sends a query every period (after a restart the first one a
// whole period and the margin later), a query sooner than the probe's write
// wait after the last one waits out the rest, and the reply, read from the
// model when the query arrives, comes back after the stand's reply delay.
class HeadlessProbe : public IProbeControl {
public:
    HeadlessProbe(CSimStand& stand, int axis)
        : stand_(stand), axis_(axis), replyDelayMs_(stand.Parameters().probeDelayMs) {}
    CDataEP600& Data() override { return data_; }
    bool PortOpen() override { return true; }
    void ConnectProbe(int periodMs) override { periodMs_ = periodMs; }
    // With no query scheduled, polling starts a period from now. With one scheduled, it is moved
    // only for a new period, and not while the first wait after a restart is pending. Example: a
    // restart with 1000 ms sets the query at 1000 plus the margin; a StartTotalPolling(500) before
    // then keeps that time, and the query after it comes 500 ms later.
    void StartTotalPolling(int periodMs) override {
        if (nextQueryMs_ < 0) {
            first_ = false;
            nextQueryMs_ = Now() + periodMs;
        } else if (!first_ && periodMs != periodMs_) {
            nextQueryMs_ = Now() + periodMs;
        }
        periodMs_ = periodMs;
    }
    void RestartTotalPolling(int periodMs) override {
        periodMs_ = periodMs;
        first_ = true;
        nextQueryMs_ = Now() + periodMs + kFirstQueryMarginMs;
    }
    // Only the next query is dropped; a reply already in flight is still delivered.
    void StopTotalPolling() override {
        nextQueryMs_ = -1;
        first_ = false;
    }
    void StopManualPolling() override {}
    void SetReadingHandler(std::function<void()> handler) override {
        onReading_ = std::move(handler);
    }

    // When the next query or reply is due (-1: none).
    qint64 DueMs() const {
        // A reply wins a tie with a query, so a reading is decoded before the next query goes out;
        // with neither pending this gives -1.
        if (replyMs_ >= 0 && (nextQueryMs_ < 0 || replyMs_ <= nextQueryMs_)) return replyMs_;
        return nextQueryMs_;
    }
    void Fire() {
        // The reply's first letter chooses total or per-axis decoding. Any other reply decodes
        // nothing, but the reading handler is still called.
        if (replyMs_ >= 0 && (nextQueryMs_ < 0 || replyMs_ <= nextQueryMs_)) {
            replyMs_ = -1;
            if (reply_.startsWith('T'))
                data_.DecodeTotal(reply_.mid(1));
            else if (reply_.startsWith('A'))
                data_.DecodeAxes(reply_.mid(1));
            if (onReading_) onReading_();
            return;
        }
        const qint64 due = nextQueryMs_;
        first_ = false;
        const qint64 since = Now() - lastWriteMs_;
        // A query sent too soon after the last write sleeps out the rest of the write wait on the
        // current clock. The initial lastWriteMs_ makes the first gap huge, so the first query
        // never waits.
        if (since >= 0 && since < CProbeEP600::kWriteWaitMs)
            Clock().sleep(int(CProbeEP600::kWriteWaitMs - since));
        const QByteArray query = axis_ == 0 ? kQueryTotal : kQueryAxes;
        lastWriteMs_ = Now();
        // The data is told which query went out (its fifth byte) and when.
        data_.QuerySent(query[4], lastWriteMs_);
        // The stand's probe model answers at query time; the answer is held back until replyMs_.
        reply_ = stand_.Probe()->Handle(query);
        replyMs_ = Now() + replyDelayMs_;
        // A periodic timer's next timeout counts from when it fell due.
        nextQueryMs_ = qMax(due + periodMs_, Now());
        ++queries_;
    }
    int Queries() const { return queries_; }

private:
    static qint64 Now() { return Clock().now().toMSecsSinceEpoch(); }
    CSimStand& stand_;
    int axis_;
    int replyDelayMs_;
    CDataEP600 data_;
    std::function<void()> onReading_;
    int periodMs_ = 1000;
    bool first_ = false;
    qint64 nextQueryMs_ = -1;
    qint64 replyMs_ = -1;
    // Half the minimum, so that Now() minus it cannot overflow.
    qint64 lastWriteMs_ = std::numeric_limits<qint64>::min() / 2;
    QByteArray reply_;
    int queries_ = 0;
};

// Real-time pacing: every wait of the machine clock is slept out as well.
class PacedClock : public MachineClock {
public:
    // Sleeps the real milliseconds, then advances the machine clock by the same amount, so both
    // times agree.
    void sleep(int ms) override {
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
        MachineClock::sleep(ms);
    }
};

class NoStopPoints : public IStopPoints {
public:
    // No stop points and no pauses: the run goes straight through.
    int CheckStopPoint(int) override { return 0; }
    int GetPauseSeconds() override { return 0; }
};

}  // namespace

// The stand is installed and the global clock replaced for the length of the call; both are undone
// before returning on every path. result.error keeps the first failure, and completed is set only
// when the run was evaluated.
HeadlessResult RunHeadlessCalibration(CSimStand& stand, CDataSet& table,
                                      const HeadlessOptions& options) {
    HeadlessResult result;
    HeadlessView view(options.settings);
    HeadlessProbe probe(stand, options.settings.axis);
    NoStopPoints stops;
    CUnattendedOperator op;
    op.silentRetries = 0;  // a probe that says nothing ends the run
    MachineClock machine;
    PacedClock paced;
    MachineClock& clock = options.realtime ? paced : machine;
    // The probe's Now() and the run read the global clock, so the old one is saved here and put
    // back at the end.
    IClock& oldClock = zuva::Clock();
    SetClock(&clock);

    CStand instruments(stand.Install());
    CGeneratorLink& generator = instruments.Generator();
    // A non-zero return is a failed connect; the run is then never built and the result stays not
    // completed.
    if (generator.Connect(QString()) != 0) {
        result.error = QStringLiteral("the simulated generator did not connect");
    } else {
        CAutoCalRun run(table, view, probe, stops, generator, op);
        if (options.powerMeter) {
            QString why;
            // A meter that fails to connect leaves its error in result.error, and that error later
            // keeps the run from starting.
            if (!instruments.ConnectConfiguredMeter(&why))
                result.error = QStringLiteral("the simulated power meter: ") + why;
            run.SetForwardPower(&instruments.ForwardPower());
        }
        // The run's timers and the probe's queries and replies, in the order
        // they fall due.
        CMachineTimers timers(clock);
        timers.Add(run);
        timers.Add([&probe] { return probe.DueMs(); }, [&probe] { probe.Fire(); });
        if (options.realtime)
            timers.SetPacing([](qint64 ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
        // Modulation index 0 means modulation off.
        QObject::connect(&run, &CAutoCalRun::modulationWanted, [&generator](int index, int depth) {
            if (index == 0)
                generator.ModulationOff();
            else
                generator.ModulationOn(index, depth);
        });
        QObject::connect(&run, &CAutoCalRun::pointRequested,
                         [&stand](int k) { stand.SetProbePosition(k); });
        std::unique_ptr<CCalJournalRecorder> journal;
        if (!options.journalDir.isEmpty()) {
            journal = std::make_unique<CCalJournalRecorder>(run, table);
            journal->SetDir(options.journalDir);
            journal->SetInstruments(
                [&instruments] { return instruments.Instruments(QStringLiteral("simulated")); });
            journal->SetPolarization([p = options.polarization] { return p; });
        }
        // A run asked for a journal does not go without one.
        const bool journalOk = result.error.isEmpty() &&
                               (!journal || RunStartGate(journal.get(), RunKind::Calibration, op));
        if (!journalOk && result.error.isEmpty()) result.error = op.told.value(op.told.size() - 1);
        const QDateTime started = zuva::Clock().now();
        if (journalOk) run.Start();
        qint64 ticks = 0;
        // The run goes on while any of its timers is on.
        while (run.State() != RunState::Idle && ticks++ < options.maxTicks && timers.Step()) {
        }
        // Leaves no step timer running, whether the loop was cut off or ended.
        for (const IRun::StepTimer& t : run.StepTimers()) t.timer->stop();
        result.completed = run.Evaluated();
        result.probeQueries = probe.Queries();
        // A run that never started keeps its earlier error.
        if (!result.completed && journalOk)
            result.error =
                ticks >= options.maxTicks ? QStringLiteral("the run did not end") : run.EndReason();
        result.readingsPerPoint = run.ReadingsPerPoint();
        result.stepsPerPoint = run.StepsPerPoint();
        result.regulation = run.Regulation();
        // Measured on the clock in use, so with real-time pacing this is also the wall time.
        result.machineMs = started.msecsTo(zuva::Clock().now());
        if (journal && journalOk) {
            result.journal = journal->Writer().Path();
            // A journal writer's error is reported only when nothing failed before it.
            if (!journal->Writer().Error().isEmpty() && result.error.isEmpty())
                result.error = journal->Writer().Error();
        }
        generator.Disconnect();
    }
    CSimStand::Uninstall();
    SetClock(&oldClock);
    return result;
}

// Writes a header, then one line per record, in the header's column order. An invalid value gives
// an empty cell. Frequency is written with 3 decimals and everything else with up to 10
// significant digits: 80.5 becomes "80.500", and 2.718281828459 becomes "2.718281828".
QByteArray AutoTableCsv(const CDataSet& table, int points) {
    QStringList head{QStringLiteral("frequency"), QStringLiteral("const")};
    for (int k = 1; k <= points; ++k) head << PointField(k);
    head << QStringLiteral("level") << QStringLiteral("best");
    // The meter's columns only where the stand had one: a meter-less table
    // exports as it always did.
    if (HasForwardPower(table)) {
        for (int k = 1; k <= points; ++k) head << ForwardField(k) << ReflectedField(k);
        head << QStringLiteral("fwd") << QStringLiteral("ref");
    }
    QByteArray out = head.join(QLatin1Char(',')).toLatin1() + '\n';
    for (int r = 0; r < table.RecordCount(); ++r) {
        QStringList cells;
        for (const QString& f : head) {
            const QVariant v = table.Value(r, f);
            if (!v.isValid())
                cells << QString();
            else if (f == QLatin1String("frequency"))
                cells << FormatFixed(v.toDouble(), 3);
            else
                cells << QString::number(v.toDouble(), 'g', 10);
        }
        out += cells.join(QLatin1Char(',')).toLatin1() + '\n';
    }
    return out;
}

}  // namespace zuva
