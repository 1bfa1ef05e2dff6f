// The picture viewer: a stand-alone window that shows one picture of an archive entry at
// its natural size with a soft shadow, its size and MIME type on a tool bar, the entry's
// size as a tooltip, and copy and save. The open viewers are listed, so that a second
// request for a name replaces its window, new windows cascade and all close at the end.
#pragma once

#include "ui/UGraphicUtils.h"
#include "ui/UViewerLogic.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

class QAction;

namespace qvb {

class TLabel97;
class TToolBar97;

/// The picture control: draws its picture 1:1 or fitted (Stretch), in the middle
/// (Center), smoothly resampled when scaled both ways (HighQuality), with the shadow of
/// ShadowColor around it and the control's colour elsewhere.
class TPropImage : public QWidget
{
    Q_OBJECT

public:
    explicit TPropImage(QWidget *parent = nullptr);

    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &picture);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool stretch);
    bool Center() const { return FCenter; }
    void SetCenter(bool center);
    bool HighQuality() const { return FHighQuality; }
    void SetHighQuality(bool highQuality);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor color);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool autoSize);
    /// The area the picture is drawn in.
    TViewerRect DestRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PictureChanged();

    QImage FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FHighQuality = true;
    bool FAutoSize = false;
    TColor FShadowColor = clNone;
    TColor FColor = clWhite;
};

class TPhotoViewer : public QWidget
{
    Q_OBJECT

public:
    /// Decodes `content` by its first bytes and builds the window (caption `aCaption`,
    /// tooltip `aHint`), listed in OpenPhotoViewers; shown modally when `modal` is set
    /// (returning when it closes, then null), else at once. An unrecognised format shows
    /// "Format d'image non supporté." through the viewer error handler and gives null;
    /// data of a known format that cannot be decoded raises EInvalidGraphic. No window is
    /// shown in either case.
    static TPhotoViewer *CreateAndShow(std::string content, const std::u16string &aCaption,
                                       const std::u16string &aHint, bool modal);
    ~TPhotoViewer() override;

    TPropImage *Image() const { return FImage; }
    TLabel97 *Info() const { return FInfo; }
    TToolBar97 *ToolBar() const { return FToolBar; }
    QAction *CopyAction() const { return FCopy; }
    QAction *SaveAction() const { return FSave; }
    const std::string &Content() const { return FContent; }

    /// Puts the picture on the clipboard as a bitmap.
    void ACCopyExecute();
    /// Asks for a file name and saves the picture there.
    void ACSaveExecute();
    /// Writes the picture's own bytes (its format, whatever the extension) to `fileName`
    /// (UTF-8); a failure is shown through the viewer error handler and the viewer stays.
    /// True when written.
    bool SavePictureAs(const std::string &fileName);

private:
    TPhotoViewer(std::string content, const QImage &picture, const std::string &mimeType);

    std::string FContent;
    std::string FExtension;
    TPropImage *FImage;
    TLabel97 *FInfo;
    TToolBar97 *FToolBar;
    QAction *FCopy;
    QAction *FSave;
};

/// The message of an unrecognised picture.
inline constexpr std::u16string_view kUnsupportedPictureText = u"Format d'image non support\u00E9.";

/// Shows viewer errors (an unsupported picture, a failed save) through `handler`; the
/// program's standard error message (ShowErrorMessage) until one is set.
void SetViewerErrorHandler(std::function<void(const std::u16string &text)> handler);
void ShowViewerError(const std::u16string &text);

/// The open picture viewers, in the order of opening.
TOpenViewerList<TPhotoViewer> &OpenPhotoViewers();
/// Closes the viewers named `name`, then opens one for `content` (never modal).
TPhotoViewer *ShowPhotoViewer(std::string content, const std::u16string &name,
                              const std::u16string &sizeText);
/// Destroys every viewer whose caption is exactly `caption`, from the last to the first.
void ClosePhotoViewersNamed(const std::u16string &caption);
/// Asks every viewer to close, from the last to the first; any left are destroyed.
void CloseAllPhotoViewers();

} // namespace qvb
