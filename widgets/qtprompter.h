#pragma once

#include "platform/platform.h"

class QWidget;
namespace zuva {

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
