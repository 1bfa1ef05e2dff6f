// Text, version and smart comparisons.
#include "ui/USortCompare.h"

#include "base/UCompareText.h"
#include "ui/UParseText.h"

#include <algorithm>
#include <cstdint>

namespace qvb {

namespace {

constexpr std::int64_t kUnreadableGroup = -1;
constexpr std::int64_t kMaxGroupValue = 2147483647; // a group must fit a 32-bit integer

template <typename T> int Order(T a, T b)
{
    return (a > b) - (a < b);
}

std::u16string_view WithoutLeadingV(std::u16string_view text)
{
    return !text.empty() && text.front() == u'v' ? text.substr(1) : text;
}

// Calls `visit(value)` for each "."-separated group; returns the number of groups.
template <typename TVisit> std::size_t ForEachGroup(std::u16string_view text, TVisit visit)
{
    text = WithoutLeadingV(text);
    std::size_t groups = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find(u'.', start);
        const std::u16string_view group =
            text.substr(start, dot == std::u16string_view::npos ? dot : dot - start);
        std::int64_t value = group.empty() ? kUnreadableGroup : 0;
        for (const char16_t c : group) {
            if (c < u'0' || c > u'9' || (value = value * 10 + (c - u'0')) > kMaxGroupValue) {
                value = kUnreadableGroup;
                break;
            }
        }
        ++groups;
        if (!visit(value))
            return groups;
        if (dot == std::u16string_view::npos)
            return groups;
        start = dot + 1;
    }
}

} // namespace

int CompareText(std::u16string_view a, std::u16string_view b)
{
    return CompareTextNoCase(a, b);
}

bool IsVersionText(std::u16string_view text)
{
    bool readable = true;
    ForEachGroup(text, [&](std::int64_t value) {
        readable = value != kUnreadableGroup;
        return readable;
    });
    return readable;
}

int CompareVersionTexts(std::u16string_view a, std::u16string_view b)
{
    std::vector<std::int64_t> groupsA;
    std::vector<std::int64_t> groupsB;
    ForEachGroup(a, [&](std::int64_t value) {
        groupsA.push_back(value);
        return true;
    });
    ForEachGroup(b, [&](std::int64_t value) {
        groupsB.push_back(value);
        return true;
    });
    const std::size_t common = std::min(groupsA.size(), groupsB.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (groupsA[i] != groupsB[i])
            return Order(groupsA[i], groupsB[i]);
    }
    return Order(groupsA.size(), groupsB.size());
}

int CompareSmartText(std::u16string_view a, std::u16string_view b)
{
    double x = 0;
    double y = 0;
    if (TryParseDateTime(a, x) && TryParseDateTime(b, y))
        return Order(x, y);
    if (TryParseNumber(a, x) && TryParseNumber(b, y))
        return Order(x, y);
    if (!a.empty() && a.front() == u'v' && !b.empty() && b.front() == u'v' && IsVersionText(a) &&
        IsVersionText(b))
        return CompareVersionTexts(a, b);
    return CompareText(a, b);
}

TSmartTextKey MakeSmartTextKey(std::u16string_view text)
{
    TSmartTextKey key;
    key.text = text;
    key.isDateTime = TryParseDateTime(text, key.dateTime);
    key.isNumber = TryParseNumber(text, key.number);
    key.isVersion = !text.empty() && text.front() == u'v' && IsVersionText(text);
    return key;
}

int CompareSmartTextKeys(const TSmartTextKey &a, const TSmartTextKey &b)
{
    if (a.isDateTime && b.isDateTime)
        return Order(a.dateTime, b.dateTime);
    if (a.isNumber && b.isNumber)
        return Order(a.number, b.number);
    if (a.isVersion && b.isVersion)
        return CompareVersionTexts(a.text, b.text);
    return CompareText(a.text, b.text);
}

} // namespace qvb
