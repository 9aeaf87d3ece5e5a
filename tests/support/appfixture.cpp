#include "appfixture.h"

#include "app/fmain.h"

#include <QApplication>

void AppFixture::SetUp() {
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
}
