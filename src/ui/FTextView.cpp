// The text viewer window.
#include "ui/FTextView.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <memory>

namespace qvb {

TTextView::TTextView(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , FMemo(new QPlainTextEdit(this))
    , FEncodingBox(new QComboBox(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("TextView"));
    FMemo->setObjectName(QStringLiteral("Memo"));
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("Courier New"), 9);
    font.setStyleHint(QFont::Monospace);
    if (!font.exactMatch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FMemo->setFont(font);
    FMemo->setPlainText(QStringLiteral("Memo"));

    FEncodingBox->setObjectName(QStringLiteral("Encoding"));
    FEncodingBox->addItem(QStringLiteral("Windows-1252"), teWindows1252);
    FEncodingBox->addItem(QStringLiteral("UTF-8"), teUtf8);
    FEncodingBox->setFocusPolicy(Qt::ClickFocus);
    connect(FEncodingBox, &QComboBox::activated, this, [this](int index) {
        SetEncoding(static_cast<TTextEncoding>(FEncodingBox->itemData(index).toInt()));
    });

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addStretch();
    auto *encodingLabel = new QLabel(QStringLiteral("Encoding:"), this);
    encodingLabel->setBuddy(FEncodingBox); // screen readers announce the box by its label
    bar->addWidget(encodingLabel);
    bar->addWidget(FEncodingBox);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FMemo, 1);
    layout->addLayout(bar);
    FMemo->setFocus();
}

void TTextView::SetBytes(std::string bytes, std::u16string_view name)
{
    const std::u16string text = TextViewerText(bytes, FEncoding, name);
    FBytes = std::move(bytes);
    FName = name;
    FMemo->setAccessibleName(QString::fromStdU16String(FName));
    FMemo->setPlainText(QString::fromStdU16String(text));
}

void TTextView::SetEncoding(TTextEncoding encoding)
{
    FEncoding = encoding;
    FEncodingBox->setCurrentIndex(FEncodingBox->findData(encoding));
    FMemo->setPlainText(QString::fromStdU16String(TextViewerText(FBytes, FEncoding, FName)));
}

TTextView *ShowTextView(const std::u16string &caption, std::string bytes)
{
    auto view = std::make_unique<TTextView>();
    view->SetBytes(std::move(bytes), caption);
    view->setWindowTitle(QString::fromStdU16String(caption));
    view->resize(544, 375);
    view->show();
    return view.release(); // freed when closed
}

} // namespace qvb
