#pragma once

// The right-click menu of the program's data grids: the page's own commands,
// then copy to the clipboard, save to a file (text, CSV, HTML, RTF, Excel
// workbook) and, on the calibration tables, the read-only switch. Copying and
// saving run off the user-interface thread behind the shared wait window.

#include "gridtools/gridexport.h"

#include <QFutureWatcher>
#include <QMenu>

namespace zuva {
class CDataGrid;
}

enum enTYPEUSER : unsigned char { TYPEUSER_DEFAULT = 0, TYPEUSER_READONLY_SWITCH = 2 };

class TPopupMenuEh : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenuEh(QWidget* parent = nullptr);

    bool ehMenuAdded = false;
    unsigned char userType = 0;
    QAction* copyItem = nullptr;
    QAction* saveItem = nullptr;
    QAction* readOnlyItem = nullptr;
    zuva::CDataGrid* grid = nullptr;

    // Binds the menu to its grid: the grid's right click opens it.
    void setDBGrid(zuva::CDataGrid* g);
    void addEhMenu(unsigned char type);
    void createEhMenu();
    void clearEhMenu();
    void deleteEhMenu() { clearEhMenu(); }
    bool getEhMenu() const { return ehMenuAdded; }
    void onPopup(QObject* sender);

    void miCopyClipBoardClick();
    void miSaveFileClick();
    void miReadOnlyClick();

    // What the grid copies or saves: the selected rows, or all of them.
    zuva::GridSnapshot Snapshot() const;
    // The copy or save under way (tests wait for it).
    bool Busy() const { return busy_; }

signals:
    // A copy or save has ended (ok false: nothing was written).
    void jobFinished(bool ok);

private:
    void Finish(bool ok, const QString& error, const QString& path);
    bool busy_ = false;
};
