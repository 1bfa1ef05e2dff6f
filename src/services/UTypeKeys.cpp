// The key-press parser of TypeKeys.
#include "services/UTypeKeys.h"

#include <utility>

namespace qvb {

namespace {

// Raises a to z only; every other code unit is unchanged.
std::u16string Upper(std::u16string_view text)
{
    std::u16string upper(text);
    for (char16_t &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return upper;
}

// Expects an already upper-cased token. It checks the name table first, then function keys.
TNamedKey NamedKey(std::u16string_view token)
{
    static const std::pair<std::u16string_view, TNamedKey> kNames[] = {
        {u"HOME", vkHome},      {u"END", vkEnd},   {u"LEFT", vkLeft},     {u"RIGHT", vkRight},
        {u"UP", vkUp},          {u"DOWN", vkDown}, {u"PRIOR", vkPrior},   {u"NEXT", vkNext},
        {u"DELETE", vkDelete},  {u"BACK", vkBack}, {u"RETURN", vkReturn}, {u"ENTER", vkReturn},
        {u"CAPITAL", vkCapital}};
    for (const auto &[name, key] : kNames) {
        if (token == name)
            return key;
    }
    // Accepts F followed by one or two digits, 1 to 12, with no leading zero. "F7" gives vkF1 + 6,
    // while "F01", "F13" and "F1X" give vkNone.
    if (token.size() >= 2 && token.size() <= 3 && token[0] == u'F') {
        int number = 0;
        for (const char16_t c : token.substr(1)) {
            if (c < u'0' || c > u'9')
                return vkNone;
            number = number * 10 + (c - u'0');
        }
        if (number >= 1 && number <= 12 && token[1] != u'0')
            return static_cast<TNamedKey>(vkF1 + number - 1);
    }
    return vkNone;
}

} // namespace

std::vector<TKeyPress> ParseTypeKeys(std::u16string_view text)
{
    std::vector<TKeyPress> presses;
    // Gathers modifiers until a character or named key uses them. Modifiers still pending at the
    // end of the text are dropped.
    TKeyPress next;
    std::size_t i = 0;
    while (i < text.size()) {
        // A literal "[" can never be typed, since it always opens a token.
        if (text[i] != u'[') {
            next.character = text[i++];
            presses.push_back(next);
            next = TKeyPress();
            continue;
        }
        // Without a closing "]", the rest of the text is the token and parsing ends.
        const std::size_t close = text.find(u']', i + 1);
        const std::size_t end = close == std::u16string_view::npos ? text.size() : close;
        const std::u16string token = Upper(text.substr(i + 1, end - i - 1));
        i = close == std::u16string_view::npos ? text.size() : close + 1;
        if (token == u"SHIFT") {
            next.shift = true;
        } else if (token == u"CTRL") {
            next.ctrl = true;
        } else if (token == u"ALT") {
            next.alt = true;
        } else if (const TNamedKey key = NamedKey(token); key != vkNone) {
            next.key = key;
            presses.push_back(next);
            next = TKeyPress();
        }
    }
    return presses;
}

void TypeKeys(std::u16string_view text)
{
    // Nothing to send to: the presses are read so that a bad text shows up the same way.
    (void)ParseTypeKeys(text);
}

} // namespace qvb
