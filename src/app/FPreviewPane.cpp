// The preview pane.
#include "app/FPreviewPane.h"

#include "services/UMultiLang.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qvb {

namespace {

/// Pictures are kept at most this large (in pixels a side) once read: the pane shows
/// them smaller still.
constexpr int kKeptPictureSide = 2048;

} // namespace

TPreviewPane::TPreviewPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewPane"));
    FTitle = new QLabel;
    FTitle->setObjectName(QStringLiteral("PreviewTitle"));
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    FTitle->setWordWrap(true);
    FPicture = new QLabel;
    FPicture->setObjectName(QStringLiteral("PreviewPicture"));
    FPicture->setAlignment(Qt::AlignCenter);
    FPicture->setMinimumSize(1, 1);
    // With the Ignored policy the pixmap does not dictate the pane's size; FitPicture scales the
    // picture to the pane instead.
    FPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    FText = new QPlainTextEdit;
    FText->setObjectName(QStringLiteral("PreviewText"));
    FText->setReadOnly(true);
    FText->setLineWrapMode(QPlainTextEdit::NoWrap);
    FText->setAccessibleName(QString::fromStdU16String(TranslateText(u"Preview")));
    FMessage = new QLabel;
    FMessage->setObjectName(QStringLiteral("PreviewMessage"));
    FMessage->setWordWrap(true);
    FMessage->setAlignment(Qt::AlignCenter);
    FPages = new QStackedWidget;
    FPages->addWidget(FMessage);
    FPages->addWidget(FPicture);
    // Pages: 0 the message, 1 the picture, 2 the text; switching is always by widget.
    FPages->addWidget(FText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(FTitle);
    layout->addWidget(FPages, 1);
    setMinimumWidth(120);
    ShowMessage(QString::fromStdU16String(TranslateText(u"Select a file to preview it.")));
}

TPreviewPane::~TPreviewPane()
{
    // Abandoning in the destructor stops previews in progress from delivering to this pane.
    AbandonAll();
}

void TPreviewPane::ShowEntry(TQVBFile &file, bool helpContainer)
{
    // Each request takes a new generation; Show drops any result whose generation is no longer
    // current.
    const std::uint64_t generation = ++FGeneration;
    FEntry = &file;
    FTitle->setText(QString::fromStdU16String(file.Name()));
    FMessage->setText(QString::fromStdU16String(TranslateText(u"Reading...")));
    FPages->setCurrentWidget(FMessage);
    // The QPointer turns a queued call that arrives after the pane is gone into a no-op.
    QPointer<TPreviewPane> pane(this);
    FPreviewer.Request(
        file, helpContainer,
        [pane, generation](TPreviewContent content, const std::atomic<bool> &abandoned) {
            // on the previewer's thread: pictures are read here too, never on the
            // interface thread
            QImage image;
            if (content.kind == TPreviewKind::pkPicture) {
                image.loadFromData(reinterpret_cast<const uchar *>(content.pictureBytes.data()),
                                   static_cast<int>(content.pictureBytes.size()));
                // Example: 4096×3072 is scaled to 2048×1536, keeping the aspect ratio.
                if (!image.isNull() &&
                    (image.width() > kKeptPictureSide || image.height() > kKeptPictureSide))
                    image = image.scaled(kKeptPictureSide, kKeptPictureSide, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
                // The raw bytes are dropped once decoded so they do not travel in the queued call.
                content.pictureBytes.clear();
            }
            // An abandoned request is not queued to the interface thread at all.
            if (abandoned)
                return;
            QMetaObject::invokeMethod(
                pane,
                [pane, generation, content = std::move(content), image = std::move(image)] {
                    if (pane)
                        pane->Show(generation, content, image);
                },
                Qt::QueuedConnection);
        });
}

void TPreviewPane::ShowMessage(const QString &text)
{
    ++FGeneration; // a preview being made is no longer wanted
    FEntry = nullptr;
    FPreviewer.Abandon();
    FTitle->clear();
    FImage = QImage();
    FMessage->setText(text);
    FPages->setCurrentWidget(FMessage);
}

void TPreviewPane::AbandonAll()
{
    ++FGeneration;
    FEntry = nullptr;
    FPreviewer.AbandonAll();
}

void TPreviewPane::Show(std::uint64_t generation, const TPreviewContent &content, QImage image)
{
    if (generation != FGeneration)
        return; // the selection moved on meanwhile
    // Counts the previews actually shown; stale ones returned above are not counted.
    ++FShownCount;
    FTitle->setText(QString::fromStdU16String(content.title));
    switch (content.kind) {
    case TPreviewKind::pkPicture:
        // A picture that failed to decode is reported by name on the message page.
        if (image.isNull()) {
            FImage = QImage();
            FMessage->setText(QString::fromStdU16String(
                FormatTranslated(u"%s is not a picture this program can show.", {content.title})));
            FPages->setCurrentWidget(FMessage);
            return;
        }
        FImage = std::move(image);
        FPages->setCurrentWidget(FPicture);
        FitPicture();
        return;
    case TPreviewKind::pkText:
    case TPreviewKind::pkHelpPage:
        FImage = QImage();
        FText->setPlainText(QString::fromStdU16String(content.text));
        FPages->setCurrentWidget(FText);
        return;
    case TPreviewKind::pkMessage:
        FImage = QImage();
        FMessage->setText(QString::fromStdU16String(content.text));
        FPages->setCurrentWidget(FMessage);
        return;
    }
}

void TPreviewPane::FitPicture()
{
    if (FImage.isNull())
        return;
    // Example: a 2048×1536 image in an 800×600 pane fits 800×600, while a 100×50 image stays
    // 100×50; expandedTo keeps the size at least 1×1 when the pane is empty.
    const QSize area = FPages->size().boundedTo(FImage.size()); // never enlarged
    FPicture->setPixmap(QPixmap::fromImage(FImage.scaled(
        area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TPreviewPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture is scaled again from the kept image on every resize, never from the smaller
    // pixmap.
    FitPicture();
}

} // namespace qvb
