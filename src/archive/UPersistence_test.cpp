#include "archive/UPersistence.h"
#include "testsupport/UTestData.h"

#include <gtest/gtest.h>

namespace qvb {
namespace {

// A small record: version 0 and one integer.
class TTestRecord : public TLoadSaveAble
{
public:
    explicit TTestRecord(std::int64_t value = 0)
        : FValue(value)
    {}
    std::string ClassName() const override { return "TTestRecord"; }
    void WriteToFiler(TVirtualWriter &writer) override
    {
        writer.WriteVersion(0);
        writer.WriteInteger("Value", FValue);
    }
    void ReadFromFiler(TVirtualReader &reader) override
    {
        const std::int64_t version = reader.ReadVersion();
        if (version != 0)
            RaiseFilerException(version);
        FValue = reader.ReadInteger("Value");
    }
    std::int64_t FValue;
};

class TOtherRecord : public TTestRecord
{
public:
    std::string ClassName() const override { return "TOtherRecord"; }
};

const bool kRegistered = [] {
    RegisterClass("TTestRecord", []() -> std::unique_ptr<TVirtualConstructedObject> {
        return std::make_unique<TTestRecord>();
    });
    RegisterClass("TOtherRecord", []() -> std::unique_ptr<TVirtualConstructedObject> {
        return std::make_unique<TOtherRecord>();
    });
    return true;
}();

std::string ListBytes(TObjectList &list)
{
    return list.SaveToString();
}

std::string ReadError(const std::string &bytes)
{
    TObjectList list;
    try {
        list.LoadFromString(bytes);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

TEST(ObjectList, WritesEachClassNameOnceThenItsId)
{
    ASSERT_TRUE(kRegistered);
    TObjectList empty;
    EXPECT_EQ(ListBytes(empty), Bytes({2, 0, 1, 0}));

    TObjectList list;
    for (int i = 1; i <= 3; ++i)
        list.Add(std::make_unique<TTestRecord>(i));
    const std::string name = Bytes({6, 11}) + "TTestRecord";
    EXPECT_EQ(ListBytes(list), Bytes({2, 0, 1}) + name + Bytes({2, 0, 2, 1}) +
                                   Bytes({2, 0, 2, 0, 2, 2}) + Bytes({2, 0, 2, 0, 2, 3, 0}));

    TObjectList copy;
    copy.LoadFromString(ListBytes(list));
    ASSERT_EQ(copy.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic_cast<TTestRecord &>(*copy.Items(i)).FValue, i + 1);
}

TEST(ObjectList, MixedClassesNullsAndValuesRoundTrip)
{
    TObjectList list;
    list.Add(std::make_unique<TTestRecord>(7));
    list.AddValue(0);
    list.Add(std::make_unique<TOtherRecord>());
    list.AddValue(-5);
    list.Add(std::make_unique<TTestRecord>(8));
    const std::string bytes = ListBytes(list);
    // The third object is of the first class again: class id 0 (02 00) before its record.
    EXPECT_NE(bytes.find(Bytes({8, 2, 0})), std::string::npos);    // null item
    EXPECT_NE(bytes.find(Bytes({8, 2, 0xFB})), std::string::npos); // value -5

    TObjectList copy;
    copy.LoadFromString(bytes);
    ASSERT_EQ(copy.Count(), 5);
    EXPECT_EQ(copy.Items(0)->ClassName(), "TTestRecord");
    EXPECT_EQ(copy.Items(1), nullptr);
    EXPECT_EQ(copy.RawValue(1), 0);
    EXPECT_EQ(copy.Items(2)->ClassName(), "TOtherRecord");
    EXPECT_EQ(copy.RawValue(3), -5);
    EXPECT_EQ(dynamic_cast<TTestRecord &>(*copy.Items(4)).FValue, 8);
    EXPECT_EQ(copy.SaveToString(), bytes);
}

TEST(ObjectList, HookSeesEachItemBeforeItReads)
{
    TObjectList list;
    list.Add(std::make_unique<TTestRecord>(4));
    list.Add(std::make_unique<TTestRecord>(5));
    const std::string bytes = ListBytes(list);
    TReadOnlyStream stream(bytes);
    TBinaryReader reader(stream);
    TObjectList copy;
    std::vector<std::int64_t> seen;
    copy.ReadFromFilerWithHook(reader, [&](TVirtualConstructedObject &item) {
        seen.push_back(dynamic_cast<TTestRecord &>(item).FValue);
    });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(copy.Count(), 2);
}

TEST(ObjectList, DamagedListsGiveTheirMessages)
{
    const std::string broken = " ObjectList detected a broken item persistence.";
    const std::string name = Bytes({6, 11}) + "TTestRecord";
    const struct
    {
        std::string bytes;
        std::string message;
    } cases[] = {
        {Bytes({2, 0, 1, 2, 0}), broken},                                 // id 0, no class yet
        {Bytes({2, 0, 1}) + name + Bytes({2, 0, 2, 1, 2, 1}), broken},    // id 1 of 1 class
        {Bytes({2, 0, 1}) + name + Bytes({2, 0, 2, 1, 2, 0xFF}), broken}, // id -1
        {Bytes({2, 0, 1, 0x12, 1, 0, 0, 0, 'A', 0}), broken},             // vaWString name
        {Bytes({2, 0, 1, 0x0A}), broken},                                 // vaBinary
        {Bytes({2, 0, 1, 6, 3, 'T', 'Z', 'Z'}), "Class TZZ not found"},
        {Bytes({2, 1, 1, 0}), "ObjectList.ReadFromFiler : unknown archive version 1"},
        {Bytes({2, 0, 1}) + name + Bytes({2, 9, 2, 1, 0}),
         "TTestRecord.ReadFromFiler : unknown archive version 9"},
        {Bytes({2, 0, 2}), "TBinaryReader, read type error: expected vaList, encountered vaInt8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadError(c.bytes), c.message);
    // A list that never ends is a read error at the end of the data, not a hang.
    EXPECT_NE(ReadError(Bytes({2, 0, 1, 8, 2, 0})), "no error");
}

TEST(ObjectList, SharedViewsNeverDestroyItems)
{
    TTestRecord item(1);
    TObjectList shared(true);
    shared.AddReference(&item);
    try {
        shared.Clear();
        FAIL() << "no error";
    } catch (const EListErrorSharedViolation &e) {
        EXPECT_STREQ(e.what(), "TObjectList is a SHARED list, item destruction is NOT allowed.");
    }
    EXPECT_THROW(shared.Add(std::make_unique<TTestRecord>()), EListErrorSharedViolation);
    EXPECT_EQ(shared.Count(), 1);
}

TEST(IntegerList, WritesTheValuesAsOneRawBlock)
{
    TIntegerList list;
    EXPECT_EQ(list.SaveToString(), Bytes({2, 0}));
    list.Add(1);
    list.Add(-2);
    list.Add(300);
    const std::string bytes = list.SaveToString();
    EXPECT_EQ(bytes, Bytes({2, 3, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0}));
    TIntegerList copy;
    copy.LoadFromString(bytes);
    EXPECT_EQ(copy.Values(), list.Values());

    // A count past the data, or negative, fails before anything is allocated.
    TIntegerList bad;
    EXPECT_THROW(bad.LoadFromString(Bytes({4, 0, 0, 0, 0x40, 1, 2, 3, 4})), EReadError);
    EXPECT_THROW(bad.LoadFromString(Bytes({2, 0xFF})), EReadError);
}

TEST(LoadSaveAble, EmptyStringLeavesTheObjectUnchanged)
{
    TTestRecord record(42);
    record.LoadFromString("");
    EXPECT_EQ(record.FValue, 42);
    record.LoadFromString(Bytes({2, 0, 2, 9}));
    EXPECT_EQ(record.FValue, 9);
    EXPECT_EQ(record.SaveToString(), Bytes({2, 0, 2, 9}));
}

} // namespace
} // namespace qvb
