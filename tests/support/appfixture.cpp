#include "appfixture.h"

#include "app/fmain.h"
#include "instruments/generatorvkg.h"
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

void AppFixture::CloseMain() {
    if (closed_) return;
    closed_ = true;
    fmMain->close();
}

void AppFixture::TearDown() {
    CloseMain();
    DestroyApplicationForms();
    QApplication::processEvents();
    zuva::GeneratorLink().resourceOverride.clear();
    simPort = nullptr;
}
