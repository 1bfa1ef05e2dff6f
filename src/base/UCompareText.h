// Case-insensitive text comparison: ASCII letters folded by hand, the user's locale
// (ICU collation, case ignored) from the first difference that involves a non-ASCII
// character on.
#pragma once

#include <string_view>

namespace qvb {

/// Locale-aware comparison of two texts for the user's default locale, ignoring case.
/// Returns a negative, zero or positive value.
int CompareLocaleNoCase(std::u16string_view a, std::u16string_view b);

/// The program's case-insensitive comparison: characters of the common length are
/// compared one by one; ASCII letters compare without case; at the first difference
/// where either character is U+0080 or above, the rest of the common length decides by
/// CompareLocaleNoCase; on a common prefix the shorter text comes first.
int CompareTextNoCase(std::u16string_view a, std::u16string_view b);

/// True when both texts have the same length and CompareTextNoCase finds them equal.
bool SameTextNoCase(std::u16string_view a, std::u16string_view b);

} // namespace qvb
