#pragma once

#include <QTabWidget>

namespace zuva {
class CPage;

// The docking host of the main window: a flat tab control whose tabs are
// page forms. Docking gives a page its own tab at the end, captioned with the
// first line of the page's caption (kept in step when the caption changes),
// and makes it the active tab; floating a page out removes its tab and leaves
// it parentless and hidden.
class CDockTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit CDockTabs(QWidget* parent = nullptr);

    void Dock(zuva::CPage* page);
    void Float(zuva::CPage* page);
    // -1 when there is no tab.
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zuva
