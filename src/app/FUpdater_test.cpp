// The update window on Qt's offscreen platform: the version list as QTextBrowser shows it,
// the buttons, and a download from a real HTTP server on 127.0.0.1 that stays live and
// can be cancelled.
#include "app/FUpdater.h"
#include "base/UText.h"
#include "services/UUpdateSigning.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace qvb {
namespace {

using namespace std::chrono_literals;

// The colour of the first character of the block that holds `text`.
QColor ColourOf(QTextBrowser *browser, const QString &text)
{
    // Walks the document's blocks in order; the first block whose text contains `text` gives the
    // foreground of its first fragment. When no block matches, the default QColor is returned, so
    // the comparison fails instead of crashing.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        if (block.text().contains(text))
            return block.begin().fragment().charFormat().foreground().color();
    return {};
}

class UpdaterWindow : public ::testing::Test
{
protected:
    UpdaterWindow()
    {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        WriteDiskFile(FExe, "old program");
        // 2000000 bytes sent in 16384-byte chunks, each after 30 ms: 123 chunks and at least about
        // 3.7 s, so the bar can be seen between 0 and its maximum.
        FSigned = SignUpdateContent(Noise(2000000, 3), FKey, "");
        FServer.Get("/qvbexplorer", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                FSigned.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    // FReleased is atomic because the server's threads read it without a lock.
                    std::this_thread::sleep_for(30ms); // slow enough to watch
                    if (FReleased)
                        return false;
                    sink.write(FSigned.data() + offset,
                               std::min<std::size_t>(16384, FSigned.size() - offset));
                    return true;
                });
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(1ms);

        TUpdaterEnvironment environment;
        environment.executablePath = FExe;
        environment.own = TVersionNumbers{1, 2, 0, 0};
        environment.ownText = u"1.2.0.0";
        environment.key = FKey.publicKey;
        // dispatch and log are left unset, so the presenter's defaults for the running program are
        // used and events go through Qt's interface thread.
        environment.canReplace = [] { return true; };
        environment.postpone = [this] { ++FPostponed; };
        FForm = std::make_unique<TAutoUpdaterForm>(environment);
    }

    ~UpdaterWindow() override
    {
        // The window goes first; setting FReleased then makes further provider calls end their
        // response so the server can stop.
        FForm.reset();
        FReleased = true;
        FServer.stop();
        FThread.join();
    }

    std::shared_ptr<const TUpdateInfo> Info()
    {
        // 1.10 is newer and has a size; 1.2 equals the own version, so its entry is grey.
        return TUpdateInfo::Parse(R"([{"version": "1.10", "url": "http://127.0.0.1:)" +
                                  std::to_string(FPort) + R"(/qvbexplorer", "hash": ")" +
                                  Sha3HexDigest(FSigned) + R"(", "size": )" +
                                  std::to_string(FSigned.size()) +
                                  R"(, "changes": "<ul><li>Faster lists</li></ul>"},
                                     {"version": "1.2", "size": 1000, "changes": "<p>Current one</p>"}])");
    }

    TTemporaryFolder FFolder{"qvb-updater-window"};
    std::string FExe = FFolder / "qvbexplorer";
    TUpdateSigningKey FKey = MakeUpdateSigningKey();
    std::string FSigned;
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::atomic<bool> FReleased{false};
    int FPostponed = 0;
    std::unique_ptr<TAutoUpdaterForm> FForm;
};

TEST_F(UpdaterWindow, VersionListNewerInBlueOlderInGrey)
{
    FForm->Logic().ShowUpdater(Info());
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Software Update"));
    EXPECT_EQ(FForm->StatusLabel()->text(), QStringLiteral("Nouvelle mise à jour"));
    EXPECT_EQ(FForm->SignatureLabel()->text(), QStringLiteral("Exécutable NON SIGNE"));
    const QString text = FForm->HtmlViewer()->toPlainText();
    // About 2 MB / 1048576 shows as 1.91 MB.
    EXPECT_TRUE(text.contains(QStringLiteral("Version 1.10 (1.91 MB)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Faster lists")));
    // The viewer must render the HTML, not show its source.
    EXPECT_FALSE(text.contains(QStringLiteral("<h1>"))); // a page, not its source
    // #008 comes from the style sheet's h1 rule; the `.older` rule turns both the heading and the
    // notes of 1.2 to #777.
    EXPECT_EQ(ColourOf(FForm->HtmlViewer(), QStringLiteral("Version 1.10")), QColor(0, 0, 0x88));
    EXPECT_EQ(ColourOf(FForm->HtmlViewer(), QStringLiteral("Version 1.2")),
              QColor(0x77, 0x77, 0x77));
    EXPECT_EQ(ColourOf(FForm->HtmlViewer(), QStringLiteral("Current one")),
              QColor(0x77, 0x77, 0x77));
    EXPECT_FALSE(FForm->DownloadProgress()->isVisible());

    // "Plus tard" hides the window and calls postpone once.
    QTest::mouseClick(FForm->LaterButton(), Qt::LeftButton);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FPostponed, 1);
}

TEST_F(UpdaterWindow, DownloadKeepsTheWindowLiveAndCancels)
{
    FForm->Logic().ShowUpdater(Info());
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    QTest::mouseClick(FForm->InstallButton(), Qt::LeftButton);
    EXPECT_FALSE(FForm->InstallButton()->isEnabled());
    EXPECT_EQ(FForm->LaterButton()->text(), QStringLiteral("Annuler"));
    EXPECT_FALSE(FForm->IgnoreButton()->isVisible());
    EXPECT_TRUE(FForm->DownloadProgress()->isVisible());
    // the interface thread goes on while the bytes arrive: the bar moves
    EXPECT_TRUE(QTest::qWaitFor([&] { return FForm->DownloadProgress()->value() > 0; }, 20000));
    // Still below the maximum, so the cancel below happens mid-download.
    EXPECT_LT(FForm->DownloadProgress()->value(), FForm->DownloadProgress()->maximum());

    // While downloading, this button cancels: the window stays, the offer returns, the file is
    // unchanged and postpone is not called.
    QTest::mouseClick(FForm->LaterButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FForm->Logic().Downloading(); }, 5000));
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_TRUE(FForm->InstallButton()->isEnabled());
    EXPECT_EQ(FForm->LaterButton()->text(), QStringLiteral("Plus tard"));
    EXPECT_FALSE(FForm->DownloadProgress()->isVisible());
    EXPECT_EQ(ReadDiskFile(FExe), "old program");
    EXPECT_EQ(FPostponed, 0);
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    // Offscreen unless a platform was chosen, so the tests run without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any fixture builds a widget.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
