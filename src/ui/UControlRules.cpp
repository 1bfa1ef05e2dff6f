// Tooltip, hint, hot key and menu size rules of the program's controls.
#include "ui/UControlRules.h"

#include <algorithm>
#include <set>

namespace qvb {

namespace {

bool IsHotKeyCandidate(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

char16_t UpperHotKey(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - u'a' + u'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

} // namespace

std::u16string HintDisplayText(std::u16string_view hint, const TTranslateFunction &translate)
{
    if (hint.empty() || hint.back() != u')')
        return translate(hint);
    const std::size_t open = hint.rfind(u'(');
    if (open == std::u16string_view::npos)
        return translate(hint);
    if (open == 0)
        return std::u16string(hint);
    std::size_t textEnd = open;
    // only a blank is dropped: "Copier(Ctrl+C)" keeps its last letter
    if (hint[open - 1] == u' ')
        --textEnd;
    return translate(hint.substr(0, textEnd)) + u" " + std::u16string(hint.substr(open));
}

std::u16string HintDisplayText(std::u16string_view hint)
{
    return HintDisplayText(hint, [](std::u16string_view text) { return TranslateText(text); });
}

std::u16string CompleteActionHint(std::u16string_view caption, std::u16string_view hint)
{
    if (hint.empty())
        return std::u16string(caption);
    if (hint != caption && hint.find(u';') == std::u16string_view::npos)
        return std::u16string(caption) + u";" + std::u16string(hint);
    return std::u16string(hint);
}

std::u16string ActionToolTip(std::u16string_view completedHint, std::u16string_view shortcut)
{
    std::u16string tip(completedHint);
    const std::size_t split = tip.find(u';');
    if (split != std::u16string::npos)
        tip[split] = u'\n';
    if (!shortcut.empty())
        tip += u" (" + std::u16string(shortcut) + u")";
    return tip;
}

std::u16string NormalizeLineBreaks(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            result += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        result += text[i];
    }
    return result;
}

std::u16string StripHotKey(std::u16string_view caption)
{
    std::u16string result;
    result.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                result += u'&';
                ++i;
            }
            continue;
        }
        result += caption[i];
    }
    return result;
}

char16_t HotKeyOf(std::u16string_view caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return UpperHotKey(caption[i + 1]);
    }
    return 0;
}

std::vector<std::u16string> AutoHotKeyCaptions(const std::vector<std::u16string> &captions)
{
    std::set<char16_t> taken;
    std::vector<std::u16string> result;
    result.reserve(captions.size());
    for (const auto &caption : captions) {
        std::u16string plain = StripHotKey(caption);
        if (plain == u"-") {
            result.push_back(plain);
            continue;
        }
        std::u16string marked;
        bool placed = false;
        for (const char16_t c : plain) {
            if (!placed && IsHotKeyCandidate(c) && taken.insert(UpperHotKey(c)).second) {
                marked += u'&';
                placed = true;
            }
            marked += c;
            if (c == u'&')
                marked += u'&';
        }
        result.push_back(std::move(marked));
    }
    return result;
}

std::u16string MenuItemText(std::u16string_view caption, std::u16string_view shortcut)
{
    std::u16string text(caption);
    if (!shortcut.empty())
        text += u"  " + std::u16string(shortcut);
    return text;
}

TTextExtent MenuItemSize(bool separator, TTextExtent text, int ppi)
{
    if (separator)
        return {text.Width, ScaleToPpi(kMenuSeparatorHeight, ppi)};
    return {text.Width + ScaleToPpi(kMenuItemExtraWidth, ppi) +
                ScaleToPpi(kMenuItemExtraWidth2, ppi),
            std::max(text.Height, ScaleToPpi(kMenuItemMinHeight, ppi))};
}

} // namespace qvb
