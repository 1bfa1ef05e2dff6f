// The program's tooltip window and its action lists.
#include "ui/CHintWindow97.h"

#include "ui/UControls97.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <memory>

namespace qvb {

namespace {

// The 6 by 2 pixels that CalcHintSize adds to the text bounds, scaled from 96 DPI.
constexpr int kExtraWidth = 6;
constexpr int kExtraHeight = 2;
constexpr int kTextInset = 2;
// The hint hides itself after ten seconds even without pointer or key activity.
constexpr int kHideAfterMs = 10000;
// The hint opens this far below the pointer; above it when it would leave the screen at the
// bottom.
constexpr int kPointerGap = 20;

// Shared by CalcHintSize and paintEvent, so the measured and drawn text wrap alike.
int HintTextFlags()
{
    // word-wrapped, "&" drawn as it is
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
}

// Shows every tooltip of the application in the hint window.
class THintWindowFilter : public QObject
{
public:
    explicit THintWindowFilter(QObject *parent)
        : QObject(parent)
    {
        FHide.setSingleShot(true);
        QObject::connect(&FHide, &QTimer::timeout, this, [this] { Hide(); });
    }

    THintWindow97 *Window() const { return FWindow.get(); }

    // Installed on the application, so it sees every object's events. A widget's non-empty tooltip
    // is consumed (true), so QToolTip never shows; the window is created on first need and the
    // hide timer restarts. The listed input events on any object but the hint window hide it and
    // pass on (false).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget == nullptr || widget->toolTip().isEmpty())
                return false;
            const auto *help = static_cast<QHelpEvent *>(event);
            if (!FWindow)
                FWindow = std::make_unique<THintWindow97>();
            FWindow->ActivateHint(help->globalPos() + QPoint(0, ScaledFor(widget, kPointerGap)),
                                  FromQString(widget->toolTip()));
            FHide.start(kHideAfterMs);
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
            if (watched != FWindow.get())
                Hide();
            return false;
        default:
            return false;
        }
    }

private:
    void Hide()
    {
        if (FWindow && FWindow->isVisible())
            FWindow->hide();
    }

    std::unique_ptr<THintWindow97> FWindow;
    QTimer FHide;
};

// Set once by InstallHintWindow97; parented to the application object, which deletes it.
THintWindowFilter *gHintFilter = nullptr;

} // namespace

THintWindow97::THintWindow97(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
}

QSize THintWindow97::CalcHintSize(std::u16string_view hint, int maxWidth) const
{
    // A height bound of 1 << 20 leaves only the width to limit the text, so it wraps at maxWidth
    // and grows downward.
    const QRect text = QFontMetrics(font()).boundingRect(
        QRect(0, 0, maxWidth, 1 << 20), HintTextFlags(), ToQString(HintDisplayText(hint)));
    return {text.width() + ScaledFor(this, kExtraWidth),
            text.height() + ScaledFor(this, kExtraHeight)};
}

// `globalPos` already includes the pointer gap. On bottom overflow the bottom edge goes to
// globalPos.y - 2 * gap, one gap above the pointer: a pointer at y = 1000 with gap 20 arrives as
// 1020, and the bottom becomes 980. Left and top clamps come last, so they win over the right and
// bottom moves. No placement is changed off-screen.
void THintWindow97::ActivateHint(const QPoint &globalPos, std::u16string_view hint)
{
    FText = HintDisplayText(hint);
    const QSize size = CalcHintSize(hint, ScaledFor(this, kMaxWidth));
    QRect area(globalPos, size);
    if (const QScreen *shownOn = QGuiApplication::screenAt(globalPos)) {
        const QRect screenArea = shownOn->availableGeometry();
        if (area.right() > screenArea.right())
            area.moveRight(screenArea.right());
        if (area.bottom() > screenArea.bottom())
            area.moveBottom(globalPos.y() - 2 * ScaledFor(this, kPointerGap));
        area.moveLeft(std::max(area.left(), screenArea.left()));
        area.moveTop(std::max(area.top(), screenArea.top()));
    }
    setGeometry(area);
    show();
    raise();
    update();
}

void THintWindow97::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // drawRect covers one extra pixel to the right and below, hence the -1 to keep the frame
    // inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int inset = ScaledFor(this, kTextInset);
    painter.drawText(rect().adjusted(inset, inset, 0, 0), HintTextFlags(), ToQString(FText));
}

void InstallHintWindow97()
{
    // A second call, or a call before the application exists, does nothing.
    if (gHintFilter != nullptr || QApplication::instance() == nullptr)
        return;
    gHintFilter = new THintWindowFilter(QApplication::instance());
    QApplication::instance()->installEventFilter(gHintFilter);
}

THintWindow97 *ProcessHintWindow()
{
    // Null until the first tooltip event creates the window.
    return gHintFilter != nullptr ? gHintFilter->Window() : nullptr;
}

TActionList97::TActionList97(QObject *parent)
    : QObject(parent)
{}

// The action is parented to the list. The hint waits in the status tip until Loaded completes it.
QAction *TActionList97::AddAction(std::u16string_view caption, std::u16string_view hint,
                                  const QKeySequence &shortcut)
{
    auto *action = new QAction(ToQString(caption), this);
    action->setStatusTip(ToQString(hint));
    action->setShortcut(shortcut);
    FActions.push_back(action);
    return action;
}

void TActionList97::Add(QAction *action)
{
    // Recorded for Loaded only; the action's parent is not changed.
    FActions.push_back(action);
}

void TActionList97::Loaded()
{
    for (QAction *action : FActions) {
        // Only exact QActions are completed; subclasses keep their tips as they are.
        if (action->metaObject() != &QAction::staticMetaObject)
            continue;
        const std::u16string caption = StripHotKey(FromQString(action->text()));
        const std::u16string hint = CompleteActionHint(caption, FromQString(action->statusTip()));
        action->setStatusTip(ToQString(hint));
        action->setToolTip(ToQString(ActionToolTip(
            hint, FromQString(action->shortcut().toString(QKeySequence::NativeText)))));
    }
}

} // namespace qvb
