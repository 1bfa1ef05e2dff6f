// The texts the explorer shows for sizes, ratios, totals and compression progress, and
// the entry-name rules of a double click. Numbers always use "." as the decimal point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

/// bytes / 1024 as "%.1f kB" ("1.5 kB").
std::u16string KiloBytesText(std::int64_t bytes);
/// 100 x stored / actual as "%.1f %%" ("33.3 %"); "100.0 %" when `actualSize` is 0 or
/// less. Exact for every size a file can claim (no 64-bit product overflows).
std::u16string RatioText(std::int64_t storedSize, std::int64_t actualSize);
/// The same texts written into `out` (replacing it), which keeps its storage: filling a
/// list of 100 000 files allocates nothing for them.
void AssignKiloBytesText(std::u16string &out, std::int64_t bytes);
void AssignRatioText(std::u16string &out, std::int64_t storedSize, std::int64_t actualSize);
/// "<count> Files".
std::u16string FileCountText(std::int64_t count);
/// "%.1f kB uncompressed ( %.1f kB compressed )" of two byte totals. The totals are
/// long double sums, exact below 2^64, so that no claimed size makes them wrap.
std::u16string TotalsText(long double actualBytes, long double storedBytes);
/// "%s : %6d / %6d bytes ( %2d%% )" with the name, the processed and the file size, and
/// compressed x 100 div (processed + 1) formed in 64 bits.
std::u16string CompressionProgressText(std::u16string_view fileName, std::int32_t fileSize,
                                       std::int32_t processedSize, std::int32_t compressedSize);

/// True when a double click shows the entry as a picture: its name ends with ".png",
/// ".gif", ".jpg" or ".bmp", case ignored.
bool IsPictureEntryName(std::u16string_view name);
/// True when a double click shows the entry as a help page: the window caption (the open
/// archive's path) holds ".tvh" and the entry's name ".htm", case ignored.
bool IsHelpPageEntry(std::u16string_view caption, std::u16string_view name);

/// A file dialog filter written as "Description|pattern|Description|pattern" in the
/// ";;"-separated form of the Qt file dialogs: the descriptions, which name their
/// patterns in parentheses.
std::u16string QtDialogFilter(std::u16string_view filter);

} // namespace qvb
