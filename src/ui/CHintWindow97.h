// Tooltips of the program: THintWindow97 shows a hint translated, with a shortcut suffix
// such as "(Ctrl+C)" kept as written, word-wrapped, 2 pixels in; InstallHintWindow97
// makes it the window of every tooltip of the process. TActionList97 completes the hints
// of its actions when loaded.
#pragma once

#include "ui/UControlRules.h"

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

class QAction;

namespace qvb {

class THintWindow97 : public QWidget
{
    Q_OBJECT

public:
    explicit THintWindow97(QWidget *parent = nullptr);

    /// Widest hint line before it wraps, in design pixels.
    static constexpr int kMaxWidth = 480;

    /// The size for a hint: its text measured word-wrapped within `maxWidth`, plus 6
    /// pixels in width and 2 in height.
    QSize CalcHintSize(std::u16string_view hint, int maxWidth) const;
    /// Shows the hint with its top-left corner at `globalPos` (kept on the screen).
    void ActivateHint(const QPoint &globalPos, std::u16string_view hint);
    /// The text shown: HintDisplayText of the hint.
    const std::u16string &ShownText() const { return FText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::u16string FText;
};

/// Makes THintWindow97 the window of every tooltip of the application (once; later calls
/// do nothing). Needs the application object.
void InstallHintWindow97();
/// The process's hint window once InstallHintWindow97 ran and a hint was shown, or null.
THintWindow97 *ProcessHintWindow();

/// A list of actions whose hints (the actions' status tips) are completed when loaded.
class TActionList97 : public QObject
{
    Q_OBJECT

public:
    explicit TActionList97(QObject *parent = nullptr);

    /// A new action of this list; `hint` may be empty.
    QAction *AddAction(std::u16string_view caption, std::u16string_view hint = {},
                       const QKeySequence &shortcut = {});
    /// Adds an action made elsewhere (the list does not own it).
    void Add(QAction *action);
    const std::vector<QAction *> &Actions() const { return FActions; }

    /// Completes the hints of the plain actions (exactly QAction; other classes are left
    /// alone) by CompleteActionHint, and sets their tooltips (ActionToolTip).
    void Loaded();

private:
    std::vector<QAction *> FActions;
};

} // namespace qvb
