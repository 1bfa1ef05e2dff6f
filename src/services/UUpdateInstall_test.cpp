// Installing a new version: signatures made with a throw-away key, the installation in a
// temporary folder, and whole attempts against a real HTTP server on 127.0.0.1.
#include "base/UText.h"
#include "services/UUpdateSigning.h"
#include "testsupport/UTestData.h"
#include "testsupport/UTestFiles.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace qvb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each key is generated once per process, on first use. OtherKey is a second key, for signatures
// that must not verify with TestKey.
const TUpdateSigningKey &TestKey()
{
    static const TUpdateSigningKey key = MakeUpdateSigningKey();
    return key;
}

const TUpdateSigningKey &OtherKey()
{
    static const TUpdateSigningKey key = MakeUpdateSigningKey();
    return key;
}

// The old and new programs differ in their first lines and their lengths, so comparing a file with
// them tells which one it holds.
const std::string kOldProgram = "#!/bin/sh\necho old version\n" + Noise(5000, 1);
const std::string kNewContent = "#!/bin/sh\necho new version\n" + Noise(300000, 2);

std::string HashText(const std::string &bytes)
{
    return Sha3HexDigest(bytes);
}

// The names in a folder, recursively, relative to it.
std::set<std::string> Listing(const std::string &folder)
{
    std::set<std::string> names;
    // The listing is recursive, so leftover temporary files, backups and backup folders all show
    // up in comparisons.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

TEST(UpdateSignature, SignersOfSignedAndDamagedFiles)
{
    const std::string content = "program bytes " + Noise(1000, 3);
    // Signatures with a name, with an empty name, and with the fourth argument false. The unnamed
    // and bare cases are both expected to report the default signer.
    const std::string named = SignUpdateContent(content, TestKey(), "Éditeur de test");
    const std::string unnamed = SignUpdateContent(content, TestKey(), "");
    const std::string bare = SignUpdateContent(content, TestKey(), "", false);
    const std::string byOther = SignUpdateContent(content, OtherKey(), "Velmora");

    std::string flipped = named;
    flipped[5] ^= 1;
    std::string renamed = named;
    // The name begins right after the content, so this changes its first byte. The signature
    // covers the name, so verification fails.
    renamed[content.size()] = 'e'; // the name is covered by the signature
    std::string zeroR = unnamed;
    // In the unnamed block, r comes right after the content. An all-zero r fails the range check.
    std::fill_n(zeroR.begin() + static_cast<long>(content.size()), 32, '\0');
    std::string largeS = unnamed;
    // An s of all 0xFF bytes lies above the curve order.
    std::fill_n(largeS.begin() + static_cast<long>(content.size()) + 32, 32, '\xff');
    // a trailer that announces a name longer than the file
    const std::string shortFile =
        std::string(64, 'x') + Le32(200u << 24 | ((200 * 41893) & 0xFFFFFF));

    struct TCase
    {
        const char *what;
        std::string bytes;
        std::u16string signer;
    };
    // shortFile has 68 bytes but announces a 200-byte name. 64 + 4 + 200 is more than its size, so
    // the expected signer is empty.
    const TCase cases[] = {
        {"named", named, u"Éditeur de test"},
        {"unnamed with trailer", unnamed, u"Velmora"},
        {"bare signature", bare, u"Velmora"},
        {"other key", byOther, u""},
        {"content changed", flipped, u""},
        {"name changed", renamed, u""},
        {"r zero", zeroR, u""},
        {"s past the order", largeS, u""},
        {"unsigned", content, u""},
        {"63 bytes", std::string(63, 's'), u""},
        {"empty", "", u""},
        {"trailer longer than the file", shortFile, u""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SignerOfSignedContent(c.bytes, TestKey().publicKey), c.signer) << c.what;
    // The other key's signature verifies with its own public key, so in "other key" only the key
    // is wrong.
    EXPECT_EQ(SignerOfSignedContent(byOther, OtherKey().publicKey), u"Velmora");
    EXPECT_NE(TestKey().publicKey, kUpdatePublicKey); // tests never hold the program's key
    // The private key in PEM form must read back to the same public key.
    EXPECT_EQ(ReadUpdateSigningKey(TestKey().privatePem).publicKey, TestKey().publicKey);
    // A 256-byte name is expected to throw, because the trailer keeps n in 8 bits, which holds at
    // most 255.
    EXPECT_THROW(SignUpdateContent(content, TestKey(), std::string(256, 'n')), Exception);
}

TEST(UpdateSignature, DigestTexts)
{
    const std::string bytes = "abc";
    // Sha3HexDigest writes upper case, so a lower-case copy checks that case is ignored.
    const std::string upper = HashText(bytes);
    ASSERT_EQ(upper.size(), 64u);
    std::string lower = upper;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(DigestMatches(bytes, Utf8ToUtf16(upper)));
    EXPECT_TRUE(DigestMatches(bytes, Utf8ToUtf16(lower)));
    // 63 digits and the 9-character "undefined" both fail the length check.
    EXPECT_FALSE(DigestMatches(bytes, Utf8ToUtf16(upper.substr(1))));
    EXPECT_FALSE(DigestMatches(bytes, u"undefined"));
    std::string wrong = upper;
    // Changing only the last digit must still fail.
    wrong[63] = wrong[63] == '0' ? '1' : '0';
    EXPECT_FALSE(DigestMatches(bytes, Utf8ToUtf16(wrong)));
    EXPECT_EQ(UpdateBackupPath("/opt/q/bin/qvbexplorer"), "/opt/q/bin/.backup/qvbexplorer.bak");
}

class UpdateInstall : public ::testing::Test
{
protected:
    // The unusual mode 0751 lets the tests see that the new program gets exactly the old program's
    // permissions.
    UpdateInstall()
    {
        WriteDiskFile(FExe, kOldProgram);
        ::chmod(FExe.c_str(), 0751);
    }

    std::u16string Install(const std::string &bytes, const std::string &hash)
    {
        return InstallUpdateFile(FExe, bytes, Utf8ToUtf16(hash), TestKey().publicKey);
    }

    TTemporaryFolder FFolder{"qvb-update"};
    // The executable sits in a bin folder of a fresh temporary folder, so listings show every file
    // an installation leaves behind.
    std::string FExe = FFolder / "bin/qvbexplorer";
};

TEST_F(UpdateInstall, SignedVersionReplacesTheProgramAndKeepsTheOld)
{
    const std::string signedBytes = SignUpdateContent(kNewContent, TestKey(), "Velmora Test");
    std::vector<std::u16string> steps;
    EXPECT_EQ(InstallUpdateFile(FExe, signedBytes, Utf8ToUtf16(HashText(signedBytes)),
                                TestKey().publicKey,
                                [&](std::u16string_view step) { steps.emplace_back(step); }),
              u"Velmora Test");
    EXPECT_EQ(ReadDiskFile(FExe), signedBytes);
    EXPECT_EQ(ReadDiskFile(UpdateBackupPath(FExe)), kOldProgram);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(FExe.c_str(), &info), 0);
    // The new file was created as 0600 and got the old mode only after its signature was checked.
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // No ".new-" file remains; only the backup folder and the backup are added.
    EXPECT_EQ(Listing(FFolder.Path()),
              (std::set<std::string>{"bin", "bin/qvbexplorer", "bin/.backup",
                                     "bin/.backup/qvbexplorer.bak"}));
    EXPECT_EQ(steps,
              (std::vector<std::u16string>{u"Verification...", u"Preparing signature check...",
                                           u"Checking signature...", u"Mise à jour..."}));
    EXPECT_EQ(FileSignerName(FExe, TestKey().publicKey), u"Velmora Test");

    // the next update keeps the version it replaces
    const std::string next = SignUpdateContent("third", TestKey(), "");
    // The second installation must delete the first backup before it links the current program as
    // the new backup.
    EXPECT_EQ(Install(next, HashText(next)), u"Velmora");
    EXPECT_EQ(ReadDiskFile(FExe), next);
    EXPECT_EQ(ReadDiskFile(UpdateBackupPath(FExe)), signedBytes);
}

TEST_F(UpdateInstall, RefusedVersionsLeaveTheProgramAsItWas)
{
    const std::string signedBytes = SignUpdateContent(kNewContent, TestKey(), "");
    const std::string byOther = SignUpdateContent(kNewContent, OtherKey(), "");
    std::string damaged = signedBytes;
    damaged[100] ^= 0x20;
    struct TCase
    {
        const char *what;
        std::string bytes;
        std::string hash;
        std::u16string_view message;
    };
    // Digest refusals come before any file is written. Signature refusals come after the new file
    // exists, and its destructor removes it.
    const TCase cases[] = {
        {"wrong digest", signedBytes, HashText(kNewContent), kDigestFailedMessage},
        {"no digest", signedBytes, "undefined", kDigestFailedMessage},
        {"cut download", signedBytes.substr(0, 1000), HashText(signedBytes), kDigestFailedMessage},
        {"signed by another key", byOther, HashText(byOther), kUnsignedMessage},
        {"unsigned", kNewContent, HashText(kNewContent), kUnsignedMessage},
        {"damaged after signing", damaged, HashText(damaged), kUnsignedMessage},
    };
    // The listing is taken once: each refusal must leave neither a new file nor a backup.
    const auto before = Listing(FFolder.Path());
    for (const TCase &c : cases) {
        EXPECT_EQ(ErrorOf<EUpdateRefused>([&] { Install(c.bytes, c.hash); }),
                  Utf16ToUtf8(c.message))
            << c.what;
        EXPECT_EQ(ReadDiskFile(FExe), kOldProgram) << c.what;
        EXPECT_EQ(Listing(FFolder.Path()), before) << c.what;
    }
}

TEST_F(UpdateInstall, BackupThatCannotBeMadeLeavesTheProgramAsItWas)
{
    const std::string signedBytes = SignUpdateContent(kNewContent, TestKey(), "");
    // an old backup that cannot be deleted: a folder that holds a file
    WriteDiskFile(UpdateBackupPath(FExe) + "/kept", "x");
    // The backup's path is a folder that holds a file, so unlink fails with an error other than
    // ENOENT or ENOTDIR. The update is refused before the executable is touched.
    EXPECT_EQ(ErrorOf<EUpdateRefused>([&] { Install(signedBytes, HashText(signedBytes)); }),
              Utf16ToUtf8(kBackupDeleteMessage));
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);
    fs::remove_all(FFolder / "bin/.backup");

    // no backup folder can be made: a file holds its name
    WriteDiskFile(FFolder / "bin/.backup", "not a folder");
    const auto before = Listing(FFolder.Path());
    // With a file at ".backup", unlinking the backup gives ENOTDIR and mkdir gives EEXIST, both
    // tolerated. The link and the copy then fail, which gives kBackupMessage.
    EXPECT_EQ(ErrorOf<EUpdateRefused>([&] { Install(signedBytes, HashText(signedBytes)); }),
              Utf16ToUtf8(kBackupMessage));
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);
    EXPECT_EQ(Listing(FFolder.Path()), before);

    // a program that is gone cannot be replaced
    fs::remove(FFolder / "bin/.backup");
    fs::remove(FExe);
    // stat on the missing executable fails first, so not even the new file is created.
    EXPECT_EQ(ErrorOf<EUpdateRefused>([&] { Install(signedBytes, HashText(signedBytes)); }),
              Utf16ToUtf8(kReplaceMessage));
    EXPECT_TRUE(Listing(FFolder / "bin").empty());
}

TEST_F(UpdateInstall, WritableFolderIsNeeded)
{
    EXPECT_TRUE(CanReplaceExecutable(FExe));
    // A missing file fails the write check.
    EXPECT_FALSE(CanReplaceExecutable(FFolder / "bin/missing"));
    if (::geteuid() != 0) { // the administrator may write anywhere
        ::chmod((FFolder / "bin").c_str(), 0555);
        // The folder is read-only, so a new file could not be created beside the executable.
        EXPECT_FALSE(CanReplaceExecutable(FExe));
        ::chmod((FFolder / "bin").c_str(), 0755);
    }
    // A file this user cannot write.
    EXPECT_FALSE(CanReplaceExecutable("/proc/self/status"));
}

// A local server with the new version, a queue standing for the interface thread.
class UpdateInstallationThreads : public UpdateInstall
{
protected:
    UpdateInstallationThreads()
    {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        // Every route serves this same signed content, whose digest the tests pass as the expected
        // hash.
        FSigned = SignUpdateContent(kNewContent, TestKey(), "");
        FServer.Get("/new", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(FSigned, "application/octet-stream");
        });
        FServer.Get("/cut", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                FSigned.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    // The first call sends the first half in one write. The next call, at half the
                    // size, returns false, and the connection ends short of the announced length.
                    if (offset >= FSigned.size() / 2)
                        return false; // the connection is cut
                    sink.write(FSigned.data() + offset, FSigned.size() / 2);
                    return true;
                });
        });
        FServer.Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                FSigned.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    std::unique_lock<std::mutex> lock(FMutex);
                    // Sends about 1000 bytes every 50 ms, so the roughly 300 KB would take about
                    // 15 s, which leaves time to cancel. It stops as soon as the fixture releases
                    // it.
                    FChanged.wait_for(lock, 50ms, [this] { return FReleased; });
                    if (FReleased)
                        return false;
                    sink.write(FSigned.data() + offset,
                               std::min<std::size_t>(1000, FSigned.size() - offset));
                    return true;
                });
        });
        FServer.Get("/missing",
                    [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
        // Binds any free port on the loopback address, then waits until the server is running
        // before a test starts.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(1ms);
    }

    // Releasing first makes the /slow providers return false, so stop can end the connections
    // before the server thread is joined.
    ~UpdateInstallationThreads() override
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FReleased = true;
        }
        FChanged.notify_all();
        FServer.stop();
        FThread.join();
    }

    std::unique_ptr<TUpdateInstallation> Start(const std::string &page, const std::string &hash)
    {
        TUpdateInstallRequest request;
        request.url = Utf8ToUtf16("http://127.0.0.1:" + std::to_string(FPort) + page);
        request.hash = Utf8ToUtf16(hash);
        request.size = static_cast<std::int64_t>(FSigned.size());
        request.executablePath = FExe;
        request.key = TestKey().publicKey;
        TUpdateInstallation::TEvents events;
        events.progress = [this](std::int64_t received) { FProgress.push_back(received); };
        events.step = [this](std::u16string_view text) { FSteps.emplace_back(text); };
        events.finished = [this](const TUpdateInstallOutcome &outcome) { FOutcome = outcome; };
        // The dispatch stands for the interface thread: work goes into FQueue under FMutex, and
        // the waiting loop is woken.
        return std::make_unique<TUpdateInstallation>(
            request,
            [this](std::function<void()> work) {
                {
                    const std::lock_guard<std::mutex> lock(FMutex);
                    FQueue.push_back(std::move(work));
                }
                FChanged.notify_all();
            },
            events);
    }

    // Runs the queue as the interface thread would, until the attempt has finished.
    void RunUntilFinished(const std::function<void()> &onProgress = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Each pass runs at most one queued item, outside the lock, because the item's own events
        // may queue more work through the dispatch, which takes FMutex.
        while (!FOutcome && std::chrono::steady_clock::now() < deadline) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FChanged.wait_for(lock, 20ms, [this] { return !FQueue.empty(); });
                if (FQueue.empty())
                    continue;
                work = std::move(FQueue.front());
                FQueue.pop_front();
            }
            work();
            // onProgress runs after every item once any progress has arrived, so the cancel test
            // may call Cancel several times.
            if (onProgress && !FProgress.empty())
                onProgress();
        }
        // Fails when no outcome has arrived within 30 s.
        ASSERT_TRUE(FOutcome);
    }

    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::string FSigned;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FReleased = false;
    std::deque<std::function<void()>> FQueue;
    std::vector<std::int64_t> FProgress;
    std::vector<std::u16string> FSteps;
    std::optional<TUpdateInstallOutcome> FOutcome;
};

TEST_F(UpdateInstallationThreads, DownloadsChecksAndInstalls)
{
    const auto attempt = Start("/new", HashText(FSigned));
    RunUntilFinished();
    EXPECT_EQ(FOutcome->kind, TUpdateInstallOutcome::ikInstalled) << Utf16ToUtf8(FOutcome->message);
    EXPECT_EQ(FOutcome->signer, u"Velmora");
    EXPECT_EQ(ReadDiskFile(FExe), FSigned);
    EXPECT_EQ(ReadDiskFile(UpdateBackupPath(FExe)), kOldProgram);
    ASSERT_FALSE(FProgress.empty());
    // Progress counts only grow and never pass the file size.
    EXPECT_TRUE(std::is_sorted(FProgress.begin(), FProgress.end()));
    EXPECT_LE(FProgress.back(), static_cast<std::int64_t>(FSigned.size()));
    EXPECT_EQ(FSteps.back(), u"Mise à jour...");
}

TEST_F(UpdateInstallationThreads, FailedDownloadsLeaveTheProgramAsItWas)
{
    struct TCase
    {
        const char *page;
        std::string hash;
        const char *message;
    };
    const TCase cases[] = {
        {"/missing", HashText(FSigned), "Error while downloading update (404)"},
        {"/cut", HashText(FSigned), "127.0.0.1"}, // the downloader's message names the server
        {"/new", HashText(kNewContent), "Invalid content downloaded, SHA-3 check failed."},
    };
    const auto before = Listing(FFolder.Path());
    for (const TCase &c : cases) {
        FOutcome.reset();
        // The attempt is destroyed at the end of each iteration, which joins its thread before the
        // next case starts.
        const auto attempt = Start(c.page, c.hash);
        RunUntilFinished();
        EXPECT_EQ(FOutcome->kind, TUpdateInstallOutcome::ikFailed) << c.page;
        EXPECT_NE(Utf16ToUtf8(FOutcome->message).find(c.message), std::string::npos)
            << Utf16ToUtf8(FOutcome->message);
        EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);
        EXPECT_EQ(Listing(FFolder.Path()), before);
    }
}

TEST_F(UpdateInstallationThreads, CancelEndsTheDownload)
{
    auto attempt = Start("/slow", HashText(FSigned));
    // Cancels on the first progress event, so the attempt must end as ikCancelled.
    RunUntilFinished([&] { attempt->Cancel(); });
    EXPECT_EQ(FOutcome->kind, TUpdateInstallOutcome::ikCancelled);
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);

    // destroying a running attempt cancels it; nothing arrives afterwards
    FOutcome.reset();
    attempt = Start("/slow", HashText(FSigned));
    {
        std::unique_lock<std::mutex> lock(FMutex);
        // The first queued item shows the download has begun.
        FChanged.wait(lock, [this] { return !FQueue.empty(); }); // the download has begun
    }
    const auto start = std::chrono::steady_clock::now();
    // The destructor must cancel and join quickly, although /slow would take about 15 s to finish.
    attempt.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The thread is joined, so FQueue is read without the lock. Post drops each item because
    // destroyed is set, so no outcome arrives.
    for (auto &work : FQueue)
        work();
    EXPECT_FALSE(FOutcome);
    EXPECT_EQ(ReadDiskFile(FExe), kOldProgram);
    // Neither a new file nor a backup is left beside the executable.
    EXPECT_EQ(Listing(FFolder / "bin"), std::set<std::string>{"qvbexplorer"});
}

} // namespace
} // namespace qvb
