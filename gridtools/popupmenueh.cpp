/*
 * Builds the grid's context menu items and runs its copy and save jobs. The grid's contextMenuAt
 * signal pops the menu, and before it shows, onPopup picks the grid and sets which items are
 * visible. A click takes a Snapshot of the grid on the calling thread. The exports then run on a
 * QtConcurrent worker over that copy, and a QFutureWatcher brings the result back to the clipboard
 * or to Finish. busy_ and the wait window stay set from the click until the result arrives, so a
 * second click in between does nothing.
 */
#include "popupmenueh.h"

#include "widgets/f_wait.h"
#include "platform/platform.h"
#include "gridtools/dbgrideh.h"
#include "tables/datasetmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtConcurrent>

using namespace zuva;

TPopupMenuEh::TPopupMenuEh(QWidget* parent) : QMenu(parent) {
    // The current grid is passed as the sender, so onPopup keeps it unless a focused grid in this
    // window takes its place.
    connect(this, &QMenu::aboutToShow, this, [this] { onPopup(grid); });
}

void TPopupMenuEh::setDBGrid(zuva::CDataGrid* g) {
    // Drops the link to the previous grid first, so one right click never pops this menu from two
    // grids.
    if (grid) disconnect(grid, &zuva::CDataGrid::contextMenuAt, this, nullptr);
    grid = g;
    if (grid)
        connect(grid, &zuva::CDataGrid::contextMenuAt, this, [this](const QPoint& p) { popup(p); });
}

void TPopupMenuEh::addEhMenu(unsigned char type) {
    userType = type;
    createEhMenu();
}

// Without a grid no items are made and ehMenuAdded stays false. The read-only switch exists only
// for TYPEUSER_READONLY_SWITCH; for other types readOnlyItem stays null.
void TPopupMenuEh::createEhMenu() {
    if (!grid) return;
    QAction* sep = addSeparator();
    sep->setObjectName(QStringLiteral("miRasdel"));
    copyItem =
        addAction(QStringLiteral("Копировать в буфер"), this, &TPopupMenuEh::miCopyClipBoardClick);
    copyItem->setObjectName(QStringLiteral("miEhCopyClipBoard"));
    saveItem = addAction(QStringLiteral("Сохранить в файл"), this, &TPopupMenuEh::miSaveFileClick);
    saveItem->setObjectName(QStringLiteral("miSaveFileClick"));
    if (userType == TYPEUSER_READONLY_SWITCH) {
        readOnlyItem =
            addAction(QStringLiteral("Только чтение"), this, &TPopupMenuEh::miReadOnlyClick);
        readOnlyItem->setObjectName(QStringLiteral("miReadOnlyClick"));
        readOnlyItem->setCheckable(true);
        readOnlyItem->setChecked(grid->ReadOnly());
    }
    ehMenuAdded = true;
}

void TPopupMenuEh::clearEhMenu() {
    clear();
    copyItem = saveItem = readOnlyItem = nullptr;
    ehMenuAdded = false;
}

// A focused grid in the same window wins over the sender; otherwise the previous grid is kept.
void TPopupMenuEh::onPopup(QObject* sender) {
    auto* focused = qobject_cast<zuva::CDataGrid*>(QApplication::focusWidget());
    if (focused && focused->window() == window())
        grid = focused;
    else if (auto* g = qobject_cast<zuva::CDataGrid*>(sender))
        grid = g;
    if (!grid) return;
    // Visibility is only managed when all three items exist. With no read-only switch the method
    // returns here, and copy and save stay as created.
    if (!readOnlyItem || !copyItem || !saveItem) return;
    for (QAction* a : {readOnlyItem, copyItem, saveItem}) a->setVisible(false);
    const bool editing =
        grid->Model() && grid->Model()->DataSet()->GetState() != CDataSet::State::Browse;
    // With alwaysShowEditor the items show only in editor mode; otherwise they show only while the
    // data set is in Browse state and no editor is open.
    const bool show =
        grid->alwaysShowEditor ? grid->InEditorMode() : !(editing || grid->InEditorMode());
    if (show) {
        for (QAction* a : {readOnlyItem, copyItem, saveItem}) a->setVisible(true);
        readOnlyItem->setChecked(grid->ReadOnly());
    }
}

void TPopupMenuEh::miReadOnlyClick() {
    if (!grid) return;
    const bool wasReadOnly = grid->ReadOnly();
    grid->SetReadOnly(!wasReadOnly);
    if (readOnlyItem) readOnlyItem->setChecked(grid->ReadOnly());
}

// Hidden columns are left out. Each row keeps the raw value of the column's field, so numbers
// reach the exports as numbers, alongside the text the grid shows. With no selection, every row is
// taken.
GridSnapshot TPopupMenuEh::Snapshot() const {
    GridSnapshot s;
    if (!grid || !grid->Model()) return s;
    const zuva::CDataSetModel* m = grid->Model();
    s.title = grid->TableName();
    QList<int> cols;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) cols << c;
    for (int c : cols) s.headers << m->Columns()[c].title;
    QList<int> rows = grid->SelectedRows();
    if (rows.isEmpty())
        for (int r = 0; r < m->rowCount(); ++r) rows << r;
    for (int r : rows) {
        QList<QVariant> values;
        QStringList texts;
        for (int c : cols) {
            values << m->DataSet()->Value(r, m->FieldOf(c));
            texts << m->CellText(r, c);
        }
        s.rows << values;
        s.texts << texts;
    }
    return s;
}

void TPopupMenuEh::Finish(bool ok, const QString& error, const QString& path) {
    if (menuWaiter) menuWaiter->Stop();
    busy_ = false;
    if (!ok)
        Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                           QStringLiteral("Файл не сохранен:\n%1\n%2").arg(path, error), MsgOk);
    emit jobFinished(ok);
}

void TPopupMenuEh::miCopyClipBoardClick() {
    if (!grid || !grid->Model() || busy_) return;
    busy_ = true;
    if (menuWaiter) menuWaiter->Show();
    const GridSnapshot snap = Snapshot();
    auto* watcher = new QFutureWatcher<QList<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QList<QByteArray> f = watcher->result();
        watcher->deleteLater();
        auto* mime = new QMimeData;
        // f holds the exports in the order the worker lists them: text, CSV, HTML, RTF, Excel.
        mime->setText(QString::fromUtf8(f[0]));
        mime->setData(QStringLiteral("text/csv"), f[1]);
        mime->setHtml(QString::fromUtf8(f[2]));
        mime->setData(QStringLiteral("text/rtf"), f[3]);
        mime->setData(QStringLiteral("application/vnd.ms-excel"), f[4]);
        QGuiApplication::clipboard()->setMimeData(mime);
        if (menuWaiter) menuWaiter->Stop();
        busy_ = false;
        emit jobFinished(true);
    });
    // snap is captured by value, so the worker reads its own copy and never touches the grid.
    watcher->setFuture(QtConcurrent::run([snap] {
        return QList<QByteArray>{ExportText(snap), ExportCsv(snap), ExportHtml(snap),
                                 ExportRtf(snap), ExportXls(snap)};
    }));
}

void TPopupMenuEh::miSaveFileClick() {
    if (!grid || !grid->Model() || busy_) return;
    const QString filter = ExportFilter();
    QString chosen;
    QString path = Prompter().saveFileName(QStringLiteral("Сохранить в файл"),
                                           QStringLiteral("report"), filter, &chosen);
    if (path.isEmpty()) return;
    // Example: picking the third filter entry gives index 2 and the Html format (3). A choice not
    // found gives -1, which qBound turns into Text (1).
    const int index = int(filter.split(QStringLiteral(";;")).indexOf(chosen));
    const auto format = static_cast<ExportFormat>(qBound(1, index + 1, 5));
    path += ExportExtension(format);  // always appended, as the save dialog's entry says
    busy_ = true;
    if (menuWaiter) menuWaiter->Show();
    const GridSnapshot snap = Snapshot();
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        const QString error = watcher->result();
        watcher->deleteLater();
        // A null string means success; any other string, even an empty one, is a failure shown
        // with its path.
        Finish(error.isNull(), error, path);
    });
    watcher->setFuture(QtConcurrent::run([snap, format, path] {
        QString error;
        if (ExportToFile(snap, format, path, &error)) return QString();
        // A failure with no reason still returns a non-null empty string, so Finish reports it as
        // failed.
        return error.isNull() ? QStringLiteral("") : error;
    }));
}
