/*
 * Tests of the help window. A breadth-first walk over the HTML pages in the ":/help/" resources
 * checks that every link and image resolves. Further tests drive FHelp's anchor handler to check
 * back, contents and section-return navigation, and that outside links are ignored.
 */
#include "app/fhelp.h"
#include "app/fmain.h"
#include "widgets/sidebar.h"
#include "support/appfixture.h"
#include "support/pages.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>

namespace {

// The file name of the browser's current source, which the tests compare against.
QString pageName() {
    return pages::Help::Browser()->source().fileName();
}

}  // namespace

class Help : public AppFixture {};

// Starts from index.htm and follows href and src attributes. .htm targets are queued, src targets
// are loaded as images through the browser, and other targets must exist as resources.
TEST_F(Help, EveryLinkFromTheContentsResolves) {
    QSet<QString> seen;
    QStringList queue{QStringLiteral("index.htm")};
    const QRegularExpression ref(QStringLiteral("(href|src)=\"([^\"]+)\""));
    int images = 0;
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        // seen stops pages that link to each other from being walked twice.
        if (seen.contains(page)) continue;
        seen.insert(page);
        QFile f(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>"))) << page.toStdString();
        for (auto it = ref.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            const QString target = m.captured(2);
            // zuva:back is handled by the window and is not a resource.
            if (target == QLatin1String("zuva:back")) continue;
            if (m.captured(1) == QLatin1String("src")) {
                const QVariant image = pages::Help::Browser()->loadResource(
                    QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/help/") + target));
                EXPECT_FALSE(image.value<QImage>().isNull()) << target.toStdString();
                ++images;
            } else if (target.endsWith(QLatin1String(".htm"))) {
                queue << target;
            } else {
                EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target))
                    << target.toStdString();
            }
        }
    }
    // Exactly seven distinct pages are reached from the contents.
    EXPECT_EQ(seen.size(), 7);  // every page is reachable
    EXPECT_GE(images, 1);
}

// Back returns to the previous page, and a contents link or GotoIndex returns to index.htm.
// Leaving the help section and coming back also shows index.htm.
TEST_F(Help, NavigationBackContentsAndSectionReturn) {
    fmMain->acHelp->trigger();
    EXPECT_EQ(pageName(), QStringLiteral("index.htm"));
    EXPECT_TRUE(pages::Help::Browser()->toPlainText().contains(QStringLiteral("ГОСТ Р 51317.4.3")));

    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("page01.htm")));
    EXPECT_EQ(pageName(), QStringLiteral("page01.htm"));
    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("page02.htm")));
    EXPECT_EQ(pageName(), QStringLiteral("page02.htm"));
    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("zuva:back")));  // "Назад"
    EXPECT_EQ(pageName(), QStringLiteral("page01.htm"));
    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("index.htm")));  // "На главную страницу"
    EXPECT_EQ(pageName(), QStringLiteral("index.htm"));

    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("const_field.htm")));
    pages::Help::GotoIndex();  // "Оглавление"
    EXPECT_EQ(pageName(), QStringLiteral("index.htm"));

    // Leaving the section on a clause page and coming back shows the contents.
    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("prilogenieD.htm")));
    fmMain->acGen->trigger();
    fmMain->acHelp->trigger();
    EXPECT_EQ(pageName(), QStringLiteral("index.htm"));
}

// An https link leaves the browser on the current page.
TEST_F(Help, LinksLeavingTheHelpAreIgnored) {
    fmMain->acHelp->trigger();
    fmHelp->BrowserAnchorClicked(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(pageName(), QStringLiteral("index.htm"));
}
