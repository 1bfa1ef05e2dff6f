// The standard message dialog and the program's one way to show messages: an error, a
// yes/no question and an information message, each with a variant that formats its
// text first. The dialog puts its icon at the top left, the message beside it and its
// buttons in a shaded band at the bottom; Esc closes it without an answer, Ctrl+C and
// Ctrl+Insert copy the message.
#pragma once

#include "ui/UControlRules.h"
#include "ui/UStdMessageLayout.h"
#include "ui/UStdMessages.h"

#include <QDialog>
#include <initializer_list>
#include <string>
#include <vector>

namespace qvb {

class TBitBtn97;
class TLabel97;
class TScrollBox97;

class TStdMessageDlg : public QDialog
{
    Q_OBJECT

public:
    /// An empty dialog, translation on, owned by `owner` (the active window when null).
    explicit TStdMessageDlg(QWidget *owner = nullptr);

    /// Stores the button captions and sets the window up: centred on the screen, a dialog
    /// border, always on top; the contents are laid out when it is first shown, at the
    /// DPI of its screen.
    void SetupDlg(std::vector<std::u16string> buttons);
    /// Shows the dialog modally; returns the clicked button's caption as given, or an
    /// empty text when it was closed without a button (Esc, close box, Alt+F4).
    std::u16string Execute();
    /// Creates a dialog, shows it with that caption (translated), message, buttons and
    /// standard icon, and returns the clicked caption as Execute does.
    static std::u16string ExecuteDlg(std::u16string_view captionText,
                                     std::u16string_view messageText,
                                     std::vector<std::u16string> buttons,
                                     std::u16string_view iconName);

    TMultiLang MultiLang;
    std::u16string MessageText;
    std::u16string IconName;
    const std::u16string &MessageTextTranslated() const { return FMessageTextTranslated; }

    /// Caption of the clicked button; empty while none was clicked.
    const std::u16string &ClickedCaption() const { return FClicked; }
    /// What the first show laid out (empty before).
    const TStdDlgLayout &Layout() const { return FLayout; }
    TLabel97 *TextLabel() const { return FTextLabel; }
    TScrollBox97 *TextScrollBox() const { return FTextScrollBox; }
    const std::vector<TBitBtn97 *> &Buttons() const { return FButtonControls; }
    /// The colour of the button band: 66 % button face, 34 % window colour.
    QColor BandColor() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DoSetupDlg(const std::vector<std::u16string> &buttons);
    bool HandleKey(QKeyEvent *event);
    void ButtonClick(int index);
    void WatchKeys(QWidget *widget);

    std::vector<std::u16string> FButtons;
    std::u16string FMessageTextTranslated;
    std::u16string FClicked;
    bool FSetUpPending = false;
    int FPpi = 96;
    QColor FWindowColor;
    TStdDlgLayout FLayout;
    TLabel97 *FTextLabel = nullptr;
    TScrollBox97 *FTextScrollBox = nullptr;
    std::vector<TBitBtn97 *> FButtonControls;
};

/// Shows a request in a TStdMessageDlg on the interface thread (waiting for it from any
/// other thread); logs it instead when there is no application object.
std::u16string RunStdMessageDialog(const TStdMessageRequest &request);

/// The program's message operations, over RunStdMessageDialog.
TStdMessages &StdMessages();

/// An error: caption "Erreur", one button "Ok", the red error icon.
void ShowErrorMessage(std::u16string_view message);
void ShowErrorMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args);
/// A yes/no question: caption "Confirmation", buttons "Oui" and "Non", the icon of `kind`
/// (TQuestionKind). True only when "Oui" was clicked.
bool AskQuestion(std::u16string_view message, int kind = qkQuestion);
bool AskQuestionFmt(std::u16string_view format, std::initializer_list<TFormatArg> args);
/// Information: caption "Information", one button "Ok", the blue information icon.
void ShowInformationMessage(std::u16string_view message);
void ShowInformationMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args);

} // namespace qvb
