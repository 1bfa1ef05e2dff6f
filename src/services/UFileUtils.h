// What the application services need from the system: the running executable, the
// temporary folder, the user and computer names, strong random tokens, fresh temporary
// files, and whole-file reads and replacing writes.
#pragma once

#include <string>
#include <string_view>

namespace qvb {

/// Full path of the running executable (/proc/self/exe), read once; empty when unknown.
const std::string &ExecutablePath();

/// The user's temporary folder with a trailing "/": $TMPDIR when it names an existing
/// folder, else "/tmp/".
std::string TemporaryFolder();

/// The login name of the user running the program ($USER when the password database has
/// no entry); empty when neither is known.
std::string CurrentUserName();
/// The computer's host name; empty when unknown.
std::string ComputerName();

/// ceil(bits / 6) characters from "A-Za-z0-9-_", each chosen by the low six bits of a
/// cryptographically strong random byte; bits below 1 count as 120. Raises Exception when
/// the system's random source fails.
std::string RandomToken(int bits);

/// Creates an empty file "TMP" + RandomToken(72) + ".tmp" in TemporaryFolder(), readable
/// only by the user, and returns its path. Raises EFCreateError when it cannot be made.
std::string CreateTempFile();

/// True when the lower-cased full path of the executable contains "bds": the program
/// then runs inside its development environment and sets up no log and no handler.
bool IsDevelopmentEnvironment(std::string_view executablePath);

/// The file name part of a path (after the last "/").
std::string ExtractFileName(std::string_view path);
/// The folder part of a path with its trailing "/" (empty when there is none).
std::string ExtractFilePath(std::string_view path);
/// `path` with the extension of its file name (from its last ".") replaced by
/// `extension`, or `extension` appended when the file name has none.
std::string ChangeFileExt(std::string_view path, std::string_view extension);

/// True when `path` names an existing regular file (or a link to one).
bool FileExists(const std::string &path);
/// True when `path` names an existing folder (or a link to one).
bool FolderExists(const std::string &path);

/// All bytes of a file. Raises EFOpenError ("Cannot open file ...") or EReadError.
std::string ReadFileBytes(const std::string &path);

/// Writes every byte to `fd`, going on after an interrupted write; false on an error
/// (errno says which).
bool WriteAll(int fd, std::string_view bytes);

/// Replaces the file at `path` in one step: the bytes go to a new file beside it, which
/// is flushed to disk and renamed over `path`, so a reader or a crash sees the old file or
/// the new one, never a part. A link is followed (its target is replaced); an existing
/// file keeps its permission bits, a new one gets `newFileMode` (less the umask). Raises
/// EFCreateError or EWriteError; on failure the old file is untouched.
void WriteFileReplacing(const std::string &path, std::string_view bytes,
                        unsigned newFileMode = 0666);

} // namespace qvb
