// Short texts made from numbers: the size text that lists, status bars and viewers show
// for a byte count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

/// A byte count as a short text followed directly by `unitSuffix`: "512 B" below 1 024,
/// then "1.5 kB", "2.25 MB", "1.00 GB" and "1.000 TB" (one, two, two and three decimals,
/// halves rounded away from zero), with a minus sign for a negative size. The decimal
/// separator is always ".", whatever the locale.
std::u16string FormatByteSize(std::int64_t size, std::u16string_view unitSuffix);

} // namespace qvb
