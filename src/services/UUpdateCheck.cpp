// The update check: the answer, the rules and the service with its thread and timer.
#include "services/UUpdateCheck.h"

#include "base/UText.h"
#include "services/UErrorLog.h"
#include "services/USettings.h"
#include "services/UWinInet.h"

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace qvb {

namespace {

// Thrown when a key holds an object or array instead of a plain value.
constexpr const char *kNotAValue = "Not a value";
// The text returned for a missing value.
constexpr std::u16string_view kUndefined = u"undefined";

} // namespace

// The environment variable, when set and non-empty, replaces the default. All trailing slashes are
// trimmed, so a base ending in "//" loses both.
std::u16string UpdateServerBaseURL()
{
    std::string base(kDefaultUpdateServer);
    if (const char *value = std::getenv(kUpdateServerVariable); value && *value)
        base = value;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return Utf8ToUtf16(base);
}

std::u16string UpdateCheckRequestURL(std::u16string_view checkURL)
{
    // Appends the key with "&", so checkURL must already carry a query. Nothing is escaped.
    return std::u16string(checkURL) + u"&key=" + std::u16string(kUpdateAccessKey);
}

TUpdateInfo::TUpdateInfo(std::unique_ptr<const nlohmann::json> document)
    : FDocument(std::move(document))
{}

TUpdateInfo::~TUpdateInfo() = default;

// Parsing with exceptions off turns bad JSON into a discarded value, which becomes EUpdateInfo.
// Only the top level must be an array; its entries are checked on access.
std::shared_ptr<const TUpdateInfo> TUpdateInfo::Parse(std::string_view body)
{
    auto document = std::make_unique<nlohmann::json>(
        nlohmann::json::parse(body.begin(), body.end(), nullptr, false));
    if (document->is_discarded())
        throw EUpdateInfo("The update server's answer is not valid JSON.");
    if (!document->is_array())
        throw EUpdateInfo("The update server's answer is not a list of versions.");
    return std::make_shared<const TUpdateInfo>(std::move(document));
}

std::size_t TUpdateInfo::Count() const
{
    return FDocument->size();
}

// Gives nullptr for an index past the end, an entry that is not an object, or a missing key, and
// throws for an object or array value. The pointer points into the document, so it is valid while
// this object lives.
const nlohmann::json *TUpdateInfo::Value(std::size_t index, std::string_view key) const
{
    if (index >= FDocument->size())
        return nullptr;
    const nlohmann::json &entry = (*FDocument)[index];
    if (!entry.is_object())
        return nullptr;
    const auto found = entry.find(key);
    if (found == entry.end())
        return nullptr;
    if (found->is_object() || found->is_array())
        throw EUpdateInfo(kNotAValue);
    return &*found;
}

// Strings come back without quotes. Other plain values come back as JSON text, so 3 gives "3",
// true gives "true" and null gives "null".
std::u16string TUpdateInfo::Text(std::size_t index, std::string_view key) const
{
    const nlohmann::json *value = Value(index, key);
    if (value == nullptr)
        return std::u16string(kUndefined);
    if (value->is_string())
        return Utf8ToUtf16(value->get_ref<const std::string &>());
    return Utf8ToUtf16(value->dump());
}

std::int64_t TUpdateInfo::Integer(std::size_t index, std::string_view key) const
{
    const nlohmann::json *value = Value(index, key);
    if (value == nullptr)
        return 0;
    // Unsigned values above the int64 maximum are clamped to it.
    if (value->is_number_integer())
        return value->is_number_unsigned()
                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                         value->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                   : value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Values out of range are clamped by sign. NaN fails every comparison and gives 0. 1.9
        // truncates to 1, and -1.9 to -1.
        if (!(number > -9.2e18 && number < 9.2e18))
            return number > 0 ? std::numeric_limits<std::int64_t>::max()
                              : (number < 0 ? std::numeric_limits<std::int64_t>::min() : 0);
        return static_cast<std::int64_t>(number);
    }
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole string must be a decimal integer: "42" gives 42, but "42a" and " 42" give 0.
        return error == std::errc() && end == text.data() + text.size() ? number : 0;
    }
    return 0;
}

// Looks only at the first entry's version. A newer version is ucoIgnored only when its text equals
// ignoredVersion exactly, case included.
TUpdateCheckOutcome DecideUpdate(const TUpdateInfo &info, const TVersionNumbers &own,
                                 std::u16string_view ignoredVersion)
{
    const std::u16string version = info.Text(0, "version");
    if (CompareVersionNumbers(ParseVersionText(version), own) <= 0)
        return ucoUpToDate;
    return version == ignoredVersion ? ucoIgnored : ucoNewVersion;
}

TDomainGuid ComputerDomainGuid()
{
    return {}; // no Windows domain on this system
}

// Inside the maker's domain, a check needs the stored "Key" to equal the access key. Elsewhere,
// "Disable" must be exactly "N" (the default), so "n" or "Y" disables checks.
bool AutomaticUpdateCheckAllowed(
    bool inMakerDomain,
    const std::function<std::u16string(std::u16string_view key, std::u16string_view defaultValue)>
        &readSetting)
{
    if (inMakerDomain)
        return readSetting(u"Key", u"") == kUpdateAccessKey;
    return readSetting(u"Disable", u"N") == u"N";
}

// ---------------------------------------------------------------------------------------

struct TUpdateService::TState
{
    // Filled once in the constructor before any thread starts and never changed after that, so
    // every thread reads it without the mutex.
    TUpdateServiceHooks hooks;

    // Interface thread only.
    std::u16string url;
    // True from the moment a check starts until its result is handed over, or until Stop. While it
    // is true, a new StartCheck returns at once.
    bool checking = false;
    std::shared_ptr<const TUpdateInfo> info;

    // Shared with the check thread and the timer thread.
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::uint64_t generation = 0; ///< counts checks, so a stale hand-over is dropped
    // Empty when no timer is armed.
    std::optional<TClock::time_point> timerDue;
    // Set and cleared under the mutex, so Stop can cancel a running download.
    TWinInetDownloader *download = nullptr; ///< the check's download while it runs
    std::thread checkThread;
    std::thread timerThread;

    // A failing log hook is swallowed, so logging never ends a check or a hook call.
    void Log(std::u16string_view message) const
    {
        try {
            hooks.log(message);
        } catch (...) {
            // a failing log is no reason to disturb anyone
        }
    }
};

namespace {

// What the check thread hands to the interface thread.
struct TCheckResult
{
    // Stays ucoNoAnswer on a non-200 status or on any failure other than EUpdateInfo.
    TUpdateCheckOutcome outcome = ucoNoAnswer;
    std::shared_ptr<const TUpdateInfo> info;
};

std::u16string Message(const std::exception &error)
{
    return Utf8ToUtf16(error.what());
}

} // namespace

TUpdateService::TUpdateService(TUpdateServiceHooks hooks)
    : FState(std::make_shared<TState>())
{
    // Each empty hook gets its default here, before the state is shared with any thread.
    if (!hooks.readSetting)
        hooks.readSetting = [](std::u16string_view key, std::u16string_view defaultValue) {
            return ReadSetting(kUpdateSettingsSection, key, defaultValue);
        };
    if (!hooks.writeSetting)
        hooks.writeSetting = [](std::u16string_view key, std::u16string_view value) {
            WriteSetting(kUpdateSettingsSection, key, value);
        };
    if (!hooks.inMakerDomain)
        hooks.inMakerDomain = [] { return ComputerDomainGuid() == kMakerDomainGuid; };
    if (!hooks.ownVersion)
        hooks.ownVersion = [] {
            TVersionNumbers own;
            ApplicationFileVersion(own);
            return own;
        };
    if (!hooks.dispatch)
        hooks.dispatch = [](const std::function<void()> &work) { work(); };
    if (!hooks.now)
        hooks.now = [] { return TClock::now(); };
    if (!hooks.log)
        hooks.log = [](std::u16string_view message) { LogMessage(message); };
    FState->hooks = std::move(hooks);

    if (FState->hooks.timerThread) {
        // Sleeps until the armed timer is due, then queues FireDueTimer to the interface
        // thread; the work it queues holds the state, never this object.
        std::shared_ptr<TState> state = FState;
        // The lambda holds the shared state and not this object, so queued work may outlive the
        // service.
        FState->timerThread = std::thread([state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            while (!state->stopped) {
                if (!state->timerDue) {
                    state->changed.wait(lock);
                    continue;
                }
                const TClock::time_point due = *state->timerDue;
                // A wake-up before the due time means timerDue was re-armed, cleared, or Stop was
                // called. The loop then looks again.
                if (state->changed.wait_until(lock, due) == std::cv_status::no_timeout)
                    continue; // re-armed, cancelled or stopped
                // The timer timed out, but the due time changed in between, or the clock has not
                // reached it yet.
                if (state->stopped || state->timerDue != due || TClock::now() < due)
                    continue;
                // Unlocked before dispatch. The default dispatch runs FireTimer inline, and
                // FireTimer locks the same non-recursive mutex.
                lock.unlock();
                state->hooks.dispatch([state] { FireTimer(state, state->hooks.now()); });
                lock.lock();
                // the queued method clears or re-arms; until then wait for that change
                if (state->timerDue == due)
                    state->changed.wait(lock,
                                        [&] { return state->stopped || state->timerDue != due; });
            }
        });
    }
}

TUpdateService::~TUpdateService()
{
    // Stop joins both threads before the state can go away with this object.
    Stop();
}

namespace {

// Sets the due time to now plus the period. It does nothing after Stop. The notify makes the timer
// thread wait for the new time.
void ArmTimerOf(TUpdateService::TState &state)
{
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.stopped)
            return;
        state.timerDue = state.hooks.now() + state.hooks.period;
    }
    state.changed.notify_all();
}

bool IsStopped(TUpdateService::TState &state)
{
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.stopped;
}

} // namespace

// Runs on the interface thread. An unforced check needs AutomaticUpdateCheckAllowed, and a failure
// while reading the settings counts as not allowed.
void TUpdateService::StartCheck(const std::shared_ptr<TState> &shared, std::u16string url,
                                bool force)
{
    TState &state = *shared;
    if (!force) {
        bool allowed = false;
        try {
            allowed =
                AutomaticUpdateCheckAllowed(state.hooks.inMakerDomain(), state.hooks.readSetting);
        } catch (const std::exception &error) {
            state.Log(u"Update check: " + Message(error));
        }
        if (!allowed)
            return;
    }
    // An empty url keeps the previous one; the timer passes "" so that checks reuse the last URL.
    if (!url.empty())
        state.url = std::move(url);
    if (state.url.empty() || state.checking)
        return;

    std::uint64_t generation = 0;
    std::thread previous;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.stopped)
            return;
        // The timer stays off while the check runs. The generation number lets a stale hand-over
        // be dropped.
        state.timerDue.reset(); // no timer while a check runs
        generation = ++state.generation;
        previous = std::move(state.checkThread);
    }
    state.changed.notify_all();
    if (previous.joinable())
        previous.join(); // it has handed its result over: it is ending
    // Cleared before the thread starts, so UpdateInfo gives nothing during a check.
    state.checking = true;
    state.info.reset();

    const std::u16string requestURL = UpdateCheckRequestURL(state.url);
    TVersionNumbers own;
    std::u16string ignored;
    // If these fail, the error is logged and the check goes on with a default own version and no
    // ignored version.
    try {
        own = state.hooks.ownVersion();
        ignored = state.hooks.readSetting(u"Ignore", u"");
    } catch (const std::exception &error) {
        state.Log(u"Update check: " + Message(error));
    }
    // Captures copies and the shared state, so the thread never touches the service object or any
    // interface-thread field.
    const auto check = [shared = shared, requestURL, own, ignored, generation] {
        TCheckResult result;
        try {
            TWinInetDownloader download;
            download.SetMaxContentSize(kMaxUpdateAnswerSize);
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->stopped)
                    return;
                // Registered under the mutex so Stop can cancel it. A check that finds the service
                // stopped returns and hands nothing over.
                shared->download = &download;
            }
            // Declared after the download, so it is destroyed first and clears the pointer on
            // every way out, throws included, before the download is gone.
            struct TForget
            {
                TState &state;
                ~TForget()
                {
                    const std::lock_guard<std::mutex> lock(state.mutex);
                    state.download = nullptr;
                }
            } forget{*shared};
            const int status = download.DownloadURL(requestURL, shared->hooks.checkTimeOutMS);
            if (status != 200) {
                shared->Log(u"Update check: " + Utf8ToUtf16(DownloadStatusMessage(
                                                    requestURL, status, download.StatusText())));
            } else {
                result.info = TUpdateInfo::Parse(download.Data());
                result.outcome = DecideUpdate(*result.info, own, ignored);
            }
        } catch (const EDownloadCancelled &) {
            return; // the program is ending
        } catch (const EUpdateInfo &error) {
            result.outcome = ucoInvalidAnswer;
            result.info.reset();
            shared->Log(u"Update check: " + Message(error) + u" (" +
                        Utf8ToUtf16(URLForMessages(requestURL)) + u")");
        } catch (const std::exception &error) {
            shared->Log(u"Update check: " + Message(error));
        } catch (...) {
            shared->Log(u"Update check: an unknown error ended the check.");
        }
        // Hands nothing over once the service is stopped.
        if (IsStopped(*shared))
            return;
        try {
            shared->hooks.dispatch([shared, result, generation] {
                {
                    const std::lock_guard<std::mutex> lock(shared->mutex);
                    // Drops the result after Stop, or when another check has begun since this one.
                    if (shared->stopped || shared->generation != generation)
                        return;
                }
                shared->checking = false;
                shared->info = result.info;
                switch (result.outcome) {
                case ucoNewVersion:
                    if (shared->hooks.showUpdater)
                        shared->hooks.showUpdater(result.info);
                    break; // the window re-arms when it closes through its buttons
                case ucoUpToDate:
                case ucoIgnored:
                    ArmTimerOf(*shared);
                    break;
                case ucoNoAnswer:
                case ucoInvalidAnswer:
                    // The timer is not armed, so no automatic check follows until one is started
                    // again.
                    break; // no further check in this run
                }
            });
        } catch (const std::exception &error) {
            shared->Log(u"Update check: " + Message(error));
        }
    };
    try {
        // Assigned under the mutex, because Stop moves the thread out under the same lock.
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.checkThread = std::thread(check);
    } catch (const std::exception &error) {
        // A thread failed to start. Checking is reset so a later start can try again; the timer
        // stays off.
        state.checking = false;
        state.Log(u"Update check: no thread could be started: " + Message(error));
    }
}

// Acts only when a timer is armed and due at now. It clears the timer, then starts an unforced
// check with the last URL.
void TUpdateService::FireTimer(const std::shared_ptr<TState> &shared, TClock::time_point now)
{
    TState &state = *shared;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.stopped || !state.timerDue || now < *state.timerDue)
            return;
        state.timerDue.reset();
    }
    state.changed.notify_all();
    StartCheck(shared, u"", false);
    // No check started (disabled, no URL yet, or no thread), so the timer is armed for another
    // period.
    if (!state.checking)
        ArmTimerOf(state); // checks disabled: the settings are read again in an hour
}

void TUpdateService::StartUpdateCheck(std::u16string url, bool force)
{
    StartCheck(FState, std::move(url), force);
}

void TUpdateService::Postpone()
{
    ArmTimerOf(*FState);
}

// Later answers whose first version equals this text are ucoIgnored. The timer is armed again.
void TUpdateService::Ignore(std::u16string_view version)
{
    try {
        FState->hooks.writeSetting(u"Ignore", version);
    } catch (const std::exception &error) {
        FState->Log(u"Update check: " + Message(error));
    }
    ArmTimerOf(*FState);
}

// Clears the ignored version; it does not arm the timer.
void TUpdateService::Installed()
{
    try {
        FState->hooks.writeSetting(u"Ignore", u"");
    } catch (const std::exception &error) {
        FState->Log(u"Update check: " + Message(error));
    }
}

// Drives the timer by hand when no timer thread was asked for.
void TUpdateService::FireDueTimer(TClock::time_point now)
{
    FireTimer(FState, now);
}

std::optional<TUpdateService::TClock::time_point> TUpdateService::TimerDue() const
{
    const std::lock_guard<std::mutex> lock(FState->mutex);
    return FState->timerDue;
}

bool TUpdateService::Checking() const
{
    // Read without the mutex, so it may only be called on the interface thread.
    return FState->checking;
}

std::shared_ptr<const TUpdateInfo> TUpdateService::UpdateInfo() const
{
    return FState->info;
}

const std::u16string &TUpdateService::CheckURL() const
{
    return FState->url;
}

// Stopping is final: after it, ArmTimerOf and StartCheck do nothing. A second call finds no
// joinable threads and only clears the fields again.
void TUpdateService::Stop()
{
    TState &state = *FState;
    std::thread checkThread;
    std::thread timerThread;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.stopped = true;
        state.timerDue.reset();
        if (state.download != nullptr)
            state.download->Cancel();
        checkThread = std::move(state.checkThread);
        timerThread = std::move(state.timerThread);
    }
    state.changed.notify_all();
    // Joined outside the lock, since both threads take the mutex on their way out.
    if (checkThread.joinable())
        checkThread.join();
    if (timerThread.joinable())
        timerThread.join();
    state.checking = false;
    state.info.reset();
    state.url.clear();
}

namespace {

std::mutex gServiceLock;
std::unique_ptr<TUpdateService> gService;

} // namespace

// The new service is built outside the lock. The old one is destroyed when previous leaves scope,
// after the lock is released, so its Stop and joins do not hold gServiceLock.
void InstallUpdateService(TUpdateServiceHooks hooks)
{
    auto service = std::make_unique<TUpdateService>(std::move(hooks));
    std::unique_ptr<TUpdateService> previous;
    {
        const std::lock_guard<std::mutex> lock(gServiceLock);
        previous = std::move(gService);
        gService = std::move(service);
    }
}

// The pointer stays valid until the next InstallUpdateService or StopUpdateService.
TUpdateService *UpdateService()
{
    const std::lock_guard<std::mutex> lock(gServiceLock);
    return gService.get();
}

void StartUpdateCheck(std::u16string url, bool force)
{
    if (TUpdateService *service = UpdateService())
        service->StartUpdateCheck(std::move(url), force);
}

// Taken out under the lock and destroyed outside it. After this, StartUpdateCheck finds no service
// and does nothing.
void StopUpdateService()
{
    std::unique_ptr<TUpdateService> service;
    {
        const std::lock_guard<std::mutex> lock(gServiceLock);
        service = std::move(gService);
    }
    service.reset(); // stops it
}

} // namespace qvb
