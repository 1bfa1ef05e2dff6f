/*
 * Tests for the standard-message object, which hands each dialog request to a runner callback and
 * returns whether the answer means yes. RecordingRunner builds that object around a lambda that
 * records every request and answers with a preset caption. LoggedMessages hooks the error log once
 * so the log-only and runner-less cases can be checked from their "MSG" records. Between them the
 * tests cover captions, buttons and icons, question icons by kind, the yes rule, formatted text
 * with its "!" mark, format errors, log-only mode and a null runner.
 */
#include "base/UExceptions.h"
#include "services/UErrorLog.h"
#include "services/UMultiLang.h"
#include "ui/UStdMessages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qvb {
namespace {

// Records what is shown and answers with a given caption.
struct RecordingRunner
{
    // Every request the messages object passed to the runner, in call order.
    std::vector<TStdMessageRequest> shown;
    // Returned as the pressed button's caption for every request; it starts empty, which the yes
    // tests expect to count as no.
    std::u16string answer;

    TStdMessages Messages()
    {
        // The lambda captures this, so the returned TStdMessages must not outlive the runner;
        // every test keeps both in one scope.
        return TStdMessages([this](const TStdMessageRequest &request) {
            shown.push_back(request);
            return answer;
        });
    }
};

// Every "MSG" record logged while the test runs.
std::vector<std::u16string> &LoggedMessages()
{
    static std::vector<std::u16string> messages;
    // A function-local static is initialised once, so the log procedure is registered on the first
    // call only, however many tests call this.
    static const bool registered = [] {
        RegisterLogRequestProcedure(
            [](std::u16string_view kind, std::u16string_view message, std::u16string_view) {
                // Only records of kind "MSG" are kept; the third argument is ignored.
                if (kind == u"MSG")
                    messages.emplace_back(message);
            });
        return true;
    }();
    (void)registered;
    return messages;
}

TEST(StdMessages, EachOperationShowsItsCaptionButtonsAndIcon)
{
    RecordingRunner runner;
    TStdMessages messages = runner.Messages();
    messages.ShowErrorMessage(u"Format d'image non supporté.");
    messages.ShowInformationMessage(u"Done.");
    messages.AskQuestion(u"Quitter ?");
    // ASSERT stops the test here when fewer than three requests arrived, so the indexing below
    // never reads past the vector.
    ASSERT_EQ(runner.shown.size(), 3U);
    EXPECT_EQ(runner.shown[0].Caption, u"Erreur");
    EXPECT_EQ(runner.shown[0].Buttons, std::vector<std::u16string>{u"Ok"});
    EXPECT_EQ(runner.shown[0].IconName, u"png_error_red_32");
    EXPECT_EQ(runner.shown[0].Message, u"Format d'image non supporté.");
    EXPECT_EQ(runner.shown[1].Caption, u"Information");
    EXPECT_EQ(runner.shown[1].IconName, u"png_information_blue_32");
    EXPECT_EQ(runner.shown[2].Caption, u"Confirmation");
    EXPECT_EQ(runner.shown[2].Buttons, (std::vector<std::u16string>{u"Oui", u"Non"}));
}

// Kinds 1 and 2 have their own icons; 0, an unknown 3 and a negative kind are all expected to fall
// back to the green question icon.
TEST(StdMessages, QuestionIconFollowsTheKind)
{
    const struct
    {
        int kind;
        std::u16string_view icon;
    } cases[] = {{0, u"png_question_green_32"},
                 {1, u"png_SaveQuestion"},
                 {2, u"png_ExitQuestion"},
                 {3, u"png_question_green_32"},
                 {-1, u"png_question_green_32"}};
    // Streaming c.kind names the failing case in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(QuestionRequest(u"?", c.kind).IconName, c.icon) << c.kind;
}

TEST(StdMessages, OnlyOuiAnswersYes)
{
    const struct
    {
        std::u16string answer;
        bool yes;
    } cases[] = {{u"Oui", true}, {u"Non", false}, {u"", false}, {u"oui", false}, {u"Ok", false}};
    // A fresh runner per case, so neither an answer nor the recorded requests carry over from the
    // previous case.
    for (const auto &c : cases) {
        RecordingRunner runner;
        runner.answer = c.answer;
        // Only the exact caption "Oui" is expected to give true; lower-case "oui" and "Ok" must
        // not. The answer is copied unit by unit into std::string for the failure text, which
        // reads well only for ASCII.
        EXPECT_EQ(runner.Messages().AskQuestion(u"Installer quand même?"), c.yes)
            << std::string(c.answer.begin(), c.answer.end());
    }
}

TEST(StdMessages, FormattedMessagesAreTranslatedOnceAndMarkedFinal)
{
    RecordingRunner runner;
    TStdMessages messages = runner.Messages();
    messages.ShowErrorMessageFmt(u"Error while downloading update (%d)", {404});
    messages.ShowInformationMessageFmt(u"!Mise à jour vers %s", {u"!v2"});
    // The runner returns its answer at call time, so it is set only before the question; the two
    // messages before it received an empty answer.
    runner.answer = u"Oui";
    EXPECT_TRUE(messages.AskQuestionFmt(u"Supprimer %d fichiers ?", {3}));
    ASSERT_EQ(runner.shown.size(), 3U);
    // The source text had no "!", yet the expected shown text starts with one and has the number
    // filled in.
    EXPECT_EQ(runner.shown[0].Message, u"!Error while downloading update (404)");
    // a final format loses its "!"; an argument's own "!" stays
    EXPECT_EQ(runner.shown[1].Message, u"!Mise à jour vers !v2");
    EXPECT_EQ(runner.shown[2].Message, u"!Supprimer 3 fichiers ?");
    EXPECT_EQ(runner.shown[2].IconName, u"png_question_green_32");
    // the dialog shows the final text without its "!"
    EXPECT_EQ(TranslateText(runner.shown[1].Message), u"Mise à jour vers !v2");
}

TEST(StdMessages, BadFormatRaisesAConvertError)
{
    RecordingRunner runner;
    // "%d" given a text argument must raise EConvertError before anything reaches the runner, as
    // the next check confirms.
    EXPECT_THROW(runner.Messages().ShowErrorMessageFmt(u"%d", {u"text"}), EConvertError);
    EXPECT_TRUE(runner.shown.empty());
}

TEST(StdMessages, LogOnlyModeWritesTheErrorLogAndAnswersNo)
{
    // The collected records are static and shared by every test, so they are cleared first.
    LoggedMessages().clear();
    RecordingRunner runner;
    runner.answer = u"Oui";
    TStdMessages messages = runner.Messages();
    // The switch is global; it is turned off again before any check, so a failing expectation
    // cannot leave later tests in log-only mode.
    SetStdMessagesLogOnly(true);
    messages.ShowErrorMessage(u"!Disque plein");
    const bool yes = messages.AskQuestion(u"Continuer ?");
    messages.ShowInformationMessageFmt(u"%d fichiers", {2});
    SetStdMessagesLogOnly(false);
    // The question answers no although the runner would have said "Oui", because it never reached
    // the runner.
    EXPECT_FALSE(yes);
    EXPECT_TRUE(runner.shown.empty());
    // Each kind gets its own prefix, and the leading "!" of "!Disque plein" is expected to be gone
    // from the log.
    EXPECT_EQ(LoggedMessages(),
              (std::vector<std::u16string>{u"ERRMSG: Disque plein", u"QUEMSG: Continuer ?",
                                           u"INFMSG: 2 fichiers"}));
    // Once log-only mode is off, requests reach the runner again.
    messages.ShowInformationMessage(u"shown");
    EXPECT_EQ(runner.shown.size(), 1U);
}

TEST(StdMessages, WithoutARunnerMessagesAreLogged)
{
    LoggedMessages().clear();
    // With no runner every message is expected to go to the log, and a question to answer false.
    TStdMessages messages(nullptr);
    EXPECT_FALSE(messages.AskQuestion(u"Écraser ?"));
    EXPECT_EQ(LoggedMessages(), std::vector<std::u16string>{u"QUEMSG: Écraser ?"});
}

} // namespace
} // namespace qvb
