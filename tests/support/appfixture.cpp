/*
 * Builds the program's forms for each test on stand_, first installing a probe port factory that
 * wraps the shared simProbe in a SimProbePort and records it in simPort. TearDown closes the main
 * window once, destroys the forms and clears simPort, because the probe page owned that port.
 */
#include "appfixture.h"

#include "app/fmain.h"
#include "instruments/stand.h"
#include "instruments/serialport.h"

#include <QApplication>

void AppFixture::SetUp() {
    if (!realSerialPort_ && !stand_.probePortFactory) {
        stand_.probePortFactory = [this] {
            auto port = std::make_unique<zuva::SimProbePort>(simProbe);
            simPort = port.get();
            return std::unique_ptr<zuva::ISerialPort>(std::move(port));
        };
    }
    CreateApplicationForms(stand_);
    fmMain->show();
    QApplication::processEvents();
}

zuva::CStand& AppFixture::Stand() {
    return *ApplicationStand();
}

zuva::CGeneratorLink& AppFixture::Generator() {
    return Stand().Generator();
}

// closed_ lets a test close the window itself without TearDown closing it again.
void AppFixture::CloseMain() {
    if (closed_) return;
    closed_ = true;
    fmMain->close();
}

void AppFixture::TearDown() {
    CloseMain();
    DestroyApplicationForms();
    QApplication::processEvents();
    simPort = nullptr;
}
