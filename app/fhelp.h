#pragma once

#include "widgets/page.h"

class QPushButton;
class QStatusBar;
class QTextBrowser;
class QFrame;
class QUrl;

// Instructions for the operator: HTML pages kept inside the program.
class TfmHelp : public zuva::CPage {
    Q_OBJECT
public:
    explicit TfmHelp(QWidget* parent = nullptr);
    ~TfmHelp() override;

    void ShowPage(const QString& page);
    void btGotoIndexClick();
    // Follows a link of a page: "zuva:back" goes back in the history; other
    // links resolve against the current page.
    void BrowserAnchorClicked(const QUrl& link);

protected:
    void FormShow() override;

private:
    // The widgets (tests reach them through their page object by name).
    QFrame* pnURL = nullptr;
    QPushButton* btGotoIndex = nullptr;
    QTextBrowser* Browser = nullptr;
    QStatusBar* StatusBar1 = nullptr;
};

extern TfmHelp* fmHelp;
