// The crash report window's widgets.
#include "ui/FCrashReport.h"

#include "base/UExceptions.h"
#include "services/UMultiLang.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace qvb {

namespace {

// Design sizes at 96 DPI.
constexpr int kDesignDpi = 96;
// The client area is designed at 618 x 418 pixels. Scaled multiplies each size by the screen's
// logical DPI over 96. At 96 DPI the window stays 618 x 418, as the tests expect; at 144 DPI it
// becomes 927 x 627.
constexpr int kClientWidth = 618;
constexpr int kClientHeight = 418;
// This margin is used on all four sides of the main layout, so the message area is 618 - 2 * 10 =
// 598 pixels wide at 96 DPI.
constexpr int kBorderWidth = 10;
constexpr int kIntroHeight = 33;
// The labels above and below the message area have these fixed heights. The message area has
// stretch 1 and gets all the height they leave.
constexpr int kNoScreenshotHeight = 48;
constexpr int kReportTextHeight = 58;
constexpr int kButtonPanelHeight = 25;
constexpr int kWideButtonWidth = 155;
constexpr int kQuitButtonWidth = 75;

// The UTF-16 code units are reinterpreted as QChar with no conversion. This works because QChar is
// itself one 16-bit UTF-16 unit.
QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// The text goes through TranslateText first, so the captions come out in the current interface
// language.
QString Translated(std::u16string_view text)
{
    return ToQString(TranslateText(text));
}

// The size is set in pixels, so it does not follow the screen DPI by itself. Every caller
// therefore passes a Scaled value.
QFont ArialFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The Window and WindowText roles are swapped for the highlight pair. setAutoFillBackground is
// needed because a child widget such as a QLabel does not paint its Window role otherwise.
void UseHighlightColours(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// The window is a vertical stack: intro label, message area (stretching), no-screenshot label,
// report label and a right-aligned button panel. The presenter is bound to this form as its
// ICrashReportView.
TCrashReportForm::TCrashReportForm(QWidget *parent)
    : QDialog(parent)
    , FPresenter(*this)
{
    setFont(ArialFont(Scaled(12)));
    setFixedSize(Scaled(kClientWidth), Scaled(kClientHeight));
    // a dialog border: a caption and a close button, no resizing
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Scaled(kBorderWidth), Scaled(kBorderWidth), Scaled(kBorderWidth),
                               Scaled(kBorderWidth));
    // Spacing is zero, so the fixed heights add up exactly. At 96 DPI they take 33 + 48 + 58 + 25
    // + 2 * 10 = 184 pixels, which leaves 418 - 184 = 234 for the message area.
    layout->setSpacing(0);

    auto addLabel = [&](const QString &text, int height, const QFont &font) {
        auto *label = new QLabel(text, this);
        label->setFixedHeight(Scaled(height));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFont(font);
        return label;
    };
    layout->addWidget(addLabel(Translated(kCrashIntroText), kIntroHeight, ArialFont(Scaled(11))));

    // MessageLabelSize reports this area's size, not the label's, so the presenter measures
    // against the space the label or the scroll box can fill.
    FMessageArea = new QWidget(this);
    auto *messageLayout = new QVBoxLayout(FMessageArea);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    FMessage = new QLabel(FMessageArea);
    FMessage->setObjectName(QStringLiteral("LAMessage"));
    // Plain text makes characters such as & or < in an error message show literally, not as
    // markup.
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setAlignment(Qt::AlignCenter);
    FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    UseHighlightColours(FMessage);
    messageLayout->addWidget(FMessage);
    FScrollBox = new QScrollArea(FMessageArea);
    FScrollBox->setObjectName(QStringLiteral("TextScrollBox"));
    FScrollBox->setFrameShape(QFrame::NoFrame);
    // The scroll box does not resize its widget, so the label keeps the fixed size ShowMessage
    // gives it. Scroll bars appear when that size exceeds the viewport.
    FScrollBox->setWidgetResizable(false);
    // the text area in the highlight colour; the scroll bars keep the usual look
    UseHighlightColours(FScrollBox->viewport());
    // The scroll box stays hidden until ShowMessage chooses the scroll box layout.
    FScrollBox->hide();
    messageLayout->addWidget(FScrollBox);
    layout->addWidget(FMessageArea, 1);

    // a line break before and after, as the design has it
    layout->addWidget(
        addLabel(QStringLiteral("\n") + Translated(kCrashNoScreenshotText) + QStringLiteral("\n"),
                 kNoScreenshotHeight, ArialFont(Scaled(13), true)));
    layout->addWidget(
        addLabel(Translated(kCrashReportText), kReportTextHeight, ArialFont(Scaled(11))));

    auto *panel = new QWidget(this);
    panel->setFixedHeight(Scaled(kButtonPanelHeight));
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    FDetails = new QPushButton(Translated(kCrashDetailsButton), panel);
    FDetails->setFixedWidth(Scaled(kWideButtonWidth));
    FSend = new QPushButton(Translated(kCrashSendButton), panel);
    FSend->setFixedWidth(Scaled(kWideButtonWidth));
    FQuit = new QPushButton(Translated(kCrashQuitButton), panel);
    FQuit->setFixedWidth(Scaled(kQuitButtonWidth));
    for (QPushButton *button : {FDetails, FSend, FQuit}) {
        // With autoDefault off, a focused Details or Quit button does not take Enter. Enter only
        // goes to Send, the one default button.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    FSend->setDefault(true);
    layout->addWidget(panel);

    // Each button only forwards to the presenter, which decides what happens. In the tests,
    // Details opens the report and leaves the window up, while Send opens a mail link and closes
    // the window.
    connect(FDetails, &QPushButton::clicked, this, [this] { FPresenter.DetailsClicked(); });
    connect(FSend, &QPushButton::clicked, this, [this] { FPresenter.SendClicked(); });
    connect(FQuit, &QPushButton::clicked, this, [this] { FPresenter.QuitClicked(); });
    // Print Screen while this window is active: the report goes to the clipboard
    auto *printScreen = new QShortcut(QKeySequence(Qt::Key_Print), this);
    // The shortcut fires only while this window is the active one.
    printScreen->setContext(Qt::WindowShortcut);
    connect(printScreen, &QShortcut::activated, this, [this] { FPresenter.PrintScreenPressed(); });
}

// Integer arithmetic truncates: 11 design pixels at 120 DPI give 1320 / 96 = 13. Without a primary
// screen, 96 is used and sizes stay as designed.
int TCrashReportForm::Scaled(int designPixels) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi =
        screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : kDesignDpi;
    return designPixels * std::max(dpi, 1) / kDesignDpi;
}

// The presenter's Execute fills the window through the ICrashReportView methods below. Nothing is
// shown here.
void TCrashReportForm::Prepare(std::u16string_view errorMessage, std::u16string_view errorClassName,
                               const std::string &reportFileName)
{
    FPresenter.Execute(errorMessage, errorClassName, reportFileName);
}

// exec runs a local event loop and returns once accept or reject closes the window.
void TCrashReportForm::Execute(std::u16string_view errorMessage, std::u16string_view errorClassName,
                               const std::string &reportFileName)
{
    Prepare(errorMessage, errorClassName, reportFileName);
    exec();
}

void TCrashReportForm::SetCaption(std::u16string_view caption)
{
    setWindowTitle(ToQString(caption));
}

// An empty rectangle with no flags gives the unwrapped size, with each line break adding a line.
// The form's font is used because the message label does not set a font of its own.
TTextSize TCrashReportForm::MeasureText(std::u16string_view text)
{
    const QSize size = QFontMetrics(font()).boundingRect(QRect(), 0, ToQString(text)).size();
    return {size.width(), size.height()};
}

// activate applies the layout now, so the size is already final when Prepare runs before the
// window is shown.
TTextSize TCrashReportForm::MessageLabelSize()
{
    layout()->activate();
    return {FMessageArea->width(), FMessageArea->height()};
}

void TCrashReportForm::ShowMessage(std::u16string_view text, const TMessageLayout &messageLayout)
{
    FMessage->setText(ToQString(text));
    FMessage->setAlignment((messageLayout.alignLeft ? Qt::AlignLeft : Qt::AlignHCenter) |
                           (messageLayout.alignTop ? Qt::AlignTop : Qt::AlignVCenter));
    // In scroll box mode the label is moved into the scroll box with the fixed size the presenter
    // computed, aligned left and top. Otherwise it is put back into the area's layout, wrapping,
    // with no size limits.
    auto *areaLayout = static_cast<QVBoxLayout *>(FMessageArea->layout());
    if (messageLayout.inScrollBox) {
        // The label leaves the area's layout first. setWidget reparents it into the viewport, and
        // the scroll box then deletes it along with itself.
        areaLayout->removeWidget(FMessage);
        FMessage->setWordWrap(false);
        FMessage->setFixedSize(messageLayout.size.width, messageLayout.size.height);
        FScrollBox->setWidget(FMessage); // at 0, 0; the scroll box now owns the label
        FScrollBox->show();
        return;
    }
    // This is true only after an earlier call used the scroll box. takeWidget hands the label back
    // without deleting it, and index 0 puts it above the hidden scroll box again.
    if (FScrollBox->widget() == FMessage) {
        FScrollBox->takeWidget();
        FMessage->setParent(FMessageArea);
        areaLayout->insertWidget(0, FMessage);
    }
    FScrollBox->hide();
    FMessage->setWordWrap(true);
    // These two calls undo the fixed size set in scroll box mode.
    FMessage->setMinimumSize(0, 0);
    FMessage->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FMessage->show();
}

void TCrashReportForm::OpenFile(const std::string &fileName)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fileName)));
}

void TCrashReportForm::OpenLink(const std::string &url)
{
    // Strict mode takes the URL as already encoded; a malformed one yields an invalid QUrl.
    QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
}

void TCrashReportForm::SetClipboardText(std::u16string_view text)
{
    QGuiApplication::clipboard()->setText(ToQString(text));
}

void TCrashReportForm::CloseWindow()
{
    // accept closes the window with the Accepted result, which the Send test checks.
    accept();
}

// The form is a local variable, so it is destroyed once Execute's modal loop returns.
void RunCrashReportForm(const TCrashReportRequest &request)
{
    if (QApplication::instance() == nullptr)
        throw Exception("The crash report window needs a running application");
    TCrashReportForm form;
    form.Execute(request.message, request.className, request.reportFileName);
}

} // namespace qvb
