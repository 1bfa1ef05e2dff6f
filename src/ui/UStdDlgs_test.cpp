// The standard message dialog on Qt's offscreen platform: its layout as shown, keys,
// the modal operations and a few pixels; and the main of the control widget tests.
#include "ui/CBitBtn97.h"
#include "ui/CLabel97.h"
#include "ui/CScrollBox97.h"
#include "ui/UControls97.h"
#include "ui/UStdDlgs.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace qvb {
namespace {

// A dialog set up as ExecuteDlg does, shown without a modal loop.
struct ShownDialog
{
    // Held by value: the dialog lives only as long as its ShownDialog, which is why
    // KeysCloseOrCopy builds a fresh one for each case.
    TStdMessageDlg dialog;

    ShownDialog(std::u16string_view message, std::vector<std::u16string> buttons,
                std::u16string_view icon = kStdInformationIcon)
    {
        // Icon and message go in before SetupDlg and show, because the contents are laid out on
        // the first show from these fields.
        dialog.IconName = std::u16string(icon);
        dialog.MessageText = std::u16string(message);
        dialog.SetupDlg(std::move(buttons));
        dialog.show();
        // Lets the show event run its layout, so the checks read final geometry without a modal
        // loop.
        QApplication::processEvents();
    }
};

// Runs `act` on the modal dialog once it is open.
void WhenModalOpens(std::function<void(TStdMessageDlg &)> act)
{
    // A zero-delay timer fires only once the event loop runs. That is inside the modal loop
    // started by the call that follows WhenModalOpens, so activeModalWidget is then the dialog. A
    // failed ASSERT leaves only this lambda.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto *dialog = qobject_cast<TStdMessageDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// Traced at 96 DPI. Width 3 × 12 + 112 + 32 + 2 = 182; height 5 × 12 + 32 + 2 = 94. Button gap 27,
// left 182 − 123 + 13 = 72, top 58 + 6 + 1 = 65. Label at 2 × 12 + 32 = 56, size 182 − 68 by 94 −
// 60.
TEST(StdMessageDialog, OneWordWithOkAt96Dpi)
{
    ASSERT_EQ(ControlPpi(nullptr), 96);
    ShownDialog shown(u"Done.", {u"Ok"});
    const TStdMessageDlg &dialog = shown.dialog;
    EXPECT_EQ(dialog.width(), 182);
    EXPECT_EQ(dialog.height(), 94);
    ASSERT_EQ(dialog.Buttons().size(), 1U);
    EXPECT_EQ(dialog.Buttons()[0]->geometry(), QRect(72, 65, 96, 24));
    // On the offscreen platform no widget may have focus, so either outcome passes.
    EXPECT_TRUE(dialog.Buttons()[0]->hasFocus() || QApplication::focusWidget() == nullptr);
    EXPECT_EQ(dialog.TextScrollBox(), nullptr);
    EXPECT_EQ(dialog.TextLabel()->geometry(), QRect(56, 12, 114, 34));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog.font().pixelSize(), 12);
}

// A leading "!" marks the text final: shown without the mark, kept with it in the label's caption.
TEST(StdMessageDialog, FinalMessageIsShownWithoutItsMark)
{
    ShownDialog shown(u"!Disque plein", {u"Ok"});
    EXPECT_EQ(shown.dialog.MessageTextTranslated(), u"Disque plein");
    EXPECT_EQ(shown.dialog.TextLabel()->DisplayText(), u"Disque plein");
    EXPECT_EQ(shown.dialog.TextLabel()->Caption(), u"!Disque plein"); // stored as given
}

TEST(StdMessageDialog, CarriageReturnLineFeedsBreakLines)
{
    ShownDialog shown(u"Mise à jour effectuée.\r\n\r\nMerci de relancer QVBExplorer.", {u"Ok"});
    const TStdMessageDlg &dialog = shown.dialog;
    // Line breaks are displayed as single '\n'. Two text lines plus the blank one need at least
    // three font heights.
    EXPECT_EQ(dialog.TextLabel()->DisplayText(),
              u"Mise à jour effectuée.\n\nMerci de relancer QVBExplorer.");
    EXPECT_GE(dialog.Layout().Text.Height, 3 * dialog.fontMetrics().height());
    // the clipboard gets the text as it was given
    QTest::keyClick(dialog.Buttons()[0], Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Mise à jour effectuée.\r\n\r\nMerci de relancer QVBExplorer."));
}

TEST(StdMessageDialog, LongMessageGoesIntoTheScrollBox)
{
    // 200 short lines in the real font overflow the height cap, so the label goes into the scroll
    // box.
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"ligne " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\n";
    ShownDialog shown(text, {u"Ok"});
    const TStdMessageDlg &dialog = shown.dialog;
    ASSERT_NE(dialog.TextScrollBox(), nullptr);
    const int screenHeight = dialog.screen()->geometry().height();
    const int scrollBar = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The height is capped at the screen height less 128, plus 2, then grows by the scroll bar
    // extent plus 8 for the box.
    EXPECT_EQ(dialog.height(), screenHeight - 128 + 2 + scrollBar + 8);
    EXPECT_GT(dialog.TextLabel()->height(), dialog.TextScrollBox()->height());
    EXPECT_TRUE(dialog.TextScrollBox()->verticalScrollBar()->isVisible());
}

TEST(StdMessageDialog, KeysCloseOrCopy)
{
    // Each case sends one key to the first button. It states whether the dialog should close and
    // which caption should be recorded.
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
        std::u16string_view clicked;
    } cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, true, u""},
        {"Enter", Qt::Key_Return, Qt::NoModifier, true, u"Oui"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false, u""},
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, false, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the clipboard on each pass shows whether this case copied anything.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ShownDialog shown(u"!Écraser «notes.txt» ?", {u"Oui", u"Non"}, kStdQuestionIcon);
        TStdMessageDlg &dialog = shown.dialog;
        QTest::keyClick(dialog.Buttons()[0], c.key, c.modifiers);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(dialog.ClickedCaption(), c.clicked);
        if (c.closes) {
            // No caption (Esc) is a rejection; a clicked button accepts.
            EXPECT_EQ(dialog.result(), c.clicked.empty() ? QDialog::Rejected : QDialog::Accepted);
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        } else {
            // The copy holds the message without its leading "!" mark.
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Écraser «notes.txt» ?"));
        }
    }
}

TEST(StdMessageDialog, KeysReachTheDialogFromTheScrollBox)
{
    // A 400-character line and 100 more lines, expected to need the scroll box. The key below is
    // sent to the box, not to a button.
    std::u16string text(400, u'x');
    text += u"\n";
    for (int i = 0; i < 100; ++i)
        text += u"y\n";
    ShownDialog shown(text, {u"Ok"});
    ASSERT_NE(shown.dialog.TextScrollBox(), nullptr);
    QTest::keyClick(shown.dialog.TextScrollBox(), Qt::Key_C, Qt::ControlModifier);
    // The whole text reaches the clipboard, not just the visible part. It is all ASCII, so the
    // UTF-16 lengths compare directly.
    EXPECT_EQ(QApplication::clipboard()->text().size(), text.size());
}

TEST(StdMessageDialog, AskQuestionAnswersYesOnlyForOui)
{
    // Four rounds: Esc, the close box and "Non" all answer false; only "Oui", the first button,
    // answers true.
    WhenModalOpens([](TStdMessageDlg &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(AskQuestion(u"Installer quand même?"));

    WhenModalOpens([](TStdMessageDlg &dialog) { dialog.close(); }); // the close box
    EXPECT_FALSE(AskQuestion(u"Installer quand même?"));

    WhenModalOpens([](TStdMessageDlg &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirmation"));
        QTest::mouseClick(dialog.Buttons()[1], Qt::LeftButton);
    });
    EXPECT_FALSE(AskQuestion(u"Installer quand même?"));

    WhenModalOpens([](TStdMessageDlg &dialog) {
        // Kind qkSave selects the save-question icon.
        EXPECT_EQ(dialog.IconName, u"png_SaveQuestion");
        QTest::mouseClick(dialog.Buttons()[0], Qt::LeftButton);
    });
    EXPECT_TRUE(AskQuestion(u"Enregistrer ?", qkSave));
}

TEST(StdMessageDialog, FormattedErrorShowsTheFilledText)
{
    WhenModalOpens([](TStdMessageDlg &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Erreur"));
        EXPECT_EQ(dialog.MessageTextTranslated(), u"Error while downloading update (404)");
        EXPECT_EQ(dialog.Buttons()[0]->DisplayCaption(), u"Ok");
        // Space on the focused button clicks it and ends the modal loop that ShowErrorMessageFmt
        // started.
        QTest::keyClick(dialog.Buttons()[0], Qt::Key_Space);
    });
    ShowErrorMessageFmt(u"Error while downloading update (%d)", {404});
}

TEST(StdMessageDialog, WorkerThreadWaitsForTheAnswerShownOnTheInterfaceThread)
{
    // -1 means the worker has not answered yet.
    std::atomic<int> answered{-1};
    QThread *dialogThread = nullptr;
    QTimer answer;
    // Runs on the interface thread every 10 ms until a modal dialog exists. It then notes that
    // dialog's thread and clicks "Oui".
    QObject::connect(&answer, &QTimer::timeout, [&dialogThread] {
        if (auto *dialog = qobject_cast<TStdMessageDlg *>(QApplication::activeModalWidget())) {
            dialogThread = dialog->thread();
            QTest::mouseClick(dialog->Buttons()[0], Qt::LeftButton); // "Oui"
        }
    });
    answer.start(10);
    // The worker blocks in AskQuestion while the dialog is shown on the interface thread.
    std::thread worker([&answered] { answered = AskQuestion(u"Continuer ?") ? 1 : 0; });
    // qWaitFor keeps processing events on this thread, so the dialog can open and the timer can
    // fire. It gives up after 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&answered] { return answered.load() >= 0; }, 10000));
    worker.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(dialogThread, QApplication::instance()->thread());
}

TEST(StdMessageDialog, LogOnlyModeShowsNothing)
{
    bool opened = false;
    // If a dialog did open, this closes it, so the test fails instead of hanging.
    QTimer::singleShot(0, [&opened] {
        if (QApplication::activeModalWidget() != nullptr) {
            opened = true;
            QApplication::activeModalWidget()->close();
        }
    });
    SetStdMessagesLogOnly(true);
    ShowInformationMessage(u"Done.");
    SetStdMessagesLogOnly(false);
    // ShowInformationMessage returned without a modal loop. This runs the queued check, which must
    // find no modal widget.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
}

// The icon, the band and the line above it, as drawn.
TEST(StdMessageDialog, PaintsIconBandAndLine)
{
    ShownDialog shown(u"Format d'image non supporté.", {u"Ok"}, kStdErrorIcon);
    TStdMessageDlg &dialog = shown.dialog;
    const QImage pixels = dialog.grab().toImage();
    // The window colour here is the palette's Base.
    const QColor window = dialog.palette().color(QPalette::Base);
    const QColor band = dialog.BandColor();
    const int bandTop = dialog.Layout().ButtonAreaHeight;
    EXPECT_NE(band, window);
    // 66 % of the way from the window colour to the button face, rounded down
    const QColor face = dialog.palette().color(QPalette::Button);
    // Worked example: window 255, face 240 gives 255 + floor(−9.9) = 245. On a negative
    // difference, floor rounds away from zero.
    const auto mix = [](int from, int to) {
        return from + static_cast<int>(std::floor((to - from) * 0.66));
    };
    EXPECT_EQ(band, QColor(mix(window.red(), face.red()), mix(window.green(), face.green()),
                           mix(window.blue(), face.blue())));
    // The band runs from ButtonAreaHeight down to the last row. At the right edge, the row two
    // above it is band-coloured and the row just above is the window colour.
    EXPECT_EQ(pixels.pixelColor(1, bandTop), band);
    EXPECT_EQ(pixels.pixelColor(1, dialog.height() - 1), band);
    EXPECT_EQ(pixels.pixelColor(dialog.width() - 2, bandTop - 2), band);
    EXPECT_EQ(pixels.pixelColor(dialog.width() - 2, bandTop - 1), window);
    EXPECT_EQ(pixels.pixelColor(1, bandTop - 3), window);
    // the red error icon at (12, 12), 32 x 32
    int red = 0;
    // Counts strongly red pixels in the 32 × 32 square at the margin. More than 200 of 1024 is
    // taken as the error icon drawn.
    for (int y = 12; y < 44; ++y)
        for (int x = 12; x < 44; ++x) {
            const QColor c = pixels.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    EXPECT_GT(red, 200);
    // Just outside the icon square the window colour remains.
    EXPECT_EQ(pixels.pixelColor(11, 11), window);
}

TEST(StdMessageDialog, UnknownIconDrawsNothing)
{
    // An icon name that is not found leaves the whole icon square in the window colour.
    ShownDialog shown(u"x", {u"Ok"}, u"png_no_such_icon");
    const QImage pixels = shown.dialog.grab().toImage();
    const QColor window = shown.dialog.palette().color(QPalette::Base);
    for (int y = 12; y < 44; ++y)
        for (int x = 12; x < 44; ++x)
            ASSERT_EQ(pixels.pixelColor(x, y), window) << x << "," << y;
}

} // namespace
} // namespace qvb

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the tests run without a display. It must be set before
    // QApplication is constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs every registered test in this binary.
    return RUN_ALL_TESTS();
}
