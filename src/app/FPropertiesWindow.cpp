// The properties window.
#include "app/FPropertiesWindow.h"

#include "services/UMultiLang.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvb {

// Adds one form row per caption and value pair, in the order properties.Rows() gives them. Each
// caption gets a trailing colon and is made the buddy of its value label; ValueOf finds rows by
// that colon. WA_DeleteOnClose makes the dialog delete itself once closed, so a pointer to it must
// not be kept past closing.
TPropertiesWindow::TPropertiesWindow(const TEntryProperties &properties, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PropertiesWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdU16String(TranslateText(u"Properties")) + QStringLiteral(" - ") +
                   QString::fromStdU16String(properties.name));
    FForm = new QFormLayout;
    FForm->setLabelAlignment(Qt::AlignLeft);
    for (const auto &[caption, value] : properties.Rows()) {
        auto *label = new QLabel(QString::fromStdU16String(value));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Values stay on one line, so a long digest widens the window instead of breaking.
        label->setWordWrap(false);
        auto *captionLabel = new QLabel(QString::fromStdU16String(caption) + QLatin1Char(':'));
        captionLabel->setBuddy(label);
        // Only the SHA3-256 row gets the fixed-width font and a colour; any digest state other
        // than dsBad or dsGood keeps the default text colour.
        if (caption == u"SHA3-256") {
            QFont fixed = label->font();
            fixed.setFamily(QStringLiteral("monospace"));
            label->setFont(fixed);
            if (properties.digestState == TDigestState::dsBad)
                label->setStyleSheet(QStringLiteral("color: #b00000"));
            else if (properties.digestState == TDigestState::dsGood)
                label->setStyleSheet(QStringLiteral("color: #006000"));
        }
        FForm->addRow(captionLabel, label);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)
        ->setText(QString::fromStdU16String(TranslateText(u"Close")));
    // The Close button reports rejected, and close then deletes the dialog because of
    // WA_DeleteOnClose.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(FForm);
    layout->addStretch(1);
    layout->addWidget(buttons);
}

// Scans the rows in order and returns the first value whose caption label reads `caption` plus the
// colon the constructor added, so ValueOf("Size") compares against "Size:". Rows whose widgets are
// not labels are skipped.
QString TPropertiesWindow::ValueOf(const QString &caption) const
{
    for (int row = 0; row < FForm->rowCount(); ++row) {
        auto *captionLabel =
            qobject_cast<QLabel *>(FForm->itemAt(row, QFormLayout::LabelRole)->widget());
        auto *value = qobject_cast<QLabel *>(FForm->itemAt(row, QFormLayout::FieldRole)->widget());
        if (captionLabel != nullptr && value != nullptr &&
            captionLabel->text() == caption + QLatin1Char(':'))
            return value->text();
    }
    return {};
}

} // namespace qvb
