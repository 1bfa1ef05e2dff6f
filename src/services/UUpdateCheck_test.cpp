// The update check: the answer's shapes, the rules, and the service against a real HTTP
// server on 127.0.0.1, with the time passed in.
#include "base/UText.h"
#include "services/UUpdateCheck.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The test servers' library is not built with ThreadSanitizer, so it cannot see the
// hand-over between its own threads; what it reports inside that library is not ours.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libcpp-httplib.so\n";
}

namespace qvb {
namespace {

using namespace std::chrono_literals;
using TClock = TUpdateService::TClock;

// Runs `action` and returns the `what()` text of any std::exception it throws, or "no error" when
// it returns normally, so tests can compare messages such as "Not a value" directly.
std::string ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

TEST(UpdateInfo, ValuesOfEachShape)
{
    // The answer mixes every shape Text and Integer must handle: texts, numbers, null, a boolean,
    // an object, a list, a huge float, and a fourth entry that is a plain string rather than an
    // object.
    const auto info = TUpdateInfo::Parse(
        R"([{"version": "v1.10", "url": "http://x/a", "size": 1234, "changes": "<p>é</p>",
             "n": null, "b": true, "obj": {"a": 1}, "list": [1], "sizeText": "77",
             "sizeFloat": 12.9, "sizeWord": "big", "huge": 1e300},
            {"version": 2.5}, {"version": 3}, "not an object"])");
    ASSERT_EQ(info->Count(), 4u);
    EXPECT_EQ(info->Text(0, "version"), u"v1.10");
    EXPECT_EQ(info->Text(0, "changes"), u"<p>é</p>");
    EXPECT_EQ(info->Text(0, "hash"), u"undefined");
    EXPECT_EQ(info->Text(0, "n"), u"null");
    EXPECT_EQ(info->Text(0, "b"), u"true");
    EXPECT_EQ(info->Text(1, "version"), u"2.5"); // a number is taken as its text
    EXPECT_EQ(info->Text(2, "version"), u"3");
    // Entry 3 is a string, not an object, so any key in it reads as absent; index 9 lies past
    // Count() and also gives "undefined" instead of raising.
    EXPECT_EQ(info->Text(3, "version"), u"undefined");
    EXPECT_EQ(info->Text(9, "version"), u"undefined");
    EXPECT_EQ(info->Integer(0, "size"), 1234);
    EXPECT_EQ(info->Integer(0, "sizeText"), 77);
    // 12.9 keeps only its whole part, giving 12, not 13.
    EXPECT_EQ(info->Integer(0, "sizeFloat"), 12);
    EXPECT_EQ(info->Integer(0, "sizeWord"), 0);
    // 1e300 lies beyond the 64-bit range and is held to the largest int64 value.
    EXPECT_EQ(info->Integer(0, "huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(info->Integer(1, "size"), 0);
    EXPECT_EQ(ErrorOf([&] { info->Text(0, "obj"); }), "Not a value");
    EXPECT_EQ(ErrorOf([&] { info->Text(0, "list"); }), "Not a value");
    EXPECT_EQ(ErrorOf([&] { info->Integer(0, "obj"); }), "Not a value");
}

TEST(UpdateInfo, AnswersThatAreNoListOfVersions)
{
    // Each body fails in a different way: empty, HTML, JSON cut off, an object instead of a list,
    // a bare string, and a list whose string holds a byte that cannot start any UTF-8 sequence.
    for (const char *body : {"", "<html>", "[{\"version\": \"1.0\"", "{\"version\": \"9.0\"}",
                             "\"9.0\"", "[\"\xff\"]"})
        EXPECT_THROW(TUpdateInfo::Parse(body), EUpdateInfo) << body;
    // An empty list parses; reading entry 0 of it gives "undefined" rather than raising.
    EXPECT_EQ(TUpdateInfo::Parse("[]")->Text(0, "version"), u"undefined");
    EXPECT_EQ(TUpdateInfo::Parse("\xEF\xBB\xBF[]")->Count(), 0u); // a byte-order mark
}

TEST(UpdateCheck, Decisions)
{
    struct TCase
    {
        const char *answer;
        TVersionNumbers own;
        std::u16string_view ignored;
        TUpdateCheckOutcome expected;
    };
    const TCase cases[] = {
        {R"([{"version": "1.10"}])", {1, 2, 0, 0}, u"", ucoNewVersion},
        {R"([{"version": "1.10"}])", {1, 10, 0, 0}, u"", ucoUpToDate},
        {R"([{"version": "1.10"}])", {1, 2, 0, 0}, u"1.10", ucoIgnored},
        {R"([{"version": "1.11"}])", {1, 2, 0, 0}, u"1.10", ucoNewVersion},
        {R"([{"version": "v1.10"}])", {1, 2, 0, 0}, u"1.10", ucoNewVersion}, // exact text
        {R"([{"version": "2.0"}])", {2, 0, 0, 0}, u"", ucoUpToDate},
        {R"([{"version": "2.0.0.1"}, {"version": "9"}])", {2, 0, 0, 0}, u"", ucoNewVersion},
        {R"([{"version": "1.9"}])", {1, 10, 0, 0}, u"", ucoUpToDate},
        {R"([])", {0, 0, 0, 0}, u"", ucoUpToDate},
        {R"([{"url": "x"}])", {0, 0, 0, 0}, u"", ucoUpToDate},
        {R"([{"version": "2.x"}])", {1, 0, 0, 0}, u"", ucoNewVersion},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(DecideUpdate(*TUpdateInfo::Parse(c.answer), c.own, c.ignored), c.expected)
            << c.answer << " ignored " << Utf16ToUtf8(c.ignored);
    // A "version" that is an object raises EUpdateInfo instead of counting as absent.
    EXPECT_THROW(DecideUpdate(*TUpdateInfo::Parse(R"([{"version": {}}])"), {}, u""), EUpdateInfo);
}

TEST(UpdateCheck, SettingsThatAllowHourlyChecks)
{
    struct TCase
    {
        bool domain;
        std::map<std::u16string, std::u16string> settings;
        bool allowed;
    };
    // Outside the domain, only "Disable" matters: its default "N" allows checks, and "n" does not,
    // because the match is exact. Inside the domain, the default denies checks. "Key" holding the
    // access key allows them even with "Disable" set to "Y". The key comparison is case-sensitive.
    const TCase cases[] = {
        {false, {}, true},
        {false, {{u"Disable", u"N"}}, true},
        {false, {{u"Disable", u"Y"}}, false},
        {false, {{u"Disable", u"n"}}, false}, // exactly "N"
        {false, {{u"Key", u"other"}}, true},  // outside the domain "Key" has no effect
        {true, {}, false},
        {true, {{u"Key", u"QoTrEbuK"}, {u"Disable", u"Y"}}, true},
        {true, {{u"Key", u"qotrebuk"}}, false},
    };
    for (const TCase &c : cases) {
        // Stands in for the settings store: a missing key yields the given default, as readSetting
        // must.
        const auto read = [&](std::u16string_view key, std::u16string_view defaultValue) {
            const auto found = c.settings.find(std::u16string(key));
            return found == c.settings.end() ? std::u16string(defaultValue) : found->second;
        };
        EXPECT_EQ(AutomaticUpdateCheckAllowed(c.domain, read), c.allowed);
    }
    // The test host is outside the maker's domain, so the default inMakerDomain hook would be
    // false here.
    EXPECT_NE(ComputerDomainGuid(), kMakerDomainGuid);
}

TEST(UpdateCheck, ServerAddressFromTheEnvironment)
{
    ::unsetenv(kUpdateServerVariable);
    // With the variable unset, the built-in server is used unchanged.
    EXPECT_EQ(UpdateServerBaseURL(), Utf8ToUtf16(std::string(kDefaultUpdateServer)));
    ::setenv(kUpdateServerVariable, "http://127.0.0.1:8080/", 1);
    // A trailing "/" on the environment's address is dropped.
    EXPECT_EQ(UpdateServerBaseURL(), u"http://127.0.0.1:8080");
    ::unsetenv(kUpdateServerVariable);
    // The key is joined with "&" because the check address already carries a "?" query.
    EXPECT_EQ(UpdateCheckRequestURL(u"http://h/?exe=QVBExplorer"),
              u"http://h/?exe=QVBExplorer&key=QoTrEbuK");
}

// A local update server, a queue standing for the interface thread, settings in memory and
// a clock the test moves.
class UpdateServiceThreads : public ::testing::Test
{
protected:
    // Starts a real HTTP server on a free loopback port, on a thread of its own. no_proxy lists
    // the loopback names so the check's requests reach it directly.
    UpdateServiceThreads()
    {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        // Counts the request and records its "exe" and "key" parameters. It copies the answer,
        // status and delay under FMutex, then sleeps outside the lock, so a slow answer never
        // blocks the test thread's access to settings or the queue.
        FServer.Get("/", [this](const httplib::Request &req, httplib::Response &res) {
            std::string answer;
            int status = 200;
            std::chrono::milliseconds delay{0};
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                ++FRequests;
                FLastQuery = {req.get_param_value("exe"), req.get_param_value("key")};
                answer = FAnswer;
                status = FStatus;
                delay = FDelay;
            }
            std::this_thread::sleep_for(delay);
            res.status = status;
            res.set_content(answer, "application/json");
        });
        // The constructor waits until the server runs, so no test request can arrive before it
        // accepts connections.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(1ms);
    }

    // The service goes first, so its check and timer end while the server can still answer.
    // Stopping the server then lets listen return, and the join completes.
    ~UpdateServiceThreads() override
    {
        FService.reset();
        FServer.stop();
        FThread.join();
    }

    // Every hook points into the fixture. Settings and the log sit behind FMutex because the check
    // thread may reach them. dispatch only queues work, and nothing runs until the test drains
    // FQueue, which stands in for the interface thread. With timerThread false, only FireDueTimer
    // calls with FNow fire the timer.
    TUpdateServiceHooks Hooks()
    {
        TUpdateServiceHooks hooks;
        hooks.readSetting = [this](std::u16string_view key, std::u16string_view defaultValue) {
            const std::lock_guard<std::mutex> lock(FMutex);
            const auto found = FSettings.find(std::u16string(key));
            return found == FSettings.end() ? std::u16string(defaultValue) : found->second;
        };
        hooks.writeSetting = [this](std::u16string_view key, std::u16string_view value) {
            const std::lock_guard<std::mutex> lock(FMutex);
            // An empty value removes the key, as the writeSetting hook requires.
            if (value.empty())
                FSettings.erase(std::u16string(key));
            else
                FSettings[std::u16string(key)] = value;
        };
        hooks.inMakerDomain = [] { return false; };
        hooks.ownVersion = [] { return TVersionNumbers{1, 2, 0, 0}; };
        hooks.dispatch = [this](std::function<void()> work) {
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FQueue.push_back(std::move(work));
            }
            FQueued.notify_all();
        };
        // Runs only from the drained queue on the test thread; it counts windows and keeps the
        // shown first version.
        hooks.showUpdater = [this](std::shared_ptr<const TUpdateInfo> info) {
            ++FWindows;
            FShownVersion = info->Text(0, "version");
        };
        hooks.now = [this] { return FNow; };
        hooks.log = [this](std::u16string_view message) {
            const std::lock_guard<std::mutex> lock(FMutex);
            FLog.emplace_back(message);
        };
        hooks.timerThread = false;
        return hooks;
    }

    // Created lazily with the default Hooks; tests that need other hooks assign FService before
    // the first call.
    TUpdateService &Service()
    {
        if (!FService)
            FService = std::make_unique<TUpdateService>(Hooks());
        return *FService;
    }

    std::u16string URL() const
    {
        return u"http://127.0.0.1:" + Utf8ToUtf16(std::to_string(FPort)) + u"/?exe=QVBExplorer";
    }

    void Answer(std::string body, int status = 200)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FAnswer = std::move(body);
        FStatus = status;
    }

    // Runs what the check hands to the interface thread, until the check has ended.
    void FinishCheck()
    {
        // The 50 ms waits let the loop re-test Checking() even when nothing is queued. The 20 s
        // deadline ends a hung check, and the assertion below then fails the test.
        const auto deadline = TClock::now() + 20s;
        while (Service().Checking() && TClock::now() < deadline) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FQueued.wait_for(lock, 50ms, [this] { return !FQueue.empty(); });
                if (FQueue.empty())
                    continue;
                work = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // Runs outside the lock because the work may call hooks that take FMutex, which is not
            // recursive.
            work();
        }
        ASSERT_FALSE(Service().Checking());
    }

    int Requests()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }

    std::vector<std::u16string> Log()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FLog;
    }

    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FMutex;
    std::condition_variable FQueued;
    std::deque<std::function<void()>> FQueue;
    std::string FAnswer = "[]";
    int FStatus = 200;
    std::chrono::milliseconds FDelay{0};
    int FRequests = 0;
    std::pair<std::string, std::string> FLastQuery;
    std::map<std::u16string, std::u16string> FSettings;
    std::vector<std::u16string> FLog;
    // Starts well after the clock's epoch; the tests move it by hand and compare TimerDue() with
    // FNow + 1h.
    TClock::time_point FNow = TClock::time_point() + 1000h;
    // Atomic because the test thread reads it, while showUpdater writes it through dispatched
    // work.
    std::atomic<int> FWindows{0};
    std::u16string FShownVersion;
    std::unique_ptr<TUpdateService> FService;
};

// Own version 1.2 against the answer "1.10" is newer, so the window opens and no timer is armed.
// Postpone arms one at FNow + 1h, and Ignore stores "1.10" and re-arms. An hour later the same
// answer is ignored: no second window, and the timer is re-armed from the new FNow.
TEST_F(UpdateServiceThreads, NewerVersionOpensTheWindowAndArmsNoTimer)
{
    Answer(R"([{"version": "1.10", "url": "x"}, {"version": "1.2"}])");
    Service().StartUpdateCheck(URL(), true);
    EXPECT_TRUE(Service().Checking());
    FinishCheck();
    EXPECT_EQ(FWindows, 1);
    EXPECT_EQ(FShownVersion, u"1.10");
    // The query carries "exe" from the given address and the key that UpdateCheckRequestURL
    // appends.
    EXPECT_EQ(FLastQuery, std::make_pair(std::string("QVBExplorer"), std::string("QoTrEbuK")));
    EXPECT_FALSE(Service().TimerDue());
    ASSERT_TRUE(Service().UpdateInfo());
    EXPECT_EQ(Service().UpdateInfo()->Count(), 2u);

    // "Plus tard": the next check in an hour; "Ignorer": the version is kept too
    Service().Postpone();
    EXPECT_EQ(Service().TimerDue(), FNow + 1h);
    Service().Ignore(u"1.10");
    EXPECT_EQ(FSettings[u"Ignore"], u"1.10");
    FNow += 1h;
    Service().FireDueTimer(FNow);
    FinishCheck();
    EXPECT_EQ(FWindows, 1); // ignored now
    EXPECT_EQ(Service().TimerDue(), FNow + 1h);
    Service().Installed();
    EXPECT_EQ(FSettings.count(u"Ignore"), 0u);
}

TEST_F(UpdateServiceThreads, UpToDateChecksAgainEveryHour)
{
    Answer(R"([{"version": "1.2"}])");
    Service().StartUpdateCheck(URL(), true);
    EXPECT_FALSE(Service().TimerDue()); // none while the check runs
    FinishCheck();
    EXPECT_EQ(FWindows, 0);
    ASSERT_EQ(Service().TimerDue(), FNow + 1h);

    // 59 minutes is short of the one-hour period, so FireDueTimer neither starts a check nor sends
    // a request.
    Service().FireDueTimer(FNow + 59min); // not yet due
    EXPECT_FALSE(Service().Checking());
    EXPECT_EQ(Requests(), 1);

    FNow += 1h;
    Service().FireDueTimer(FNow);
    // A timer that has fired starts the check and leaves no timer pending while it runs.
    EXPECT_TRUE(Service().Checking());
    EXPECT_FALSE(Service().TimerDue());
    Answer(R"([{"version": "1.3"}])");
    FinishCheck();
    EXPECT_EQ(Requests(), 2);
    EXPECT_EQ(FWindows, 1);
    EXPECT_FALSE(Service().TimerDue());
}

TEST_F(UpdateServiceThreads, DisabledChecksOnlyAtStartAndReadTheSettingEachHour)
{
    FSettings[u"Disable"] = u"Y";
    // force skips AutomaticUpdateCheckAllowed. Later firings obey "Disable": with "Y" no request
    // is made and only the next timer is armed, and the setting is read again at each firing.
    Service().StartUpdateCheck(URL(), true); // the check at start always runs
    FinishCheck();
    EXPECT_EQ(Requests(), 1);
    FNow += 1h;
    Service().FireDueTimer(FNow);
    EXPECT_FALSE(Service().Checking());
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Service().TimerDue(), FNow + 1h);

    FSettings[u"Disable"] = u"N";
    FNow += 1h;
    Service().FireDueTimer(FNow);
    FinishCheck();
    EXPECT_EQ(Requests(), 2);

    // a second start while nothing runs, without force, obeys the setting
    FSettings[u"Disable"] = u"Y";
    // An empty address keeps the stored one. Without force, "Disable" "Y" stops the check before
    // it starts.
    Service().StartUpdateCheck(u"", false);
    EXPECT_FALSE(Service().Checking());
}

TEST_F(UpdateServiceThreads, FailedChecksAreQuietLoggedAndNotRepeated)
{
    struct TCase
    {
        const char *body;
        int status;
        const char *logged;
    };
    // Each failure must log exactly one message containing the given text, arm no timer and keep
    // no answer, leaving the service stopped.
    const TCase cases[] = {
        {"not found", 404, "404"},
        {"<html>", 200, "not valid JSON"},
        {R"({"version": "9"})", 200, "not a list of versions"},
        {R"([{"version": ["9"]}])", 200, "Not a value"},
    };
    for (const TCase &c : cases) {
        // A fresh service per case starts without state; clearing FLog is safe because no check
        // thread runs between cases.
        FService.reset();
        FLog.clear();
        Answer(c.body, c.status);
        Service().StartUpdateCheck(URL(), true);
        FinishCheck();
        EXPECT_EQ(FWindows, 0);
        EXPECT_FALSE(Service().TimerDue()) << c.body;
        EXPECT_FALSE(Service().UpdateInfo());
        ASSERT_EQ(Log().size(), 1u) << c.body;
        EXPECT_NE(Utf16ToUtf8(Log()[0]).find(c.logged), std::string::npos) << Utf16ToUtf8(Log()[0]);
    }
}

TEST_F(UpdateServiceThreads, OfflineOrSlowServerEndsQuietlyWithinTheTimeOut)
{
    // a port where nothing listens
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    const int port = ntohs(address.sin_port);
    auto start = TClock::now();
    Service().StartUpdateCheck(
        u"http://127.0.0.1:" + Utf8ToUtf16(std::to_string(port)) + u"/?exe=QVBExplorer", true);
    FinishCheck();
    // A refused connection must end well before the default 5000 ms time-out.
    EXPECT_LT(TClock::now() - start, 2500ms);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Utf16ToUtf8(Log()[0]).find("Update check: "), std::string::npos);
    // The logged message names the host that could not be reached.
    EXPECT_NE(Utf16ToUtf8(Log()[0]).find("127.0.0.1"), std::string::npos);
    EXPECT_FALSE(Service().TimerDue());

    FService.reset();
    FLog.clear();
    // The server now answers only after 1500 ms, while the check waits 300 ms. The check ends on
    // its time-out, and the log names that limit.
    FDelay = 1500ms;
    auto hooks = Hooks();
    hooks.checkTimeOutMS = 300;
    FService = std::make_unique<TUpdateService>(hooks);
    start = TClock::now();
    Service().StartUpdateCheck(URL(), true);
    FinishCheck();
    EXPECT_LT(TClock::now() - start, 2500ms);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Utf16ToUtf8(Log()[0]).find("within 300 ms"), std::string::npos);
    EXPECT_EQ(FWindows, 0);
}

TEST_F(UpdateServiceThreads, StopEndsARunningCheckAndDropsItsResult)
{
    // The 4 s delay keeps the download running; the loop below waits until the request has reached
    // the server.
    FDelay = 4s;
    Answer(R"([{"version": "9"}])");
    Service().StartUpdateCheck(URL(), true);
    while (Requests() == 0)
        std::this_thread::sleep_for(5ms);
    const auto start = TClock::now();
    Service().Stop();
    // Stop returns well before the 4 s answer would arrive.
    EXPECT_LT(TClock::now() - start, 2500ms);
    EXPECT_FALSE(Service().Checking());
    EXPECT_TRUE(Service().CheckURL().empty());
    // Work the check queued before Stop is run by hand and must have no effect: no window and no
    // log entry.
    for (auto &work : FQueue)
        work();
    EXPECT_EQ(FWindows, 0);
    EXPECT_TRUE(Log().empty());
    // Even a forced start with an address begins no check once the service has stopped.
    Service().StartUpdateCheck(URL(), true); // a stopped service checks no more
    EXPECT_FALSE(Service().Checking());
}

// Uses the real timer thread and clock with a 100 ms period. The timer thread only queues the
// check through dispatch, and draining the queue here starts it.
TEST_F(UpdateServiceThreads, TheTimerQueuesTheNextCheckToTheInterfaceThread)
{
    auto hooks = Hooks();
    hooks.timerThread = true;
    hooks.now = [] { return TClock::now(); };
    hooks.period = 100ms;
    FService = std::make_unique<TUpdateService>(hooks);
    Service().StartUpdateCheck(URL(), true);
    FinishCheck();
    ASSERT_TRUE(Service().TimerDue());
    // the timer thread queues the check; running the queue starts it
    const auto deadline = TClock::now() + 20s;
    // The default answer "[]" is up to date, so each check re-arms the timer. Three requests mean
    // the first check plus at least two started by the timer.
    while (Requests() < 3 && TClock::now() < deadline) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FQueued.wait_for(lock, 50ms, [this] { return !FQueue.empty(); });
            if (FQueue.empty())
                continue;
            work = std::move(FQueue.front());
            FQueue.pop_front();
        }
        work();
    }
    EXPECT_GE(Requests(), 3);
}

} // namespace
} // namespace qvb
