// The update window's behaviour over a recording view, with installations against a real
// HTTP server on 127.0.0.1 and a throw-away signing key.
#include "app/FUpdaterLogic.h"
#include "base/UText.h"
#include "services/UUpdateSigning.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestFiles.h"

#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace qvb {
namespace {

using namespace std::chrono_literals;

// Own version 1.2 decides the classes: 1.10 is newer and has a size, so it alone stays un-grey;
// 1.9 is newer but has no size; 1.2 is not newer; 1.0 has size 0. Sizes print in kB from bytes /
// 1024, e.g. 1536 gives 1.5 and 2048 gives 2.0, and an entry without "changes" prints "undefined".
TEST(VersionPage, EntriesNewerWithASizeAreHighlightedTheOthersGrey)
{
    const auto info = TUpdateInfo::Parse(
        R"([{"version": "1.10", "size": 1536, "changes": "<ul><li>new</li></ul>"},
            {"version": "1.9", "changes": "<ul><li>newer, no size</li></ul>"},
            {"version": "1.2", "size": 2048},
            {"version": "1.0", "size": 0, "changes": "<p>first</p>"}])");
    EXPECT_EQ(
        BuildVersionPage(*info, {1, 2, 0, 0}),
        u"<style>h1 { font-size: 14px; color: #008; font-weight: normal; margin: 10px; "
        u"padding: 0; }ul { margin: 0 0 15px 0; }.older h1, .older { color: #777; }</style>"
        u"<div><h1>Version 1.10 <small>(1.5 kB)</small></h1>\r\n<ul><li>new</li></ul>\r\n</div>\r\n"
        u"<div class=\"older\"><h1>Version 1.9</h1>\r\n<ul><li>newer, no "
        u"size</li></ul>\r\n</div>\r\n"
        u"<div class=\"older\"><h1>Version 1.2 <small>(2.0 "
        u"kB)</small></h1>\r\nundefined\r\n</div>\r\n"
        u"<div class=\"older\"><h1>Version 1.0</h1>\r\n<p>first</p>\r\n</div>\r\n");
    // A "changes" value that is an object must raise EUpdateInfo instead of being written into the
    // page.
    EXPECT_THROW(BuildVersionPage(*TUpdateInfo::Parse(R"([{"changes": {}}])"), {}), EUpdateInfo);
}

TEST(VersionPage, FontFollowsThePixelsPerInchAndLinksMustBeWebAddresses)
{
    EXPECT_EQ(VersionPageFontSize(96), 9);
    // 120 x 9 = 1080 and 1080 / 96 = 11.25, cut to 11; likewise 144 gives 13.5, cut to 13.
    EXPECT_EQ(VersionPageFontSize(120), 11);
    EXPECT_EQ(VersionPageFontSize(144), 13);
    // The scheme is accepted in capitals as well.
    for (const char16_t *good : {u"http://a/x", u"HTTPS://updates.example/v/1.10/qvbexplorer"})
        EXPECT_TRUE(IsWebAddress(good)) << Utf16ToUtf8(good);
    // Refused: empty, no scheme, other schemes, a scheme with no server, and an address holding a
    // space.
    for (const char16_t *bad : {u"", u"undefined", u"file:///etc/passwd", u"http://", u"http:///x",
                                u"javascript:alert(1)", u"ftp://a/b", u"http://a/b c"})
        EXPECT_FALSE(IsWebAddress(bad)) << Utf16ToUtf8(bad);
}

// Records what the logic asks of the window.
class TRecordingView : public IUpdaterView
{
public:
    void SetStatusText(const std::u16string &text) override { status = text; }
    void SetWhichVersionText(const std::u16string &text) override { whichVersion = text; }
    void SetSignatureText(const std::u16string &text) override { signature = text; }
    void SetNoticeText(const std::u16string &text) override { notice = text; }
    void SetPage(const std::u16string &html, int fontPixels) override
    {
        page = html;
        pageFont = fontPixels;
        ++pageLoads;
    }
    void SetInstallButton(const std::u16string &caption, bool enabled) override
    {
        install = caption;
        installEnabled = enabled;
    }
    void SetLaterButton(const std::u16string &caption, bool visible) override
    {
        later = caption;
        laterVisible = visible;
    }
    void SetIgnoreButton(const std::u16string &caption, bool visible) override
    {
        ignore = caption;
        ignoreVisible = visible;
    }
    // A position is recorded only while the bar is shown, so `progress` lists what the user could
    // have seen.
    void SetProgress(bool visible, std::int64_t maximum, std::int64_t position) override
    {
        progressVisible = visible;
        progressMaximum = maximum;
        if (visible)
            progress.push_back(position);
    }
    void ShowError(const std::u16string &message) override
    {
        messages.push_back(u"error: " + message);
    }
    void ShowInformation(const std::u16string &message) override
    {
        messages.push_back(u"information: " + message);
    }
    void OpenURL(const std::u16string &url) override { opened.push_back(url); }
    void CloseWindow() override { ++closed; }

    std::u16string status, whichVersion, signature, notice, page, install, later, ignore;
    int pageFont = 0;
    // Counts SetPage calls, so a test can prove that FormResize skipped a reload.
    int pageLoads = 0;
    bool installEnabled = false, laterVisible = false, ignoreVisible = false,
         progressVisible = false;
    std::int64_t progressMaximum = 0;
    std::vector<std::int64_t> progress;
    std::vector<std::u16string> messages;
    std::vector<std::u16string> opened;
    int closed = 0;
};

// The executable's content before any install; tests expect it still in place after a refused or
// cancelled download, and in the backup file after a successful one.
const std::string kOldProgram = "#!/bin/sh\necho old\n";

class Updater : public ::testing::Test
{
protected:
    Updater()
    {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        WriteDiskFile(FExe, kOldProgram);
        // 400000 bytes of noise signed with the throw-away key; the server sends these bytes and
        // Info advertises their size and digest.
        FSigned = SignUpdateContent(Noise(400000, 7), FKey, "");
        FServer.Get("/qvbexplorer", [this](const httplib::Request &, httplib::Response &res) {
            // Each call sends at most 65536 bytes from `offset`, so the body goes out in 7 chunks
            // (6 full, then 6784 bytes). With FSlow each chunk first waits 20 ms, which leaves
            // room for a cancel. Once FReleased is set, returning false ends the response, so
            // teardown does not wait for the whole body.
            res.set_content_provider(
                FSigned.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    std::unique_lock<std::mutex> lock(FMutex);
                    FChanged.wait_for(lock, FSlow ? 20ms : 0ms, [this] { return FReleased; });
                    if (FReleased)
                        return false;
                    sink.write(FSigned.data() + offset,
                               std::min<std::size_t>(65536, FSigned.size() - offset));
                    return true;
                });
        });
        // A free loopback port; Info puts it into the entry's address.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Waits until the server listens, so the first request is not refused.
        while (!FServer.is_running())
            std::this_thread::sleep_for(1ms);
    }

    ~Updater() override
    {
        // The presenter goes first so that any installation still running ends before the server
        // stops. FReleased is then set under FMutex and FChanged is signalled, which wakes
        // provider callbacks blocked in wait_for so they return false and stop() and join() can
        // finish.
        FLogic.reset();
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FReleased = true;
        }
        FChanged.notify_all();
        FServer.stop();
        FThread.join();
    }

    // Each call replaces FLogic, dropping the previous presenter. Every hook records into the
    // fixture, and canReplace returns the fixed answer given.
    TUpdaterPresenter &Logic(bool canReplace = true)
    {
        TUpdaterEnvironment environment;
        environment.executablePath = FExe;
        environment.own = TVersionNumbers{1, 2, 0, 0};
        environment.ownText = u"1.2.0.0";
        environment.key = FKey.publicKey;
        environment.canReplace = [canReplace] { return canReplace; };
        environment.postpone = [this] { FEvents.push_back(u"postpone"); };
        environment.ignore = [this](std::u16string_view version) {
            FEvents.push_back(u"ignore " + std::u16string(version));
        };
        environment.installed = [this] { FEvents.push_back(u"installed"); };
        // Queues the installation's events instead of running them; nothing runs until
        // RunWhileDownloading pops them, which makes the test thread act as the interface thread.
        // FChanged is shared with the server callbacks, so notify_all wakes both kinds of waiter.
        environment.dispatch = [this](std::function<void()> work) {
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FQueue.push_back(std::move(work));
            }
            FChanged.notify_all();
        };
        environment.log = [this](std::u16string_view message) { FLog.emplace_back(message); };
        FLogic = std::make_unique<TUpdaterPresenter>(FView, environment);
        return *FLogic;
    }

    // The newest entry points at the local server unless `url` is given, and its hash is the
    // caller's, so a test can pass a digest that will not match. The second entry, 1.2, carries
    // only a version.
    std::shared_ptr<const TUpdateInfo> Info(const std::string &hash, const std::string &url = {})
    {
        const std::string address =
            url.empty() ? "http://127.0.0.1:" + std::to_string(FPort) + "/qvbexplorer" : url;
        return TUpdateInfo::Parse(R"([{"version": "1.10", "url": ")" + address + R"(", "hash": ")" +
                                  hash + R"(", "size": )" + std::to_string(FSigned.size()) +
                                  R"(, "changes": "<p>faster</p>"}, {"version": "1.2"}])");
    }

    // Runs the queued events as the interface thread would, while the download runs.
    void RunWhileDownloading(const std::function<void()> &onProgress = {})
    {
        // A 30 s deadline makes a stuck download fail the assertion below instead of hanging the
        // test.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (FLogic->Downloading() && std::chrono::steady_clock::now() < deadline) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                // The 20 ms timeout lets the loop re-check Downloading() even when no event
                // arrives.
                FChanged.wait_for(lock, 20ms, [this] { return !FQueue.empty(); });
                if (FQueue.empty())
                    continue;
                work = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // The event runs after the lock is released, so FMutex is not held while the presenter
            // handles it.
            work();
            // The callback fires only when an event has left a positive position and the download
            // is still running, so a cancel made from it lands mid-download.
            if (onProgress && FLogic->Downloading() && !FView.progress.empty() &&
                FView.progress.back() > 0)
                onProgress();
        }
        ASSERT_FALSE(FLogic->Downloading());
    }

    TTemporaryFolder FFolder{"qvb-updater"};
    std::string FExe = FFolder / "qvbexplorer";
    TUpdateSigningKey FKey = MakeUpdateSigningKey();
    std::string FSigned;
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FReleased = false;
    bool FSlow = false;
    std::deque<std::function<void()>> FQueue;
    TRecordingView FView;
    std::vector<std::u16string> FEvents;
    std::vector<std::u16string> FLog;
    std::unique_ptr<TUpdaterPresenter> FLogic;
};

TEST_F(Updater, ShowsTheOfferAndItsButtonsCloseAndRearm)
{
    Logic().FormCreate();
    // The executable written by the fixture carries no signature.
    EXPECT_EQ(FView.signature, u"Exécutable NON SIGNE");
    FLogic->ShowUpdater(Info(Sha3HexDigest(FSigned)));
    EXPECT_EQ(FView.status, u"Nouvelle mise à jour");
    EXPECT_EQ(FView.whichVersion,
              u"Une nouvelle version 1.10 est disponible (vous avez la 1.2.0.0)");
    EXPECT_EQ(FView.install, u"Installer");
    EXPECT_TRUE(FView.installEnabled);
    EXPECT_EQ(FView.later, u"Plus tard");
    EXPECT_EQ(FView.ignore, u"Ignorer");
    EXPECT_TRUE(FView.laterVisible && FView.ignoreVisible);
    EXPECT_TRUE(FView.notice.empty());
    EXPECT_NE(FView.page.find(u"<div><h1>Version 1.10 <small>(390.7 kB)</small></h1>"),
              std::u16string::npos);
    // Before any FormResize the page is loaded with 12 px.
    EXPECT_EQ(FView.pageFont, 12);

    // 96 gives size 9, which the presenter already holds, so the page is not reloaded; 144 gives
    // 13 and reloads it, and the view then gets 17.
    FLogic->FormResize(96); // the same font: no reload
    EXPECT_EQ(FView.pageLoads, 1);
    FLogic->FormResize(144);
    EXPECT_EQ(FView.pageLoads, 2);
    EXPECT_EQ(FView.pageFont, 17);

    FLogic->LaterClick();
    FLogic->IgnoreClick();
    // "Plus tard" and "Ignorer" each close the window; the first calls postpone, the second calls
    // ignore with the newest entry's version.
    EXPECT_EQ(FView.closed, 2);
    EXPECT_EQ(FEvents, (std::vector<std::u16string>{u"postpone", u"ignore 1.10"}));

    // The same content signed under a signer name; a new presenter then reports that name.
    WriteDiskFile(FExe, SignUpdateContent(kOldProgram, FKey, "Velmora Test"));
    Logic().FormCreate();
    EXPECT_EQ(FView.signature, u"Exécutable signé par \"Velmora Test\"");
}

TEST_F(Updater, InstallsAndAsksForARestart)
{
    Logic().ShowUpdater(Info(Sha3HexDigest(FSigned)));
    FLogic->InstallClick();
    EXPECT_TRUE(FLogic->Downloading());
    // The install switches the buttons: a disabled download caption, "Annuler" in place of "Plus
    // tard", Ignorer hidden, and a bar whose maximum is the advertised size.
    EXPECT_EQ(FView.install, u"Téléchargement...");
    EXPECT_FALSE(FView.installEnabled);
    EXPECT_EQ(FView.later, u"Annuler");
    EXPECT_FALSE(FView.ignoreVisible);
    EXPECT_EQ(FView.progressMaximum, static_cast<std::int64_t>(FSigned.size()));
    RunWhileDownloading();
    EXPECT_EQ(FView.messages,
              (std::vector<std::u16string>{u"information: Mise à jour effectuée vers une version "
                                           u"signée par \"Velmora\".\r\n\r\nMerci de relancer "
                                           u"qvbexplorer."}));
    EXPECT_EQ(FEvents, std::vector<std::u16string>{u"installed"});
    EXPECT_EQ(FView.closed, 1);
    // More than one visible position shows the bar moved during the download.
    EXPECT_GT(FView.progress.size(), 1u);
    // The downloaded bytes replace the executable, and the old content is kept at
    // UpdateBackupPath.
    EXPECT_EQ(ReadDiskFile(FExe), FSigned);
    EXPECT_EQ(ReadDiskFile(UpdateBackupPath(FExe)), kOldProgram);
}

TEST_F(Updater, RefusedDownloadIsSaidLoggedAndLeavesTheProgram)
{
    // The digest of other content makes the check fail after the download.
    Logic().ShowUpdater(Info(Sha3HexDigest("something else")));
    FLogic->InstallClick();
    RunWhileDownloading();
    EXPECT_EQ(FView.messages, std::vector<std::u16string>{
                                  u"error: Invalid content downloaded, SHA-3 check failed."});
    EXPECT_EQ(FView.closed, 1);
    EXPECT_TRUE(FEvents.empty());
    // The failure is logged once and the executable is left as it was.
    ASSERT_EQ(FLog.size(), 1u);
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);
    EXPECT_FALSE(FView.progressVisible);

    // an address that is not a web address is never followed
    FView.messages.clear();
    // A file: address starts no download: one message is shown and nothing is handed to the
    // browser.
    Logic().ShowUpdater(Info(Sha3HexDigest(FSigned), "file:///etc/passwd"));
    FLogic->InstallClick();
    EXPECT_FALSE(FLogic->Downloading());
    ASSERT_EQ(FView.messages.size(), 1u);
    EXPECT_TRUE(FView.opened.empty());
}

TEST_F(Updater, CancelBringsTheOfferBack)
{
    // Slow chunks so that the cancel arrives between two of them.
    FSlow = true;
    Logic().ShowUpdater(Info(Sha3HexDigest(FSigned)));
    FLogic->InstallClick();
    // LaterClick during a download is the cancel.
    RunWhileDownloading([&] { FLogic->LaterClick(); }); // "Annuler"
    // A cancel shows no message, keeps the window open and restores the offer's buttons.
    EXPECT_TRUE(FView.messages.empty());
    EXPECT_EQ(FView.closed, 0);
    EXPECT_EQ(FView.install, u"Installer");
    EXPECT_TRUE(FView.installEnabled);
    EXPECT_EQ(FView.later, u"Plus tard");
    EXPECT_TRUE(FView.laterVisible && FView.ignoreVisible);
    EXPECT_FALSE(FView.progressVisible);
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);

    // closing the window during a download ends it too
    FLogic->InstallClick();
    ASSERT_TRUE(FLogic->Downloading());
    // CloseRequested ends the download before it returns, and it calls neither postpone nor
    // ignore.
    FLogic->CloseRequested();
    EXPECT_FALSE(FLogic->Downloading());
    EXPECT_TRUE(FEvents.empty());
}

TEST_F(Updater, ProgramFolderNotWritableOffersTheDownloadPage)
{
    // canReplace false: the window offers the download page instead of an install.
    Logic(false).ShowUpdater(Info(Sha3HexDigest(FSigned)));
    EXPECT_NE(FView.notice.find(u"gestionnaire de paquets"), std::u16string::npos);
    EXPECT_EQ(FView.install, u"Télécharger...");
    // The entry's address is opened in the browser, the window closes, and postpone is called;
    // nothing is downloaded.
    FLogic->InstallClick();
    EXPECT_FALSE(FLogic->Downloading());
    ASSERT_EQ(FView.opened.size(), 1u);
    EXPECT_NE(FView.opened[0].find(u"/qvbexplorer"), std::u16string::npos);
    EXPECT_EQ(FView.closed, 1);
    EXPECT_EQ(FEvents, std::vector<std::u16string>{u"postpone"});
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);
}

} // namespace
} // namespace qvb
