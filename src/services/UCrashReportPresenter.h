// What the crash report window does, without the widgets: its texts, where the message
// goes (the label, or a scroll box when it does not fit), opening and sending the report,
// and the Print Screen rule. The window implements ICrashReportView.
#pragma once

#include <string>
#include <string_view>

namespace qvb {

/// The support address that reports are sent to.
inline constexpr std::string_view kSupportAddress = "support@velmora.example";

/// Texts of the window, before translation.
inline constexpr std::u16string_view kCrashCaption = u"Rapport d'erreur";
inline constexpr std::u16string_view kCrashIntroText =
    u"Un événement imprévu vient d'avoir lieu, le système d'exploitation et/ou l'application "
    u"sont potentiellement devenus instable, afin de préserver l'intégrité des données déjà "
    u"enregistrées, l'application va être fermée.";
inline constexpr std::u16string_view kCrashNoScreenshotText =
    u"Merci de ne pas envoyer une capture d'écran de cet écran mais bien le rapport d'erreur.";
inline constexpr std::u16string_view kCrashReportText =
    u"Un rapport contenant des détails sur l'erreur a été généré, vous pouvez le consulter à "
    u"l'aide des boutons ci-dessous ou l'envoyer au support technique Velmora pour "
    u"investigations. Dans ce dernier cas, merci de préciser au mieux le contexte et les "
    u"actions qui ont conduit à cette erreur.";
inline constexpr std::u16string_view kCrashDetailsButton = u"Consulter les détails...";
inline constexpr std::u16string_view kCrashSendButton = u"Envoyer le rapport...";
inline constexpr std::u16string_view kCrashQuitButton = u"Quitter";
/// What Print Screen puts on the clipboard before the report.
inline constexpr std::u16string_view kCrashClipboardHeader =
    u"Merci de ne pas envoyer une capture d'écran mais le rapport ci-dessous.\r\n"
    u"Please don't send a screenshot but the report below.\r\n\r\n";

struct TTextSize
{
    int width = 0;
    int height = 0;
    bool operator==(const TTextSize &) const = default;
};

/// Where and how the message is shown.
struct TMessageLayout
{
    bool inScrollBox = false; ///< the label sits in the scroll box at 0, 0, sized `size`
    TTextSize size;           ///< the label's size
    bool alignLeft = false;   ///< else centred
    bool alignTop = false;    ///< else centred vertically
    bool operator==(const TMessageLayout &) const = default;
};

/// The message needs `needed` (its height at least 32 px); the label, filling the middle
/// of the window, has `label`. When the text is wider or taller it goes into the scroll
/// box at its own size. It is centred along each direction where it is smaller than the
/// label, else left / at the top.
TMessageLayout FitMessageLayout(TTextSize needed, TTextSize label);

/// What the presenter needs of the window.
class ICrashReportView
{
public:
    virtual ~ICrashReportView() = default;
    virtual void SetCaption(std::u16string_view caption) = 0;
    /// Size of the text in the window's font, every line, no wrapping.
    virtual TTextSize MeasureText(std::u16string_view text) = 0;
    /// Size of the message label while it fills the middle of the window.
    virtual TTextSize MessageLabelSize() = 0;
    virtual void ShowMessage(std::u16string_view text, const TMessageLayout &layout) = 0;
    /// Opens a file with the desktop's handler for its type.
    virtual void OpenFile(const std::string &fileName) = 0;
    /// Opens a link (mailto:) with the desktop's handler.
    virtual void OpenLink(const std::string &url) = 0;
    virtual void SetClipboardText(std::u16string_view text) = 0;
    virtual void CloseWindow() = 0;
};

class TCrashReportPresenter
{
public:
    explicit TCrashReportPresenter(ICrashReportView &view)
        : FView(view)
    {}

    /// Sets the caption, keeps the message as raised and as shown (translated), the class
    /// name and the report file, and fits the message.
    void Execute(std::u16string_view errorMessage, std::u16string_view errorClassName,
                 const std::string &reportFileName);
    /// Tabs become three blanks; the message goes to the label or the scroll box.
    void FitCrashMessage();

    /// "Consulter les détails...": the report in the desktop's XML viewer.
    void DetailsClicked();
    /// "Envoyer le rapport...": a new mail to the support address through the desktop's
    /// mail handler, then the window closes.
    void SendClicked();
    void QuitClicked();
    /// Print Screen while the window is active: the explanation and the report's text on
    /// the clipboard instead of a screenshot.
    void PrintScreenPressed();

    const std::u16string &ErrorMessageToSend() const { return FErrorMessageToSend; }
    const std::u16string &ErrorMessageToShow() const { return FErrorMessageToShow; }
    const std::u16string &ErrorClassName() const { return FErrorClassName; }
    const std::string &ReportFileName() const { return FReportFileName; }

private:
    ICrashReportView &FView;
    std::u16string FErrorMessageToSend;
    std::u16string FErrorMessageToShow;
    std::u16string FErrorClassName;
    std::string FReportFileName;
};

/// The mail link of the send button: to kSupportAddress, subject "ERR : " + class, the
/// body asking for the context and naming the report to attach, then the message, and
/// the report as "attachment". Class and message lose their accents (RemoveAccents) and
/// their "&" (as "_"); every value is percent-encoded (UTF-8), so the mail program gets
/// the texts exactly.
std::string CrashReportMailtoLink(std::u16string_view className, std::u16string_view message,
                                  const std::string &reportFileName);

/// Latin letters of Windows-1252 without their accents (À→A, ç→c, Š→S, ÿ→y...); every
/// other character unchanged.
std::u16string RemoveAccents(std::u16string_view text);

} // namespace qvb
