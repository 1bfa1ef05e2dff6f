// The update window over Qt Widgets (its behaviour is TUpdaterPresenter), the one window
// of the process, and the update service on Qt.
#pragma once

#include "app/FUpdaterLogic.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace qvb {

class TAutoUpdaterForm : public QWidget, public IUpdaterView
{
    Q_OBJECT

public:
    explicit TAutoUpdaterForm(TUpdaterEnvironment environment = {}, QWidget *parent = nullptr);
    ~TAutoUpdaterForm() override;

    TUpdaterPresenter &Logic() { return *FLogic; }
    QLabel *StatusLabel() const { return FStatus; }
    QLabel *WhichVersionLabel() const { return FWhichVersion; }
    QLabel *SignatureLabel() const { return FSignature; }
    QLabel *NoticeLabel() const { return FNotice; }
    QTextBrowser *HtmlViewer() const { return FHtmlViewer; }
    QPushButton *InstallButton() const { return FInstall; }
    QPushButton *LaterButton() const { return FLater; }
    QPushButton *IgnoreButton() const { return FIgnore; }
    QProgressBar *DownloadProgress() const { return FProgress; }

    // IUpdaterView
    void SetStatusText(const std::u16string &text) override;
    void SetWhichVersionText(const std::u16string &text) override;
    void SetSignatureText(const std::u16string &text) override;
    void SetNoticeText(const std::u16string &text) override;
    void SetPage(const std::u16string &html, int fontPixels) override;
    void SetInstallButton(const std::u16string &caption, bool enabled) override;
    void SetLaterButton(const std::u16string &caption, bool visible) override;
    void SetIgnoreButton(const std::u16string &caption, bool visible) override;
    void SetProgress(bool visible, std::int64_t maximum, std::int64_t position) override;
    void ShowError(const std::u16string &message) override;
    void ShowInformation(const std::u16string &message) override;
    void OpenURL(const std::u16string &url) override;
    void CloseWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *FStatus = nullptr;
    QLabel *FWhichVersion = nullptr;
    QLabel *FSignature = nullptr;
    QLabel *FNotice = nullptr;
    QTextBrowser *FHtmlViewer = nullptr;
    QProgressBar *FProgress = nullptr;
    QPushButton *FIgnore = nullptr;
    QPushButton *FLater = nullptr;
    QPushButton *FInstall = nullptr;
    std::unique_ptr<TUpdaterPresenter> FLogic;
};

/// The version list as QTextBrowser shows it: its headings ignore a font size in pixels,
/// so each <h1> becomes a paragraph of class "version" styled as the heading would be.
QString VersionPageForTextBrowser(const std::u16string &html);

/// Fills and shows the process's update window (created on first use, with the
/// environment given to InstallQtUpdateService), modally when a modal window is active.
void ShowUpdater(std::shared_ptr<const TUpdateInfo> info);
/// The process's update window; null before the first ShowUpdater.
TAutoUpdaterForm *UpdaterForm();

/// Installs the update service with Qt's hand-over to the interface thread and this
/// window; when the application quits, the service stops and the window goes. Call once
/// the QApplication exists.
void InstallQtUpdateService(TUpdaterEnvironment environment = {});

} // namespace qvb
