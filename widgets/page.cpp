/*
 * Runs the page's settings life cycle and groups the reports of failed settings writes. The show,
 * close, destroy and override calls decide when the page's property storage is read or written,
 * from shown_, keepShown_ and the storage's own loaded and saved flags. Every failed write goes to
 * ReportSettingsSaveFailure. That function shows a box at once or, while a CSettingsSaveBatch
 * exists, collects section names in file-level state until the outermost batch is destroyed.
 */
#include "page.h"

#include "platform/platform.h"

#include <QApplication>

zuva::CPage::CPage(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

zuva::CPropStorage& zuva::CPage::CreateStorage(const QString& section) {
    storage_ = std::make_unique<zuva::CPropStorage>(section);
    return *storage_;
}

void zuva::CPage::ShowForm() {
    if (!shown_) {
        // keepShown_ skips this one read after KeepSettingsAsShown on a hidden page, so the values
        // just written stay in the controls; clearing it makes later shows read again.
        if (storage_ && !keepShown_) storage_->Load();
        keepShown_ = false;
        shown_ = true;
        FormShow();
    }
    // Where it appears is the docking host's business (a page is only ever
    // seen as a tab of the main window).
}

void zuva::CPage::LoadSettingsBeforeOverride() {
    if (storage_ && !storage_->LoadedThisRun()) storage_->Load();
}

bool zuva::CPage::KeepSettingsAsShown() {
    if (!storage_) return true;
    // Only a page not yet shown must skip its next read; a shown page is read again only after a
    // close.
    keepShown_ = !shown_;
    if (storage_->Save()) return true;
    ReportSettingsSaveFailure(storage_->Section());
    return false;
}

void zuva::CPage::CloseForm() {
    if (shown_) {
        FormClose();
        shown_ = false;
    }
    SaveSettings();
    hide();
}

void zuva::CPage::PrepareDestroy() {
    if (storage_ && !storage_->SavedSinceLoad()) SaveSettings();
}

void zuva::CPage::SaveSettings() {
    // A section never read this run is not written, so an unread page's defaults cannot replace
    // what is stored.
    if (!storage_ || !storage_->LoadedThisRun()) return;
    if (!storage_->Save()) ReportSettingsSaveFailure(storage_->Section());
}

namespace {
int g_batchDepth = 0;
QStringList g_failedSections;

void ShowSettingsSaveFailure(const QStringList& sections) {
    QStringList quoted;
    for (const QString& s : sections) quoted << QStringLiteral("\"%1\"").arg(s);
    const QString text =
        sections.size() == 1
            ? QStringLiteral("Не удалось сохранить настройки раздела %1.").arg(quoted.first())
            : QStringLiteral("Не удалось сохранить настройки разделов %1.")
                  .arg(quoted.join(QStringLiteral(", ")));
    zuva::Prompter().message(zuva::MsgIcon::Error,
                             qApp ? qApp->property("title").toString() : QString(), text,
                             zuva::MsgOk);
}
}  // namespace

void ReportSettingsSaveFailure(const QString& section) {
    if (g_batchDepth > 0) {
        // Each failed section is listed once, however often it fails within the batch.
        if (!g_failedSections.contains(section)) g_failedSections << section;
        return;
    }
    ShowSettingsSaveFailure({section});
}

zuva::CSettingsSaveBatch::CSettingsSaveBatch() {
    ++g_batchDepth;
}

zuva::CSettingsSaveBatch::~CSettingsSaveBatch() {
    // Nested batches only lower the depth; the outermost one reports, and only when something
    // failed.
    if (--g_batchDepth > 0 || g_failedSections.isEmpty()) return;
    // The list is emptied before the modal box, so any report made while the box is open starts a
    // fresh list.
    const QStringList sections = g_failedSections;
    g_failedSections.clear();
    ShowSettingsSaveFailure(sections);
}
