// The update window's behaviour without widgets: the version list page, the texts, the
// buttons, and an installation attempt in the background with its progress and cancel.
// TAutoUpdaterForm (app/FUpdater.h) is the Qt window over it.
#pragma once

#include "services/UUpdateCheck.h"
#include "services/UUpdateInstall.h"
#include "services/UVersion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qvb {

/// What the update window's logic needs from the window.
class IUpdaterView
{
public:
    virtual ~IUpdaterView() = default;
    virtual void SetStatusText(const std::u16string &text) = 0;
    virtual void SetWhichVersionText(const std::u16string &text) = 0;
    virtual void SetSignatureText(const std::u16string &text) = 0;
    /// A line under the version that says why the update cannot be installed here;
    /// empty: hidden.
    virtual void SetNoticeText(const std::u16string &text) = 0;
    /// The version list page (HTML), with its default font size in pixels.
    virtual void SetPage(const std::u16string &html, int fontPixels) = 0;
    virtual void SetInstallButton(const std::u16string &caption, bool enabled) = 0;
    /// The middle button: "Plus tard", or "Annuler" while downloading.
    virtual void SetLaterButton(const std::u16string &caption, bool visible) = 0;
    virtual void SetIgnoreButton(const std::u16string &caption, bool visible) = 0;
    /// The progress bar; `maximum` 0 shows a bar that only says work goes on.
    virtual void SetProgress(bool visible, std::int64_t maximum, std::int64_t position) = 0;
    virtual void ShowError(const std::u16string &message) = 0;
    virtual void ShowInformation(const std::u16string &message) = 0;
    /// Opens an http(s) address in the desktop's browser.
    virtual void OpenURL(const std::u16string &url) = 0;
    virtual void CloseWindow() = 0;
};

/// What the window's logic needs from the program; each has a default for the running
/// program (see TUpdaterPresenter::TUpdaterPresenter).
struct TUpdaterEnvironment
{
    std::string executablePath;         ///< default: ExecutablePath()
    std::optional<TVersionNumbers> own; ///< default: ApplicationFileVersion
    std::u16string ownText;             ///< default: ApplicationVersionText()
    TUpdatePublicKey key = kUpdatePublicKey;
    std::function<bool()> canReplace; ///< default: CanReplaceExecutable(executablePath)
    /// The update service's side: "Plus tard", "Ignorer", a finished installation.
    std::function<void()> postpone;
    std::function<void(std::u16string_view version)> ignore;
    std::function<void()> installed;
    /// Runs work on the interface thread, queued (the installation's events).
    TUpdateInstallation::TDispatch dispatch;
    /// Where failures are logged beside being shown (default: LogMessage).
    std::function<void(std::u16string_view message)> log;
    int downloadTimeOutMS = 300000;
};

/// The version list: a style sheet, then per entry a <div> (grey class "older" unless its
/// size is above 0 and it is newer than `own`) with an <h1> of "Version", the version and
/// its size, and its change notes. Raises EUpdateInfo for a value that is an object or list.
std::u16string BuildVersionPage(const TUpdateInfo &info, const TVersionNumbers &own);

/// The page's default font: the window's pixels per inch x 9 / 96 (integer division).
int VersionPageFontSize(int pixelsPerInch);

/// True for an address the browser may be given: http:// or https:// and a server.
bool IsWebAddress(std::u16string_view url);

class TUpdaterPresenter
{
public:
    TUpdaterPresenter(IUpdaterView &view, TUpdaterEnvironment environment = {});
    ~TUpdaterPresenter();
    TUpdaterPresenter(const TUpdaterPresenter &) = delete;
    TUpdaterPresenter &operator=(const TUpdaterPresenter &) = delete;

    /// The signature line: who signed the running executable.
    void FormCreate();
    /// Fills the window from the update server's list (the first entry is the newest).
    void ShowUpdater(std::shared_ptr<const TUpdateInfo> info);
    /// Follows the window's pixels per inch: the page is reloaded when its font changes.
    void FormResize(int pixelsPerInch);

    void InstallClick();
    /// "Plus tard", or "Annuler" while downloading.
    void LaterClick();
    void IgnoreClick();
    /// The window's close box: ends a download; no further check in this run.
    void CloseRequested();

    bool Downloading() const { return FInstallation != nullptr; }
    const std::u16string &LatestVersion() const { return FLatestVersion; }
    const std::u16string &Page() const { return FPage; }

private:
    void ShowOffer();
    void Finished(const TUpdateInstallOutcome &outcome);
    void Log(std::u16string_view message) const;

    IUpdaterView &FView;
    TUpdaterEnvironment FEnv;
    std::shared_ptr<const TUpdateInfo> FInfo;
    std::u16string FLatestVersion;
    std::u16string FPage;
    int FFontSize = 9;
    std::int64_t FSize = 0;
    std::unique_ptr<TUpdateInstallation> FInstallation;
};

} // namespace qvb
