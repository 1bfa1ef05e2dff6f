// The crash report window and the Qt side of the exception handler, on Qt's offscreen
// platform with real events.
#include "services/UErrorLog.h"
#include "services/UFileUtils.h"
#include "ui/FCrashReport.h"
#include "ui/UGuardedApplication.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qvb {

/// Records the links the window hands to the desktop.
class TUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // The URLs are stored in the order the handlers receive them.
    std::vector<QUrl> urls;

public slots:
    // This must be a slot named Open, because setUrlHandler calls it by that name.
    void Open(const QUrl &url) { urls.push_back(url); }
};

namespace {

namespace fs = std::filesystem;

// Each test gets a report.xml in a folder named after the process id. The mailto and file links go
// to the recorder, so the desktop opens nothing.
class CrashWindow : public ::testing::Test
{
protected:
    CrashWindow()
    {
        fs::create_directories(FDir);
        // Binary mode keeps the \r\n exactly as written, which the clipboard test compares byte
        // for byte.
        std::ofstream(FReport, std::ios::binary) << "<?xml version=\"1.0\"?>\r\n<root/>";
        for (const char *scheme : {"mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, &FUrls, "Open");
    }
    // The handlers are removed in the destructor body, which runs before the FUrls member is
    // destroyed.
    ~CrashWindow() override
    {
        for (const char *scheme : {"mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
        fs::remove_all(FDir);
    }

    fs::path FDir = fs::temp_directory_path() / ("qvb-crashwindow-" + std::to_string(::getpid()));
    std::string FReport = (FDir / "report.xml").string();
    TUrlRecorder FUrls;
};

TEST_F(CrashWindow, ShortMessageSitsCentredInTheLabel)
{
    TCrashReportForm form;
    // The expectations below show the caption coming out translated and the tab becoming three
    // spaces.
    form.Prepare(u"Fichier\tintrouvable", u"EFOpenError", FReport);
    EXPECT_EQ(form.windowTitle(), "Rapport d'erreur");
    EXPECT_EQ(form.size(), QSize(618, 418));
    EXPECT_EQ(form.MessageLabel()->text(), "Fichier   introuvable");
    EXPECT_EQ(form.MessageLabel()->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_TRUE(form.MessageLabel()->wordWrap());
    EXPECT_TRUE(form.TextScrollBox()->isHidden());
    EXPECT_NE(form.TextScrollBox()->widget(), form.MessageLabel());
    form.show();
    // The label fills the message area: 618 - 2 * 10 = 598 wide, and 418 minus the 184 pixels of
    // fixed rows and borders = 234 high.
    EXPECT_EQ(form.MessageLabel()->width(), 598);
    EXPECT_EQ(form.MessageLabel()->height(), 234);
    EXPECT_TRUE(form.SendButton()->isDefault());
}

TEST_F(CrashWindow, LongMessageMovesIntoTheScrollBoxAtTheTopLeft)
{
    TCrashReportForm form;
    QString longMessage;
    // Sixty lines make the text taller than the 234-pixel message area, which forces the scroll
    // box layout.
    for (int i = 0; i < 60; ++i)
        longMessage +=
            QStringLiteral("Ligne %1 d'un message bien trop long pour la fenêtre\n").arg(i);
    form.Prepare(longMessage.toStdU16String(), u"EConvertError", FReport);
    form.show();
    EXPECT_FALSE(form.TextScrollBox()->isHidden());
    EXPECT_EQ(form.TextScrollBox()->widget(), form.MessageLabel());
    EXPECT_EQ(form.MessageLabel()->pos(), QPoint(0, 0));
    EXPECT_EQ(form.MessageLabel()->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_FALSE(form.MessageLabel()->wordWrap());
    // The label is taller than the viewport, which is why the vertical scroll bar shows.
    EXPECT_GT(form.MessageLabel()->height(), form.TextScrollBox()->viewport()->height());
    EXPECT_TRUE(form.TextScrollBox()->verticalScrollBar()->isVisible());

    // the same window taking a short message puts the label back
    form.Prepare(u"court", u"E", FReport);
    EXPECT_TRUE(form.TextScrollBox()->isHidden());
    // Sharing a parent with the scroll box proves the label is back in the message area, not left
    // inside the viewport.
    EXPECT_EQ(form.MessageLabel()->parentWidget(), form.TextScrollBox()->parentWidget());
    EXPECT_EQ(form.MessageLabel()->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
}

TEST_F(CrashWindow, PrintScreenPutsTheReportOnTheClipboard)
{
    TCrashReportForm form;
    form.Prepare(u"m", u"E", FReport);
    form.show();
    form.activateWindow();
    // The Print shortcut is window-scoped, so the key press counts only once the window is truly
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The clipboard is cleared so that text left by an earlier test cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&form, Qt::Key_Print);
    // The expected clipboard holds two notice lines, a blank line, then the report file's bytes as
    // written.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Merci de ne pas envoyer une capture d'écran mais le rapport ci-dessous.\r\n"
              "Please don't send a screenshot but the report below.\r\n\r\n"
              "<?xml version=\"1.0\"?>\r\n<root/>");
}

TEST_F(CrashWindow, ButtonsHandTheReportToTheDesktop)
{
    TCrashReportForm form;
    form.Prepare(u"Valeur & suite", u"EConvertError", FReport);
    form.show();
    QTest::mouseClick(form.DetailsButton(), Qt::LeftButton);
    ASSERT_EQ(FUrls.urls.size(), 1u);
    EXPECT_EQ(FUrls.urls[0], QUrl::fromLocalFile(QString::fromStdString(FReport)));
    EXPECT_TRUE(form.isVisible());

    QTest::mouseClick(form.SendButton(), Qt::LeftButton);
    ASSERT_EQ(FUrls.urls.size(), 2u);
    EXPECT_EQ(FUrls.urls[1].scheme(), "mailto");
    EXPECT_EQ(FUrls.urls[1].path(), "support@velmora.example");
    // The decoded query keeps the comparison readable. The expectation shows the message's &
    // arriving as _, so it cannot split the query.
    const QString query = FUrls.urls[1].query(QUrl::FullyDecoded);
    EXPECT_TRUE(query.startsWith("subject=ERR : EConvertError&body=**Saisissez"))
        << query.toStdString();
    EXPECT_TRUE(query.contains("Message de l'erreur : \r\nValeur _ suite&attachment=\"" +
                               QString::fromStdString(FReport) + "\""))
        << query.toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The timer fires inside the modal loop that RunCrashReportForm starts. There it finds the window
// through activeModalWidget and clicks Quit, which lets the call return.
TEST_F(CrashWindow, RunsModallyUntilQuit)
{
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TCrashReportForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->MessageLabel()->text(), "boom");
        QTest::mouseClick(form->QuitButton(), Qt::LeftButton);
    });
    RunCrashReportForm({u"boom", u"std::runtime_error", FReport});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An exception escaping an event handler, and one handed back by a worker thread, reach
// the services' handler on the interface thread.
class GuardedApplication : public ::testing::Test
{
protected:
    // TMPDIR points into the test folder, so the report is written at FDir/report.xml. The
    // terminator and the crash window are replaced by recorders, so no test process exits and no
    // window opens.
    GuardedApplication()
    {
        fs::create_directories(FDir);
        ::setenv("TMPDIR", FDir.c_str(), 1);
        TErrorLogSettings log;
        log.fileName = (FDir / "error.log").string();
        InitErrorLog(log);
        SetProcessTerminator([this](int code) { exitCodes.push_back(code); });
        SetCrashReportWindow([this](const TCrashReportRequest &request) {
            requests.push_back(request);
            threads.push_back(QThread::currentThread());
        });
        SetInterfaceThreadDispatcher(RunOnInterfaceThread);
        InstallApplicationExceptionHandler();
    }
    // Teardown undoes the constructor's settings in reverse order.
    ~GuardedApplication() override
    {
        RemoveApplicationExceptionHandler();
        SetInterfaceThreadDispatcher(nullptr);
        SetCrashReportWindow(nullptr);
        SetProcessTerminator(nullptr);
        ::unsetenv("TMPDIR");
        fs::remove_all(FDir);
    }

    fs::path FDir = fs::temp_directory_path() / ("qvb-guarded-" + std::to_string(::getpid()));
    std::vector<int> exitCodes;
    std::vector<TCrashReportRequest> requests;
    std::vector<QThread *> threads;
};

// Qt Widgets is built without exception support: an exception leaving a widget's own
// event code skips the destructors of Qt's frames on the way (harmless, as the process
// ends, but a leak checker sees it). These events reach notify() through Qt Core only.
class TThrowingObject : public QObject
{
public:
    // Only the User event type throws; every other event takes the normal path.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Bad magic in \"a.qvb\"");
        return QObject::event(event);
    }
};

TEST_F(GuardedApplication, ExceptionFromAnEventHandlerIsReported)
{
    TThrowingObject target;
    QEvent event(QEvent::User);
    // The exception is caught within sendEvent and handled at once: one request, one recorded exit
    // code and one error log line, with sendEvent returning false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].className, u"std::runtime_error");
    EXPECT_EQ(requests[0].message, u"Bad magic in \"a.qvb\"");
    EXPECT_EQ(requests[0].reportFileName, (FDir / "report.xml").string());
    EXPECT_NE(ReadFileBytes(requests[0].reportFileName).find("<Class>std::runtime_error</Class>"),
              std::string::npos);
    EXPECT_EQ(exitCodes, std::vector<int>{kCrashExitCode});
    EXPECT_NE(ReadFileBytes((FDir / "error.log").string())
                  .find(" - EXC - std::runtime_error - Bad magic"),
              std::string::npos);
}

TEST_F(GuardedApplication, ExceptionFromATimerIsReported)
{
    // qWaitFor below runs the event loop, and that is where the timer's lambda throws.
    QTimer::singleShot(0, [] { throw std::out_of_range("List index out of bounds (3)"); });
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests.size() == 1; }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, u"List index out of bounds (3)");
}

TEST_F(GuardedApplication, WorkerExceptionIsHandledOnTheInterfaceThread)
{
    std::thread worker([] {
        try {
            throw std::length_error("worker job failed");
        } catch (...) {
            HandleWorkerException(std::current_exception());
        }
    });
    // After join the exception has only been queued. The empty list below shows that the handling
    // waits for the interface thread's event loop, which qWaitFor then runs.
    worker.join();
    EXPECT_TRUE(requests.empty()); // queued, not yet handled
    EXPECT_TRUE(QTest::qWaitFor([this] { return requests.size() == 1; }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, u"worker job failed");
    // The crash window callback ran on the thread that owns the application, not on the worker.
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
}

} // namespace
} // namespace qvb

// The offscreen platform is the default unless the environment already names one. The application
// is created before the tests run, since widgets and the exception handler need it.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qvb::TGuardedApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "FCrashReport_test.moc"
