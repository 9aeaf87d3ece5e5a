#include "program.h"

#include "f_about.h"
#include "fmain.h"
#include "fpowermeter.h"
#include "widgets/onoffswitch.h"
#include "calibration/fautocal.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/generatorvkg.h"
#include "instruments/serialport.h"
#include "instruments/simstand.h"
#include "platform/propstorage.h"
#include "platform/platform.h"
#include "platform/ulogclass.h"
#include "platform/unixsignals.h"
#include "widgets/qtprompter.h"
#include "screenshots.h"
#include "singleinstance.h"
#include "zuvaapplication.h"
#include "calibration/caljournal.h"
#include "immunity/runjournals.h"
#include "platform/journal.h"
#include "widgets/windowevents.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

// The program's command line.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption screenshots{QStringLiteral("screenshots"),
                                   QStringLiteral("Сохранить снимки всех страниц в папку и выйти."),
                                   QStringLiteral("dir")};
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Работать на симуляторе стенда (без приборов).")};
    QCommandLineOption generator{
        QStringLiteral("generator"),
        QStringLiteral("Ресурс генератора вместо USB, например TCPIP::127.0.0.1::5025::SOCKET."),
        QStringLiteral("resource")};
    QCommandLineOption probePort{
        QStringLiteral("probe-port"),
        QStringLiteral("Порт датчика поля вместо сохранённого, например /dev/ttyUSB0."),
        QStringLiteral("port")};
    QCommandLineOption powerMeter{
        QStringLiteral("power-meter"),
        QStringLiteral("Ресурс двухканального измерителя мощности вместо сохранённого, "
                       "например TCPIP::127.0.0.1::5026::SOCKET."),
        QStringLiteral("resource")};
    QCommandLineOption generatorModel{
        QStringLiteral("generator-model"),
        QStringLiteral("Система команд генератора: vkg (по умолчанию) или scpi (общий SCPI)."),
        QStringLiteral("model")};
    Options() {
        parser.setApplicationDescription(
            QStringLiteral("ZUVA: испытание на устойчивость к "
                           "радиочастотному электромагнитному полю"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions(
            {screenshots, simulate, generator, probePort, powerMeter, generatorModel});
    }
};

// --help and --version are answered before any window exists, so that they
// work with no display.
bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "-?" || a == "--help-all" || a == "--version" ||
            a == "-v")
            return true;
    }
    return false;
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramHooks& hooks) {
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zuva"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ZUVA_VERSION));
        Options options;
        options.parser.process(core);  // prints and exits
        return 0;
    }
    zuva::CZuvaApplication app(argc, argv);
    zuva::InstallWindowEventPump();
    QCoreApplication::setApplicationVersion(QStringLiteral(ZUVA_VERSION));
    zuva::CQtPrompter prompter;
    zuva::SetPrompter(hooks.prompter ? hooks.prompter : &prompter);

    Options options;
    QCommandLineParser& parser = options.parser;
    const QCommandLineOption& screenshots = options.screenshots;
    const QCommandLineOption& simulate = options.simulate;
    const QCommandLineOption& generator = options.generator;
    const QCommandLineOption& probePort = options.probePort;
    const QCommandLineOption& powerMeter = options.powerMeter;
    const QCommandLineOption& generatorModel = options.generatorModel;
    parser.process(app);
    zuva::GeneratorFamily family = zuva::GeneratorFamily::Vkg;
    if (parser.isSet(generatorModel)) {
        const QString model = parser.value(generatorModel).toLower();
        if (model == QLatin1String("scpi")) {
            family = zuva::GeneratorFamily::Scpi;
        } else if (model != QLatin1String("vkg")) {
            std::fprintf(stderr, "zuva: --generator-model must be vkg or scpi\n");
            return 2;
        }
    }

    // Pictures are taken with fresh settings, never the user's own.
    QTemporaryDir shotSettings;
    if (parser.isSet(screenshots)) {
        zuva::SettingsStore::SetFileOverride(shotSettings.filePath(QStringLiteral("settings.ini")));
        // and the runs of the tour leave no journal among the user's own
        zuva::SetJournalDir(shotSettings.filePath(QStringLiteral("journal")));
    }

    // One program per user and data folder: a second start brings the first
    // one's window forward and goes away.
    zuva::CSingleInstance instance(QFileInfo(zuva::JournalDir()).absolutePath() +
                                   QStringLiteral("/zuva.lock"));
    if (!instance.Claim()) {
        const QString text = QStringLiteral(
                                 "ZUVA уже запущена (процесс %1): её окно выведено вперёд.\n"
                                 "Второй экземпляр не запускается: стенд и журналы прогонов "
                                 "принадлежат одной программе.")
                                 .arg(instance.OwnerPid());
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        zuva::Prompter().message(zuva::MsgIcon::Information, QStringLiteral("ZUVA"), text,
                                 zuva::MsgOk);
        return 3;
    }

    // The stand of this run: the simulated one, or the instruments the
    // command line names, or the stored ones.
    std::unique_ptr<zuva::CSimStand> stand;
    zuva::StandConfig config;
    if (parser.isSet(simulate)) {
        stand = std::make_unique<zuva::CSimStand>();
        stand->generatorFamily = family;
        config = stand->Install();
    }
    if (parser.isSet(generator)) config.generatorResource = parser.value(generator);
    if (parser.isSet(probePort)) config.probePort = parser.value(probePort);
    if (parser.isSet(powerMeter)) config.powerMeterResource = parser.value(powerMeter);
    config.generatorFamily = family;

    int rc = 0;
    try {
        CreateApplicationForms(config);
        fmMain->show();
        QObject::connect(&instance, &zuva::CSingleInstance::raiseRequested, fmMain, [] {
            fmMain->showNormal();
            fmMain->raise();
            fmMain->activateWindow();
        });
        if (stand) {
            // The simulated probe stands where the calibration asks for it.
            QObject::connect(fmAutoCal->run.get(), &zuva::CAutoCalRun::pointRequested,
                             [s = stand.get()](int k) { s->SetProbePosition(k); });
            // Say plainly that nothing here is real, and connect both instruments.
            fmMain->setWindowTitle(fmMain->windowTitle() + QStringLiteral(" — СИМУЛЯТОР СТЕНДА"));
            fmGenerator->SwitchOn(true);
            fmFieldProbe->SwitchOn(true);
            fmPowerMeter->SwitchOn(true);
        }
        if (!parser.isSet(screenshots)) {
            // The journals: old complete ones go, cut-off tests are told of,
            // and an interrupted calibration is offered back.
            QTimer::singleShot(0, fmMain, [started = hooks.started] {
                // One listing (headers and tails) serves all three.
                QList<zuva::Journal> journals = zuva::ListJournals(zuva::JournalDir());
                const QStringList removed =
                    zuva::PruneJournals(journals, QDateTime::currentDateTime());
                if (!removed.isEmpty() && appLog)
                    appLog->Write(
                        QStringLiteral("INFO"),
                        QStringLiteral("Удалено старых журналов: %1").arg(removed.size()));
                // A run cut off by a kill or a crash may have left RF on:
                // its generator is switched off first thing, and the
                // operator is told.
                for (const zuva::CutOffRf& rf :
                     zuva::SwitchOffAfterCutOffRuns(journals, fmGenerator->Link())) {
                    const QString runs = rf.runs.join(QStringLiteral("\n"));
                    if (rf.off)
                        zuva::Prompter().message(
                            zuva::MsgIcon::Warning, QStringLiteral("Внимание!"),
                            QStringLiteral("Прерванный прогон мог оставить генератор включённым:\n"
                                           "%1\n\nВыход генератора %2 выключен.")
                                .arg(runs, rf.resource),
                            zuva::MsgOk);
                    else
                        zuva::Prompter().message(
                            zuva::MsgIcon::Error, QStringLiteral("Внимание!"),
                            QStringLiteral("Прерванный прогон мог оставить генератор включённым:\n"
                                           "%1\n\nВыход генератора %2 выключить не удалось: %3.\n"
                                           "Выключите генератор вручную!")
                                .arg(runs, rf.resource, rf.why),
                            zuva::MsgOk);
                }
                zuva::ReportCutOffRuns(journals);
                if (fmAutoCal && fmAutoCal->OfferRestore(journals)) fmMain->acAutoCal->trigger();
                if (started) started();
            });
        }
        if (parser.isSet(screenshots)) {
            const QString dir = parser.value(screenshots);
            zuva::CSimStand* demo = stand.get();
            QTimer::singleShot(0, fmMain, [dir, demo] {
                const bool ok = TakeScreenshots(dir, demo);
                fmMain->close();
                QCoreApplication::exit(ok ? 0 : 1);
            });
        }
        // A logout, a shutdown, kill or Ctrl+C closes the program as the
        // window's close button does: the generator's output goes off and
        // the pages' settings are saved.
        zuva::CSignalWatcher signalWatcher;
#ifdef Q_OS_UNIX
        signalWatcher.Watch({SIGTERM, SIGINT, SIGHUP});
#endif
        // The signal may come while a run is in the middle of a step (a
        // blocking instrument wait or an open question lets it through):
        // every event loop is left first, and the window closes once no
        // run code is on the stack any more.
        bool closeOnSignal = false;
        QObject::connect(
            &signalWatcher, &zuva::CSignalWatcher::received, [&closeOnSignal](int signal) {
                if (closeOnSignal) return;
                closeOnSignal = true;
                // From here no question waits for a person and
                // nothing turns RF on.
                zuva::SetProgramClosing();
                if (appLog)
                    appLog->Write(QStringLiteral("INFO"),
                                  QStringLiteral("Сигнал %1: программа закрывается").arg(signal));
                QCoreApplication::exit(0);
            });
        rc = app.exec();
        if (closeOnSignal && fmMain) fmMain->close();
    } catch (const std::exception& e) {
        zuva::CZuvaApplication::ShowException(QString::fromLocal8Bit(e.what()));
        return 1;
    } catch (...) {
        zuva::CZuvaApplication::ShowException(QString());
        return 1;
    }
    DestroyApplicationForms();
    zuva::SetPrompter(nullptr);
    if (stand) zuva::CSimStand::Uninstall();
    return rc;
}
