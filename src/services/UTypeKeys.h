// Simulated typing for mail-program automation: a text such as "[ALT]IP" + file + "\r"
// read as a list of key presses. This system has no way to press keys in another
// program, so TypeKeys reads the text and sends nothing; the parser is what a sender
// would use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// Named keys of "[...]" tokens (RETURN and ENTER are both vkReturn).
enum TNamedKey : int {
    vkNone, ///< the press is a character, not a named key
    vkHome,
    vkEnd,
    vkLeft,
    vkRight,
    vkUp,
    vkDown,
    vkPrior,
    vkNext,
    vkDelete,
    vkBack,
    vkReturn,
    vkCapital,
    vkF1, ///< vkF1 + n - 1 is Fn, up to F12
};

/// One key press: modifiers down (Shift, Ctrl, Alt), the key down and up, modifiers up
/// in reverse order.
struct TKeyPress
{
    TNamedKey key = vkNone;
    char16_t character = 0; ///< when key is vkNone: typed with the layout's shift state
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool operator==(const TKeyPress &) const = default;
};

/// "[" opens a token that ends at "]"; upper-cased it is a named key (pressed next) or
/// SHIFT, CTRL, ALT (held for the next key); other tokens are ignored. Every other
/// character is pressed as itself.
std::vector<TKeyPress> ParseTypeKeys(std::u16string_view text);

/// Reads the text as ParseTypeKeys does; sends no keys (see above).
void TypeKeys(std::u16string_view text);

} // namespace qvb
