// The rules of the program's own controls that need no widgets: translation settings,
// tooltip texts, action hints, menu hot keys and item sizes, and the tree's click rule.
#pragma once

#include "services/UMultiLang.h"
#include "ui/UStdMessageLayout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// A control's translation settings: texts pass through the translation service when
/// drawn (when Active) with the control's dictionary type; the stored text stays as set.
struct TMultiLang
{
    bool Active = true;
    TDictionaryType Type = dtApplication;

    /// The flags TranslateControlText takes: low byte Active, next byte Type.
    std::uint32_t Flags() const
    {
        return (Active ? 1U : 0U) | (static_cast<std::uint32_t>(Type) << 8);
    }
    std::u16string Translate(std::u16string_view text) const
    {
        return TranslateControlText(text, Flags());
    }
};

using TTranslateFunction = std::function<std::u16string(std::u16string_view)>;

/// The text a tooltip shows for `hint`: the hint translated, except that a hint ending in
/// ")" keeps its last parenthesised part as written (a shortcut such as "(Ctrl+C)"): the
/// text before it, without the blank just before the "(", is translated, and the result
/// is that translation, one space and the parenthesised part. A hint that is only a
/// parenthesised part is shown as written.
std::u16string HintDisplayText(std::u16string_view hint, const TTranslateFunction &translate);
std::u16string HintDisplayText(std::u16string_view hint);

/// An action's hint completed at load: an empty hint becomes the caption; a hint that
/// differs from the caption and holds no ";" becomes caption + ";" + hint; any other
/// stays.
std::u16string CompleteActionHint(std::u16string_view caption, std::u16string_view hint);

/// The tooltip of an action with a completed hint: caption and hint ("caption;hint") on
/// two lines, then " (" + shortcut + ")" when the action has one.
std::u16string ActionToolTip(std::u16string_view completedHint, std::u16string_view shortcut);

/// The text with its CR LF and lone CR line breaks as LF, as the widgets draw them.
std::u16string NormalizeLineBreaks(std::u16string_view text);

/// The caption without accelerator marks: "&" dropped, "&&" kept as one "&".
std::u16string StripHotKey(std::u16string_view caption);

/// Captions with hot keys chosen automatically, in order: every caption's own marks are
/// dropped, then an "&" is put before its first letter or digit whose upper case no
/// earlier caption took. Separators ("-") and captions without a free character get none.
std::vector<std::u16string> AutoHotKeyCaptions(const std::vector<std::u16string> &captions);

/// The hot key character of a caption with marks (upper-cased), or 0.
char16_t HotKeyOf(std::u16string_view caption);

/// Design sizes of an owner-drawn popup menu item, at 96 DPI.
inline constexpr int kMenuFontPoints = 9;
inline constexpr int kMenuSeparatorHeight = 5;
inline constexpr int kMenuItemExtraWidth = 44;
inline constexpr int kMenuItemExtraWidth2 = 5;
inline constexpr int kMenuItemMinHeight = 31;
inline constexpr int kMenuImageColumn = 24;
inline constexpr int kMenuShortcutRight = 12;
inline constexpr int kMenuHotFrameCorner = 6;

/// The text a menu item measures and draws: caption, then two spaces and the shortcut
/// when it has one.
std::u16string MenuItemText(std::u16string_view caption, std::u16string_view shortcut);

/// Size of a menu item whose text (MenuItemText) measures `text`, at `ppi`: a separator
/// is 5 pixels high; any other item 44 + 5 pixels wider than its text and at least 31
/// high (all scaled).
TTextExtent MenuItemSize(bool separator, TTextExtent text, int ppi);

/// The tree's fixed click column: a press right of (level + 1) x 19 pixels selects the
/// node under it, whatever the tree's indent.
inline constexpr int kTreeClickColumn = 19;
inline bool TreePressSelectsNode(int x, int level)
{
    return x > (level + 1) * kTreeClickColumn;
}

} // namespace qvb
