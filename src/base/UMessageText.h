// Names and paths as messages show them: on one line, with nothing a terminal would act
// on, and of bounded length however long the name is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvb {

/// How many characters of a name or path a message shows at most.
constexpr std::size_t kMessageNameLimit = 120;

/// A disk path or name (bytes, UTF-8 when valid) for a one-line message: control
/// characters and bytes that are not UTF-8 shown escaped ("\x1B", "\xFF"; C1 controls as
/// "\u009B"), and past `limit` characters shortened to its beginning, "…" and its end.
std::string MessagePath(std::string_view bytes, std::size_t limit = kMessageNameLimit);

/// The same for a name held as UTF-16 (an unpaired surrogate shows as "\uD800"). Converts
/// only the characters it shows, so a huge name costs no copy.
std::string MessageName(std::u16string_view name, std::size_t limit = kMessageNameLimit);

/// A whole message for one line: control characters escaped as above, every run of more
/// than `limit` characters without a space shortened, and then the line itself held to
/// four times `limit`.
std::string MessageLine(std::string_view text, std::size_t limit = 2 * kMessageNameLimit);

/// What a file of this mode (st_mode) is, for a message that refuses it: "a folder", "a
/// FIFO", "a character device", "a block device", "a socket" or "not a regular file".
std::string FileKindText(unsigned mode);

} // namespace qvb
