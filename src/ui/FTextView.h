// The text viewer: a stand-alone window that shows one entry's bytes as read-only text
// (Windows-1252 by default, UTF-8 on request). It keeps its own copy of the bytes and
// frees itself when closed.
#pragma once

#include "ui/UViewerLogic.h"

#include <QWidget>
#include <string>

class QComboBox;
class QPlainTextEdit;

namespace qvb {

class TTextView : public QWidget
{
    Q_OBJECT

public:
    /// A window with no owner, caption "TextView" and the text "Memo"; it is destroyed
    /// when closed.
    explicit TTextView(QWidget *parent = nullptr);

    QPlainTextEdit *Memo() const { return FMemo; }
    QComboBox *EncodingBox() const { return FEncodingBox; }
    /// Replaces the text by `bytes` (a copy is kept for a change of encoding); `name`
    /// names the entry in errors. Raises ETextTooLarge, leaving the text as it was.
    void SetBytes(std::string bytes, std::u16string_view name = {});
    TTextEncoding Encoding() const { return FEncoding; }
    /// Shows the kept bytes again with `encoding`.
    void SetEncoding(TTextEncoding encoding);

private:
    QPlainTextEdit *FMemo;
    QComboBox *FEncodingBox;
    std::string FBytes;
    std::u16string FName;
    TTextEncoding FEncoding = teWindows1252;
};

/// Creates a text viewer over `bytes`, sets its caption and shows it without blocking.
/// Raises ETextTooLarge before any window is shown.
TTextView *ShowTextView(const std::u16string &caption, std::string bytes);

} // namespace qvb
