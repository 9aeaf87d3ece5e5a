/*
 * Drives the program's pages through a scripted tour and saves a PNG of each into a folder. On a
 * simulated stand, TakeScreenshots first puts the generator and probe pages into a live state and
 * shoots the splash. It then walks a fixed table of side-bar sections and items. For some pictures
 * it first runs a page's work under a prompter that answers every box, and where a run must
 * finish, under a MachineClock with its step timers fired by hand. Each branch that swaps the
 * prompter or clock puts them back before the next shot.
 */
#include "screenshots.h"

#include "freport.h"

#include "f_about.h"
#include "fmain.h"
#include "widgets/sidebar.h"
#include "widgets/numberedit.h"
#include "calibration/fautocal.h"
#include "tables/fmanualecal.h"
#include "immunity/fsaturation.h"
#include "immunity/ftest43.h"
#include "tables/cfiledata.h"
#include "tables/manualtable.h"
#include <QTemporaryDir>
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/generatorvkg.h"
#include "instruments/simstand.h"
#include "platform/platform.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include "gridtools/dbgrideh.h"
#include "tables/datasetmodel.h"
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableWidget>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QThread>

namespace {

// Five rounds of event processing with 30 ms between them, about 150 ms in all, so that a page is
// laid out and drawn before it is grabbed.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(30);
    }
}

// A failed write is only warned about and reported in the result, so the tour still goes on to the
// next picture.
bool save(const QPixmap& pm, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    const bool ok = pm.save(path, "PNG");
    if (!ok) qWarning("could not write %s", qPrintable(path));
    return ok;
}

// Answers every box at once (Yes, OK; Cancel at the power limit, so that the
// calibration goes on). The simulated probe follows the calibration's points
// by itself.
class TourPrompter : public zuva::IPrompter {
public:
    explicit TourPrompter(zuva::CSimStand& stand) : stand_(stand) {}
    zuva::MsgButton message(zuva::MsgIcon, const QString&, const QString& text,
                            zuva::MsgButtons buttons) override {
        Q_UNUSED(stand_);
        // The power-limit box is recognised only by the opening words of its text; if that wording
        // changes, it gets Yes or Ok like any other box.
        if (text.startsWith(QStringLiteral("Достигнут придел"))) return zuva::MsgCancel;
        return (buttons & zuva::MsgYes) ? zuva::MsgYes : zuva::MsgOk;
    }
    // Gives an empty name for every open and save prompt; FilePrompter below overrides the open
    // prompt where the tour needs a file.
    QString openFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    QString saveFileName(const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    void beep() override {}

private:
    zuva::CSimStand& stand_;
};

// A page's widget by its object name: the tour drives the pages as an
// operator would, through what they show.
template <typename T>
T* Widget(const QObject* page, const char* name) {
    // Searches the page's children recursively. The result is null if there is no widget of that
    // name and type, and the callers dereference it at once, so the names must match the pages'
    // own.
    return page->findChild<T*>(QString::fromLatin1(name));
}

// A run's step timer of this name: fired by hand when it is on. True when it was.
bool FireStep(const zuva::IRun& run, const char* name) {
    return run.FireStep(name);
}

// True while the run's step timer of that name is on; used as a loop condition, so hand-driving
// ends once the run stops that timer.
bool StepOn(const zuva::IRun& run, const char* name) {
    return run.StepOn(name);
}

// Runs the calibration's timers by hand for at most `ticks` ticks.
void driveAutoCal(int ticks) {
    // Stops at the tick limit or as soon as the run's tick timer is no longer on.
    for (int i = 0; i < ticks && StepOn(*fmAutoCal->run, "tick"); ++i) {
        if (fmFieldProbe->timerTotal->isActive()) {
            // The probe's poll is run by hand in step with each tick. Up to 100 ms, in 5 ms slices
            // of event processing, is then given for the reply before the tick fires.
            fmFieldProbe->timerTotalTimer();
            // The reply comes within the wait after the query, as on the stand.
            QElapsedTimer waited;
            waited.start();
            while (!fmFieldProbe->DataEP600.IsFresh() && waited.elapsed() < 100)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
        // The step is fired at once rather than after its period, so even a long run passes
        // quickly.
        FireStep(*fmAutoCal->run, "tick");
    }
}

}  // namespace

// Without a stand, only the splash-free page shots are taken, plus the filled autocal table and
// the report selection; the run-based pictures need the simulated stand.
bool TakeScreenshots(const QString& dir, zuva::CSimStand* stand) {
    const bool demo = stand != nullptr;
    // The result of mkpath is not checked; a folder that cannot be made shows up only as failed
    // saves.
    QDir().mkpath(dir);
    bool ok = true;

    // Gives the generator and probe pages something to show. The generator's fields are set and
    // its status button clicked, and its output is set through a direct command link. Then three
    // probe queries are sent, with a settle after each so that readings appear.
    if (demo && fmGenerator && fmFieldProbe) {
        Widget<zuva::CNumberEdit>(fmGenerator, "ceFreq")->setValue(150);
        Widget<zuva::CIntEdit>(fmGenerator, "edATT")->setValue(110);
        fmGenerator->btStatClick();
        zuva::CGeneratorVKG gen(fmGenerator->Link());
        gen.SetFrequency(150000);
        gen.SetLevel(110);
        gen.Apply(zuva::GEN_ATT);
        for (int i = 0; i < 3; ++i) {
            fmFieldProbe->btSendClick();
            settle();
        }
    }

    // The splash is shot with its loading label forced visible, then closed before the main window
    // is shot.
    if (fAbout) {
        fAbout->show();
        fAbout->lbLoading->setVisible(true);
        settle();
        ok &= save(fAbout->grab(), dir, QStringLiteral("splash.png"));
        fAbout->close();
    }

    struct Shot {
        const char* file;
        int section;
        int item;
    };
    // Each entry gives a file, a side-bar section and an item within it. Some share a page:
    // main.png and diagram.png are both section 0, item 0, and the two autocal pictures differ
    // only in the tab chosen below.
    const Shot shots[] = {
        {"main.png", 0, 0},       {"diagram.png", 0, 0},       {"probe.png", 0, 1},
        {"generator.png", 0, 2},  {"amplifier.png", 0, 3},     {"powermeter.png", 0, 4},
        {"autocal.png", 1, 0},    {"autocal-chart.png", 1, 0}, {"manual.png", 1, 1},
        {"saturation.png", 1, 2}, {"test.png", 2, 0},          {"report.png", 2, 1},
        {"help.png", 3, 0},
    };
    for (const Shot& s : shots) {
        zuva::CSideBar* bar = fmMain->SideBar();
        // The section is switched only when it differs. The item is clicked every time so that its
        // page becomes current.
        if (bar->SectionIndex() != s.section) bar->SetSectionIndex(s.section);
        bar->ClickItem(s.item);
        const QString file = QString::fromLatin1(s.file);
        if (file == QLatin1String("autocal.png") && fmAutoCal && demo) {
            // A real run on the simulated stand: the picture during the run
            // is taken after it has run on its own timers for a while; the
            // rest of the run then goes on in machine time to its evaluation.
            zuva::IPrompter& oldPrompter = zuva::Prompter();
            // The current prompter and clock are kept so that they can be put back after the run.
            zuva::IClock& oldClock = zuva::Clock();
            TourPrompter tour(*stand);
            zuva::SetPrompter(&tour);
            // Before the run starts, it is narrowed to a start of 80 and an end of 120, with a 200
            // ms period and lastPower set.
            zuva::RunSettings settings = fmAutoCal->Settings();
            settings.start = 80;
            settings.end = 120;
            settings.periodMs = 200;
            settings.lastPower = true;
            fmAutoCal->ApplySettings(settings);
            fmAutoCal->sbStartClick();
            // Fifteen seconds of real event loop let the run go on its own timers before the
            // mid-run picture is saved.
            QEventLoop running;
            QTimer::singleShot(15000, &running, &QEventLoop::quit);
            running.exec();
            settle();
            ok &= save(fmMain->grab(), dir, QStringLiteral("autocal-run.png"));
            // The rest of the run is hand-driven under MachineClock for up to a million ticks.
            // Then the first tab is shown for autocal.png.
            zuva::MachineClock machine;
            zuva::SetClock(&machine);
            driveAutoCal(1000000);
            fmAutoCal->ShowTab(0);
            // Both are restored before tour and machine leave scope, since the global slots hold
            // plain pointers to them.
            zuva::SetPrompter(&oldPrompter);
            zuva::SetClock(&oldClock);
        } else if (file == QLatin1String("autocal.png") && fmAutoCal) {
            // A filled and evaluated table, with two readings of zero.
            fmAutoCal->btTestClick();
            auto* t = fmAutoCal->mdAutoTable;
            t->SetValue(5, t->FieldIndex(QStringLiteral("Point3")), 0);
            t->SetValue(12, t->FieldIndex(QStringLiteral("Point4")), 0);
            fmAutoCal->calcBest6dBClick();
            fmAutoCal->ShowTab(0);
        }
        if (file == QLatin1String("autocal-chart.png") && fmAutoCal) fmAutoCal->ShowTab(1);
        // The manual table is saved into a temporary folder. The file is removed when tmp leaves
        // scope, after the playback below.
        if (file == QLatin1String("test.png") && fmTest43 && demo && fmManualeCal) {
            // The manual table saved, opened on the test page and played back.
            QTemporaryDir tmp;
            const QString path = tmp.filePath(QStringLiteral("demo.zvs"));
            zuva::ToFileData(*fmManualeCal->mdManualTable, fmManualeCal->Header(), path).Save();
            zuva::IPrompter& oldPrompter = zuva::Prompter();
            zuva::IClock& oldClock = zuva::Clock();
            // Answers like the tour, except that the open prompt returns the saved file, so the
            // test page's open command loads it.
            struct FilePrompter : TourPrompter {
                FilePrompter(zuva::CSimStand& s, QString p) : TourPrompter(s), path(std::move(p)) {}
                QString openFileName(const QString&, const QString&, const QString&,
                                     QString*) override {
                    return path;
                }
                QString path;
            } files(*stand, path);
            zuva::MachineClock machine;
            zuva::SetPrompter(&files);
            zuva::SetClock(&machine);
            // The file is opened, row 10 selected, stop-on and modulation set, and the test
            // started. Its dwell timer is then fired by hand up to 1000 times, ending early once
            // that timer is off.
            fmTest43->btOpenClick();
            fmTest43->SelectRow(10);
            fmTest43->mnStopOnClick();
            fmTest43->SetModulation(1);
            fmTest43->sbStartClick();
            for (int i = 0; i < 1000 && FireStep(*fmTest43->run, "dwellTimer"); ++i) {
            }
            zuva::SetPrompter(&oldPrompter);
            zuva::SetClock(&oldClock);
        }
        if (file == QLatin1String("saturation.png") && fmSaturation && demo) {
            zuva::IPrompter& oldPrompter = zuva::Prompter();
            TourPrompter tour(*stand);
            zuva::SetPrompter(&tour);
            // The manual page's range and table are rewritten, with every row's level set to 128,
            // before the saturation page loads them.
            Widget<zuva::CNumberEdit>(fmManualeCal, "edStartFreq")->setValue(80);
            Widget<zuva::CNumberEdit>(fmManualeCal, "edEndFreq")->setValue(1000);
            // The demo table over the amplifier's compression band as well.
            zuva::GenerateManualTable(*fmManualeCal->mdManualTable, 140, 200, 2, true);
            for (int r = 0; r < fmManualeCal->mdManualTable->RecordCount(); ++r)
                fmManualeCal->mdManualTable->SetValue(
                    r, fmManualeCal->mdManualTable->FieldIndex(QStringLiteral("level")), 128);
            fmSaturation->acLoadExecute();
            fmSaturation->acStartExecute();
            const zuva::IRun& check = *fmSaturation->run;
            // Each round fires the row step, polls the probe with up to 100 ms for its reply, then
            // fires the watch step. It runs for at most 2000 rounds and ends once neither timer is
            // on.
            for (int i = 0; i < 2000 && (StepOn(check, "rowTimer") || StepOn(check, "watchTimer"));
                 ++i) {
                FireStep(check, "rowTimer");
                if (fmFieldProbe->timerTotal->isActive()) {
                    fmFieldProbe->timerTotalTimer();
                    QElapsedTimer waited;
                    waited.start();
                    while (!fmFieldProbe->DataEP600.IsFresh() && waited.elapsed() < 100)
                        QApplication::processEvents(QEventLoop::AllEvents, 5);
                }
                FireStep(check, "watchTimer");
            }
            zuva::SetPrompter(&oldPrompter);
        }
        if (file == QLatin1String("report.png") && fmReport) {
            // The tour's own calibration run, with the lab's details filled in.
            fmReport->RefreshRuns();
            Widget<QLineEdit>(fmReport, "edLab")
                ->setText(QStringLiteral("Испытательная лаборатория ЭМС"));
            Widget<QLineEdit>(fmReport, "edStand")->setText(QStringLiteral("Безэховая камера №1"));
            Widget<QLineEdit>(fmReport, "edOperator")->setText(QStringLiteral("Иванов И. И."));
            for (int r = 0; r < Widget<QTableWidget>(fmReport, "tbRuns")->rowCount(); ++r)
                if (Widget<QTableWidget>(fmReport, "tbRuns")->item(r, 0)->text() ==
                    QStringLiteral("Калибровка")) {
                    Widget<QTableWidget>(fmReport, "tbRuns")->selectRow(r);
                    break;
                }
        }
        if (file == QLatin1String("manual.png") && fmManualeCal && demo) {
            // The run imported into the manual table, its unmarked rows interpolated.
            zuva::IPrompter& oldPrompter = zuva::Prompter();
            TourPrompter tour(*stand);
            zuva::SetPrompter(&tour);
            // Both commands run under the tour prompter, which answers any question they ask.
            fmManualeCal->N4Click();
            fmManualeCal->miIncrementClick();
            zuva::SetPrompter(&oldPrompter);
        }
        // Every picture, those prepared above included, is a grab of the whole main window after a
        // settle.
        settle();
        ok &= save(fmMain->grab(), dir, QString::fromLatin1(s.file));
    }
    // False when any picture failed to save; the page work above never affects the result.
    return ok;
}
