#include "appfixture.h"

#include "app/fmain.h"
#include "instruments/serialport.h"

#include <QApplication>

void AppFixture::SetUp() {
    if (!realSerialPort_) {
        zuva::SetSerialPortFactory([this] {
            auto port = std::make_unique<zuva::SimProbePort>(simProbe);
            simPort = port.get();
            return std::unique_ptr<zuva::ISerialPort>(std::move(port));
        });
    }
    CreateApplicationForms();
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
    zuva::SetSerialPortFactory(nullptr);
    simPort = nullptr;
}
