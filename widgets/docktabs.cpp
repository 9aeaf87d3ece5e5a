/*
 * Hosts page widgets as tabs of a flat, scrollable tab widget. Dock adds a page and watches its
 * events through this object's event filter. The filter keeps each tab's text and tooltip in step
 * with its page's window title. Float undoes both steps and detaches the page.
 */
#include "docktabs.h"

#include "widgets/page.h"

#include <QEvent>
#include <QTabBar>

namespace {
// Returns the text before the first newline: "A\nB" gives "A", and a caption with no newline is
// returned whole.
QString firstLine(const QString& caption) {
    const qsizetype nl = caption.indexOf(QLatin1Char('\n'));
    return nl < 0 ? caption : caption.left(nl);
}
}  // namespace

zuva::CDockTabs::CDockTabs(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("DockControl"));
    setDocumentMode(true);  // flat
    setUsesScrollButtons(true);
    tabBar()->setExpanding(false);
    tabBar()->setElideMode(Qt::ElideRight);
}

void zuva::CDockTabs::Dock(zuva::CPage* page) {
    // Docking a page twice does nothing, so a page never gets two tabs.
    if (indexOf(page) >= 0) return;
    const int index = addTab(page, firstLine(page->windowTitle()));
    setTabToolTip(index, page->windowTitle());
    // Installs the filter so title changes can update this page's tab.
    page->installEventFilter(this);
    setCurrentIndex(index);
}

void zuva::CDockTabs::Float(zuva::CPage* page) {
    const int index = indexOf(page);
    if (index < 0) return;
    // Removes the filter before the page leaves, so its later title changes no longer reach the
    // tabs.
    page->removeEventFilter(this);
    removeTab(index);
    page->hide();
    page->setParent(nullptr);
}

void zuva::CDockTabs::SetActivePageIndex(int index) {
    if (index >= 0 && index < count()) setCurrentIndex(index);
}

bool zuva::CDockTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        if (auto* page = qobject_cast<zuva::CPage*>(watched)) {
            const int index = indexOf(page);
            if (index >= 0) {
                setTabText(index, firstLine(page->windowTitle()));
                setTabToolTip(index, page->windowTitle());
            }
        }
    }
    // Passes every event on to the base class and consumes none of them.
    return QTabWidget::eventFilter(watched, event);
}
