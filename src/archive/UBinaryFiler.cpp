// The binary writer and reader.
#include "archive/UBinaryFiler.h"

#include "base/UText.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvb {

namespace {

constexpr std::array<const char *, 22> kValueTypeNames = {
    "vaNull",    "vaList",  "vaInt8",       "vaInt16",  "vaInt32",    "vaExtended",
    "vaString",  "vaIdent", "vaFalse",      "vaTrue",   "vaBinary",   "vaSet",
    "vaLString", "vaNil",   "vaCollection", "vaSingle", "vaCurrency", "vaDate",
    "vaWString", "vaInt64", "vaUTF8String", "vaDouble"};

constexpr std::int64_t kShortStringMax = 255;

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// An unpaired surrogate has no UTF-8 form; such text keeps its UTF-16 form.
bool HasUnpairedSurrogate(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i])) {
            if (i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                ++i;
            else
                return true;
        } else if (IsLowSurrogate(text[i])) {
            return true;
        }
    }
    return false;
}

// The 10-byte x87 extended real (64-bit mantissa with explicit integer bit).
double ExtendedToDouble(const std::uint8_t *bytes)
{
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | bytes[i];
    const int signExponent = bytes[8] | (bytes[9] << 8);
    const bool negative = (signExponent & 0x8000) != 0;
    const int exponent = signExponent & 0x7FFF;
    double value = 0;
    if (exponent == 0x7FFF) {
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa != 0) {
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}

} // namespace

std::string ValueTypeName(std::uint8_t tag)
{
    if (tag < kValueTypeNames.size())
        return kValueTypeNames[tag];
    return FormatText("value kind %u", static_cast<unsigned>(tag));
}

TVirtualFiler::TVirtualFiler(TStream &stream, std::int32_t /*bufferSize*/)
    : FStream(stream)
{}

// ---- TBinaryWriter

void TBinaryWriter::WriteTag(TValueType tag)
{
    const auto byte = static_cast<std::uint8_t>(tag);
    FStream.WriteBuffer(&byte, 1);
}

void TBinaryWriter::WriteLE(std::uint64_t value, int byteCount)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    FStream.WriteBuffer(bytes, byteCount);
}

void TBinaryWriter::Write(std::string_view /*name*/, const void *buffer, std::int64_t size)
{
    FStream.WriteBuffer(buffer, size);
}

void TBinaryWriter::WriteVersion(std::int32_t versionNumber)
{
    WriteInteger("Version", versionNumber);
}

void TBinaryWriter::WriteInt64(std::string_view /*name*/, std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    if (value >= -128 && value <= 127) {
        WriteTag(vaInt8);
        WriteLE(bits, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteTag(vaInt16);
        WriteLE(bits, 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max()) {
        WriteTag(vaInt32);
        WriteLE(bits, 4);
    } else {
        WriteTag(vaInt64);
        WriteLE(bits, 8);
    }
}

void TBinaryWriter::WriteBoolean(std::string_view /*name*/, bool value)
{
    WriteTag(value ? vaTrue : vaFalse);
}

void TBinaryWriter::WriteChar(std::string_view name, char16_t ch)
{
    WriteString(name, std::u16string_view(&ch, 1));
}

void TBinaryWriter::WriteDataString(std::string_view /*name*/, std::string_view bytes)
{
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (length <= kShortStringMax) {
        WriteTag(vaString);
        WriteLE(static_cast<std::uint64_t>(length), 1);
    } else {
        if (length > std::numeric_limits<std::int32_t>::max())
            throw EWriteError("TBinaryWriter.WriteDataString : string longer than 2 GiB");
        WriteTag(vaLString);
        WriteLE(static_cast<std::uint64_t>(length), 4);
    }
    FStream.WriteBuffer(bytes.data(), length);
}

void TBinaryWriter::WriteDataString(std::string_view name, TStream &stream)
{
    const std::int64_t count = stream.Size() - stream.Position();
    std::string bytes(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    WriteDataString(name, bytes);
}

void TBinaryWriter::WriteString(std::string_view name, std::u16string_view text)
{
    if (IsAscii(text)) {
        std::string bytes(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            bytes[i] = static_cast<char>(text[i]);
        WriteDataString(name, bytes);
        return;
    }
    const auto units = static_cast<std::int64_t>(text.size());
    if (units > std::numeric_limits<std::int32_t>::max() / 2)
        throw EWriteError("TBinaryWriter.WriteString : text longer than 1 Gi characters");
    if (!HasUnpairedSurrogate(text)) {
        const std::string utf8 = Utf16ToUtf8(text);
        if (static_cast<std::int64_t>(utf8.size()) < 2 * units) {
            WriteTag(vaUTF8String);
            WriteLE(utf8.size(), 4);
            FStream.WriteBuffer(utf8);
            return;
        }
    }
    WriteTag(vaWString);
    WriteLE(static_cast<std::uint64_t>(units), 4);
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    FStream.WriteBuffer(bytes);
}

void TBinaryWriter::WriteWideString(std::string_view name, std::u16string_view text)
{
    WriteString(name, text);
}

void TBinaryWriter::WriteCurrency(std::string_view /*name*/, std::int64_t tenThousandths)
{
    WriteTag(vaCurrency);
    WriteLE(static_cast<std::uint64_t>(tenThousandths), 8);
}

void TBinaryWriter::WriteSingle(std::string_view /*name*/, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    WriteTag(vaSingle);
    WriteLE(bits, 4);
}

void TBinaryWriter::WriteFloat(std::string_view /*name*/, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    WriteTag(vaDouble);
    WriteLE(bits, 8);
}

void TBinaryWriter::WriteDate(std::string_view /*name*/, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    WriteTag(vaDate);
    WriteLE(bits, 8);
}

void TBinaryWriter::WriteGUID(std::string_view /*name*/, const TGUID &value)
{
    WriteTag(vaBinary);
    FStream.WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
}

void TBinaryWriter::WriteListBegin(std::string_view /*name*/)
{
    WriteTag(vaList);
}

void TBinaryWriter::WriteListEnd()
{
    WriteTag(vaNull);
}

void TBinaryWriter::WriteObjectBegin(std::string_view /*name*/, std::string_view /*className*/)
{}

// ---- TBinaryReader

void TBinaryReader::RaiseTypeError(TValueType expected, std::uint8_t encountered) const
{
    throw EReadError(FormatText("%s, read type error: expected %s, encountered %s", ClassName(),
                                ValueTypeName(expected).c_str(),
                                ValueTypeName(encountered).c_str()));
}

void TBinaryReader::Read(std::string_view /*name*/, void *buffer, std::int64_t count)
{
    FStream.ReadBuffer(buffer, count);
}

std::uint8_t TBinaryReader::ReadTag()
{
    std::uint8_t tag = 0;
    if (FStream.Read(&tag, 1) != 1)
        throw EReadError(FormatText("%s : the data ends where a value was expected", ClassName()));
    return tag;
}

std::uint8_t TBinaryReader::NextValue()
{
    const std::uint8_t tag = ReadTag();
    FStream.Seek(-1, soCurrent);
    return tag;
}

std::uint64_t TBinaryReader::ReadLE(int byteCount)
{
    std::uint8_t bytes[10];
    if (FStream.Read(bytes, byteCount) != byteCount)
        throw EReadError(FormatText("%s : the data ends inside a value", ClassName()));
    std::uint64_t value = 0;
    for (int i = byteCount - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

std::int64_t TBinaryReader::ReadLength(int byteCount, std::int64_t unitSize)
{
    const std::int64_t length =
        byteCount == 1 ? static_cast<std::int64_t>(ReadLE(1))
                       : static_cast<std::int64_t>(static_cast<std::int32_t>(ReadLE(4)));
    const std::int64_t left = FStream.Size() - FStream.Position();
    if (length < 0 || length > left / unitSize)
        throw EReadError(FormatText("%s : a length of %lld reaches past the end of the data",
                                    ClassName(), static_cast<long long>(length)));
    return length;
}

std::string TBinaryReader::ReadBytes(std::int64_t count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    FStream.ReadBuffer(bytes.data(), count);
    return bytes;
}

std::u16string TBinaryReader::ReadUtf16Units(std::int64_t count)
{
    const std::string bytes = ReadBytes(count * 2);
    std::u16string text(static_cast<std::size_t>(count), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return text;
}

std::int64_t TBinaryReader::ReadVersion()
{
    return ReadInteger("Version");
}

std::int64_t TBinaryReader::ReadInt64(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    switch (tag) {
    case vaInt8:
        return static_cast<std::int8_t>(ReadLE(1));
    case vaInt16:
        return static_cast<std::int16_t>(ReadLE(2));
    case vaInt32:
        return static_cast<std::int32_t>(ReadLE(4));
    case vaInt64:
        return static_cast<std::int64_t>(ReadLE(8));
    default:
        RaiseTypeError(vaInt64, tag);
    }
}

bool TBinaryReader::ReadBoolean(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    if (tag == vaFalse)
        return false;
    if (tag == vaTrue)
        return true;
    RaiseTypeError(vaTrue, tag);
}

char16_t TBinaryReader::ReadChar(std::string_view name)
{
    const std::u16string text = ReadString(name);
    if (text.size() != 1)
        RaiseTypeError(vaInt8, vaString);
    return text[0];
}

std::string TBinaryReader::ReadDataString(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    switch (tag) {
    case vaString:
        return ReadBytes(ReadLength(1, 1));
    case vaLString:
    case vaUTF8String:
        return ReadBytes(ReadLength(4, 1));
    default:
        RaiseTypeError(vaString, tag);
    }
}

std::u16string TBinaryReader::ReadString(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    switch (tag) {
    case vaString:
        return AnsiToUtf16(ReadBytes(ReadLength(1, 1)));
    case vaLString:
        return AnsiToUtf16(ReadBytes(ReadLength(4, 1)));
    case vaWString:
        return ReadUtf16Units(ReadLength(4, 2));
    case vaUTF8String:
        return Utf8ToUtf16(ReadBytes(ReadLength(4, 1)));
    default:
        RaiseTypeError(vaString, tag);
    }
}

std::u16string TBinaryReader::ReadWideString(std::string_view name)
{
    const std::uint8_t tag = NextValue();
    if (tag != vaWString && tag != vaUTF8String && tag != vaString && tag != vaLString) {
        ReadTag();
        RaiseTypeError(vaWString, tag);
    }
    return ReadString(name);
}

std::int64_t TBinaryReader::ReadCurrency(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    if (tag != vaCurrency)
        RaiseTypeError(vaCurrency, tag);
    return static_cast<std::int64_t>(ReadLE(8));
}

float TBinaryReader::ReadSingle(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    if (tag != vaSingle)
        RaiseTypeError(vaSingle, tag);
    const auto bits = static_cast<std::uint32_t>(ReadLE(4));
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

double TBinaryReader::ReadFloat(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    switch (tag) {
    case vaExtended: {
        std::uint8_t bytes[10];
        if (FStream.Read(bytes, 10) != 10)
            throw EReadError(FormatText("%s : the data ends inside a value", ClassName()));
        return ExtendedToDouble(bytes);
    }
    case vaSingle: {
        const auto bits = static_cast<std::uint32_t>(ReadLE(4));
        float value = 0;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    case vaDouble: {
        const std::uint64_t bits = ReadLE(8);
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    default:
        RaiseTypeError(vaExtended, tag);
    }
}

double TBinaryReader::ReadDate(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    if (tag != vaDate)
        RaiseTypeError(vaDate, tag);
    const std::uint64_t bits = ReadLE(8);
    double value = 0;
    std::memcpy(&value, &bits, 8);
    return value;
}

TGUID TBinaryReader::ReadGUID(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    if (tag != vaBinary)
        RaiseTypeError(vaBinary, tag);
    TGUID value{};
    if (FStream.Read(value.data(), 16) != 16)
        throw EReadError(FormatText("%s : the data ends inside a value", ClassName()));
    return value;
}

void TBinaryReader::ReadListBegin(std::string_view /*name*/)
{
    const std::uint8_t tag = ReadTag();
    if (tag != vaList)
        RaiseTypeError(vaList, tag);
}

void TBinaryReader::ReadListEnd()
{
    const std::uint8_t tag = ReadTag();
    if (tag != vaNull)
        RaiseTypeError(vaNull, tag);
}

bool TBinaryReader::EndOfList()
{
    return NextValue() == vaNull;
}

} // namespace qvb
