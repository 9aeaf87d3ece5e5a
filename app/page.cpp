#include "page.h"

TPage::TPage(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TPage::ShowForm() {
    if (!shown_) {
        shown_ = true;
        FormShow();
        emit pageShown();
    }
    // Where it appears is the docking host's business (a page is only ever
    // seen as a tab of the main window).
}

void TPage::CloseForm() {
    if (shown_) {
        FormClose();
        shown_ = false;
        emit pageClosed();
    }
    hide();
}
