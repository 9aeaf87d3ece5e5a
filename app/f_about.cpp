/*
 * Builds the splash window: a fixed 515×254 frameless window whose picture fills it, a grey bold
 * contact line pinned to the bottom-right corner, a loading label that starts hidden, and a close
 * button in the top-right corner. The global fAbout points at the live instance, and the
 * destructor clears it only when it still points here. Any close, by the button or otherwise,
 * hides the loading label first.
 */
#include "f_about.h"

#include "widgets/artwork.h"
#include "freport.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

TfAbout* fAbout = nullptr;

namespace {
// Creates a label owned by parent, with bold text in grey over a transparent background so the
// splash picture shows behind it.
QLabel* greyBold(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));
    return label;
}
}  // namespace

TfAbout::TfAbout(const QString& version, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fAbout"));
    setFixedSize(515, 254);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 515, 254);
    Image1->setPixmap(artwork::SplashPicture(version));

    RxLabel1 = greyBold(this, MakerContact());
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->adjustSize();
    // adjustSize must come first because the position subtracts the label's own size: a 200×16
    // label lands at (515−200−14, 254−16−10) = (301, 228).
    RxLabel1->move(515 - RxLabel1->width() - 14, 254 - RxLabel1->height() - 10);

    lbLoading = greyBold(this, QStringLiteral("L o a d i n g . . ."));
    lbLoading->setObjectName(QStringLiteral("lbLoading"));
    lbLoading->move(54, 224);
    lbLoading->adjustSize();
    lbLoading->hide();

    sbClose = new QToolButton(this);
    sbClose->setObjectName(QStringLiteral("sbClose"));
    sbClose->setText(QStringLiteral("X"));
    sbClose->setAutoRaise(true);
    sbClose->setGeometry(515 - 18, 0, 18, 18);
    QFont bf = sbClose->font();
    bf.setBold(true);
    sbClose->setFont(bf);
    sbClose->setStyleSheet(QStringLiteral("color: rgb(5, 97, 165);"));
    connect(sbClose, &QToolButton::clicked, this, &TfAbout::CloseClick);

    // Centres the window in the primary screen's free area; with no screen the window keeps its
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfAbout::~TfAbout() {
    // Deleting any other instance leaves the global untouched.
    if (fAbout == this) fAbout = nullptr;
}

void TfAbout::CloseClick() {
    close();
}

void TfAbout::closeEvent(QCloseEvent* event) {
    // A later show therefore displays the loading text only if the caller turns it on again, as
    // ShowSplash does.
    lbLoading->hide();
    QWidget::closeEvent(event);
}
