/*
 * Registers with the platform a pump that delivers pending window system events, except user
 * input, whenever a GUI application exists.
 */
#include "windowevents.h"

#include "platform/platform.h"

#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>

namespace {

void PumpWindowEvents() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QWindowSystemInterface::sendWindowSystemEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

void zuva::InstallWindowEventPump() {
    SetWindowEventPump(&PumpWindowEvents);
}
