// Ordering rules of the list grid: the program's case-insensitive text comparison,
// version texts, the smart comparison (dates, then numbers, then version texts, then
// text) and the stable top-down merge sort.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qvb {

/// The program's case-insensitive comparison (ASCII letters folded, the user's locale
/// from the first non-ASCII difference, the shorter text first on a common prefix).
/// Returns a negative, zero or positive value.
int CompareText(std::u16string_view a, std::u16string_view b);

/// True when the text, after one optional leading "v", is one or more "."-separated
/// groups of decimal digits.
bool IsVersionText(std::u16string_view text);

/// Compares two version texts group by group over their common number of groups; on
/// equal groups the text with more groups comes later. An unreadable group counts -1.
int CompareVersionTexts(std::u16string_view a, std::u16string_view b);

/// Dates (TryParseDateTime) when both texts are dates, else numbers (TryParseNumber)
/// when both are numbers, else version texts when both start with "v" and are version
/// texts, else CompareText.
int CompareSmartText(std::u16string_view a, std::u16string_view b);

/// A text read once for many smart comparisons: CompareSmartTextKeys on two keys gives
/// what CompareSmartText gives on their texts. The key refers to the text, which must
/// outlive it.
struct TSmartTextKey
{
    std::u16string_view text;
    double dateTime = 0;
    double number = 0;
    bool isDateTime = false;
    bool isNumber = false;
    bool isVersion = false; ///< starts with "v" and is a version text
};
TSmartTextKey MakeSmartTextKey(std::u16string_view text);
int CompareSmartTextKeys(const TSmartTextKey &a, const TSmartTextKey &b);

/// Stable top-down merge sort. The range splits at (first + last) / 2; the merge takes
/// the right-hand element only when compare(left, right) > 0 (ascending) or < 0
/// (descending), so equal elements keep their order in both directions.
template <typename T, typename TCompare>
void MergeSortStable(std::vector<T> &items, TCompare compare, bool descending)
{
    if (items.size() < 2)
        return;
    std::vector<T> buffer(items.size());
    struct TSorter
    {
        std::vector<T> &items;
        std::vector<T> &buffer;
        TCompare &compare;
        bool descending;

        void Sort(std::size_t first, std::size_t last)
        {
            if (first >= last)
                return;
            const std::size_t middle = first + (last - first) / 2;
            Sort(first, middle);
            Sort(middle + 1, last);
            std::size_t left = first;
            std::size_t right = middle + 1;
            std::size_t out = first;
            while (left <= middle && right <= last) {
                const int order = compare(items[left], items[right]);
                const bool takeRight = descending ? order < 0 : order > 0;
                buffer[out++] = takeRight ? items[right++] : items[left++];
            }
            while (left <= middle)
                buffer[out++] = items[left++];
            while (right <= last)
                buffer[out++] = items[right++];
            for (std::size_t i = first; i <= last; ++i)
                items[i] = buffer[i];
        }
    } sorter{items, buffer, compare, descending};
    sorter.Sort(0, items.size() - 1);
}

} // namespace qvb
