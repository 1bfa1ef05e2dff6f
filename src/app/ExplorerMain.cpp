// qvbexplorer [ARCHIVE]: the explorer. Start order: the application services (text rules,
// crash reporters, error log, "Application Startup", the application exception
// handler), the update check, the application's title, the main window (which opens
// ARCHIVE when it names an existing file), the event loop; then the picture viewers
// close and the services stop.
#include "app/FExplorer.h"
#include "app/FUpdater.h"
#include "base/UTemporaryFile.h"
#include "base/UText.h"
#include "services/UErrorLog.h"
#include "services/UMultiLang.h"
#include "services/USettings.h"
#include "ui/FCrashReport.h"
#include "ui/FPhotoViewer.h"
#include "ui/UGuardedApplication.h"
#include "ui/UStdDlgs.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

/// Set only in the environment of the end-to-end tests: "fault" raises an error that no
/// input explains from an event handler (the crash reporter takes over); "dialogs" ends
/// the program normally after a moment. With either, every message box and the crash
/// report window are answered, their texts written to stderr.
constexpr const char *kTestHookVariable = "QVBEXPLORER_TEST_HOOK";

void InstallTestHook(const std::string &mode, QWidget &mainWindow)
{
    auto *answerer = new QTimer(&mainWindow);
    QObject::connect(answerer, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *box = qobject_cast<qvb::TStdMessageDlg *>(widget)) {
                // the text as shown: translated, a complete message without its "!" marker
                std::fprintf(stderr, "message box: %s\n",
                             qvb::Utf16ToUtf8(qvb::TranslateText(box->MessageText)).c_str());
                box->reject();
            } else if (auto *form = qobject_cast<qvb::TCrashReportForm *>(widget)) {
                std::fprintf(stderr, "crash report window: %s\n",
                             form->MessageLabel()->text().toUtf8().constData());
                form->QuitButton()->click();
            }
        }
    });
    answerer->start(200);
    if (mode == "fault")
        QTimer::singleShot(300, [] {
            throw std::logic_error("Fault raised for the test by " +
                                   std::string(kTestHookVariable));
        });
    else
        QTimer::singleShot(1500, &mainWindow, [&mainWindow] { mainWindow.close(); });
}

/// The program's language: the setting [Options] Language ("en", "fr"), else the
/// desktop's locale; the dictionaries come from share/qvbexplorer/translations beside bin/
/// (the build tree and an installation alike). A damaged dictionary is logged and the
/// texts stay as written.
void ChooseLanguage()
{
    const std::u16string setting = qvb::ReadSetting(u"Options", u"Language", u"");
    qvb::SetProcessTargetLanguage(qvb::ChooseTargetLanguage(qvb::Utf16ToUtf8(setting)));
    const QString folder = QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/qvbexplorer/translations");
    try {
        qvb::LoadDictionaries(folder.toStdString());
    } catch (const std::exception &error) {
        qvb::LogMessage(u"ERRMSG: " + qvb::Utf8ToUtf16(error.what()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qvb::TGuardedApplication application(argc, argv);
    qvb::RemoveTemporaryFileOnSignal(); // an archive being created is not left half-written
    qvb::StartApplicationServices(qvb::QtApplicationServicesHooks());
    qvb::InstallQtUpdateService(); // checks in the background; offline it only logs
    qvb::StartUpdateCheck(qvb::UpdateServerBaseURL() + std::u16string(qvb::kUpdateCheckQuery),
                          true);
    QApplication::setApplicationName(QStringLiteral("QVBExplorer"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillvault.qvbexplorer"));
    ChooseLanguage();
    QApplication::setQuitOnLastWindowClosed(false); // the main window ends the program

    qvb::TExplorerWindow window(QCoreApplication::applicationFilePath().toStdString());
    qvb::SetViewerErrorHandler([&window](const std::u16string &text) {
        qvb::LogMessage(u"ERRMSG: " + text);
        window.ShowErrorMessage(text);
    });
    window.show();
    if (const char *hook = std::getenv(kTestHookVariable))
        InstallTestHook(hook, window);
    window.Logic().FormCreate(argc > 1 ? argv[1] : "");

    const int code = QApplication::exec();
    qvb::CloseAllPhotoViewers();
    qvb::SetViewerErrorHandler({});
    qvb::StopApplicationServices();
    return code;
}
