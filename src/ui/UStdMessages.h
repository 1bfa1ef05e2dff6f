// What the standard messages say and ask, without widgets: the caption, buttons and icon
// of an error, a question and an information message, the formatting variants that
// translate their format once, and the log-only mode that writes messages to the error
// log instead of showing them. The dialog that shows a request is handed in as a runner
// (UStdDlgs.h gives the program's).
#pragma once

#include "services/UFormatString.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// The dialog's fixed texts, before translation.
inline constexpr std::u16string_view kStdYesCaption = u"Oui";
inline constexpr std::u16string_view kStdNoCaption = u"Non";
inline constexpr std::u16string_view kStdOkCaption = u"Ok";
inline constexpr std::u16string_view kStdErrorTitle = u"Erreur";
inline constexpr std::u16string_view kStdQuestionTitle = u"Confirmation";
inline constexpr std::u16string_view kStdInformationTitle = u"Information";

/// Standard image names of the dialog's icons.
inline constexpr std::u16string_view kStdErrorIcon = u"png_error_red_32";
inline constexpr std::u16string_view kStdQuestionIcon = u"png_question_green_32";
inline constexpr std::u16string_view kStdSaveQuestionIcon = u"png_SaveQuestion";
inline constexpr std::u16string_view kStdExitQuestionIcon = u"png_ExitQuestion";
inline constexpr std::u16string_view kStdInformationIcon = u"png_information_blue_32";

enum TStdMessageKind { smkError, smkQuestion, smkInformation };

/// Question kinds of AskQuestion: the icon they show.
enum TQuestionKind : int { qkQuestion = 0, qkSave = 1, qkExit = 2 };

/// One message to show: caption, message and button captions as the caller wrote them
/// (the dialog translates them when it shows them).
struct TStdMessageRequest
{
    TStdMessageKind Kind = smkInformation;
    std::u16string Caption;
    std::u16string Message;
    std::vector<std::u16string> Buttons;
    std::u16string IconName;
};

TStdMessageRequest ErrorMessageRequest(std::u16string_view message);
/// Icon by kind: 1 the save question, 2 the exit question, any other the green question.
TStdMessageRequest QuestionRequest(std::u16string_view message, int kind);
TStdMessageRequest InformationRequest(std::u16string_view message);

/// A formatted message: the format translated (FormatTranslated), filled, and marked
/// final with a leading "!" so that the dialog does not translate it a second time.
/// Raises EConvertError when the format does not fit the arguments.
std::u16string FormatMessageText(std::u16string_view format,
                                 std::initializer_list<TFormatArg> args);

/// Shows a request and returns the caption of the clicked button, or an empty text when
/// the dialog was closed without one (Esc, close box).
using TStdMessageRunner = std::function<std::u16string(const TStdMessageRequest &)>;

/// Log-only mode (off by default): messages go to the error log as "MSG" records, their
/// translated text prefixed "ERRMSG: ", "QUEMSG: " or "INFMSG: ", and are not shown; a
/// question then counts as answered "no".
void SetStdMessagesLogOnly(bool logOnly);
bool StdMessagesLogOnly();

/// Writes the request to the error log as log-only mode does.
void LogStdMessage(const TStdMessageRequest &request);

/// The message operations over a runner. A request goes to the error log instead of the
/// runner in log-only mode and when there is no runner.
class TStdMessages
{
public:
    explicit TStdMessages(TStdMessageRunner runner)
        : FRunner(std::move(runner))
    {}

    void ShowErrorMessage(std::u16string_view message);
    void ShowErrorMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args);
    /// True when the user clicked "Oui"; false for "Non", Esc or the close box.
    bool AskQuestion(std::u16string_view message, int kind = qkQuestion);
    bool AskQuestionFmt(std::u16string_view format, std::initializer_list<TFormatArg> args);
    void ShowInformationMessage(std::u16string_view message);
    void ShowInformationMessageFmt(std::u16string_view format,
                                   std::initializer_list<TFormatArg> args);

    /// Shows the request (or logs it) and returns the clicked caption.
    std::u16string Run(const TStdMessageRequest &request);

private:
    TStdMessageRunner FRunner;
};

} // namespace qvb
