// The update window.
#include "app/FUpdater.h"

#include "base/UText.h"
#include "ui/UGuardedApplication.h"
#include "ui/UStdDlgs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace qvb {

namespace {

// Converts the UTF-16 strings the presenter passes into QStrings.
QString ToQString(const std::u16string &text)
{
    return QString::fromStdU16String(text);
}

// Sizes of the layout (at 96 DPI; Qt scales them with the screen).
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 26;
constexpr int kPanelHeight = 32;

} // namespace

// Replaces opening and closing h1 tags in any letter case, then puts a style block before the
// page. For example "<H1>Version 2.1</H1>" becomes "<p class="version">Version 2.1</p>". Only the
// bare tag matches: an h1 that carries attributes is left as it is. The .older rule greys the
// headings inside the divs of class "older" that BuildVersionPage writes.
QString VersionPageForTextBrowser(const std::u16string &html)
{
    QString page = ToQString(html);
    page.replace(
        QRegularExpression(QStringLiteral("<h1>"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("<p class=\"version\">"));
    page.replace(
        QRegularExpression(QStringLiteral("</h1>"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("</p>"));
    return QStringLiteral(
               "<style>.version { font-size: 14px; color: #000088; margin: 10px 0 4px 0; "
               "}.older .version { color: #777777; }</style>") +
           page;
}

// Builds every widget first and only then the presenter: FormCreate, called right after, writes to
// the signature label, and closeEvent and resizeEvent dereference FLogic.
TAutoUpdaterForm::TAutoUpdaterForm(TUpdaterEnvironment environment, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Software Update"));
    QFont windowFont(QStringLiteral("Segoe UI"));
    windowFont.setPixelSize(12);
    setFont(windowFont);
    resize(489, 430);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(10);
    // These captions are placeholders until the presenter's ShowUpdater and ShowOffer set the real
    // texts.
    FStatus = new QLabel(QStringLiteral("Mise à jour disponible!"), this);
    QFont statusFont(QStringLiteral("Segoe UI"));
    statusFont.setPixelSize(16);
    FStatus->setFont(statusFont);
    FStatus->setStyleSheet(QStringLiteral("color: navy;"));
    FWhichVersion = new QLabel(this);
    FWhichVersion->setWordWrap(true);
    FSignature = new QLabel(this);
    FNotice = new QLabel(this);
    FNotice->setWordWrap(true);
    FNotice->setStyleSheet(QStringLiteral("color: #8a4b00;"));
    // Stays hidden until SetNoticeText receives non-empty text.
    FNotice->hide();
    FHtmlViewer = new QTextBrowser(this);
    FHtmlViewer->setObjectName(QStringLiteral("HtmlViewer"));
    FHtmlViewer->setFrameShape(QFrame::Box);
    FHtmlViewer->setOpenLinks(
        false); // links of the change notes go to the browser, if they are web links
    FHtmlViewer->setAccessibleName(QStringLiteral("Versions"));
    // A clicked link that IsWebAddress rejects does nothing.
    connect(FHtmlViewer, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const std::u16string text = url.toString().toStdU16String();
        if (IsWebAddress(text))
            OpenURL(text);
    });

    auto *panel = new QWidget(this);
    panel->setFixedHeight(kPanelHeight);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(20);
    FProgress = new QProgressBar(panel);
    FProgress->setTextVisible(false);
    // Hidden until the presenter starts a download.
    FProgress->hide();
    FIgnore = new QPushButton(QStringLiteral("Ignorer"), panel);
    FLater = new QPushButton(QStringLiteral("Plus tard"), panel);
    FInstall = new QPushButton(QStringLiteral("Installer"), panel);
    for (QPushButton *button : {FIgnore, FLater, FInstall})
        button->setFixedSize(kButtonWidth, kButtonHeight);
    // Enter presses Install.
    FInstall->setDefault(true);
    buttons->addWidget(FProgress, 1);
    buttons->addStretch(0);
    buttons->addWidget(FIgnore);
    buttons->addWidget(FLater);
    buttons->addWidget(FInstall);

    layout->addWidget(FStatus);
    layout->addWidget(FWhichVersion);
    layout->addWidget(FSignature);
    layout->addWidget(FNotice);
    layout->addWidget(FHtmlViewer, 1);
    layout->addWidget(panel);

    // Without a dispatcher of its own, the presenter hands work back through Qt's interface
    // thread.
    if (!environment.dispatch)
        environment.dispatch = RunOnInterfaceThread;
    FLogic = std::make_unique<TUpdaterPresenter>(*this, std::move(environment));
    connect(FInstall, &QPushButton::clicked, this, [this] { FLogic->InstallClick(); });
    connect(FLater, &QPushButton::clicked, this, [this] { FLogic->LaterClick(); });
    connect(FIgnore, &QPushButton::clicked, this, [this] { FLogic->IgnoreClick(); });
    FLogic->FormCreate();

    // Centres the window on the primary screen; without one it keeps the default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAutoUpdaterForm::~TAutoUpdaterForm()
{
    FLogic.reset(); // a running attempt ends before the widgets go
}

void TAutoUpdaterForm::SetStatusText(const std::u16string &text)
{
    FStatus->setText(ToQString(text));
}

void TAutoUpdaterForm::SetWhichVersionText(const std::u16string &text)
{
    FWhichVersion->setText(ToQString(text));
}

void TAutoUpdaterForm::SetSignatureText(const std::u16string &text)
{
    FSignature->setText(ToQString(text));
}

void TAutoUpdaterForm::SetNoticeText(const std::u16string &text)
{
    FNotice->setText(ToQString(text));
    FNotice->setVisible(!text.empty());
}

// Sets the default font before the HTML so the page is laid out in it. Sizes below 6 pixels are
// raised to 6, so 0 gives 6.
void TAutoUpdaterForm::SetPage(const std::u16string &html, int fontPixels)
{
    QFont pageFont(QStringLiteral("Segoe UI"));
    pageFont.setPixelSize(std::max(fontPixels, 6));
    FHtmlViewer->document()->setDefaultFont(pageFont);
    FHtmlViewer->setHtml(VersionPageForTextBrowser(html));
}

void TAutoUpdaterForm::SetInstallButton(const std::u16string &caption, bool enabled)
{
    FInstall->setText(ToQString(caption));
    FInstall->setEnabled(enabled);
}

void TAutoUpdaterForm::SetLaterButton(const std::u16string &caption, bool visible)
{
    FLater->setText(ToQString(caption));
    FLater->setVisible(visible);
}

void TAutoUpdaterForm::SetIgnoreButton(const std::u16string &caption, bool visible)
{
    FIgnore->setText(ToQString(caption));
    FIgnore->setVisible(visible);
}

// For example a 3 GiB maximum (3221225472) exceeds INT_MAX, so it is shifted right by 10 and
// becomes 3145728, and the position is shifted the same way. A zero maximum leaves both bounds at
// 0, which QProgressBar shows as busy; the position is then left as it was. A position past the
// maximum is drawn as full.
void TAutoUpdaterForm::SetProgress(bool visible, std::int64_t maximum, std::int64_t position)
{
    // QProgressBar counts in int: large sizes go in kibibytes
    const int shift = maximum > std::numeric_limits<int>::max() ? 10 : 0;
    FProgress->setMaximum(static_cast<int>(maximum >> shift));
    if (maximum > 0)
        FProgress->setValue(static_cast<int>(std::min(position, maximum) >> shift));
    FProgress->setVisible(visible);
}

void TAutoUpdaterForm::ShowError(const std::u16string &message)
{
    ShowErrorMessage(message);
}

void TAutoUpdaterForm::ShowInformation(const std::u16string &message)
{
    ShowInformationMessage(message);
}

void TAutoUpdaterForm::OpenURL(const std::u16string &url)
{
    QDesktopServices::openUrl(QUrl(ToQString(url)));
}

// Only hides: ShowUpdater reuses the same window object later.
void TAutoUpdaterForm::CloseWindow()
{
    hide();
}

// Closing the window cancels a running download through the presenter; the event is accepted, and
// since the window has no delete-on-close it is only hidden.
void TAutoUpdaterForm::closeEvent(QCloseEvent *event)
{
    FLogic->CloseRequested();
    event->accept();
}

// Passes the vertical logical DPI; the presenter redraws the page only when the font size that
// results changes.
void TAutoUpdaterForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FLogic->FormResize(logicalDpiY());
}

namespace {

// Copied into the window when ShowUpdater first creates it, so a later InstallQtUpdateService does
// not change a window that already exists.
TUpdaterEnvironment gEnvironment;
TAutoUpdaterForm *gForm = nullptr;

} // namespace

TAutoUpdaterForm *UpdaterForm()
{
    return gForm;
}

// Fills only the hooks the caller left empty. Each looks up the update service when it is called
// and does nothing if there is none.
void ShowUpdater(std::shared_ptr<const TUpdateInfo> info)
{
    if (gForm == nullptr) {
        TUpdaterEnvironment environment = gEnvironment;
        if (!environment.postpone)
            environment.postpone = [] {
                if (TUpdateService *service = UpdateService())
                    service->Postpone();
            };
        if (!environment.ignore)
            environment.ignore = [](std::u16string_view version) {
                if (TUpdateService *service = UpdateService())
                    service->Ignore(version);
            };
        if (!environment.installed)
            environment.installed = [] {
                if (TUpdateService *service = UpdateService())
                    service->Installed();
            };
        gForm = new TAutoUpdaterForm(std::move(environment));
    }
    gForm->Logic().ShowUpdater(std::move(info));
    // The modality is chosen only while the window is hidden; a window already shown keeps the one
    // it had.
    if (!gForm->isVisible()) // a modal window keeps the input unless this one is modal too
        gForm->setWindowModality(QApplication::activeModalWidget() != nullptr ? Qt::ApplicationModal
                                                                              : Qt::NonModal);
    gForm->show();
    // raise brings an already open window to the front.
    gForm->raise();
}

// Stores the environment before the service is installed, so a showUpdater hook that fires has it.
// On quit the service is stopped first, then the window is deleted and gForm reset, so UpdaterForm
// returns null afterwards.
void InstallQtUpdateService(TUpdaterEnvironment environment)
{
    gEnvironment = std::move(environment);
    TUpdateServiceHooks hooks;
    hooks.dispatch = RunOnInterfaceThread;
    hooks.showUpdater = [](std::shared_ptr<const TUpdateInfo> info) {
        ShowUpdater(std::move(info));
    };
    InstallUpdateService(std::move(hooks));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        StopUpdateService();
        delete gForm;
        gForm = nullptr;
    });
}

} // namespace qvb
