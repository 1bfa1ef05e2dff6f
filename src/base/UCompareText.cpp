// Case-insensitive comparison over ICU collation.
#include "base/UCompareText.h"

#include <cstring>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace qvb {

namespace {

struct TCollatorCloser
{
    void operator()(UCollator *collator) const { ucol_close(collator); }
};

// One collator for the process: ucol_strcoll on a shared collator is thread-safe.
const UCollator *NoCaseCollator()
{
    static const std::unique_ptr<UCollator, TCollatorCloser> collator = [] {
        // The C locale maps to ICU's "en_US_POSIX", whose tailoring orders case as a
        // primary difference; the root collation serves that locale instead.
        const char *locale = uloc_getDefault();
        if (std::strstr(locale, "POSIX") != nullptr)
            locale = "";
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open(locale, &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        if (c != nullptr)
            ucol_setStrength(c, UCOL_SECONDARY); // accents count, case does not
        return std::unique_ptr<UCollator, TCollatorCloser>(c);
    }();
    return collator.get();
}

char16_t FoldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c;
}

} // namespace

int CompareLocaleNoCase(std::u16string_view a, std::u16string_view b)
{
    const UCollator *collator = NoCaseCollator();
    if (collator == nullptr)
        return a.compare(b);
    const UCollationResult result = ucol_strcoll(
        collator, reinterpret_cast<const UChar *>(a.data()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar *>(b.data()), static_cast<int32_t>(b.size()));
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

int CompareTextNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.data() == b.data() && a.size() == b.size())
        return 0;
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80) {
            const int result =
                CompareLocaleNoCase(a.substr(i, common - i), b.substr(i, common - i));
            if (result != 0)
                return result;
            break;
        }
        const char16_t fx = FoldAscii(x);
        const char16_t fy = FoldAscii(y);
        if (fx != fy)
            return static_cast<int>(fx) - static_cast<int>(fy);
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameTextNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && CompareTextNoCase(a, b) == 0;
}

} // namespace qvb
