#include "headlessrun.h"

#include "calibration/caljournal.h"

#include <QJsonObject>

#include "platform/platform.h"
#include "calibration/acvclutils.h"

#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace zuva {

namespace {

class NullProgress : public IProgress {
public:
    void Show() override {}
    void SetMessage(const QString&) override {}
    void SetMax(int) override {}
    void SetMode(int) override {}
    void Stop() override {}
};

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

// The simulated probe read straight from the model, one reading per poll
// period of the run's 100 ms ticks.
class HeadlessProbe : public CSimProbeControl {
public:
    using CSimProbeControl::CSimProbeControl;
    // Time passes; a poll that falls due brings a reading.
    void Advance(int ms) {
        if (!PollTimer()->isActive()) return;
        sinceLast_ += ms;
        if (sinceLast_ < PollTimer()->interval()) return;
        sinceLast_ = 0;
        Poll();
    }

private:
    int sinceLast_ = 0;
};

class NoStopPoints : public IStopPoints {
public:
    int CheckStopPoint(int) override { return 0; }
    int GetPauseSeconds() override { return 0; }
};

}  // namespace

HeadlessResult RunHeadlessCalibration(CSimStand& stand, CDataSet& table,
                                      const HeadlessOptions& options) {
    HeadlessResult result;
    HeadlessView view(options.settings);
    HeadlessProbe probe(stand, options.settings.axis);
    NoStopPoints stops;
    CUnattendedOperator op;
    op.silentRetries = 0;  // a probe that says nothing ends the run
    MachineClock machine;
    IClock& oldClock = zuva::Clock();
    if (!options.realtime) SetClock(&machine);

    GeneratorLink().resourceOverride = stand.Install().generatorResource;
    if (GeneratorLink().Connect(QString()) != 0) {
        result.error = QStringLiteral("the simulated generator did not connect");
    } else {
        CAutoCalRun run(table, view, probe, stops, GeneratorLink(), op);
        const IRun::StepTimer tick = run.StepTimers().first();
        QObject::connect(&run, &CAutoCalRun::modulationWanted, [](int index, int depth) {
            if (index == 0)
                GeneratorLink().ModulationOff();
            else
                GeneratorLink().ModulationOn(index, depth);
        });
        QObject::connect(&run, &CAutoCalRun::pointRequested,
                         [&stand](int k) { stand.SetProbePosition(k); });
        std::unique_ptr<CCalJournalRecorder> journal;
        if (!options.journalDir.isEmpty()) {
            journal = std::make_unique<CCalJournalRecorder>(run, table);
            journal->SetDir(options.journalDir);
            journal->SetInstruments([] {
                return QJsonObject{{QStringLiteral("generator"), GeneratorLink().Resource()},
                                   {QStringLiteral("probe_serial"), QStringLiteral("simulated")}};
            });
            journal->SetPolarization([p = options.polarization] { return p; });
        }
        // A run asked for a journal does not go without one.
        const bool journalOk = !journal || RunStartGate(journal.get(), RunKind::Calibration, op);
        if (!journalOk) result.error = op.told.value(op.told.size() - 1);
        const QDateTime started = zuva::Clock().now();
        if (journalOk) run.Start();
        qint64 ticks = 0;
        // The run wants ticks while its timer is on; each tick is 100 ms.
        while (tick.timer->isActive() && ticks++ < options.maxTicks) {
            if (options.realtime)
                QThread::msleep(100);
            else
                machine.Advance(100);
            probe.Advance(100);
            tick.fire();
        }
        tick.timer->stop();
        result.completed = run.Evaluated();
        if (!result.completed && journalOk)
            result.error =
                ticks >= options.maxTicks ? QStringLiteral("the run did not end") : run.EndReason();
        result.readingsPerPoint = run.ReadingsPerPoint();
        result.stepsPerPoint = run.StepsPerPoint();
        result.regulation = run.Regulation();
        result.machineMs = started.msecsTo(zuva::Clock().now());
        if (journal && journalOk) {
            result.journal = journal->Writer().Path();
            if (!journal->Writer().Error().isEmpty() && result.error.isEmpty())
                result.error = journal->Writer().Error();
        }
        GeneratorLink().Disconnect();
    }
    CSimStand::Uninstall();
    GeneratorLink().resourceOverride.clear();
    SetClock(&oldClock);
    return result;
}

QByteArray AutoTableCsv(const CDataSet& table, int points) {
    QStringList head{QStringLiteral("frequency"), QStringLiteral("const")};
    for (int k = 1; k <= points; ++k) head << PointField(k);
    head << QStringLiteral("level") << QStringLiteral("best");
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
