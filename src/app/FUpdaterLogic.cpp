// The update window's behaviour.
#include "app/FUpdaterLogic.h"

#include "base/UText.h"
#include "services/UErrorLog.h"
#include "services/UFileUtils.h"
#include "services/UMultiLang.h"
#include "ui/UStrings.h"

namespace qvb {

namespace {

// Heading sizes are given in pixels; the .older rules grey both headings and text of entries that
// are not offered.
constexpr std::u16string_view kPageStyle =
    u"<style>h1 { font-size: 14px; color: #008; font-weight: normal; margin: 10px; padding: 0; "
    u"}ul { margin: 0 0 15px 0; }.older h1, .older { color: #777; }</style>";

// Button captions; kDownload replaces kInstall when the executable cannot be replaced.
constexpr std::u16string_view kInstall = u"Installer";
constexpr std::u16string_view kLater = u"Plus tard";
constexpr std::u16string_view kIgnore = u"Ignorer";
constexpr std::u16string_view kCancel = u"Annuler";
constexpr std::u16string_view kDownload = u"Télécharger...";
constexpr std::u16string_view kNotWritable =
    u"Ce programme a été installé par le système : son dossier ne peut pas être modifié ici. "
    u"Installez la nouvelle version avec le gestionnaire de paquets, ou téléchargez-la.";

// Drops the last extension but keeps a leading dot: "qvbexplorer.exe" gives "qvbexplorer",
// "a.tar.gz" gives "a.tar", ".profile" stays as it is.
std::u16string FileNameWithoutExtension(const std::string &path)
{
    std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return Utf8ToUtf16(name);
}

} // namespace

// One div per entry, in the order of `info`. An entry is shown plainly only if its size is
// non-zero and its version is newer than `own`; otherwise it gets the "older" class. The size
// appears only when positive. Version and change texts are inserted as they come, so the change
// notes are HTML.
std::u16string BuildVersionPage(const TUpdateInfo &info, const TVersionNumbers &own)
{
    std::u16string page(kPageStyle);
    for (std::size_t i = 0; i < info.Count(); ++i) {
        const std::int64_t size = info.Integer(i, "size");
        const std::u16string version = info.Text(i, "version");
        const bool newer = CompareVersionNumbers(ParseVersionText(version), own) > 0;
        page += size != 0 && newer ? u"<div>" : u"<div class=\"older\">";
        const std::u16string sizeText =
            size > 0 ? u" <small>(" + FormatByteSize(size, u"B") + u")</small>" : u"";
        page.append(u"<h1>Version ").append(version).append(sizeText).append(u"</h1>\r\n");
        page.append(info.Text(i, "changes")).append(u"\r\n</div>\r\n");
    }
    return page;
}

// Gives 9 at 96 DPI; at 144 DPI, 144 * 9 / 96 = 13.5 truncates to 13. Callers treat the result as
// points and multiply by 4/3, so 9 becomes 12 pixels.
int VersionPageFontSize(int pixelsPerInch)
{
    return pixelsPerInch * 9 / 96;
}

bool IsWebAddress(std::u16string_view url)
{
    const auto StartsWithNoCase = [](std::u16string_view text, std::u16string_view prefix) {
        if (text.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = text[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    for (std::u16string_view scheme :
         {std::u16string_view(u"http://"), std::u16string_view(u"https://")})
        if (url.size() > scheme.size() && StartsWithNoCase(url, scheme) &&
            url[scheme.size()] != u'/')
            return url.find_first_of(u" \t\r\n\"<>") == std::u16string_view::npos;
    return false;
}

// Fills each environment field left empty with the process's own value; canReplace captures the
// executable path as it is at construction.
TUpdaterPresenter::TUpdaterPresenter(IUpdaterView &view, TUpdaterEnvironment environment)
    : FView(view)
    , FEnv(std::move(environment))
{
    if (FEnv.executablePath.empty())
        FEnv.executablePath = ExecutablePath();
    if (!FEnv.own) {
        TVersionNumbers own;
        ApplicationFileVersion(own);
        FEnv.own = own;
    }
    if (FEnv.ownText.empty())
        FEnv.ownText = ApplicationVersionText();
    if (!FEnv.canReplace)
        FEnv.canReplace = [path = FEnv.executablePath] { return CanReplaceExecutable(path); };
    if (!FEnv.log)
        FEnv.log = [](std::u16string_view message) { LogMessage(message); };
}

TUpdaterPresenter::~TUpdaterPresenter() = default;

// Exceptions from the log callback are swallowed, so logging never interrupts the flow that called
// it.
void TUpdaterPresenter::Log(std::u16string_view message) const
{
    try {
        FEnv.log(message);
    } catch (...) {
        // the user has been told; a log that fails changes nothing
    }
}

// An empty signer name means the executable could not be matched to a signature under FEnv.key.
void TUpdaterPresenter::FormCreate()
{
    const std::u16string signer = FileSignerName(FEnv.executablePath, FEnv.key);
    FView.SetSignatureText(signer.empty()
                               ? TranslateText(u"Exécutable NON SIGNE")
                               : TranslateText(u"Exécutable signé par \"") + signer + u"\"");
}

// Ignored while a download runs. A null `info` still replaces FInfo, so Install then does nothing.
// Entry 0 is taken as the latest version; if reading it fails, the page shows the error text, and
// FLatestVersion and FSize may keep earlier values.
void TUpdaterPresenter::ShowUpdater(std::shared_ptr<const TUpdateInfo> info)
{
    if (FInstallation)
        return; // a download runs: the window shows it
    FInfo = std::move(info);
    if (!FInfo)
        return;
    try {
        FLatestVersion = FInfo->Text(0, "version");
        FSize = FInfo->Integer(0, "size");
        FPage = BuildVersionPage(*FInfo, *FEnv.own);
    } catch (const EUpdateInfo &error) {
        FPage = u"<p>" + Utf8ToUtf16(error.what()) + u"</p>";
    }
    FView.SetStatusText(TranslateText(u"Nouvelle mise à jour"));
    FView.SetWhichVersionText(
        FormatTranslated(u"Une nouvelle version %0:s est disponible (vous avez la %1:s)",
                         {FLatestVersion, FEnv.ownText}));
    FView.SetPage(FPage, FFontSize * 4 / 3); // points to pixels
    ShowOffer();
}

// Asks canReplace again each time, so the notice and the Install or Download caption follow the
// current state of the program's folder.
void TUpdaterPresenter::ShowOffer()
{
    const bool replaceable = FEnv.canReplace();
    FView.SetNoticeText(replaceable ? u"" : TranslateText(kNotWritable));
    FView.SetInstallButton(std::u16string(replaceable ? kInstall : kDownload), true);
    FView.SetLaterButton(std::u16string(kLater), true);
    FView.SetIgnoreButton(std::u16string(kIgnore), true);
    FView.SetProgress(false, 0, 0);
}

// Redraws only when the size changes; before any update has been shown it just stores the size.
void TUpdaterPresenter::FormResize(int pixelsPerInch)
{
    const int size = VersionPageFontSize(pixelsPerInch);
    if (size == FFontSize)
        return;
    FFontSize = size;
    if (!FPage.empty())
        FView.SetPage(FPage, FFontSize * 4 / 3); // points to pixels
}

// Steps in order: read the address and hash of entry 0, reject anything but an http or https
// address, and if the program cannot be replaced, open the address in the browser and postpone
// instead of downloading. The address check comes first so a bad address is never opened.
void TUpdaterPresenter::InstallClick()
{
    if (FInstallation || !FInfo)
        return;
    std::u16string url;
    std::u16string hash;
    try {
        url = FInfo->Text(0, "url");
        hash = FInfo->Text(0, "hash");
    } catch (const EUpdateInfo &error) {
        FView.ShowError(Utf8ToUtf16(error.what()));
        FView.CloseWindow();
        return;
    }
    if (!IsWebAddress(url)) {
        Log(u"Update: the download address \"" + url + u"\" is not an http or https address.");
        FView.ShowError(TranslateText(u"L'adresse de téléchargement de la nouvelle version n'est "
                                      u"pas valable."));
        FView.CloseWindow();
        return;
    }
    if (!FEnv.canReplace()) {
        FView.OpenURL(url);
        FView.CloseWindow();
        if (FEnv.postpone)
            FEnv.postpone();
        return;
    }

    // During the download Later becomes Cancel and Ignore is hidden.
    FView.SetInstallButton(u"Téléchargement...", false);
    FView.SetLaterButton(std::u16string(kCancel), true);
    FView.SetIgnoreButton(std::u16string(kIgnore), false);
    // A negative size is passed as 0, which gives a busy bar.
    FView.SetProgress(true, std::max<std::int64_t>(FSize, 0), 0);

    TUpdateInstallRequest request;
    request.url = url;
    request.hash = hash;
    request.size = FSize;
    request.executablePath = FEnv.executablePath;
    request.key = FEnv.key;
    request.timeOutMS = FEnv.downloadTimeOutMS;
    TUpdateInstallation::TEvents events;
    // The callbacks capture `this`; they arrive through FEnv.dispatch, and FInstallation, which is
    // destroyed in Finished, CloseRequested or the destructor, never outlives the presenter.
    events.progress = [this](std::int64_t received) {
        FView.SetProgress(true, std::max<std::int64_t>(FSize, 0), received);
    };
    events.step = [this](std::u16string_view text) {
        FView.SetLaterButton(std::u16string(kCancel), false); // too late to cancel
        FView.SetInstallButton(std::u16string(text), false);
    };
    events.finished = [this](const TUpdateInstallOutcome &outcome) { Finished(outcome); };
    FInstallation =
        std::make_unique<TUpdateInstallation>(std::move(request), FEnv.dispatch, std::move(events));
}

void TUpdaterPresenter::Finished(const TUpdateInstallOutcome &outcome)
{
    // Clears FInstallation first, so ShowOffer and later clicks see no running attempt.
    FInstallation.reset();
    switch (outcome.kind) {
    case TUpdateInstallOutcome::ikCancelled:
        // The buttons and captions return to the offer shown before Install.
        ShowOffer();
        return;
    case TUpdateInstallOutcome::ikFailed:
        Log(u"Update: " + outcome.message +
            (outcome.detail.empty() ? u"" : u" (" + outcome.detail + u")"));
        FView.SetProgress(false, 0, 0);
        FView.ShowError(TranslateText(outcome.message));
        FView.CloseWindow();
        return;
    case TUpdateInstallOutcome::ikInstalled:
        // The service is told before the message, so the installation is recorded even while the
        // box is open.
        if (FEnv.installed)
            FEnv.installed();
        FView.SetProgress(false, 0, 0);
        FView.ShowInformation(
            FormatTranslated(u"Mise à jour effectuée vers une %s\r\n\r\nMerci de relancer %s.",
                             {TranslateText(u"version signée par \"") + outcome.signer + u"\".",
                              FileNameWithoutExtension(FEnv.executablePath)}));
        FView.CloseWindow();
        return;
    }
}

// During a download Later is Cancel; otherwise the window closes and the offer is postponed.
void TUpdaterPresenter::LaterClick()
{
    if (FInstallation) {
        FInstallation->Cancel(); // the attempt ends as cancelled and the offer comes back
        return;
    }
    FView.CloseWindow();
    if (FEnv.postpone)
        FEnv.postpone();
}

// Does nothing during a download; otherwise it ignores FLatestVersion, the version of entry 0.
void TUpdaterPresenter::IgnoreClick()
{
    if (FInstallation)
        return;
    FView.CloseWindow();
    if (FEnv.ignore)
        FEnv.ignore(FLatestVersion);
}

// Unlike Later and Ignore, closing neither postpones nor ignores the update; it only ends a
// download and hides the progress bar for the next showing.
void TUpdaterPresenter::CloseRequested()
{
    FInstallation.reset(); // cancels and waits for the attempt's thread
    FView.SetProgress(false, 0, 0);
}

} // namespace qvb
