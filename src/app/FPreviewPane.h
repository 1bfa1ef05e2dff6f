// The preview pane beside the explorer's list: the selected entry as a picture scaled to
// fit, the first lines of a text, or a help page's title and first lines. Entries are
// decoded (and pictures read) on the previewer's thread; a new selection abandons the
// preview being made.
#pragma once

#include "app/UEntryPreview.h"

#include <QImage>
#include <QWidget>
#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace qvb {

class TPreviewPane : public QWidget
{
    Q_OBJECT

public:
    explicit TPreviewPane(QWidget *parent = nullptr);
    ~TPreviewPane() override;

    /// Starts the preview of `file` (of a help container when `helpContainer`); what was
    /// being made for an earlier entry is abandoned.
    void ShowEntry(TQVBFile &file, bool helpContainer);
    /// The entry shown or being read, or null.
    const TQVBFile *Entry() const { return FEntry; }
    /// Shows a message instead of an entry (abandoning the preview being made).
    void ShowMessage(const QString &text);
    /// Abandons every preview and waits until no entry is read: call before the archive
    /// goes.
    void AbandonAll();

    QLabel *TitleLabel() const { return FTitle; }
    QLabel *PictureLabel() const { return FPicture; }
    QPlainTextEdit *TextBox() const { return FText; }
    QLabel *MessageLabel() const { return FMessage; }
    /// Previews shown so far (tests wait for it).
    int ShownCount() const { return FShownCount; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Show(std::uint64_t generation, const TPreviewContent &content, QImage image);
    void FitPicture();

    TPreviewer FPreviewer;
    std::uint64_t FGeneration = 0;
    const TQVBFile *FEntry = nullptr;
    int FShownCount = 0;
    QImage FImage;
    QLabel *FTitle = nullptr;
    QStackedWidget *FPages = nullptr;
    QLabel *FPicture = nullptr;
    QPlainTextEdit *FText = nullptr;
    QLabel *FMessage = nullptr;
};

} // namespace qvb
