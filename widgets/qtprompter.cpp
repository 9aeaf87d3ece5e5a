/*
 * Backs the program's prompter interface with Qt widgets. message maps the program's icon and
 * button flags onto a modal QMessageBox under the active window and maps the clicked button back.
 * The two file dialogs open where DialogStartPath points, then RememberDialogFolder stores the
 * chosen file's folder in QSettings. All dialogs share one key, so each dialog starts where any
 * previous one ended.
 */
#include "qtprompter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace zuva;

MsgButton zuva::CQtPrompter::message(MsgIcon icon, const QString& caption, const QString& text,
                                     MsgButtons buttons) {
    QMessageBox box(QApplication::activeWindow());
    switch (icon) {
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    box.setWindowTitle(caption);
    box.setText(text);
    struct Choice {
        MsgButton ours;
        QMessageBox::StandardButton theirs;
        const char* text;
    };
    // One table serves both directions: flags to standard buttons, the program's captions onto
    // those buttons, and the clicked standard button back to a flag.
    const Choice choices[] = {{MsgYes, QMessageBox::Yes, "Да"},
                              {MsgNo, QMessageBox::No, "Нет"},
                              {MsgOk, QMessageBox::Ok, "OK"},
                              {MsgCancel, QMessageBox::Cancel, "Отмена"}};
    QMessageBox::StandardButtons std;
    for (const Choice& c : choices)
        if (buttons & c.ours) std |= c.theirs;
    // When no known flag is set, the box still gets an OK button so it can be closed.
    if (!std) std = QMessageBox::Ok;
    box.setStandardButtons(std);
    for (const Choice& c : choices)
        if (QAbstractButton* b = box.button(c.theirs)) b->setText(QString::fromUtf8(c.text));
    const int answer = box.exec();
    // A signal ends every event loop, the box's too: that is no answer.
    if (ProgramClosing()) return MsgNone;
    for (const Choice& c : choices)
        if (answer == c.theirs) return c.ours;
    // An answer not found in the table falls back to the most negative button offered: Cancel,
    // else No, else OK.
    return (buttons & MsgCancel) ? MsgCancel : (buttons & MsgNo) ? MsgNo : MsgOk;
}

namespace {
const char* const kLastFolderKey = "Dialogs/LastFolder";
}  // namespace

QString zuva::DialogStartPath(const QString& dir) {
    // A file or folder the caller names, where it still is; otherwise the
    // folder the operator used last, and never the program's own folder.
    if (!dir.isEmpty()) {
        const QFileInfo given(dir);
        // A path counts when its folder still exists, so a suggested new file name in an existing
        // folder is kept as given.
        if (given.exists() || given.absoluteDir().exists()) return dir;
    }
    const QString last = QSettings().value(QLatin1String(kLastFolderKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        if (dir.isEmpty()) return last;
        // Only the file name of `dir` is carried over: with dir "/gone/run.csv" and a remembered
        // "/data", the result is "/data/run.csv".
        return QDir(last).filePath(QFileInfo(dir).fileName());
    }
    const QString home = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location may be empty or missing, so the home folder is the last fallback.
    const QString start = QFileInfo(home).isDir() ? home : QDir::homePath();
    return dir.isEmpty() ? start : QDir(start).filePath(QFileInfo(dir).fileName());
}

void zuva::RememberDialogFolder(const QString& chosen) {
    // A cancelled dialog returns an empty string and leaves the remembered folder as it was.
    if (chosen.isEmpty()) return;
    // The chosen file's absolute folder is stored, not the file itself.
    QSettings().setValue(QLatin1String(kLastFolderKey), QFileInfo(chosen).absolutePath());
}

QString zuva::CQtPrompter::openFileName(const QString& caption, const QString& dir,
                                        const QString& filter, QString* selectedFilter) {
    // selectedFilter is passed straight through, so the caller learns which filter entry was
    // picked.
    const QString chosen = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), caption, DialogStartPath(dir), filter, selectedFilter);
    RememberDialogFolder(chosen);
    return chosen;
}

// The dialog does not ask before overwriting an existing file; that question, like the extension,
// is left to the caller.
QString zuva::CQtPrompter::saveFileName(const QString& caption, const QString& dir,
                                        const QString& filter, QString* selectedFilter) {
    // The extension is the caller's business (added by the chosen entry).
    const QString chosen =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, DialogStartPath(dir),
                                     filter, selectedFilter, QFileDialog::DontConfirmOverwrite);
    RememberDialogFolder(chosen);
    return chosen;
}

void zuva::CQtPrompter::beep() {
    QApplication::beep();
}
