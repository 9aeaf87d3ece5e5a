#pragma once

// The Старт, Пауза and Стоп buttons of a run page and what they enable:
// one behaviour for every run page. Пауза pauses a running run and goes on
// with a paused one ("Продолжить"); what a run must not change is off while
// it is under way.

#include "platform/run.h"

#include <QList>
#include <QString>

class QAbstractButton;
class QAction;
class QWidget;

namespace zuva {

class CRunControls {
public:
    CRunControls() = default;
    CRunControls(QAbstractButton* start, QAbstractButton* pause, QAbstractButton* stop,
                 QString pauseCaption = QStringLiteral("Пауза"));
    // Off while a run is under way.
    void LockWhileRunning(const QList<QWidget*>& widgets, const QList<QAction*>& actions = {});
    // On only while a run is under way, as Пауза and Стоп are.
    void OnWhileRunning(const QList<QWidget*>& widgets);

    void Started();
    void Show(RunState state);
    void Ended();

    // What Пауза does.
    static void PauseOrResume(IRun* run);

private:
    void Enable(bool running);
    QAbstractButton* start_ = nullptr;
    QAbstractButton* pause_ = nullptr;
    QAbstractButton* stop_ = nullptr;
    QString pauseCaption_;
    QList<QWidget*> locked_;
    QList<QAction*> lockedActions_;
    QList<QWidget*> onWhileRunning_;
};

}  // namespace zuva
