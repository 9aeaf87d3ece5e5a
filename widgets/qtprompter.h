#pragma once

#include "platform/platform.h"

class QWidget;
namespace zuva {

// Where a file dialog opens: `dir` (a folder or a file name) where it still
// is, else the folder chosen last in any file dialog, else the user's
// documents; never the program's own folder.
QString DialogStartPath(const QString& dir);
// A file chosen in a dialog: its folder is where the next one opens.
void RememberDialogFolder(const QString& chosen);

// The real message boxes, file dialogs and beeps.
class CQtPrompter : public zuva::IPrompter {
public:
    zuva::MsgButton message(zuva::MsgIcon icon, const QString& caption, const QString& text,
                            zuva::MsgButtons buttons) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter) override;
    void beep() override;
};

}  // namespace zuva
