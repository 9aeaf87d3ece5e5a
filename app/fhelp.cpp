#include "fhelp.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QVBoxLayout>

TfmHelp* fmHelp = nullptr;

TfmHelp::TfmHelp(QWidget* parent)
    : TPage(QStringLiteral("fmHelp"), QStringLiteral("Инструкция по работе с программой (F1)"),
            parent) {
    resize(573, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnURL = new QFrame(this);
    pnURL->setObjectName(QStringLiteral("pnURL"));
    pnURL->setFrameShape(QFrame::Panel);
    pnURL->setFrameShadow(QFrame::Sunken);
    pnURL->setFixedHeight(32);
    auto* top = new QHBoxLayout(pnURL);
    top->setContentsMargins(4, 2, 4, 2);
    btGotoIndex = new QPushButton(QStringLiteral("Оглавление"), pnURL);
    btGotoIndex->setObjectName(QStringLiteral("btGotoIndex"));
    top->addWidget(btGotoIndex);
    top->addStretch(1);
    connect(btGotoIndex, &QPushButton::clicked, this, &TfmHelp::btGotoIndexClick);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(true);
    Browser->setSearchPaths({QStringLiteral(":/help")});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(15);
    StatusBar1->setSizeGripEnabled(false);

    layout->addWidget(pnURL);
    layout->addWidget(Browser, 1);
    layout->addWidget(StatusBar1);

    ShowPage(QStringLiteral("index.htm"));
}

TfmHelp::~TfmHelp() {
    if (fmHelp == this) fmHelp = nullptr;
}

void TfmHelp::ShowPage(const QString& page) {
    // The pages live in the program's resources; relative links between them
    // and to the pictures resolve against the same folder.
    Browser->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
}

void TfmHelp::btGotoIndexClick() { ShowPage(QStringLiteral("index.htm")); }

void TfmHelp::FormShow() { ShowPage(QStringLiteral("index.htm")); }
