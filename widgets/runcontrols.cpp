/*
 * Keeps a run page's start, pause and stop buttons, plus registered widgets and actions, enabled
 * according to whether a run is under way. Construction starts idle; Started and Ended switch
 * state. Show sets the pause caption from the run state, and PauseOrResume flips a run between
 * paused and running.
 */
#include "runcontrols.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

namespace zuva {

CRunControls::CRunControls(QAbstractButton* start, QAbstractButton* pause, QAbstractButton* stop,
                           QString pauseCaption)
    : start_(start), pause_(pause), stop_(stop), pauseCaption_(std::move(pauseCaption)) {
    Enable(false);
}

void CRunControls::LockWhileRunning(const QList<QWidget*>& widgets,
                                    const QList<QAction*>& actions) {
    locked_ = widgets;
    // These lists take effect only at the next Started or Ended, since nothing is enabled or
    // disabled here.
    lockedActions_ = actions;
}

void CRunControls::OnWhileRunning(const QList<QWidget*>& widgets) {
    onWhileRunning_ = widgets;
    // They go off at once, because the controls are assumed idle when this is called.
    for (QWidget* w : widgets) w->setEnabled(false);
}

void CRunControls::Enable(bool running) {
    if (start_) start_->setEnabled(!running);
    if (pause_) pause_->setEnabled(running);
    if (stop_) stop_->setEnabled(running);
    for (QWidget* w : locked_) w->setEnabled(!running);
    for (QAction* a : lockedActions_) a->setEnabled(!running);
    for (QWidget* w : onWhileRunning_) w->setEnabled(running);
}

void CRunControls::Started() {
    Enable(true);
}

void CRunControls::Show(RunState state) {
    if (pause_)
        pause_->setText(state == RunState::Paused ? QStringLiteral("Продолжить") : pauseCaption_);
}

void CRunControls::Ended() {
    if (pause_) pause_->setText(pauseCaption_);  // an ended run is not paused
    Enable(false);
}

void CRunControls::PauseOrResume(IRun* run) {
    if (!run) return;
    if (run->Paused())
        run->Resume();
    else
        run->Pause();
}

}  // namespace zuva
