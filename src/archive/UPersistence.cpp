// Persistable bases, object and integer lists, class registry.
#include "archive/UPersistence.h"

#include "base/UText.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace qvb {

namespace {

constexpr const char *kBrokenItem = " ObjectList detected a broken item persistence.";
constexpr std::size_t kShownNameLength = 80; // longer class names are cut in messages

struct TClassRegistry
{
    std::mutex lock;
    std::unordered_map<std::string, TObjectFactory> classes;
};

TClassRegistry &Registry()
{
    static TClassRegistry registry;
    return registry;
}

} // namespace

// ---- TReadWriteAble, TLoadSaveAble

void TReadWriteAble::WriteToFiler(std::string_view objectName, TVirtualWriter &writer)
{
    writer.WriteObjectBegin(objectName, ClassName());
    WriteToFiler(writer);
    writer.WriteObjectEnd();
}

void TReadWriteAble::ReadFromFiler(std::string_view objectName, TVirtualReader &reader)
{
    reader.ReadObjectBegin(objectName);
    ReadFromFiler(reader);
    reader.ReadObjectEnd();
}

void TReadWriteAble::RaiseFilerException(std::int64_t archiveVersion) const
{
    throw EFilerException(FormatText("%s.ReadFromFiler : unknown archive version %lld",
                                     ClassName().c_str(), static_cast<long long>(archiveVersion)));
}

void TLoadSaveAble::SaveToStream(TStream &stream)
{
    TBinaryWriter writer(stream);
    WriteToFiler(writer);
}

void TLoadSaveAble::LoadFromStream(TStream &stream)
{
    TBinaryReader reader(stream);
    ReadFromFiler(reader);
}

std::string TLoadSaveAble::SaveToString()
{
    TBlockStringStream stream;
    SaveToStream(stream);
    return stream.ToByteString();
}

void TLoadSaveAble::LoadFromString(const std::string &bytes)
{
    if (bytes.empty())
        return;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EReadError("LoadFromString : data larger than 2 GiB");
    TReadOnlyStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    LoadFromStream(stream);
}

// ---- class registry

void RegisterClass(const std::string &className, TObjectFactory factory)
{
    TClassRegistry &registry = Registry();
    const std::lock_guard<std::mutex> guard(registry.lock);
    registry.classes[className] = factory;
}

TObjectFactory FindClass(std::u16string_view className)
{
    if (IsAscii(className)) {
        const std::string key(className.begin(), className.end());
        TClassRegistry &registry = Registry();
        const std::lock_guard<std::mutex> guard(registry.lock);
        const auto found = registry.classes.find(key);
        if (found != registry.classes.end())
            return found->second;
    }
    std::string shown = Utf16ToUtf8(className.substr(0, kShownNameLength));
    if (className.size() > kShownNameLength)
        shown += "...";
    throw EClassNotFound(FormatText("Class %s not found", shown.c_str()));
}

// ---- TObjectList

TObjectList::~TObjectList()
{
    DestroyItems();
}

void TObjectList::DestroyItems() noexcept
{
    // Last first: a later item may refer to an earlier one. A shared view's items are
    // only dropped.
    while (!FItems.empty()) {
        TVirtualConstructedObject *item = FItems.back();
        FItems.pop_back();
        if (!FShared)
            delete item;
    }
    FValues.clear();
}

std::int64_t TObjectList::RawValue(std::int32_t index) const
{
    if (FItems.at(index) != nullptr)
        return 0;
    const auto found = std::lower_bound(
        FValues.begin(), FValues.end(), index,
        [](const std::pair<std::int32_t, std::int64_t> &v, std::int32_t i) { return v.first < i; });
    return found != FValues.end() && found->first == index ? found->second : 0;
}

void TObjectList::RaiseSharedViolation() const
{
    throw EListErrorSharedViolation(ClassName() +
                                    " is a SHARED list, item destruction is NOT allowed.");
}

void TObjectList::Add(std::unique_ptr<TVirtualConstructedObject> item)
{
    if (FShared)
        RaiseSharedViolation();
    FItems.push_back(item.get());
    static_cast<void>(item.release());
}

void TObjectList::AddReference(TVirtualConstructedObject *item)
{
    Check(FShared);
    FItems.push_back(item);
}

void TObjectList::AddValue(std::int64_t value)
{
    if (value != 0)
        FValues.emplace_back(static_cast<std::int32_t>(FItems.size()), value);
    FItems.push_back(nullptr);
}

void TObjectList::Clear()
{
    if (FShared) {
        if (!FItems.empty())
            RaiseSharedViolation();
        return;
    }
    DestroyItems();
}

void TObjectList::WriteToFiler(TVirtualWriter &writer)
{
    // Class ids are local to this one call: the first class written is 0, the next 1...
    std::vector<std::string> classTable;
    writer.WriteVersion(0);
    writer.WriteListBegin("Items");
    for (std::int32_t i = 0; i < Count(); ++i) {
        TVirtualConstructedObject *object = FItems[static_cast<std::size_t>(i)];
        if (object == nullptr) {
            writer.WriteBoolean("IsObject", false);
            writer.WriteInteger("RawValue", RawValue(i));
            continue;
        }
        const std::string className = object->ClassName();
        std::size_t id = 0;
        while (id < classTable.size() && classTable[id] != className)
            ++id;
        if (id == classTable.size()) {
            classTable.push_back(className);
            writer.WriteString("ClassName", Utf8ToUtf16(className));
        } else {
            writer.WriteInteger("ClassID", static_cast<std::int64_t>(id));
        }
        writer.WriteObjectBegin("Item", className);
        object->WriteToFiler(writer);
        writer.WriteObjectEnd();
    }
    writer.WriteListEnd();
    writer.WriteVersionEnd();
}

void TObjectList::ReadFromFiler(TVirtualReader &reader)
{
    ReadFromFilerWithHook(reader, {});
}

void TObjectList::ReadFromFilerWithHook(TVirtualReader &reader, const TReadHook &hook,
                                        const std::function<void()> &onValue)
{
    if (FShared)
        RaiseSharedViolation();
    reader.ReadObjectBegin({});
    Clear();
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        throw EFilerException(FormatText("ObjectList.ReadFromFiler : unknown archive version %lld",
                                         static_cast<long long>(version)));
    reader.ReadListBegin("Items");
    std::vector<TObjectFactory> classTable;
    while (!reader.EndOfList()) {
        TObjectFactory factory = nullptr;
        switch (reader.NextValue() & 0x7F) {
        case vaInt8:
        case vaInt16:
        case vaInt32: {
            const std::int64_t id = reader.ReadInteger("ClassID");
            if (id < 0 || id >= static_cast<std::int64_t>(classTable.size()))
                throw Exception(kBrokenItem);
            factory = classTable[static_cast<std::size_t>(id)];
            break;
        }
        case vaString:
        case vaLString:
        case vaUTF8String:
            factory = FindClass(reader.ReadString("ClassName"));
            classTable.push_back(factory);
            break;
        case vaFalse:
        case vaTrue:
            reader.ReadBoolean("IsObject");
            if (onValue)
                onValue();
            AddValue(reader.ReadInteger("RawValue"));
            continue;
        default:
            throw Exception(kBrokenItem);
        }
        std::unique_ptr<TVirtualConstructedObject> item = factory();
        if (hook)
            hook(*item);
        reader.ReadObjectBegin("Item");
        item->ReadFromFiler(reader);
        reader.ReadObjectEnd();
        Add(std::move(item));
    }
    reader.ReadListEnd();
    reader.ReadObjectEnd();
}

// ---- TIntegerList

void TIntegerList::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteInteger("Count", static_cast<std::int64_t>(FItems.size()));
    if (FItems.empty())
        return;
    std::string bytes(FItems.size() * 4, '\0');
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const auto v = static_cast<std::uint32_t>(FItems[i]);
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = static_cast<char>(v >> (8 * k));
    }
    writer.Write("Items", bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TIntegerList::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t count = reader.ReadInteger("Count");
    TStream &stream = reader.Stream();
    const std::int64_t left = stream.Size() - stream.Position();
    if (count < 0 || count > left / 4)
        throw EReadError(FormatText("TIntegerList.ReadFromFiler : a count of %lld reaches past "
                                    "the end of the data",
                                    static_cast<long long>(count)));
    std::string bytes(static_cast<std::size_t>(count) * 4, '\0');
    reader.Read("Items", bytes.data(), static_cast<std::int64_t>(bytes.size()));
    FItems.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<std::uint8_t>(bytes[4 * i + k]);
        FItems[i] = static_cast<std::int32_t>(v);
    }
}

} // namespace qvb
