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

    QFrame* pnURL = nullptr;
    QPushButton* btGotoIndex = nullptr;
    QTextBrowser* Browser = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    void ShowPage(const QString& page);
    void btGotoIndexClick();
    // Follows a link of a page: "zuva:back" goes back in the history; other
    // links resolve against the current page.
    void BrowserAnchorClicked(const QUrl& link);

protected:
    void FormShow() override;
};

extern TfmHelp* fmHelp;
