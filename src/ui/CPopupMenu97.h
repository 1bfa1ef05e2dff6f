// Popup menus in the program's style: TPopupMenu97 draws its own items (TMenuItem97),
// translated when drawn, with automatic hot keys; TPopupListEx tells the active window
// when a menu loop starts and ends and which item is selected.
#pragma once

#include "ui/UControlRules.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <map>
#include <set>
#include <string>

namespace qvb {

/// An item of a TPopupMenu97: its caption stays as set (translated when drawn); its
/// image comes from the standard image set by name.
class TMenuItem97 : public QAction
{
    Q_OBJECT

public:
    explicit TMenuItem97(std::u16string_view caption, QObject *parent = nullptr);

    std::u16string Caption() const;
    void SetImageStandard(std::u16string name);
    const std::u16string &ImageStandard() const { return FImageStandard; }

private:
    std::u16string FImageStandard;
};

class TPopupMenu97 : public QMenu
{
    Q_OBJECT

public:
    explicit TPopupMenu97(QWidget *parent = nullptr);

    TMultiLang MultiLang;
    /// Hot keys chosen from the translated captions each time the menu opens (on by
    /// default); the captions' own "&" marks are then ignored.
    bool AutoHotkeys = true;

    /// A new item at the end ("-" adds a separator).
    TMenuItem97 *AddItem(std::u16string_view caption, const QKeySequence &shortcut = {});
    /// The item drawn in bold and triggered by a double click of the menu's owner.
    void SetDefaultItem(QAction *item) { setDefaultAction(item); }

    /// The caption shown for an item: translated, with the hot key mark the menu gave it.
    std::u16string ShownCaption(const QAction *item) const;
    /// Font of the items: 9 points at `ppi`.
    static QFont ItemFont(int ppi);
    /// Fixes the hot keys and the font for the screen at `globalPos`; called when the
    /// menu is about to open there.
    void PrepareToShow(const QPoint &globalPos);
    int Ppi() const { return FPpi; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::map<const QAction *, std::u16string> FShown;
    int FPpi = 96;
};

/// Event types sent to the active window around a menu loop and for each item selected
/// (the Windows messages 2301 and 2302 of the program, kept as event numbers).
inline constexpr QEvent::Type kMenuLoopEnterEvent = static_cast<QEvent::Type>(2301);
inline constexpr QEvent::Type kMenuLoopExitEvent = static_cast<QEvent::Type>(2302);
QEvent::Type MenuSelectEventType();

/// An item of an open menu became the selected one (or none).
class TMenuSelectEvent : public QEvent
{
public:
    TMenuSelectEvent(QMenu *menu, QAction *item)
        : QEvent(MenuSelectEventType())
        , Menu(menu)
        , Item(item)
    {}
    QPointer<QMenu> Menu;
    QPointer<QAction> Item;
};

/// Watches every menu of the application: the first menu that opens starts the loop
/// (kMenuLoopEnterEvent to the active window), the last that closes ends it
/// (kMenuLoopExitEvent); each selection is forwarded as a TMenuSelectEvent. The same
/// notices are signals for listeners that are not windows.
class TPopupListEx : public QObject
{
    Q_OBJECT

public:
    /// The application's popup list, installed on first use.
    static TPopupListEx &Instance();
    bool InMenuLoop() const { return !FOpenMenus.empty(); }

signals:
    void MenuLoopEntered();
    void MenuLoopExited();
    void MenuItemSelected(QMenu *menu, QAction *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TPopupListEx(QObject *parent);
    void Notify(QEvent &event, QWidget *fallback);
    void MenuClosed(QObject *menu, QWidget *fallback);

    std::set<QObject *> FOpenMenus; // shown and not yet hidden or destroyed
};

/// Installs TPopupListEx for the application (once).
void InstallPopupListEx();

} // namespace qvb
