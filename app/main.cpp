#include "f_about.h"
#include "fmain.h"
#include "platform.h"
#include "qtprompter.h"
#include "screenshots.h"
#include "zuvaapplication.h"

#include <QCommandLineParser>
#include <QTimer>

#include <exception>

int main(int argc, char** argv) {
    ZuvaApplication app(argc, argv);
    QtPrompter prompter;
    zuva::setPrompter(&prompter);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("ZUVA: испытание на устойчивость к "
                                                    "радиочастотному электромагнитному полю"));
    parser.addHelpOption();
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Сохранить снимки всех страниц в папку и выйти."), QStringLiteral("dir"));
    parser.addOption(screenshots);
    parser.process(app);

    int rc = 0;
    try {
        CreateApplicationForms();
        fmMain->show();
        if (parser.isSet(screenshots)) {
            const QString dir = parser.value(screenshots);
            QTimer::singleShot(0, fmMain, [dir] {
                const bool ok = TakeScreenshots(dir);
                fmMain->close();
                QCoreApplication::exit(ok ? 0 : 1);
            });
        }
        rc = app.exec();
    } catch (const std::exception& e) {
        ZuvaApplication::ShowException(QString::fromLocal8Bit(e.what()));
        return 1;
    } catch (...) {
        ZuvaApplication::ShowException(QString());
        return 1;
    }
    DestroyApplicationForms();
    zuva::setPrompter(nullptr);
    return rc;
}
