// What the qvb commands share: usage errors, option parsing, text to Windows-1252 bytes,
// entry paths, entry failure texts, opening an archive and a progress line.
#pragma once

#include "archive/QVBArchive.h"
#include "archive/QVBListing.h"
#include "base/UMessageText.h"
#include "codecs/UStreams.h"

#include <chrono>
#include <exception>
#include <iosfwd>
#include <streambuf>
#include <string>
#include <vector>

namespace qvb {

/// Wrong arguments: qvb prints "qvb: <message>" and the command's usage, and exits 2.
class EUsageError : public std::exception
{
public:
    EUsageError(std::string message, std::string usage)
        : FMessage(std::move(message))
        , FUsage(std::move(usage))
    {}
    const char *what() const noexcept override { return FMessage.c_str(); }
    const std::string &Usage() const { return FUsage; }

private:
    std::string FMessage;
    std::string FUsage;
};

/// Standard output could not take what a command wrote: qvb prints "qvb: cannot write
/// output: <reason>" and exits 1.
class EOutputError : public Exception
{
public:
    using Exception::Exception;
};

/// The buffer under qvb's standard output: writes straight to its handle and remembers
/// why the first write failed (a full disk, a closed pipe, a handle not open for writing).
class TOutputBuffer final : public std::streambuf
{
public:
    explicit TOutputBuffer(int handle);
    TOutputBuffer(const TOutputBuffer &) = delete;
    TOutputBuffer &operator=(const TOutputBuffer &) = delete;
    /// The errno of the first failed write; 0 when none failed.
    int Error() const { return FError; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *text, std::streamsize count) override;
    int sync() override;

private:
    bool WriteOut(const char *bytes, std::size_t count);
    int FHandle;
    int FError = 0;
    std::vector<char> FBuffer;
};

/// Flushes `out` and raises EOutputError ("cannot write output: <reason>") when any write
/// to it has failed.
void CheckOutput(std::ostream &out);

/// The EOutputError for `out`, with the reason its TOutputBuffer saw.
EOutputError OutputError(std::ostream &out);

/// A command's arguments: positional ones in order, options with their values in order.
struct TCommandArgs
{
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;

    bool Has(const std::string &name) const;
    /// The last value given for `name`, or `fallback`.
    std::string Value(const std::string &name, const std::string &fallback = {}) const;
    std::vector<std::string> Values(const std::string &name) const;
};

/// Parses args[1..]: "--name value" or "--name=value" for the options in `valued`,
/// "--name" for those in `flags`, "--help" anywhere, "--" ends the options. Raises
/// EUsageError ("<command>: unknown option '<x>'", "... needs a value", and when the
/// positional count is outside [minPositional, maxPositional]).
TCommandArgs ParseCommandArgs(const std::vector<std::string> &args,
                              const std::vector<std::string> &valued,
                              const std::vector<std::string> &flags, std::size_t minPositional,
                              std::size_t maxPositional, const std::string &usage);

/// The Windows-1252 bytes of a UTF-8 argument; raises EUsageError when the argument is
/// not UTF-8 or holds characters that code page lacks (a key must not change silently).
std::string ArgumentToAnsi(const std::string &argument, const std::string &what,
                           const std::string &usage);

/// Entry names joined with "/", as messages show them.
std::string DisplayEntryPath(const std::vector<std::u16string> &path);
std::string DisplayEntryPath(const TQVBDirectory &directory, const std::u16string &name);

/// "<entry path>: <reason>", with a word on the key for an enciphered entry.
std::string EntryFailureText(const std::vector<std::u16string> &path, const std::string &reason,
                             int style, bool keyGiven);

/// What an ENTRY or DIR argument names in the archive: a file, a folder, both (a file and
/// a folder of one name) or neither.
struct TArchivePathTarget
{
    TQVBDirectory *directory = nullptr;
    TQVBFile *file = nullptr;
};

/// Looks `argument` ("/" or "\" between names, from the root; "." and ".." allowed) up
/// as the archive's lookups do, ignoring case, but preferring at every step a name
/// spelled exactly as given when there is one.
TArchivePathTarget FindArchivePath(const TQVBObject &archive, const std::string &argument);

/// An archive opened for reading together with the stream it reads.
struct TOpenArchive
{
    std::unique_ptr<TStream> stream;
    std::unique_ptr<TQVBObject> archive; ///< destroyed before its stream
    TQVBObject *operator->() const { return archive.get(); }
};

/// Opens the archive file `fileName` for reading. Raises EQVBFileDoesNotExist with its
/// name when there is no such file, and errors that name it otherwise: what it is when it
/// is not a regular file ("is a folder"), "not a Quillvault archive (Unsupported
/// version)" for other bytes, and the archive's own error, explained, when it is damaged.
/// `buffered` false: the archive reads the file itself (a TFileStream), so that a rewrite
/// can copy its bytes in the kernel.
TOpenArchive OpenArchiveFile(const std::string &fileName, bool buffered = true);

/// OpenArchiveFile for the first positional argument, with its key set from --key
/// (refused when empty).
TOpenArchive OpenArchiveForReading(const TCommandArgs &args, const std::string &command,
                                   const std::string &usage);

/// `reason` (an error's text, the format's fixed message first) with what it means for
/// the user added where the format's text is terse ("Stream read error", "... failed CRC
/// test !"); `entry`: the error is about one entry's data, else about the archive's
/// header or directory.
std::string ExplainedReason(const std::string &reason, bool entry);

/// A line on stderr that shows what long work is doing, redrawn at most ten times a
/// second, and only when stderr is a terminal.
class TProgressLine
{
public:
    explicit TProgressLine(std::ostream &err);
    TProgressLine(const TProgressLine &) = delete;
    TProgressLine &operator=(const TProgressLine &) = delete;
    ~TProgressLine();
    bool Enabled() const { return FEnabled; }
    void Show(const std::string &text, bool force = false);
    void Clear();

private:
    std::ostream &FErr;
    bool FEnabled;
    bool FShown = false;
    std::chrono::steady_clock::time_point FLast;
};

} // namespace qvb
