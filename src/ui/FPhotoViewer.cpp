// The picture viewer window and its picture control.
#include "ui/FPhotoViewer.h"

#include "base/UText.h"
#include "ui/CLabel97.h"
#include "ui/CPopupMenu97.h"
#include "ui/CSIImageList.h"
#include "ui/CToolBar97.h"
#include "ui/UGraphicFormatsUtils.h"
#include "ui/UGraphicUtilsQt.h"
#include "ui/UStdDlgs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileDialog>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace qvb {

// Starts at 105 by 105 pixels until a picture, with AutoSize on, or a parent layout gives it
// another size.
TPropImage::TPropImage(QWidget *parent)
    : QWidget(parent)
{
    resize(105, 105);
}

void TPropImage::SetPicture(const QImage &picture)
{
    // Every setter that can change the control's size goes through PictureChanged, which resizes
    // and repaints. The setters that only change drawing just call update().
    FPicture = picture;
    PictureChanged();
}

void TPropImage::SetStretch(bool stretch)
{
    FStretch = stretch;
    PictureChanged();
}

void TPropImage::SetCenter(bool center)
{
    FCenter = center;
    PictureChanged();
}

// Only affects how paintEvent scales the picture, so a repaint is enough and the size stays.
void TPropImage::SetHighQuality(bool highQuality)
{
    FHighQuality = highQuality;
    update();
}

void TPropImage::SetShadowColor(TColor color)
{
    FShadowColor = color;
    update();
}

void TPropImage::SetColor(TColor color)
{
    FColor = color;
    update();
}

void TPropImage::SetAutoSize(bool autoSize)
{
    FAutoSize = autoSize;
    PictureChanged();
}

// With AutoSize on, a null picture leaves the current size unchanged. Otherwise the control takes
// the picture's exact pixel size.
void TPropImage::PictureChanged()
{
    // a control laid out by its parent keeps the parent's size
    if (FAutoSize && !FPicture.isNull() && parentWidget() != nullptr &&
        parentWidget()->layout() == nullptr)
        resize(FPicture.size());
    update();
}

TViewerRect TPropImage::DestRect() const
{
    // paintEvent uses this area both to place the picture and to work out the background bands
    // around it.
    return PropImageDestRect(FPicture.width(), FPicture.height(), width(), height(), FStretch,
                             FCenter);
}

void TPropImage::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // area.right and area.bottom are the first columns and rows past the picture. For example,
    // area 50,25 to 150,75 in a 200 by 100 control gives a 200 by 25 band on top, 50 by 50 bands
    // on the left and right, and a 200 by 25 band below.
    const TViewerRect area = DestRect();
    const QRect dest(area.left, area.top, area.Width(), area.Height());
    const QColor background = ToQColor(FColor);
    // the bands around the picture area, each only where it has room
    if (dest.top() > 0)
        painter.fillRect(0, 0, width(), dest.top(), background);
    if (dest.left() > 0)
        painter.fillRect(0, dest.top(), dest.left(), dest.height(), background);
    if (area.right < width())
        painter.fillRect(area.right, dest.top(), width() - area.right, dest.height(), background);
    if (area.bottom < height())
        painter.fillRect(0, area.bottom, width(), height() - area.bottom, background);
    if (!FPicture.isNull()) {
        // Smooth resampling runs only when both dimensions differ from the picture and the area is
        // not empty. The picture is converted to 24-bit RGB first, so any alpha channel is
        // dropped. Every other case lets the painter scale into dest directly.
        if (FHighQuality && dest.width() != FPicture.width() &&
            dest.height() != FPicture.height() && dest.width() > 0 && dest.height() > 0) {
            painter.drawImage(dest.topLeft(), FPicture.convertToFormat(QImage::Format_RGB888)
                                                  .scaled(dest.size(), Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
        } else {
            painter.drawImage(dest, FPicture);
        }
    }
    // Drawn after the bands so they cannot cover it. FColor is passed as the colour the shadow
    // fades into.
    if (FShadowColor != clNone)
        DrawShadow(painter, dest, FShadowColor, FColor);
}

namespace {

std::function<void(const std::u16string &)> &ViewerErrorHandler()
{
    // Function-local static, empty until SetViewerErrorHandler stores one.
    static std::function<void(const std::u16string &)> handler;
    return handler;
}

std::string ExtensionOf(const std::string &mimeType)
{
    // Keeps the subtype after the first slash, or the whole string when there is none. So
    // "image/jpeg" gives "jpg", "image/x-icon" gives "ico" and "image/png" gives "png". The save
    // dialog's filter uses the result.
    const std::size_t slash = mimeType.find('/');
    std::string extension = slash == std::string::npos ? mimeType : mimeType.substr(slash + 1);
    if (extension == "jpeg")
        extension = "jpg";
    if (extension == "x-icon")
        extension = "ico";
    return extension;
}

} // namespace

void SetViewerErrorHandler(std::function<void(const std::u16string &text)> handler)
{
    // Passing an empty function brings back the ShowErrorMessage fallback.
    ViewerErrorHandler() = std::move(handler);
}

void ShowViewerError(const std::u16string &text)
{
    if (ViewerErrorHandler())
        ViewerErrorHandler()(text);
    else
        ShowErrorMessage(text);
}

TOpenViewerList<TPhotoViewer> &OpenPhotoViewers()
{
    // Shared by CreateAndShow, the destructor and the close functions, so every viewer passes
    // through it from creation to destruction.
    static TOpenViewerList<TPhotoViewer> list;
    return list;
}

TPhotoViewer::TPhotoViewer(std::string content, const QImage &picture, const std::string &mimeType)
    : QWidget(nullptr, Qt::Window)
    , FContent(std::move(content))
    , FExtension(ExtensionOf(mimeType))
    , FImage(new TPropImage)
    , FInfo(new TLabel97)
    , FToolBar(new TToolBar97(this))
    , FCopy(new QAction(QStringLiteral("Copier"), this))
    , FSave(new QAction(QStringLiteral("Enregistrer sous..."), this))
{
    // Closing destroys the window, and the destructor then takes it off OpenPhotoViewers.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("PhotoViewer"));
    setMinimumSize(kPhotoViewerMinimumSize.width, kPhotoViewerMinimumSize.height);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);

    TSIImageList images;
    images.SetStandardImages({u"Sb_Std_Copy", u"Sb_Std_Save_As"});
    FCopy->setIcon(images.Icon(0));
    // The window-wide context lets Ctrl+C copy anywhere in this window. This works because the
    // window itself holds the action.
    FCopy->setShortcut(QKeySequence::Copy);
    FCopy->setShortcutContext(Qt::WindowShortcut);
    FSave->setIcon(images.Icon(1));
    connect(FCopy, &QAction::triggered, this, [this] { ACCopyExecute(); });
    connect(FSave, &QAction::triggered, this, [this] { ACSaveExecute(); });
    addAction(FCopy);

    FToolBar->setObjectName(QStringLiteral("ToolBar971"));
    FToolBar->setFixedHeight(kPhotoViewerToolBarHeight);
    FToolBar->setIconSize(QSize(16, 16));
    FToolBar->addSeparator();
    FToolBar->AddButton(FSave);
    FToolBar->addSeparator();
    FToolBar->AddButton(FCopy);
    FToolBar->addSeparator();
    FInfo->setObjectName(QStringLiteral("LAInfo"));
    FInfo->MultiLang.Active = false; // sizes and MIME types are not translated
    FInfo->SetCaption(u"LAInfo");
    FInfo->SetAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    FToolBar->addWidget(FInfo);

    // The same Base colour fills the picture control and the scroll area, so the space beyond the
    // picture looks continuous.
    const QColor window = palette().color(QPalette::Base);
    FImage->setObjectName(QStringLiteral("Image"));
    FImage->SetAutoSize(true);
    FImage->SetCenter(true);
    FImage->SetStretch(false);
    FImage->SetColor(FromQColor(window));
    FImage->SetPicture(picture);
    // The scroll area resizes its widget but not below this minimum. A picture larger than the
    // window therefore brings up scroll bars instead of being squeezed.
    FImage->setMinimumSize(picture.size());
    FImage->SetShadowColor(RGBColor(224, 224, 224));
    FImage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FImage, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Built on the stack for each request. exec blocks until the menu closes, and it reuses
        // the same actions as the tool bar.
        TPopupMenu97 menu(this);
        menu.addAction(FCopy);
        menu.addAction(FSave);
        menu.exec(FImage->mapToGlobal(pos));
    });

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(FImage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setBackgroundRole(QPalette::Base);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolBar);
    layout->addWidget(scroll, 1);
}

TPhotoViewer::~TPhotoViewer()
{
    OpenPhotoViewers().Remove(this);
}

TPhotoViewer *TPhotoViewer::CreateAndShow(std::string content, const std::u16string &aCaption,
                                          const std::u16string &aHint, bool modal)
{
    const std::unique_ptr<TGraphic> graphic = CreateGraphicFromData(content);
    // Fails before any window exists, so nothing is listed or shown.
    if (graphic == nullptr || graphic->IsEmpty()) {
        ShowViewerError(std::u16string(kUnsupportedPictureText) + u"\n" + aCaption);
        return nullptr;
    }
    const std::string mimeType = GraphicMimeType(*graphic);
    auto *viewer = new TPhotoViewer(std::move(content), graphic->Image(), mimeType);
    viewer->setWindowTitle(QString::fromStdU16String(aCaption));
    viewer->FImage->setToolTip(QString::fromStdU16String(aHint));
    viewer->FImage->setAccessibleName(QString::fromStdU16String(aCaption));
    viewer->FInfo->SetCaption(
        PhotoViewerInfoText(graphic->Width(), graphic->Height(), Utf8ToUtf16(mimeType)));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 1024 by 768 when there is no primary screen.
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
    const TViewerSize size =
        PhotoViewerWindowSize(graphic->Width(), graphic->Height(), kPhotoViewerToolBarHeight,
                              screenSize.width(), screenSize.height());
    viewer->resize(size.width, size.height);
    // Read before Add, so the new window sits kPhotoViewerCascade pixels right and down from the
    // most recently opened one.
    if (const TPhotoViewer *last = OpenPhotoViewers().Last())
        viewer->move(last->pos() + QPoint(kPhotoViewerCascade, kPhotoViewerCascade));
    OpenPhotoViewers().Add(viewer);
    if (!modal) {
        viewer->show();
        return viewer;
    }
    // Application modality plus a local loop that quits on destroyed. Closing deletes the viewer,
    // so null is returned because the pointer is gone by then.
    viewer->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(viewer, &QObject::destroyed, &loop, &QEventLoop::quit);
    viewer->show();
    loop.exec();
    return nullptr;
}

void TPhotoViewer::ACCopyExecute()
{
    // Copies the decoded image, not the original file bytes.
    QGuiApplication::clipboard()->setImage(FImage->Picture());
}

void TPhotoViewer::ACSaveExecute()
{
    // For FExtension "png" the filter reads "PNG (*.png);;All Files (*)". The window title is
    // offered as the file name.
    const QString suffix = QString::fromStdString(FExtension);
    const QString fileName =
        QFileDialog::getSaveFileName(this, QString(), windowTitle(),
                                     suffix.toUpper() + QStringLiteral(" (*.") + suffix +
                                         QStringLiteral(");;") + QStringLiteral("All Files (*)"));
    // Cancelling gives an empty name and saves nothing. toStdString passes the name as UTF-8.
    if (!fileName.isEmpty())
        SavePictureAs(fileName.toStdString());
}

bool TPhotoViewer::SavePictureAs(const std::string &fileName)
{
    // Truncates any existing file. The stream state is checked after opening, after writing and
    // after closing, so a failure at any step reaches the message with strerror(errno).
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(FContent.data(), static_cast<std::streamsize>(FContent.size()));
    if (out)
        out.close();
    if (!out) {
        ShowViewerError(Utf8ToUtf16(FormatText("Cannot save the picture to \"%s\": %s",
                                               fileName.c_str(), std::strerror(errno))) +
                        u"\nChoose another folder or name.");
        return false;
    }
    return true;
}

TPhotoViewer *ShowPhotoViewer(std::string content, const std::u16string &name,
                              const std::u16string &sizeText)
{
    // Clears same-named viewers first, so this path leaves at most one viewer per name.
    ClosePhotoViewersNamed(name);
    return TPhotoViewer::CreateAndShow(std::move(content), name, sizeText, false);
}

void ClosePhotoViewersNamed(const std::u16string &caption)
{
    const QString title = QString::fromStdU16String(caption);
    // Matches the window title exactly, newest viewer first.
    for (TPhotoViewer *viewer : OpenPhotoViewers().LastToFirst(
             [&](const TPhotoViewer &v) { return v.windowTitle() == title; }))
        delete viewer; // leaves the list in its destructor
}

void CloseAllPhotoViewers()
{
    // close() on a delete-on-close window only schedules deletion, and a viewer may refuse to
    // close. The second pass directly deletes any viewer still listed.
    for (TPhotoViewer *viewer :
         OpenPhotoViewers().LastToFirst([](const TPhotoViewer &) { return true; }))
        viewer->close();
    for (TPhotoViewer *viewer :
         OpenPhotoViewers().LastToFirst([](const TPhotoViewer &) { return true; }))
        delete viewer;
}

} // namespace qvb
