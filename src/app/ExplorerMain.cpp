// qvbexplorer [ARCHIVE]: the explorer. Start order: the application services (text rules,
// crash reporters, error log, "Application Startup", the application exception
// handler), the update check, the application's title, the main window (which opens
// ARCHIVE when it names an existing file), the event loop; then the picture viewers
// close and the services stop.
#include "app/FExplorer.h"
#include "base/UText.h"
#include "services/UErrorLog.h"
#include "ui/FCrashReport.h"
#include "ui/FPhotoViewer.h"
#include "ui/UGuardedApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

/// The background update check; it does nothing until the update service exists.
void StartUpdateCheck(const std::string & /*url*/, bool /*force*/)
{}

/// Set in the environment of the end-to-end test only: raise an error that no input
/// explains from an event handler, so that the crash reporter takes over.
constexpr const char *kFaultHookVariable = "QVBEXPLORER_TEST_FAULT";

} // namespace

int main(int argc, char **argv)
{
    qvb::TGuardedApplication application(argc, argv);
    qvb::StartApplicationServices(qvb::QtApplicationServicesHooks());
    StartUpdateCheck("/?exe=QVBExplorer", true);
    QApplication::setApplicationName(QStringLiteral("QVBExplorer"));
    QApplication::setQuitOnLastWindowClosed(false); // the main window ends the program

    qvb::TExplorerWindow window(QCoreApplication::applicationFilePath().toStdString());
    qvb::SetViewerErrorHandler([&window](const std::u16string &text) {
        qvb::LogMessage(u"ERRMSG: " + text);
        window.ShowErrorMessage(text);
    });
    window.show();
    window.Logic().FormCreate(argc > 1 ? argv[1] : "");
    if (std::getenv(kFaultHookVariable) != nullptr)
        QTimer::singleShot(100, [] {
            // once the crash report window shows, tell its message and close it
            QTimer::singleShot(500, [] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *form = qobject_cast<qvb::TCrashReportForm *>(widget);
                        form != nullptr && form->isVisible()) {
                        std::fprintf(stderr, "crash report window: %s\n",
                                     form->MessageLabel()->text().toUtf8().constData());
                        form->QuitButton()->click();
                    }
            });
            throw std::logic_error("Fault raised for the test by " +
                                   std::string(kFaultHookVariable));
        });

    const int code = QApplication::exec();
    qvb::CloseAllPhotoViewers();
    qvb::SetViewerErrorHandler({});
    qvb::StopApplicationServices();
    return code;
}
