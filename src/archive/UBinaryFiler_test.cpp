#include "archive/UBinaryFiler.h"
#include "testsupport/UTestData.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace qvb {
namespace {

std::string Written(const std::function<void(TBinaryWriter &)> &write)
{
    TBlockStringStream stream;
    TBinaryWriter writer(stream);
    write(writer);
    return stream.ToByteString();
}

template <typename T> std::string ErrorOf(const std::string &bytes, T read)
{
    TReadOnlyStream stream(bytes);
    TBinaryReader reader(stream);
    try {
        read(reader);
    } catch (const EReadError &e) {
        return e.what();
    }
    return "no error";
}

TEST(BinaryFiler, IntegersTakeTheNarrowestKind)
{
    const struct
    {
        std::int64_t value;
        std::string bytes;
    } cases[] = {
        {0, Bytes({2, 0})},
        {127, Bytes({2, 0x7F})},
        {-128, Bytes({2, 0x80})},
        {128, Bytes({3, 0x80, 0})},
        {-129, Bytes({3, 0x7F, 0xFF})},
        {32767, Bytes({3, 0xFF, 0x7F})},
        {32768, Bytes({4, 0, 0x80, 0, 0})},
        {-32769, Bytes({4, 0xFF, 0x7F, 0xFF, 0xFF})},
        {2147483647, Bytes({4, 0xFF, 0xFF, 0xFF, 0x7F})},
        {2147483648LL, Bytes({0x13, 0, 0, 0, 0x80, 0, 0, 0, 0})},
        {-2147483649LL, Bytes({0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Written([&](TBinaryWriter &w) { w.WriteInteger("I", c.value); }), c.bytes);
        TReadOnlyStream stream(c.bytes);
        TBinaryReader reader(stream);
        EXPECT_EQ(reader.ReadInt64("I"), c.value);
        EXPECT_EQ(stream.Position(), stream.Size());
    }
    // Any integer kind reads into any integer field, small values in vaInt64 included.
    TReadOnlyStream wide(Bytes({0x13, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(TBinaryReader(wide).ReadInteger("I"), -2);
}

TEST(BinaryFiler, TextsTakeTheDocumentedForms)
{
    const struct
    {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", Bytes({6, 0})},
        {u"abc", Bytes({6, 3, 'a', 'b', 'c'})},
        {std::u16string(300, u'x'), Bytes({0x0C, 0x2C, 0x01, 0, 0}) + std::string(300, 'x')},
        {std::u16string(255, u'y'), Bytes({6, 0xFF}) + std::string(255, 'y')},
        {u"\u00E9", Bytes({0x12, 1, 0, 0, 0, 0xE9, 0})},
        {u"a\u00E9", Bytes({0x14, 3, 0, 0, 0, 'a', 0xC3, 0xA9})},
        {u"\u20AC", Bytes({0x12, 1, 0, 0, 0, 0xAC, 0x20})},
        // An unpaired surrogate has no UTF-8 form: the UTF-16 form keeps it.
        {u"ab\xD800", Bytes({0x12, 3, 0, 0, 0, 'a', 0, 'b', 0, 0x00, 0xD8})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(Written([&](TBinaryWriter &w) { w.WriteString("S", c.text); }), c.bytes);
        TReadOnlyStream stream(c.bytes);
        EXPECT_EQ(TBinaryReader(stream).ReadString("S"), c.text);
    }
}

TEST(BinaryFiler, SingleByteTextsDecodeAsWindows1252)
{
    TReadOnlyStream stream(Bytes({6, 4, 0x80, 0x81, 0xE9, 0x9F}));
    EXPECT_EQ(TBinaryReader(stream).ReadString("S"), u"\u20AC\u0081\u00E9\u0178");
    TReadOnlyStream invalidUtf8(Bytes({0x14, 2, 0, 0, 0, 0xC3, 'a'}));
    EXPECT_EQ(TBinaryReader(invalidUtf8).ReadString("S"), u"\uFFFDa");
}

TEST(BinaryFiler, DataStringsKeepTheirBytes)
{
    const std::string raw = Bytes({0, 0xFF, 0x80, 'z'});
    const std::string written = Written([&](TBinaryWriter &w) { w.WriteDataString("D", raw); });
    EXPECT_EQ(written, Bytes({6, 4}) + raw);
    TReadOnlyStream stream(written);
    EXPECT_EQ(TBinaryReader(stream).ReadDataString("D"), raw);

    const std::string longRaw(256, '\x01');
    EXPECT_EQ(Written([&](TBinaryWriter &w) { w.WriteDataString("D", longRaw); }),
              Bytes({0x0C, 0, 1, 0, 0}) + longRaw);
    TReadOnlyStream utf8(Bytes({0x14, 2, 0, 0, 0, 0xC3, 0xA9}));
    EXPECT_EQ(TBinaryReader(utf8).ReadDataString("D"), Bytes({0xC3, 0xA9}));

    // The stream form writes from the stream's position to its end.
    TReadOnlyStream source(std::string("skipme"));
    source.Seek(4, soBeginning);
    EXPECT_EQ(Written([&](TBinaryWriter &w) { w.WriteDataString("D", source); }),
              Bytes({6, 2, 'm', 'e'}));
    EXPECT_EQ(
        ErrorOf(Bytes({0x12, 1, 0, 0, 0, 'a', 0}), [](TBinaryReader &r) { r.ReadDataString("D"); }),
        "TBinaryReader, read type error: expected vaString, encountered vaWString");
}

TEST(BinaryFiler, OtherValueKindsRoundTrip)
{
    const TGUID guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string bytes = Written([&](TBinaryWriter &w) {
        w.WriteBoolean("F", false);
        w.WriteBoolean("T", true);
        w.WriteCurrency("C", -123456);
        w.WriteSingle("S", 1.5F);
        w.WriteFloat("D", -2.25);
        w.WriteDate("T", 45000.5);
        w.WriteGUID("G", guid);
        w.WriteChar("C", u'\u00E9');
        w.WriteWideString("W", u"plain");
        w.WriteListBegin("L");
        w.WriteListEnd();
        w.WriteObjectBegin("O");
        w.WriteObjectEnd();
        w.WriteVersion(0);
        w.WriteVersionEnd();
        w.Write("R", "xy", 2);
    });
    EXPECT_EQ(bytes.substr(0, 2), Bytes({8, 9}));
    EXPECT_EQ(bytes.substr(2, 9), Bytes({0x10, 0xC0, 0x1D, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes.substr(11, 5), Bytes({0x0F, 0, 0, 0xC0, 0x3F}));
    EXPECT_EQ(bytes[16], 0x15);
    EXPECT_EQ(bytes[25], 0x11);
    EXPECT_EQ(bytes[34], 0x0A);

    TReadOnlyStream stream(bytes);
    TBinaryReader r(stream);
    EXPECT_FALSE(r.ReadBoolean("F"));
    EXPECT_TRUE(r.ReadBoolean("T"));
    EXPECT_EQ(r.ReadCurrency("C"), -123456);
    EXPECT_EQ(r.ReadSingle("S"), 1.5F);
    EXPECT_EQ(r.ReadFloat("D"), -2.25);
    EXPECT_EQ(r.ReadDate("T"), 45000.5);
    EXPECT_EQ(r.ReadGUID("G"), guid);
    EXPECT_EQ(r.ReadChar("C"), u'\u00E9');
    EXPECT_EQ(r.ReadWideString("W"), u"plain");
    r.ReadListBegin();
    EXPECT_TRUE(r.EndOfList());
    r.ReadListEnd();
    r.ReadObjectBegin("O");
    r.ReadObjectEnd();
    EXPECT_EQ(r.ReadVersion(), 0);
    char raw[2];
    r.Read(raw, 2);
    EXPECT_EQ(std::string(raw, 2), "xy");
}

TEST(BinaryFiler, FloatReaderAcceptsExtendedSingleAndDouble)
{
    // 10-byte extended 1.0: mantissa 0x8000000000000000, exponent 0x3FFF; -3.0 below.
    const struct
    {
        std::string bytes;
        double value;
    } cases[] = {
        {Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}), 1.0},
        {Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0xC0}), -3.0},
        {Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0.0},
        {Bytes({0x0F, 0, 0, 0x20, 0x40}), 2.5},
        {Bytes({0x15, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), 1.0},
    };
    for (const auto &c : cases) {
        TReadOnlyStream stream(c.bytes);
        EXPECT_EQ(TBinaryReader(stream).ReadFloat("F"), c.value);
    }
    TReadOnlyStream infinity(Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}));
    EXPECT_TRUE(std::isinf(TBinaryReader(infinity).ReadFloat("F")));
}

TEST(BinaryFiler, WrongKindsNameExpectedAndEncountered)
{
    const struct
    {
        std::string bytes;
        std::function<void(TBinaryReader &)> read;
        std::string message;
    } cases[] = {
        {Bytes({7}), [](TBinaryReader &r) { r.ReadBoolean("B"); },
         "expected vaTrue, encountered vaIdent"},
        {Bytes({2, 1}), [](TBinaryReader &r) { r.ReadBoolean("B"); },
         "expected vaTrue, encountered vaInt8"},
        {Bytes({6, 0}), [](TBinaryReader &r) { r.ReadInt64("I"); },
         "expected vaInt64, encountered vaString"},
        {Bytes({0x11}), [](TBinaryReader &r) { r.ReadCurrency("C"); },
         "expected vaCurrency, encountered vaDate"},
        {Bytes({6, 2, 'a', 'b'}), [](TBinaryReader &r) { r.ReadChar("C"); },
         "expected vaInt8, encountered vaString"},
        {Bytes({8}), [](TBinaryReader &r) { r.ReadWideString("W"); },
         "expected vaWString, encountered vaFalse"},
        {Bytes({0x15}), [](TBinaryReader &r) { r.ReadSingle("S"); },
         "expected vaSingle, encountered vaDouble"},
        {Bytes({2, 0}), [](TBinaryReader &r) { r.ReadFloat("F"); },
         "expected vaExtended, encountered vaInt8"},
        {Bytes({0}), [](TBinaryReader &r) { r.ReadListBegin(); },
         "expected vaList, encountered vaNull"},
        {Bytes({1}), [](TBinaryReader &r) { r.ReadListEnd(); },
         "expected vaNull, encountered vaList"},
        {Bytes({0x16}), [](TBinaryReader &r) { r.ReadString("S"); },
         "expected vaString, encountered value kind 22"},
        {Bytes({0xFF}), [](TBinaryReader &r) { r.ReadGUID("G"); },
         "expected vaBinary, encountered value kind 255"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.bytes, c.read), "TBinaryReader, read type error: " + c.message);

    // The stream stays after the offending tag.
    TReadOnlyStream stream(Bytes({6, 0}));
    TBinaryReader reader(stream);
    EXPECT_THROW(reader.ReadBoolean("B"), EReadError);
    EXPECT_EQ(stream.Position(), 1);
}

TEST(BinaryFiler, LengthsAndValuesPastTheEndAreReadErrors)
{
    const struct
    {
        std::string bytes;
        std::function<void(TBinaryReader &)> read;
    } cases[] = {
        {Bytes({}), [](TBinaryReader &r) { r.ReadInt64("I"); }},
        {Bytes({}), [](TBinaryReader &r) { r.EndOfList(); }},
        {Bytes({4, 1, 2}), [](TBinaryReader &r) { r.ReadInt64("I"); }},
        {Bytes({6, 5, 'a'}), [](TBinaryReader &r) { r.ReadString("S"); }},
        {Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0x7F}), [](TBinaryReader &r) { r.ReadDataString("D"); }},
        {Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF}), [](TBinaryReader &r) { r.ReadString("S"); }},
        {Bytes({0x12, 2, 0, 0, 0, 'a', 0, 'b'}), [](TBinaryReader &r) { r.ReadString("S"); }},
        {Bytes({0x12, 0, 0, 0, 0x40}), [](TBinaryReader &r) { r.ReadString("S"); }},
        {Bytes({0x14, 0, 0, 0, 0x80}), [](TBinaryReader &r) { r.ReadString("S"); }},
        {Bytes({5, 0, 0}), [](TBinaryReader &r) { r.ReadFloat("F"); }},
        {Bytes({10, 1, 2}), [](TBinaryReader &r) { r.ReadGUID("G"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const std::string message = ErrorOf(c.bytes, c.read);
        EXPECT_NE(message, "no error");
        EXPECT_EQ(message.find("TBinaryReader"), 0u) << message;
    }
}

} // namespace
} // namespace qvb
