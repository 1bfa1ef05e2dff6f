// The standard messages' requests, formatting and log-only mode.
#include "ui/UStdMessages.h"

#include "services/UErrorLog.h"
#include "services/UMultiLang.h"

#include <atomic>

namespace qvb {

namespace {

// A process-wide flag, atomic so any thread can switch the mode or read it.
std::atomic<bool> gLogOnly{false};

// smkInformation and any unlisted value both give the "INFMSG: " prefix.
std::u16string_view LogPrefix(TStdMessageKind kind)
{
    switch (kind) {
    case smkError:
        return u"ERRMSG: ";
    case smkQuestion:
        return u"QUEMSG: ";
    case smkInformation:
        break;
    }
    return u"INFMSG: ";
}

} // namespace

TStdMessageRequest ErrorMessageRequest(std::u16string_view message)
{
    return {smkError,
            std::u16string(kStdErrorTitle),
            std::u16string(message),
            {std::u16string(kStdOkCaption)},
            std::u16string(kStdErrorIcon)};
}

TStdMessageRequest QuestionRequest(std::u16string_view message, int kind)
{
    // Any kind other than qkSave or qkExit keeps the green question icon.
    std::u16string_view icon = kStdQuestionIcon;
    if (kind == qkSave)
        icon = kStdSaveQuestionIcon;
    else if (kind == qkExit)
        icon = kStdExitQuestionIcon;
    return {smkQuestion,
            std::u16string(kStdQuestionTitle),
            std::u16string(message),
            {std::u16string(kStdYesCaption), std::u16string(kStdNoCaption)},
            std::u16string(icon)};
}

TStdMessageRequest InformationRequest(std::u16string_view message)
{
    return {smkInformation,
            std::u16string(kStdInformationTitle),
            std::u16string(message),
            {std::u16string(kStdOkCaption)},
            std::u16string(kStdInformationIcon)};
}

std::u16string FormatMessageText(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    // The "!" mark tells the dialog the text is already translated and filled, so it is not
    // translated again.
    std::u16string text(u"!");
    text += FormatTranslated(format, args);
    return text;
}

void SetStdMessagesLogOnly(bool logOnly)
{
    gLogOnly.store(logOnly);
}

bool StdMessagesLogOnly()
{
    return gLogOnly.load();
}

void LogStdMessage(const TStdMessageRequest &request)
{
    // The log entry holds the translated message, not the caption or the buttons.
    LogMessage(std::u16string(LogPrefix(request.Kind)) + TranslateText(request.Message));
}

std::u16string TStdMessages::Run(const TStdMessageRequest &request)
{
    // With log-only mode on or no runner, the request is logged and an empty caption returned,
    // which AskQuestion reads as "no".
    if (StdMessagesLogOnly() || !FRunner) {
        LogStdMessage(request);
        return {};
    }
    return FRunner(request);
}

void TStdMessages::ShowErrorMessage(std::u16string_view message)
{
    Run(ErrorMessageRequest(message));
}

void TStdMessages::ShowErrorMessageFmt(std::u16string_view format,
                                       std::initializer_list<TFormatArg> args)
{
    ShowErrorMessage(FormatMessageText(format, args));
}

bool TStdMessages::AskQuestion(std::u16string_view message, int kind)
{
    // Compares with the untranslated "Oui", since the runner returns the clicked caption as given.
    return Run(QuestionRequest(message, kind)) == kStdYesCaption;
}

bool TStdMessages::AskQuestionFmt(std::u16string_view format,
                                  std::initializer_list<TFormatArg> args)
{
    // The formatted variant always uses the plain question icon.
    return AskQuestion(FormatMessageText(format, args), qkQuestion);
}

void TStdMessages::ShowInformationMessage(std::u16string_view message)
{
    Run(InformationRequest(message));
}

void TStdMessages::ShowInformationMessageFmt(std::u16string_view format,
                                             std::initializer_list<TFormatArg> args)
{
    ShowInformationMessage(FormatMessageText(format, args));
}

} // namespace qvb
