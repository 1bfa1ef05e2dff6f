// The update check: the update server's answer (a JSON list of versions, newest first),
// the rules that decide whether a check runs and whether the update window opens, and the
// service that runs the check on a thread of its own and re-arms a one-hour timer.
#pragma once

#include "base/UExceptions.h"
#include "services/UVersion.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qvb {

/// The access key sent with every check ("&key=").
inline constexpr std::u16string_view kUpdateAccessKey = u"QoTrEbuK";
/// Path and query of the check on the update server.
inline constexpr std::u16string_view kUpdateCheckQuery = u"/?exe=QVBExplorer";
/// The update server, unless the environment variable below names another (tests, a
/// company's own mirror).
inline constexpr std::string_view kDefaultUpdateServer = "https://updates.quillvault.org";
inline constexpr const char *kUpdateServerVariable = "QVB_UPDATE_SERVER";
/// The check waits this long for the answer.
inline constexpr int kUpdateCheckTimeOutMS = 5000;
/// An answer larger than this is no list of versions.
inline constexpr std::int64_t kMaxUpdateAnswerSize = std::int64_t{4} << 20;
/// The time from a check that opened no window (or from "Plus tard", "Ignorer") to the next.
inline constexpr std::chrono::milliseconds kUpdateCheckPeriod{3600 * 1000};
/// Settings of section "AutoUpdater".
inline constexpr std::u16string_view kUpdateSettingsSection = u"AutoUpdater";

/// The update server's base address: $QVB_UPDATE_SERVER when set and not empty, else
/// kDefaultUpdateServer (without a trailing "/").
std::u16string UpdateServerBaseURL();
/// The address the check requests: `checkURL` + "&key=" + kUpdateAccessKey.
std::u16string UpdateCheckRequestURL(std::u16string_view checkURL);

/// An answer of the update server that cannot be read: not JSON, not a list of versions,
/// or a value that is an object or a list where a text or number belongs ("Not a value").
class EUpdateInfo : public Exception
{
public:
    using Exception::Exception;
};

/// The parsed answer: a list of version entries, newest first. Read-only once parsed, so
/// threads may share it.
class TUpdateInfo
{
public:
    /// Parses the UTF-8 body. Raises EUpdateInfo when it is no JSON list.
    static std::shared_ptr<const TUpdateInfo> Parse(std::string_view body);

    std::size_t Count() const;
    /// The text of `key` in entry `index`: a text as it is, a number, true, false or null as
    /// written in JSON; "undefined" when the entry or the key is absent. Raises EUpdateInfo
    /// ("Not a value") for an object or a list.
    std::u16string Text(std::size_t index, std::string_view key) const;
    /// An integer: a number (its whole part, held to the 64-bit range), or a text that is a
    /// whole number; 0 when absent or anything else. Raises EUpdateInfo ("Not a value") for
    /// an object or a list.
    std::int64_t Integer(std::size_t index, std::string_view key) const;

    explicit TUpdateInfo(std::unique_ptr<const nlohmann::json> document);
    ~TUpdateInfo();
    TUpdateInfo(const TUpdateInfo &) = delete;
    TUpdateInfo &operator=(const TUpdateInfo &) = delete;

private:
    const nlohmann::json *Value(std::size_t index, std::string_view key) const;
    std::unique_ptr<const nlohmann::json> FDocument;
};

/// What a check found.
enum TUpdateCheckOutcome {
    ucoNoAnswer,      ///< no answer, a refused connection, a status other than 200
    ucoInvalidAnswer, ///< an answer that is no list of versions
    ucoUpToDate,      ///< the first version is not newer than the program's
    ucoIgnored,       ///< newer, but the user chose to ignore exactly that version text
    ucoNewVersion     ///< newer and not ignored: the update window opens
};

/// Compares the first entry's "version" with `own` (numerically, field by field) and the
/// "Ignore" setting's text with the version text as the server wrote it. Raises
/// EUpdateInfo when the first "version" is an object or a list.
TUpdateCheckOutcome DecideUpdate(const TUpdateInfo &info, const TVersionNumbers &own,
                                 std::u16string_view ignoredVersion);

/// A Windows domain identifier (a GUID's 16 bytes).
using TDomainGuid = std::array<std::uint8_t, 16>;
/// The maker's own domain: there, hourly checks run only with the access key in "Key".
inline constexpr TDomainGuid kMakerDomainGuid = {0x5b, 0x1e, 0x7c, 0x42, 0x9d, 0x03, 0x4f, 0x6a,
                                                 0xa1, 0x58, 0x2c, 0xe4, 0x70, 0x96, 0x3b, 0xd1};
/// The domain the computer belongs to; all zero outside a domain. Systems other than
/// Windows have no such domain: always all zero.
TDomainGuid ComputerDomainGuid();

/// Whether an hourly check may run: in the maker's domain only when "Key" holds the access
/// key, elsewhere only when "Disable" is exactly "N" (its default).
bool AutomaticUpdateCheckAllowed(
    bool inMakerDomain,
    const std::function<std::u16string(std::u16string_view key, std::u16string_view defaultValue)>
        &readSetting);

/// What the update service needs from the program; each has a default (see
/// TUpdateService::TUpdateService) that tests replace.
struct TUpdateServiceHooks
{
    using TClock = std::chrono::steady_clock;
    /// A setting of section "AutoUpdater" (default: ReadSetting).
    std::function<std::u16string(std::u16string_view key, std::u16string_view defaultValue)>
        readSetting;
    /// Writes one (default: WriteSetting; an empty value removes it).
    std::function<void(std::u16string_view key, std::u16string_view value)> writeSetting;
    /// Default: ComputerDomainGuid() == kMakerDomainGuid.
    std::function<bool()> inMakerDomain;
    /// Default: ApplicationFileVersion.
    std::function<TVersionNumbers()> ownVersion;
    /// Runs work on the interface thread, queued (default: at once on the calling thread).
    std::function<void(std::function<void()> work)> dispatch;
    /// Opens the update window for the answer, on the interface thread (default: none).
    std::function<void(std::shared_ptr<const TUpdateInfo> info)> showUpdater;
    /// Default: the steady clock.
    std::function<TClock::time_point()> now;
    /// Where quiet failures go (default: LogMessage).
    std::function<void(std::u16string_view message)> log;
    int checkTimeOutMS = kUpdateCheckTimeOutMS;
    std::chrono::milliseconds period = kUpdateCheckPeriod;
    /// False in tests, which fire the timer themselves with FireDueTimer.
    bool timerThread = true;
};

/// The update check. Its state changes on the interface thread only (the check thread
/// hands its result over through `dispatch`), so no timer is pending while a check runs,
/// and exactly one is pending after a check that opened no window:
///
///   checking   --newer version, not ignored--> window open (no timer)
///   checking   --up to date or ignored-------> waiting (timer armed)
///   checking   --no or invalid answer--------> stopped (logged, nothing shown)
///   window     --"Plus tard", "Ignorer"------> waiting
///   waiting    --timer due, checks allowed---> checking
///   waiting    --timer due, checks disabled--> waiting (the settings are read again in an hour)
class TUpdateService
{
public:
    using TClock = TUpdateServiceHooks::TClock;

    explicit TUpdateService(TUpdateServiceHooks hooks = {});
    /// Stops the service (Stop).
    ~TUpdateService();
    TUpdateService(const TUpdateService &) = delete;
    TUpdateService &operator=(const TUpdateService &) = delete;

    /// Unless `force`, goes on only when AutomaticUpdateCheckAllowed. A non-empty `url`
    /// becomes the check's address; then, with an address and no check running, a check
    /// starts on a thread of its own. Interface thread.
    void StartUpdateCheck(std::u16string url, bool force);

    /// The window closed with "Plus tard": the next check in an hour.
    void Postpone();
    /// The window closed with "Ignorer": `version` is stored in "Ignore", the next check in
    /// an hour.
    void Ignore(std::u16string_view version);
    /// A new version was installed: "Ignore" is removed; no further check in this run.
    void Installed();

    /// The timer's method: when a timer is armed and due at `now`, starts a check if the
    /// settings allow one, else arms the next timer. Interface thread.
    void FireDueTimer(TClock::time_point now);

    /// When the armed timer is due; none when no timer is armed.
    std::optional<TClock::time_point> TimerDue() const;
    /// True from the start of a check until its result has been handed over.
    bool Checking() const;
    /// The answer of the last check; none while checking and after a failed check.
    std::shared_ptr<const TUpdateInfo> UpdateInfo() const;
    const std::u16string &CheckURL() const;

    /// Ends a running check (its download is cancelled, its result dropped), cancels the
    /// timer and clears the address. Returns within about a second.
    void Stop();

    struct TState;

private:
    static void StartCheck(const std::shared_ptr<TState> &shared, std::u16string url, bool force);
    static void FireTimer(const std::shared_ptr<TState> &shared, TClock::time_point now);
    std::shared_ptr<TState> FState;
};

/// The program's update service: created by InstallUpdateService, stopped and freed by
/// StopUpdateService.
void InstallUpdateService(TUpdateServiceHooks hooks);
/// The process's service; null before InstallUpdateService and after StopUpdateService.
TUpdateService *UpdateService();
/// UpdateService()->StartUpdateCheck when the service exists.
void StartUpdateCheck(std::u16string url, bool force);
void StopUpdateService();

} // namespace qvb
