/*
 * Runs the immunity test and the saturation check headlessly, with no window, on a simulated stand
 * and on machine time. HeadlessSession swaps the simulated instruments and a machine clock in for
 * the length of one run, and its destructor puts both back. Each entry point then builds the run
 * engine on the caller's table, with an unattended operator and an optional journal recorder, and
 * passes the start gate and Start. PlayToTheEnd then steps CMachineTimers until the run ends. The
 * result carries how the run ended, what the operator was told, the journal path and the machine
 * time used.
 */
#include "headlessimmunity.h"

#include "immunity/runjournals.h"

#include <memory>

#include "immunity/saturationrun.h"
#include "instruments/stand.h"
#include "platform/machinetimers.h"
#include "tables/cfiledata.h"

#include <QTimer>

namespace zuva {

namespace {

// The simulated stand installed, its instruments owned and the generator
// connected for one headless run, on machine time; everything put back at
// the end.
class HeadlessSession {
public:
    // oldClock_ is bound to the clock in force before SetClock switches to the machine clock, so
    // the destructor can restore it; a Connect result of 0 counts as connected.
    explicit HeadlessSession(CSimStand& sim) : instruments(sim.Install()), oldClock_(Clock()) {
        SetClock(&machine);
        connected = instruments.Generator().Connect(QString()) == 0;
        started = machine.now();
    }
    // Teardown runs in the reverse order of setup: the generator is disconnected only if it was
    // connected, then the simulated stand and the previous clock are put back.
    ~HeadlessSession() {
        if (connected) instruments.Generator().Disconnect();
        CSimStand::Uninstall();
        SetClock(&oldClock_);
    }
    // Counted on the machine clock, so it reports simulated time, not wall time.
    qint64 Elapsed() { return started.msecsTo(machine.now()); }
    // What the run's journal says of its instruments.
    QJsonObject Instruments() const { return instruments.Instruments(QStringLiteral("simulated")); }
    CStand instruments;
    MachineClock machine;
    bool connected = false;
    QDateTime started;

private:
    IClock& oldClock_;
};

constexpr int kMaxSteps = 10'000'000;  // a run that would not end is cut off

// Fires the run's timers on machine time until it ends (or is cut off).
template <class Run>
void PlayToTheEnd(Run& run, CMachineTimers& timers, const CUnattendedOperator& op,
                  HeadlessImmunityResult* result) {
    int steps = 0;
    // The loop ends when the run is no longer active, when Step reports false, or after kMaxSteps
    // steps.
    while (run.Active() && steps++ < kMaxSteps && timers.Step()) {
    }
    if (run.Active()) {
        run.Stop();
        result->error = QStringLiteral("the run did not end");
    }
    result->end = run.End();
    result->told = op.told;
    // A failed run with no error of its own takes the operator's last message; QList::value gives
    // an empty string when nothing was told.
    if (result->end == RunEnd::Failed && result->error.isEmpty())
        result->error = op.told.value(op.told.size() - 1);
}

}  // namespace

bool LoadPlayableFile(const QString& path, CFileData* file, QString* error) {
    file->SetFileName(path);
    // Load's result says whether the file was read whole; a load error is checked first and wins
    // over every other problem.
    const bool whole = file->Load();
    if (!file->LoadError().isEmpty()) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file->LoadError());
        return false;
    }
    // The rows are filled into a scratch table only to collect the refused ones, so the caller's
    // table is never touched by a file that is then rejected.
    CDataSet scratch(TestTableFields());
    const QList<RefusedRow> refused = FillTestTable(scratch, *file);
    // Nothing is played that the file does not say as written.
    QStringList problems;
    for (const RefusedRow& r : refused)
        problems << QStringLiteral("row %1: %2").arg(r.row).arg(RefusedRowText(r));
    if (file->MissingRows() > 0)
        problems << QStringLiteral("the header announces %1 rows, the file holds %2")
                        .arg(file->Header.Count)
                        .arg(file->RowCount());
    // A file that is not whole but has no other problem found still gets a reason.
    if (!whole && problems.isEmpty()) problems << QStringLiteral("not a whole calibration file");
    if (problems.isEmpty()) return true;
    *error = QStringLiteral("%1: rows that cannot be played as written:\n  %2")
                 .arg(path, problems.join(QStringLiteral("\n  ")));
    return false;
}

bool LoadTestTable(const QString& path, CDataSet& table, QString* error) {
    CFileData file;
    // The file is checked in full before the caller's table is emptied and filled, so a rejected
    // file leaves the table as it was.
    if (!LoadPlayableFile(path, &file, error)) return false;
    FillTestTable(table, file);
    return true;
}

HeadlessImmunityResult RunHeadlessTest(CSimStand& stand, CDataSet& table,
                                       const ImmunitySettings& settings, const TestRowSink& onRow,
                                       const QString& journalDir, const EutDetails& eut,
                                       bool powerMeter) {
    HeadlessImmunityResult result;
    // The session is declared before the run, the journal and the timers, so it is destroyed last
    // and the journal's lambda that captures it by reference stays valid.
    HeadlessSession session(stand);
    if (!session.connected) {
        result.error = QStringLiteral("the simulated generator did not connect");
        return result;
    }
    QString why;
    if (powerMeter && !session.instruments.ConnectConfiguredMeter(&why)) {
        result.error = QStringLiteral("the simulated power meter: ") + why;
        return result;
    }
    CUnattendedOperator op;
    CGeneratorLink& generator = session.instruments.Generator();
    CImmunityRun run(table, generator, op);
    run.SetSettings(settings);
    run.SetForwardPower(&session.instruments.ForwardPower());
    // The run asks for modulation when it starts; index 0 turns modulation off, and any other
    // index turns it on at the given depth.
    QObject::connect(&run, &CImmunityRun::modulationWanted, [&generator](int index, int depth) {
        if (index == 0)
            generator.ModulationOff();
        else
            generator.ModulationOn(index, depth);
    });
    if (onRow) QObject::connect(&run, &CImmunityRun::rowDone, onRow);
    std::unique_ptr<CTestJournalRecorder> journal;
    if (!journalDir.isEmpty()) {
        journal = std::make_unique<CTestJournalRecorder>(run, table);
        journal->SetDir(journalDir);
        journal->SetInstruments([&session] { return session.Instruments(); });
        journal->SetEut([eut] { return eut; });
    }
    CMachineTimers timers(session.machine);
    timers.Add(run);
    // The journal's start gate is asked before Start; a refusal is reported as the operator's last
    // message.
    if (journal && !RunStartGate(journal.get(), RunKind::ImmunityTest, op)) {
        result.error = op.told.value(op.told.size() - 1);
        return result;
    }
    if (!run.Start()) {
        result.error = op.told.value(op.told.size() - 1);
        return result;
    }
    PlayToTheEnd(run, timers, op, &result);
    if (journal) result.journal = journal->Writer().Path();
    result.machineMs = session.Elapsed();
    return result;
}

HeadlessImmunityResult RunHeadlessSaturation(CSimStand& stand, CDataSet& table, int measureMs,
                                             const SaturationRowSink& onRow,
                                             const QString& journalDir, const QString& polarization,
                                             bool powerMeter) {
    HeadlessImmunityResult result;
    HeadlessSession session(stand);
    if (!session.connected) {
        result.error = QStringLiteral("the simulated generator did not connect");
        return result;
    }
    QString why;
    if (powerMeter && !session.instruments.ConnectConfiguredMeter(&why)) {
        result.error = QStringLiteral("the simulated power meter: ") + why;
        return result;
    }
    CUnattendedOperator op;
    // The simulated probe reads from the same stand, and its poll timer is stepped alongside the
    // run's timers so that probe readings advance on machine time.
    CSimProbeControl probe(stand);
    CSaturationRun run(table, session.instruments.Generator(), probe, op);
    run.SetForwardPower(&session.instruments.ForwardPower());
    run.SetMeasureMs(measureMs);
    if (onRow) QObject::connect(&run, &CSaturationRun::rowDone, onRow);
    std::unique_ptr<CSaturationJournalRecorder> journal;
    if (!journalDir.isEmpty()) {
        journal = std::make_unique<CSaturationJournalRecorder>(run, table);
        journal->SetDir(journalDir);
        journal->SetInstruments([&session] { return session.Instruments(); });
        journal->SetPolarization([polarization] { return polarization; });
    }
    CMachineTimers timers(session.machine);
    timers.Add(run);
    timers.Add(probe.PollTimer(), [&probe] { probe.Poll(); });
    if (journal && !RunStartGate(journal.get(), RunKind::Saturation, op)) {
        result.error = op.told.value(op.told.size() - 1);
        return result;
    }
    if (!run.Start()) {
        result.error = op.told.value(op.told.size() - 1);
        return result;
    }
    PlayToTheEnd(run, timers, op, &result);
    result.probeReadings = probe.Readings();
    if (journal) result.journal = journal->Writer().Path();
    result.machineMs = session.Elapsed();
    return result;
}

}  // namespace zuva
