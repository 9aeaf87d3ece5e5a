#pragma once

#include "platform/propstorage.h"

#include <QWidget>

#include <memory>

namespace zuva {

// A page form of the program: created once at start-up, docked as a tab while
// its side-bar section is current, floating and hidden otherwise, destroyed at
// exit. "Shown" here is the page's own state (docked and visible in its
// section), not whether its tab happens to be the active one.
//
// A page that keeps settings creates its storage (CreateStorage) and binds its
// stored controls; then its section is read on every show (before the page's
// own show handler, with the after-load handler in between), written on every
// close, and written when the page is destroyed unless a save has happened
// since the last read. A section never read during the run is never written.
class CPage : public QWidget {
    Q_OBJECT
public:
    CPage(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    bool PageShown() const { return shown_; }

    // Reads the settings, marks the page shown and runs its show handler.
    void ShowForm();
    // Runs the close handler, writes the settings, hides the page.
    void CloseForm();
    // Last words before the page is deleted: the settings, unless saved since
    // they were read.
    void PrepareDestroy();

    zuva::CPropStorage* Storage() const { return storage_.get(); }

    // The controls are about to be set from elsewhere (a run taken back
    // from its journal): reads the section first if this run has not, so
    // that what is set now is not read over later.
    void LoadSettingsBeforeOverride();
    // What the controls hold now becomes the section: written at once, and
    // the next show does not read the section over it (even when the write
    // was refused). False when the write was refused (the operator is told).
    bool KeepSettingsAsShown();

protected:
    zuva::CPropStorage& CreateStorage(const QString& section);

    // The form's own show and close handlers.
    virtual void FormShow() {}
    virtual void FormClose() {}

private:
    void SaveSettings();

    bool shown_ = false;
    bool keepShown_ = false;
    std::unique_ptr<zuva::CPropStorage> storage_;
};

}  // namespace zuva

// Tells the operator that a section's settings could not be written: at once,
// or, while a CSettingsSaveBatch exists, in one box when the outermost batch
// ends.
void ReportSettingsSaveFailure(const QString& section);

// Gathers the failed settings writes of one section switch (or of the
// program's close), so that the switch runs to its end and the operator gets
// one box for it.
namespace zuva {
class CSettingsSaveBatch {
public:
    CSettingsSaveBatch();
    ~CSettingsSaveBatch();
    CSettingsSaveBatch(const CSettingsSaveBatch&) = delete;
    CSettingsSaveBatch& operator=(const CSettingsSaveBatch&) = delete;
};
}  // namespace zuva
