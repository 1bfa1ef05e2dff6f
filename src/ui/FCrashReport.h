// The crash report window: a thin dialog over TCrashReportPresenter, which decides what
// it shows and does.
#pragma once

#include "services/UCrashReportPresenter.h"
#include "services/UCrashTools.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace qvb {

class TCrashReportForm : public QDialog, private ICrashReportView
{
    Q_OBJECT

public:
    explicit TCrashReportForm(QWidget *parent = nullptr);

    /// Fills the window for a report (caption, message, fields) without showing it.
    void Prepare(std::u16string_view errorMessage, std::u16string_view errorClassName,
                 const std::string &reportFileName);
    /// Prepare, then show modally until the window closes.
    void Execute(std::u16string_view errorMessage, std::u16string_view errorClassName,
                 const std::string &reportFileName);

    const TCrashReportPresenter &Presenter() const { return FPresenter; }
    QLabel *MessageLabel() const { return FMessage; }
    QScrollArea *TextScrollBox() const { return FScrollBox; }
    QPushButton *DetailsButton() const { return FDetails; }
    QPushButton *SendButton() const { return FSend; }
    QPushButton *QuitButton() const { return FQuit; }

private:
    void SetCaption(std::u16string_view caption) override;
    TTextSize MeasureText(std::u16string_view text) override;
    TTextSize MessageLabelSize() override;
    void ShowMessage(std::u16string_view text, const TMessageLayout &layout) override;
    void OpenFile(const std::string &fileName) override;
    void OpenLink(const std::string &url) override;
    void SetClipboardText(std::u16string_view text) override;
    void CloseWindow() override;

    int Scaled(int designPixels) const;

    TCrashReportPresenter FPresenter;
    QWidget *FMessageArea = nullptr;
    QLabel *FMessage = nullptr;
    QScrollArea *FScrollBox = nullptr;
    QPushButton *FDetails = nullptr;
    QPushButton *FSend = nullptr;
    QPushButton *FQuit = nullptr;
};

/// Shows the window for a report, modally; what the services call as their crash report
/// window (SetCrashReportWindow). Raises an exception when there is no QApplication.
void RunCrashReportForm(const TCrashReportRequest &request);

} // namespace qvb
