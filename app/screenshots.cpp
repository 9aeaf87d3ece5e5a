#include "screenshots.h"

#include "f_about.h"
#include "fmain.h"
#include "sidebar.h"
#include "numberedit.h"
#include "calibration/fautocal.h"
#include "instruments/ffieldprobe.h"
#include "instruments/fgenerator.h"
#include "instruments/generatorvkg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QThread>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(30);
    }
}

bool save(const QPixmap& pm, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    const bool ok = pm.save(path, "PNG");
    if (!ok) qWarning("could not write %s", qPrintable(path));
    return ok;
}

}  // namespace

bool TakeScreenshots(const QString& dir, bool demo) {
    QDir().mkpath(dir);
    bool ok = true;

    if (demo && fmGenerator && fmFieldProbe) {
        fmGenerator->ceFreq->setValue(150);
        fmGenerator->edATT->setValue(110);
        fmGenerator->btStatClick();
        zuva::CGeneratorVKG gen;
        gen.SetFrequency(150000);
        gen.SetLevel(110);
        gen.Apply(zuva::GEN_ATT);
        for (int i = 0; i < 3; ++i) {
            fmFieldProbe->btSendClick();
            settle();
        }
    }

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
    const Shot shots[] = {
        {"main.png", 0, 0},       {"diagram.png", 0, 0},    {"probe.png", 0, 1},
        {"generator.png", 0, 2},  {"amplifier.png", 0, 3},  {"autocal.png", 1, 0},
        {"autocal-chart.png", 1, 0}, {"manual.png", 1, 1},  {"saturation.png", 1, 2},
        {"test.png", 2, 0},       {"report.png", 2, 1},     {"help.png", 3, 0},
    };
    for (const Shot& s : shots) {
        if (fmMain->sbTree->SectionIndex() != s.section) fmMain->sbTree->SetSectionIndex(s.section);
        fmMain->sbTree->ClickItem(s.item);
        const QString file = QString::fromLatin1(s.file);
        if (file == QLatin1String("autocal.png") && fmAutoCal) {
            // A filled and evaluated table, with two readings of zero.
            fmAutoCal->btTestClick();
            auto* t = fmAutoCal->mdAutoTable;
            t->SetValue(5, t->FieldIndex(QStringLiteral("Point3")), 0);
            t->SetValue(12, t->FieldIndex(QStringLiteral("Point4")), 0);
            fmAutoCal->calcBest6dBClick();
            fmAutoCal->pcVM->setCurrentIndex(0);
        }
        if (file == QLatin1String("autocal-chart.png") && fmAutoCal) fmAutoCal->pcVM->setCurrentIndex(1);
        settle();
        ok &= save(fmMain->grab(), dir, QString::fromLatin1(s.file));
    }
    return ok;
}
