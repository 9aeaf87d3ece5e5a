/*
 * Shows the operator's instructions: HTML pages compiled into the program's Qt resources,
 * displayed in a text browser under a bar with a contents button. The browser opens no link
 * itself. Each click goes to BrowserAnchorClicked, which either steps back in the history or
 * resolves the link against the current page, and follows it only while it stays inside the
 * resources. One image name is answered with a picture drawn by the program. Each construction,
 * and each show of the page, loads the contents page; the global fmHelp tracks the live instance.
 */
#include "fhelp.h"

#include "widgets/artwork.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QVBoxLayout>

TfmHelp* fmHelp = nullptr;

// The pages are compiled into a static library: register them explicitly.
static void InitHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace {

// The help view: pages from the program's resources; the picture of the probe
// positions is drawn by the program.
class THelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // Matches the file name in any folder, so a page anywhere asking for pole4.jpg gets the drawn
    // picture. Every other request, pages and other images included, goes to the default loader.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource && name.fileName() == QLatin1String("pole4.jpg"))
            return artwork::PointPicture(4, 3, 2.0).toImage();
        return QTextBrowser::loadResource(type, name);
    }
};

}  // namespace

TfmHelp::TfmHelp(QWidget* parent)
    : zuva::CPage(QStringLiteral("fmHelp"),
                  QStringLiteral("Инструкция по работе с программой (F1)"), parent) {
    InitHelpResources();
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

    Browser = new THelpBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    // With automatic opening off, anchorClicked becomes the only way a link is followed, so
    // BrowserAnchorClicked decides which links load.
    Browser->setOpenLinks(false);
    connect(Browser, &QTextBrowser::anchorClicked, this, &TfmHelp::BrowserAnchorClicked);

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

void TfmHelp::BrowserAnchorClicked(const QUrl& link) {
    // The back link is checked before resolving, because resolving would turn it into a path under
    // the current page's scheme.
    if (link.scheme() == QLatin1String("zuva") && link.path() == QLatin1String("back")) {
        Browser->backward();
        return;
    }
    // Example: "page2.htm" clicked on qrc:/help/index.htm becomes qrc:/help/page2.htm and is
    // shown. An http link keeps its own scheme and is ignored.
    const QUrl target = Browser->source().resolved(link);
    if (target.scheme() == QLatin1String("qrc")) Browser->setSource(target);
}

void TfmHelp::btGotoIndexClick() {
    ShowPage(QStringLiteral("index.htm"));
}

// Each show returns to the contents, so the page the operator was reading is not kept between
// shows.
void TfmHelp::FormShow() {
    ShowPage(QStringLiteral("index.htm"));
}
