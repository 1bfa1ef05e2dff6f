// The settings file format: an ini file kept whole in memory as ordered sections of
// "name=value" lines, written back in one piece. The protected form ("!CP" header, then
// base64 of a data-protected zlib stream) is read and written through IDataProtection;
// this system has no data-protection service, so by default a protected file is
// unreadable (and is never overwritten).
#pragma once

#include "base/UExceptions.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// A protected settings file that cannot be read: "Unable to read crypted ini file
/// \"<file>\" (<reason>)".
class ECryptedIniFileError : public Exception
{
public:
    using Exception::Exception;
};

/// The user-bound protection of the protected form (what the data-protection service of
/// the user's session does). Both calls raise an exception when they cannot do their work.
class IDataProtection
{
public:
    virtual ~IDataProtection() = default;
    virtual std::string Protect(std::string_view bytes) = 0;
    virtual std::string Unprotect(std::string_view bytes) = 0;
};

/// The protection the protected form uses; by default one that raises "The data
/// protection service is not available on this system". Set once at start (tests set
/// their own); a null pointer restores the default.
void SetDataProtection(std::shared_ptr<IDataProtection> protection);

/// Standard base64 with lines of 76 characters separated by CR LF.
std::string EncodeBase64Lines(std::string_view bytes);
/// Reads base64, skipping every character outside the alphabet; "=" padding trims.
std::string DecodeBase64(std::string_view text);

/// Text of a plain settings file: a UTF-8 or UTF-16 (either order) byte-order mark is
/// honoured; without one the text is UTF-8, or Windows-1252 when it is not valid UTF-8
/// (a hand-edited file from an older editor keeps its accented letters).
std::u16string DecodeIniText(std::string_view bytes);

/// One settings file in memory. Section and key names compare without regard to ASCII
/// case; the first match wins.
class TCryptedIniFile
{
public:
    /// Reads the file at once: a missing or empty file gives an empty object. Raises
    /// EFOpenError/EReadError when the file exists but cannot be read, and
    /// ECryptedIniFileError for a protected file that cannot be unprotected.
    explicit TCryptedIniFile(std::string fileName);

    const std::string &FileName() const { return FFileName; }
    /// True when the file was read in the protected form (UpdateFile writes it so again).
    bool Crypted() const { return FCrypted; }

    /// Everything after the "=" of the first line named `key` in the first section named
    /// `section`; `defaultValue` when there is none.
    std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view defaultValue) const;
    /// Creates the section at the end when it is missing, then replaces the key's line,
    /// appends one, or deletes it when `value` is empty.
    void WriteString(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value);
    /// Names of the lines of a section that hold "=".
    std::vector<std::u16string> ReadSection(std::u16string_view section) const;
    /// Names of all sections, in order (duplicates included).
    std::vector<std::u16string> ReadSections() const;
    /// The lines of a section as stored.
    std::vector<std::u16string> ReadSectionValues(std::u16string_view section) const;
    void EraseSection(std::u16string_view section);
    void DeleteKey(std::u16string_view section, std::u16string_view key);
    void Clear();

    /// Writes the whole file in one step (WriteFileReplacing): plain UTF-8 without
    /// byte-order mark, or the protected form when the file was read protected.
    void UpdateFile() const;

    /// Sections as text lines: "[name]", its lines, an empty line.
    std::vector<std::u16string> GetStrings() const;
    /// Text lines to sections: blanks trimmed, empty lines and ";" comments skipped,
    /// "[name]" starts a section (even a second one of the same name), lines before the
    /// first section ignored, "name = value" stored as "name=value".
    void SetStrings(const std::vector<std::u16string> &lines);

private:
    struct TSection
    {
        std::u16string name;
        std::vector<std::u16string> lines;
    };

    TSection *FindSection(std::u16string_view section);
    const TSection *FindSection(std::u16string_view section) const;
    std::u16string GetText() const;

    std::string FFileName;
    std::vector<TSection> FSections;
    bool FCrypted = false;
};

/// Splits a text into lines at CR LF, LF or CR.
std::vector<std::u16string> SplitLines(std::u16string_view text);

} // namespace qvb
