// The program's version: the numbers compiled in from the project version, the text shown
// in the status bar and in `qvb --version`, and the reading and comparison of version
// texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvb {

/// Four version numbers; missing numbers are 0.
struct TVersionNumbers
{
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
    bool operator==(const TVersionNumbers &) const = default;
};

/// The version compiled into the program (the project version, e.g. 0.1.0 gives
/// 0, 1, 0, 0). False, with all four numbers 0, when the build set none.
bool ApplicationFileVersion(TVersionNumbers &numbers);

/// The running program's version for display: "%d.%d.%d.%d" of ApplicationFileVersion,
/// or, when none was compiled in, the executable's last-write time as "yyyy.m.d.hhnn".
/// Computed on first use, then cached.
std::u16string ApplicationVersionText();

/// The version text for given numbers (none: "?.?.???") and executable: what
/// ApplicationVersionText computes once for the running program.
std::u16string VersionTextFor(const std::optional<TVersionNumbers> &numbers,
                              const std::string &executablePath);

/// Skips one leading "v", splits the rest at every "." and reads the first four pieces as
/// integers: a piece that is no valid integer gives -1, missing pieces 0.
TVersionNumbers ParseVersionText(std::u16string_view text);

/// The difference of the first unequal field (Major, Minor, Release, Build); 0 when all
/// are equal. Only the sign counts.
int CompareVersionNumbers(const TVersionNumbers &a, const TVersionNumbers &b);

} // namespace qvb
