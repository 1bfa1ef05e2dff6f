// Named-field serialization: the writer and reader interfaces and their binary form,
// which stores a one-byte value kind and the value and drops the field names.
// Layout: docs/format.md, "Value kinds".
#pragma once

#include "base/UExceptions.h"
#include "codecs/UStreams.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvb {

/// Value-kind tags; the names appear in type-error messages.
enum TValueType : std::uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21
};

/// "vaInt8" and so on; a byte above 21 has no name and reads "value kind 22".
std::string ValueTypeName(std::uint8_t tag);

using TGUID = std::array<std::uint8_t, 16>;

/// Errors of the persistence layer other than type errors (unknown record versions).
class EFilerException : public Exception
{
public:
    using Exception::Exception;
};

/// Base of both directions: works on a stream it does not own.
class TVirtualFiler
{
public:
    /// `bufferSize` is a hint; the binary filers read and write the stream directly.
    TVirtualFiler(TStream &stream, std::int32_t bufferSize);
    TVirtualFiler(const TVirtualFiler &) = delete;
    TVirtualFiler &operator=(const TVirtualFiler &) = delete;
    virtual ~TVirtualFiler() = default;

    TStream &Stream() const { return FStream; }
    virtual const char *ClassName() const = 0;

protected:
    TStream &FStream;
};

/// Writes named, typed fields one after another.
class TVirtualWriter : public TVirtualFiler
{
public:
    using TVirtualFiler::TVirtualFiler;

    /// Raw bytes, no value kind.
    virtual void Write(std::string_view name, const void *buffer, std::int64_t size) = 0;
    virtual void WriteVersion(std::int32_t versionNumber) = 0;
    virtual void WriteVersionEnd() = 0;
    virtual void WriteInt64(std::string_view name, std::int64_t value) = 0;
    virtual void WriteBoolean(std::string_view name, bool value) = 0;
    virtual void WriteChar(std::string_view name, char16_t ch) = 0;
    /// Bytes written unconverted.
    virtual void WriteDataString(std::string_view name, std::string_view bytes) = 0;
    /// The stream's bytes from its position to its end, as WriteDataString.
    virtual void WriteDataString(std::string_view name, TStream &stream) = 0;
    virtual void WriteString(std::string_view name, std::u16string_view text) = 0;
    virtual void WriteWideString(std::string_view name, std::u16string_view text) = 0;
    /// A currency value as its count of ten-thousandths.
    virtual void WriteCurrency(std::string_view name, std::int64_t tenThousandths) = 0;
    virtual void WriteSingle(std::string_view name, float value) = 0;
    virtual void WriteFloat(std::string_view name, double value) = 0;
    virtual void WriteDate(std::string_view name, double value) = 0;
    virtual void WriteGUID(std::string_view name, const TGUID &value) = 0;
    virtual void WriteListBegin(std::string_view name) = 0;
    virtual void WriteListEnd() = 0;
    virtual void WriteObjectBegin(std::string_view name, std::string_view className) = 0;
    virtual void WriteObjectEnd() = 0;

    void WriteInteger(std::string_view name, std::int64_t value) { WriteInt64(name, value); }
    void Write(const void *buffer, std::int64_t size) { Write({}, buffer, size); }
    void WriteObjectBegin(std::string_view name) { WriteObjectBegin(name, {}); }
};

/// Reads back, in the same order and of the same kinds, what a writer wrote.
class TVirtualReader : public TVirtualFiler
{
public:
    using TVirtualFiler::TVirtualFiler;

    /// Raw bytes, no value kind.
    virtual void Read(std::string_view name, void *buffer, std::int64_t count) = 0;
    /// The next value kind, not consumed.
    virtual std::uint8_t NextValue() = 0;
    /// The record version as written (any integer kind); callers refuse versions they do
    /// not know. Kept 64-bit so that no stored value wraps to a known one.
    virtual std::int64_t ReadVersion() = 0;
    virtual void ReadVersionEnd() = 0;
    virtual std::int64_t ReadInt64(std::string_view name) = 0;
    virtual bool ReadBoolean(std::string_view name) = 0;
    virtual char16_t ReadChar(std::string_view name) = 0;
    virtual std::string ReadDataString(std::string_view name) = 0;
    virtual std::u16string ReadString(std::string_view name) = 0;
    virtual std::u16string ReadWideString(std::string_view name) = 0;
    virtual std::int64_t ReadCurrency(std::string_view name) = 0;
    virtual float ReadSingle(std::string_view name) = 0;
    virtual double ReadFloat(std::string_view name) = 0;
    virtual double ReadDate(std::string_view name) = 0;
    virtual TGUID ReadGUID(std::string_view name) = 0;
    virtual void ReadListBegin(std::string_view name) = 0;
    virtual void ReadListEnd() = 0;
    virtual bool EndOfList() = 0;
    virtual void ReadObjectBegin(std::string_view name) = 0;
    virtual void ReadObjectEnd() = 0;

    std::int64_t ReadInteger(std::string_view name) { return ReadInt64(name); }
    void Read(void *buffer, std::int64_t count) { Read({}, buffer, count); }
    void ReadListBegin() { ReadListBegin({}); }
};

/// The binary form: a value-kind byte and the value, little-endian; names are dropped.
class TBinaryWriter : public TVirtualWriter
{
public:
    explicit TBinaryWriter(TStream &stream, std::int32_t bufferSize = 65536)
        : TVirtualWriter(stream, bufferSize)
    {}
    using TVirtualWriter::Write;
    using TVirtualWriter::WriteObjectBegin;

    const char *ClassName() const override { return "TBinaryWriter"; }
    void Write(std::string_view name, const void *buffer, std::int64_t size) override;
    void WriteVersion(std::int32_t versionNumber) override;
    void WriteVersionEnd() override {}
    /// The narrowest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds the value.
    void WriteInt64(std::string_view name, std::int64_t value) override;
    void WriteBoolean(std::string_view name, bool value) override;
    void WriteChar(std::string_view name, char16_t ch) override;
    /// vaString up to 255 bytes, vaLString beyond.
    void WriteDataString(std::string_view name, std::string_view bytes) override;
    void WriteDataString(std::string_view name, TStream &stream) override;
    /// ASCII as WriteDataString; other text as UTF-8 (vaUTF8String) when that takes fewer
    /// than two bytes per UTF-16 unit, else as UTF-16 (vaWString).
    void WriteString(std::string_view name, std::u16string_view text) override;
    void WriteWideString(std::string_view name, std::u16string_view text) override;
    void WriteCurrency(std::string_view name, std::int64_t tenThousandths) override;
    void WriteSingle(std::string_view name, float value) override;
    void WriteFloat(std::string_view name, double value) override;
    void WriteDate(std::string_view name, double value) override;
    void WriteGUID(std::string_view name, const TGUID &value) override;
    void WriteListBegin(std::string_view name) override;
    void WriteListEnd() override;
    void WriteObjectBegin(std::string_view name, std::string_view className) override;
    void WriteObjectEnd() override {}

private:
    void WriteTag(TValueType tag);
    void WriteLE(std::uint64_t value, int byteCount);
};

/// Reads the binary form. A value kind an operation does not accept raises EReadError
/// "TBinaryReader, read type error: expected X, encountered Y"; a length reaching past
/// the end of the stream raises EReadError before anything is allocated.
class TBinaryReader : public TVirtualReader
{
public:
    explicit TBinaryReader(TStream &stream, std::int32_t bufferSize = 65536)
        : TVirtualReader(stream, bufferSize)
    {}
    using TVirtualReader::Read;
    using TVirtualReader::ReadListBegin;

    const char *ClassName() const override { return "TBinaryReader"; }
    void Read(std::string_view name, void *buffer, std::int64_t count) override;
    std::uint8_t NextValue() override;
    std::int64_t ReadVersion() override;
    void ReadVersionEnd() override {}
    /// Accepts any of the four integer kinds.
    std::int64_t ReadInt64(std::string_view name) override;
    bool ReadBoolean(std::string_view name) override;
    char16_t ReadChar(std::string_view name) override;
    /// vaString, vaLString or vaUTF8String, returned unconverted.
    std::string ReadDataString(std::string_view name) override;
    /// vaString and vaLString (Windows-1252), vaWString, vaUTF8String.
    std::u16string ReadString(std::string_view name) override;
    /// vaWString, vaUTF8String, and the single-byte forms that WriteWideString gives
    /// for ASCII text.
    std::u16string ReadWideString(std::string_view name) override;
    std::int64_t ReadCurrency(std::string_view name) override;
    float ReadSingle(std::string_view name) override;
    /// vaExtended, vaSingle or vaDouble.
    double ReadFloat(std::string_view name) override;
    double ReadDate(std::string_view name) override;
    TGUID ReadGUID(std::string_view name) override;
    void ReadListBegin(std::string_view name) override;
    void ReadListEnd() override;
    bool EndOfList() override;
    void ReadObjectBegin(std::string_view /*name*/) override {}
    void ReadObjectEnd() override {}

private:
    std::uint8_t ReadTag();
    [[noreturn]] void RaiseTypeError(TValueType expected, std::uint8_t encountered) const;
    std::uint64_t ReadLE(int byteCount);
    /// A 1- or 4-byte length, checked against what is left in the stream.
    std::int64_t ReadLength(int byteCount, std::int64_t unitSize);
    std::string ReadBytes(std::int64_t count);
    std::u16string ReadUtf16Units(std::int64_t count);
};

} // namespace qvb
