// The standard message dialog's widgets and the program's message operations.
#include "ui/UStdDlgs.h"

#include "ui/CBitBtn97.h"
#include "ui/CLabel97.h"
#include "ui/CScrollBox97.h"
#include "ui/UControls97.h"
#include "ui/UGraphicUtilsQt.h"
#include "ui/UStandardIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>

namespace qvb {

namespace {

// 2^24 = 16,777,216 pixels, used as an unlimited height and, for unwrapped text, an unlimited
// width, so boundingRect never clips the measured text.
constexpr int kMeasureLimit = 1 << 24;

// Text measures in the dialog's font, as the layout asks for them.
class TFontMeasure final : public ITextMeasure
{
public:
    explicit TFontMeasure(const QFont &font)
        : FMetrics(font)
    {}

    TTextExtent MeasureLines(std::u16string_view text) override
    {
        return Extent(FMetrics.boundingRect(QRect(0, 0, kMeasureLimit, kMeasureLimit),
                                            Qt::TextExpandTabs,
                                            ToQString(NormalizeLineBreaks(text))));
    }
    TTextExtent MeasureWrapped(std::u16string_view text, int width) override
    {
        return Extent(FMetrics.boundingRect(QRect(0, 0, width, kMeasureLimit),
                                            Qt::TextExpandTabs | Qt::TextWordWrap,
                                            ToQString(NormalizeLineBreaks(text))));
    }
    // Button captions are measured after StripHotKey, so the hot-key marker adds no width.
    int TextWidth(std::u16string_view text) override
    {
        return FMetrics.horizontalAdvance(ToQString(StripHotKey(text)));
    }

private:
    static TTextExtent Extent(const QRect &rect) { return {rect.width(), rect.height()}; }

    QFontMetrics FMetrics;
};

// TRect holds edges and QRect holds a size: Left 10 and Right 30 give a width of 20.
QRect ToQRect(const TRect &rect)
{
    return QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

} // namespace

// With no owner, the dialog is placed over the active window. Delete-on-close is kept off because
// ExecuteDlg holds the dialog as a local and reads its result after exec returns.
TStdMessageDlg::TStdMessageDlg(QWidget *owner)
    : QDialog(owner != nullptr ? owner : QApplication::activeWindow())
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Only the captions and window flags are set here: a title bar with a close button, kept on top,
// and modal. The layout waits for showEvent because sizes depend on the screen's PPI.
void TStdMessageDlg::SetupDlg(std::vector<std::u16string> buttons)
{
    FButtons = std::move(buttons);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    // laid out on the first show, at the DPI of the screen that shows it
    FSetUpPending = true;
}

// The flag makes the widgets get built on the first show only. Without it, a later show would add
// a second label and a second row of buttons.
void TStdMessageDlg::showEvent(QShowEvent *event)
{
    if (FSetUpPending) {
        FSetUpPending = false;
        DoSetupDlg(FButtons);
    }
    QDialog::showEvent(event);
}

void TStdMessageDlg::DoSetupDlg(const std::vector<std::u16string> &buttons)
{
    // Without an icon name, the information icon is shown.
    if (IconName.empty())
        IconName = std::u16string(kStdInformationIcon);
    FPpi = ControlPpi(this);
    QFont dialogFont(QStringLiteral("Segoe UI"));
    // Pixel size follows the control's PPI. At 144 ppi, for example, a 9-point font becomes 18
    // pixels.
    dialogFont.setPixelSize(kMenuFontPoints * FPpi / 72); // 9 points
    setFont(dialogFont);
    // The window background takes the Base colour, the usual background for text, so only the band
    // painted later differs.
    FWindowColor = palette().color(QPalette::Base);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, FWindowColor);
    setPalette(colors);
    setAutoFillBackground(true);

    if (!MessageText.empty())
        FMessageTextTranslated = MultiLang.Translate(MessageText);

    // Translated captions are used only for measuring. Each button gets the untranslated caption
    // plus MultiLang and translates it itself, and the same holds for the label and MessageText.
    std::vector<std::u16string> shownCaptions;
    shownCaptions.reserve(buttons.size());
    for (const auto &caption : buttons)
        shownCaptions.push_back(MultiLang.Translate(caption));

    const QScreen *shownOn = screen();
    // Without a screen, the layout and centring assume a 1024 x 768 area.
    const QRect screenArea = shownOn != nullptr ? shownOn->geometry() : QRect(0, 0, 1024, 768);
    TStdDlgMetrics metrics;
    metrics.Ppi = FPpi;
    metrics.ScreenWidth = screenArea.width();
    metrics.ScreenHeight = screenArea.height();
    metrics.VerticalScrollBarWidth =
        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    metrics.HorizontalScrollBarHeight = metrics.VerticalScrollBarWidth;
    TFontMeasure measure(dialogFont);
    FLayout = ComputeStdDlgLayout(FMessageTextTranslated, shownCaptions, metrics, measure);

    QWidget *labelParent = this;
    // When the text is too large, the label sits inside a plain widget sized to the label's right
    // and bottom edges. That widget becomes the scroll box's content, so the scroll box can scroll
    // over the whole text.
    if (FLayout.HasScrollBox) {
        FTextScrollBox = new TScrollBox97(this);
        FTextScrollBox->SetFlat(true);
        FTextScrollBox->setGeometry(ToQRect(FLayout.ScrollBox));
        labelParent = new QWidget;
        labelParent->setFixedSize(FLayout.Label.Right, FLayout.Label.Bottom);
        FTextScrollBox->setWidget(labelParent);
        WatchKeys(FTextScrollBox);
        WatchKeys(FTextScrollBox->viewport());
    }
    FTextLabel = new TLabel97(labelParent);
    FTextLabel->MultiLang = MultiLang;
    FTextLabel->SetShowAccelChar(false);
    FTextLabel->SetWordEllipsis(FLayout.TooWide);
    FTextLabel->SetWordWrap(FLayout.LabelWordWrap);
    FTextLabel->SetAlignment(Qt::AlignLeft |
                             (FLayout.LabelCentredVertically ? Qt::AlignVCenter : Qt::AlignTop));
    FTextLabel->setGeometry(ToQRect(FLayout.Label));
    FTextLabel->SetCaption(MessageText);
    WatchKeys(FTextLabel);

    setFixedSize(FLayout.ClientWidth, FLayout.ClientHeight);

    // Each button's index is captured by value, so a click reports its own caption through
    // ButtonClick. Layout rectangles in FLayout.Buttons follow the caption order.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto *button = new TBitBtn97(buttons[i], this);
        button->MultiLang = MultiLang;
        button->setAutoDefault(true);
        button->setGeometry(ToQRect(FLayout.Buttons[i]));
        const int index = static_cast<int>(i);
        connect(button, &QPushButton::clicked, this, [this, index] { ButtonClick(index); });
        WatchKeys(button);
        button->show();
        FButtonControls.push_back(button);
    }
    // The first button is the default and takes focus, so Enter chooses it.
    if (!FButtonControls.empty()) {
        FButtonControls.front()->setDefault(true);
        FButtonControls.front()->setFocus(Qt::OtherFocusReason);
    }
    if (FTextScrollBox != nullptr)
        FTextScrollBox->show();
    FTextLabel->show();

    // Centred on the whole screen geometry, not on the owner window.
    move(screenArea.center() - QPoint(width() / 2, height() / 2));
}

void TStdMessageDlg::WatchKeys(QWidget *widget)
{
    // the dialog sees keys before its controls
    widget->installEventFilter(this);
}

// Key presses reaching any watched child pass through HandleKey first. Returning true stops the
// child from seeing Escape or the copy keys.
bool TStdMessageDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TStdMessageDlg::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TStdMessageDlg::HandleKey(QKeyEvent *event)
{
    // Only Ctrl, Alt and Shift are compared, so other modifiers, such as keypad, do not stop a
    // match.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Escape clears the recorded caption and rejects, so Execute returns an empty string.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        FClicked.clear();
        reject();
        return true;
    }
    // Ctrl+C and Ctrl+Insert copy the translated message, as shown, to the clipboard.
    if (modifiers == Qt::ControlModifier &&
        (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert)) {
        QApplication::clipboard()->setText(ToQString(FMessageTextTranslated));
        return true;
    }
    return false;
}

void TStdMessageDlg::ButtonClick(int index)
{
    // The untranslated caption is recorded, so callers compare against the captions they passed
    // in.
    FClicked = FButtons.at(static_cast<std::size_t>(index));
    accept();
}

QColor TStdMessageDlg::BandColor() const
{
    // Before DoSetupDlg has stored the window colour, the palette's Base colour is used instead.
    const QColor window = FWindowColor.isValid() ? FWindowColor : palette().color(QPalette::Base);
    return ToQColor(
        MixColors(FromQColor(window), FromQColor(palette().color(QPalette::Button)), 0.66));
}

void TStdMessageDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The icon is fetched at 96 dpi and scaled here to the dialog's PPI and the device pixel
    // ratio. Its top-left corner sits at the layout margin on both axes.
    if (const IBitmapPtr icon = GetStandardBitmap(IconName, 96)) {
        const QImage image =
            ResampledForDevice(icon->BlendImage(), ScaleToPpi(icon->Width(), FPpi),
                               ScaleToPpi(icon->Height(), FPpi), devicePixelRatioF());
        painter.drawImage(QPoint(FLayout.Margin, FLayout.Margin), image);
    }
    const QColor band = BandColor();
    // The band fills from y = FLayout.ButtonAreaHeight to the bottom. A one-pixel line in the same
    // colour is drawn two pixels above it.
    painter.fillRect(
        QRect(0, FLayout.ButtonAreaHeight, width(), height() - FLayout.ButtonAreaHeight), band);
    painter.fillRect(QRect(0, FLayout.ButtonAreaHeight - 2, width(), 1), band);
}

std::u16string TStdMessageDlg::Execute()
{
    FClicked.clear();
    exec();
    // Closing the window or pressing Escape rejects the dialog, giving an empty answer even if a
    // caption was recorded before.
    return result() == QDialog::Accepted ? FClicked : std::u16string();
}

std::u16string TStdMessageDlg::ExecuteDlg(std::u16string_view captionText,
                                          std::u16string_view messageText,
                                          std::vector<std::u16string> buttons,
                                          std::u16string_view iconName)
{
    // Icon, title and message must be set before SetupDlg, because the deferred layout reads them
    // when exec first shows the dialog.
    TStdMessageDlg dialog;
    dialog.IconName = std::u16string(iconName);
    dialog.setWindowTitle(ToQString(dialog.MultiLang.Translate(captionText)));
    dialog.MessageText = std::u16string(messageText);
    dialog.SetupDlg(std::move(buttons));
    return dialog.Execute();
}

std::u16string RunStdMessageDialog(const TStdMessageRequest &request)
{
    QCoreApplication *application = QCoreApplication::instance();
    // Without a QApplication, for example in a console run, no widget can be shown. The request is
    // logged and the answer is empty.
    if (qobject_cast<QApplication *>(application) == nullptr) {
        LogStdMessage(request);
        return {};
    }
    // Called from another thread, the request is run on the application's thread. The blocking
    // connection makes the caller wait, which keeps the references to answer and request valid.
    if (QThread::currentThread() != application->thread()) {
        std::u16string answer;
        QMetaObject::invokeMethod(
            application, [&answer, &request] { answer = RunStdMessageDialog(request); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    return TStdMessageDlg::ExecuteDlg(request.Caption, request.Message, request.Buttons,
                                      request.IconName);
}

TStdMessages &StdMessages()
{
    // Created on the first call, with initialization safe across threads as C++ guarantees for
    // local statics. Every message below goes through this one instance and its dialog runner.
    static TStdMessages messages(RunStdMessageDialog);
    return messages;
}

// Each of these free functions forwards to the shared instance, so they all use the same dialog
// and threading rules.
void ShowErrorMessage(std::u16string_view message)
{
    StdMessages().ShowErrorMessage(message);
}

void ShowErrorMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    StdMessages().ShowErrorMessageFmt(format, args);
}

bool AskQuestion(std::u16string_view message, int kind)
{
    return StdMessages().AskQuestion(message, kind);
}

bool AskQuestionFmt(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    return StdMessages().AskQuestionFmt(format, args);
}

void ShowInformationMessage(std::u16string_view message)
{
    StdMessages().ShowInformationMessage(message);
}

void ShowInformationMessageFmt(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    StdMessages().ShowInformationMessageFmt(format, args);
}

} // namespace qvb
