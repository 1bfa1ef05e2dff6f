// Shared pieces of the qvb commands.
#include "cli/UCliSupport.h"

#include "base/UCompareText.h"
#include "base/UText.h"
#include "codecs/UBufferedStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace qvb {

// Starts with a 64 KiB buffer that is entirely the put area, so small writes are gathered before
// any system call.
TOutputBuffer::TOutputBuffer(int handle)
    : FHandle(handle)
    , FBuffer(64 * 1024)
{
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
}

// Loops because write may take only part of the bytes, and retries when a signal interrupts it. A
// write of zero bytes counts as EIO. Once FError is set, every later call fails at once, so Error
// keeps the first failure.
bool TOutputBuffer::WriteOut(const char *bytes, std::size_t count)
{
    if (FError != 0)
        return false;
    while (count > 0) {
        const ssize_t written = ::write(FHandle, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            FError = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Sends the pending bytes and then resets the put area even if the write failed, so those bytes
// are dropped. Returning -1 lets the stream set its bad state.
int TOutputBuffer::sync()
{
    const bool written = WriteOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
    return written ? 0 : -1;
}

// Called when the put area is full: it empties the buffer, then stores c as the first byte of the
// fresh one. An eof argument only flushes.
TOutputBuffer::int_type TOutputBuffer::overflow(int_type c)
{
    if (sync() != 0)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Text that fits is copied into the buffer. Otherwise the pending bytes are sent first and the
// text is then written directly, which keeps the order: with 60000 bytes pending, a 10000-byte
// write sends the 60000 and then the 10000. A return of 0 signals the failure to the stream.
std::streamsize TOutputBuffer::xsputn(const char *text, std::streamsize count)
{
    if (count <= epptr() - pptr()) {
        std::copy(text, text + count, pptr());
        pbump(static_cast<int>(count));
        return count;
    }
    if (sync() != 0 || !WriteOut(text, static_cast<std::size_t>(count)))
        return 0;
    return count;
}

EOutputError OutputError(std::ostream &out)
{
    // A stream not over a TOutputBuffer, such as an ostringstream, or one whose writes did not
    // fail, gives the general reason "write error".
    const auto *buffer = dynamic_cast<const TOutputBuffer *>(out.rdbuf());
    const int error = buffer != nullptr ? buffer->Error() : 0;
    return EOutputError(std::string("cannot write output: ") +
                        (error != 0 ? std::strerror(error) : "write error"));
}

void CheckOutput(std::ostream &out)
{
    // Flushing first is needed, because buffered bytes fail only when they are actually written.
    out.flush();
    if (!out)
        throw OutputError(out);
}

bool TCommandArgs::Has(const std::string &name) const
{
    return std::any_of(options.begin(), options.end(),
                       [&](const auto &option) { return option.first == name; });
}

std::string TCommandArgs::Value(const std::string &name, const std::string &fallback) const
{
    // Later values replace earlier ones, so the last given wins: "--key a --key b" gives "b".
    std::string value = fallback;
    for (const auto &[key, given] : options)
        if (key == name)
            value = given;
    return value;
}

std::vector<std::string> TCommandArgs::Values(const std::string &name) const
{
    std::vector<std::string> values;
    for (const auto &[key, given] : options)
        if (key == name)
            values.push_back(given);
    return values;
}

TCommandArgs ParseCommandArgs(const std::vector<std::string> &args,
                              const std::vector<std::string> &valued,
                              const std::vector<std::string> &flags, std::size_t minPositional,
                              std::size_t maxPositional, const std::string &usage)
{
    // args[0] is the command's name and only names it in messages; at throws when args is empty.
    const std::string &command = args.at(0);
    const auto contains = [](const std::vector<std::string> &list, const std::string &name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    TCommandArgs result;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // An argument shorter than two characters, a lone "-", or one not starting with '-' is
        // positional, as is every argument after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            result.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help returns at once, before the positional count is checked, so "qvb cat --help" works
        // without arguments.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        // The name ends at the first '=': "--key=a=b" gives the name "--key" and the value "a=b".
        // Flags are matched on the whole argument, so "--flag=x" is an unknown option.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (contains(valued, name)) {
            if (equals != std::string::npos)
                result.options.emplace_back(name, arg.substr(equals + 1));
            else if (i + 1 < args.size())
                result.options.emplace_back(name, args[++i]);
            else
                throw EUsageError(
                    FormatText("%s: option '%s' needs a value", command.c_str(), name.c_str()),
                    usage);
        } else if (contains(flags, arg)) {
            result.options.emplace_back(arg, std::string());
        } else {
            throw EUsageError(FormatText("%s: unknown option '%s'", command.c_str(), arg.c_str()),
                              usage);
        }
    }
    if (result.positional.size() < minPositional)
        throw EUsageError(command + ": too few arguments", usage);
    if (result.positional.size() > maxPositional)
        throw EUsageError(command + ": too many arguments", usage);
    return result;
}

std::string ArgumentToAnsi(const std::string &argument, const std::string &what,
                           const std::string &usage)
{
    std::u16string text;
    if (!TryUtf8ToUtf16(argument, text))
        throw EUsageError(what + " is not valid UTF-8", usage);
    // The conversion is checked by converting back: a character that Windows-1252 lacks does not
    // come back as it was, and the argument is refused rather than changed.
    std::string bytes = Utf16ToAnsi(text);
    if (AnsiToUtf16(bytes) != text)
        throw EUsageError(what + " holds characters that Windows-1252 cannot represent", usage);
    return bytes;
}

std::string DisplayEntryPath(const std::vector<std::u16string> &path)
{
    std::string text;
    for (const std::u16string &name : path) {
        if (!text.empty())
            text += '/';
        // An empty name is shown as "" so that it does not vanish between two slashes.
        text += name.empty() ? std::string("\"\"") : MessageName(name);
    }
    return MessagePath(text, 2 * kMessageNameLimit);
}

std::string DisplayEntryPath(const TQVBDirectory &directory, const std::u16string &name)
{
    std::vector<std::u16string> path{name};
    // Names are put in front while climbing to the root, and the root's name is left out: a file
    // "x" in folder "docs" gives "docs/x".
    for (const TQVBDirectory *d = &directory; d->Parent() != nullptr; d = d->Parent())
        path.insert(path.begin(), d->Name());
    return DisplayEntryPath(path);
}

std::string EntryFailureText(const std::vector<std::u16string> &path, const std::string &reason,
                             int style, bool keyGiven)
{
    // Reasons for enciphered entries are kept as they are and get the key hint instead; others are
    // explained as entry failures.
    std::string text = DisplayEntryPath(path) + ": " +
                       (style == csCryptRC5 ? reason : ExplainedReason(reason, true));
    if (style == csCryptRC5)
        text += keyGiven ? " (the entry is enciphered: is the key right?)"
                         : " (the entry is enciphered: give its key with --key)";
    return text;
}

namespace {

// The child of `names` that is `name`: spelled exactly if one is, else the first that
// differs only in case.
template <class TNode, class TGet>
TNode *ByNamePreferringExact(std::int32_t count, TGet get, std::u16string_view name)
{
    TNode *found = nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        TNode *node = get(i);
        // An exact spelling returns at once; otherwise only the first match that ignores case is
        // kept, so searching "a.txt" among "A.TXT" and "a.txt" returns the second.
        if (node->Name() == name)
            return node;
        if (found == nullptr && SameTextNoCase(node->Name(), name))
            found = node;
    }
    return found;
}

TQVBDirectory *DirectoryPreferringExact(const TQVBDirectory &directory, std::u16string_view name)
{
    return ByNamePreferringExact<TQVBDirectory>(
        directory.DirectoryCount(), [&](std::int32_t i) { return directory.GetDirectories(i); },
        name);
}

} // namespace

TArchivePathTarget FindArchivePath(const TQVBObject &archive, const std::string &argument)
{
    // Backslashes and slashes both separate names: "/docs/x.txt" splits into "", "docs" and
    // "x.txt", and a leading slash or a doubled separator gives an empty part that is skipped.
    std::u16string path = Utf8ToUtf16(argument);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    std::vector<std::u16string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find(u'\\', start);
        parts.push_back(std::u16string_view(path).substr(start, end - start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    TQVBDirectory *directory = archive.Root();
    // Every part but the last is walked as a folder. ".." above the root gives a null directory,
    // as does a name with no folder, and the loop stops there.
    for (std::size_t i = 0; i + 1 < parts.size() && directory != nullptr; ++i) {
        if (parts[i].empty() || parts[i] == u".")
            continue;
        directory = parts[i] == u".." ? directory->Parent()
                                      : DirectoryPreferringExact(*directory, parts[i]);
    }
    TArchivePathTarget target;
    const std::u16string_view last = parts.back();
    // An empty or "." last part names the folder reached, so "/" and "docs/" name folders; a null
    // directory yields neither a file nor a folder.
    if (directory == nullptr || last.empty() || last == u".") {
        target.directory = directory;
    } else if (last == u"..") {
        target.directory = directory->Parent();
    } else {
        // Both kinds are looked up, since a file and a folder may share a name; the caller chooses
        // between them.
        target.directory = DirectoryPreferringExact(*directory, last);
        target.file = ByNamePreferringExact<TQVBFile>(
            directory->FileCount(), [&](std::int32_t i) { return directory->GetFiles(i); }, last);
    }
    return target;
}

std::string ExplainedReason(const std::string &reason, bool entry)
{
    struct TExplanation
    {
        std::string_view text;        ///< in the format's message
        std::string_view entryNote;   ///< what it means for an entry's data
        std::string_view archiveNote; ///< what it means for the header or directory
    };
    static constexpr TExplanation kExplanations[] = {
        {EReadError::kMessage, "the archive ends early: is it complete?",
         "the archive ends early: is it complete?"},
        {"Assertion failure: decoded", "the entry is damaged: it holds fewer bytes than its size",
         "the archive is damaged"},
        {"failed total size test !", "the entry is damaged: its size is negative",
         "the archive's directory is damaged"},
        {"failed size test !", "the entry is damaged: its blocks do not add up to its size",
         "the archive's directory is damaged"},
        {"failed CRC test !", "the entry is damaged: a checksum does not match its bytes",
         "the archive's directory is damaged"},
        {"Invalid directory position", "the archive is damaged",
         "the archive is damaged or ends early: is it complete?"},
    };
    // The first entry whose fixed text occurs anywhere in the reason wins, and its note for an
    // entry or for the archive is appended in parentheses; a reason that matches no entry is
    // returned unchanged.
    for (const TExplanation &explanation : kExplanations)
        if (reason.find(explanation.text) != std::string::npos)
            return reason + " (" +
                   std::string(entry ? explanation.entryNote : explanation.archiveNote) + ")";
    return reason;
}

TOpenArchive OpenArchiveFile(const std::string &fileName, bool buffered)
{
    const std::string shown = MessagePath(fileName);
    struct stat info
    {
    };
    // stat comes first so that a missing file and a non-regular one, such as a folder, get their
    // own messages before anything is opened.
    if (::stat(fileName.c_str(), &info) != 0) {
        if (errno == ENOENT)
            throw EQVBFileDoesNotExist(fileName);
        throw Exception(shown + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode))
        throw Exception(FormatText("%s: is %s, not an archive", shown.c_str(),
                                   FileKindText(info.st_mode).c_str()));
    // O_CLOEXEC keeps the handle from being inherited by programs started later.
    const int handle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        throw Exception(shown + ": cannot read it: " + std::strerror(errno));
    TOpenArchive result;
    auto file = std::make_unique<TFileStream>(handle, fileName);
    if (buffered)
        result.stream = std::make_unique<TBufferedReadStream>(std::move(file));
    else
        result.stream = std::move(file);
    try {
        result.archive = TQVBObject::Create(*result.stream);
    } catch (const EQVBInvalidFormat &e) {
        // Only this exact message means the bytes are not this format; other format errors are
        // damage and get the archive-level explanation.
        if (std::string_view(e.what()) == "Unsupported version")
            throw Exception(shown + ": not a Quillvault archive (Unsupported version)");
        throw Exception(shown + ": " + ExplainedReason(ErrorText(e), false));
    } catch (const std::bad_alloc &) {
        throw Exception(shown + ": out of memory while opening the archive");
    } catch (const std::exception &e) {
        throw Exception(shown + ": " + ExplainedReason(ErrorText(e), false));
    }
    return result;
}

TOpenArchive OpenArchiveForReading(const TCommandArgs &args, const std::string &command,
                                   const std::string &usage)
{
    std::string key;
    if (args.Has("--key")) {
        // The key is converted and checked before the file is opened, so a bad key is reported as
        // a usage error even when the archive is missing. Without --key the key stays empty.
        key = ArgumentToAnsi(args.Value("--key"), command + ": the key", usage);
        if (key.empty())
            throw EUsageError(command + ": the key is empty", usage);
    }
    TOpenArchive result = OpenArchiveFile(args.positional.at(0));
    result.archive->SetCryptKey(std::move(key));
    return result;
}

TProgressLine::TProgressLine(std::ostream &err)
    : FErr(err)
    , FEnabled(::isatty(STDERR_FILENO) == 1)
{}

TProgressLine::~TProgressLine()
{
    // Clearing on destruction keeps later messages from starting in the middle of the progress
    // text.
    Clear();
}

void TProgressLine::Show(const std::string &text, bool force)
{
    if (!FEnabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first line and forced lines are always drawn; others are skipped when less than 100 ms
    // have passed since the last one.
    if (FShown && !force && now - FLast < std::chrono::milliseconds(100))
        return;
    FLast = now;
    FShown = true;
    constexpr std::size_t kWidth = 78;
    std::string shown = text;
    // Long text keeps its end: 100 characters become "..." followed by the last 75, which gives
    // 78.
    if (shown.size() > kWidth)
        shown = "..." + shown.substr(shown.size() - (kWidth - 3));
    // "\r" returns to the start of the line and "\033[K" erases what is left of a longer earlier
    // text.
    FErr << '\r' << shown << "\033[K" << std::flush;
}

void TProgressLine::Clear()
{
    if (FEnabled && FShown) {
        FErr << "\r\033[K" << std::flush;
        FShown = false;
    }
}

} // namespace qvb
