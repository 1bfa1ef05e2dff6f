// Directory nodes: their lists, name lookup, new children and the directory record.
// Storing and restoring disk folders are in QVBStoreFolder.cpp and QVBRestoreFolder.cpp.
// Layout: docs/format.md, "Directory records".
#include "archive/QVBArchive.h"
#include "base/UCompareText.h"
#include "base/UText.h"

#include <algorithm>

namespace qvb {

namespace {

constexpr char16_t kPathDelimiter = u'\\';

// Lists shorter than this are searched one name after another.
constexpr std::int32_t kIndexedListSize = 32;

// A hash under which names that compare equal ignoring case meet: they have the same
// length, and ASCII letters are folded; other characters may fold by the locale, so
// they count only by their place.
std::uint32_t NameHash(std::u16string_view name)
{
    std::uint32_t hash = 2166136261U ^ static_cast<std::uint32_t>(name.size());
    for (char16_t c : name) {
        std::uint32_t unit = 0xFFFF;
        if (c < 0x80)
            unit = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        hash = (hash ^ unit) * 16777619U;
    }
    return hash;
}

} // namespace

namespace {

std::atomic<std::int64_t> gMaxDirectoryEntries{kQVBMaxDirectoryEntries};

} // namespace

void SetMaxDirectoryEntries(std::int64_t count)
{
    gMaxDirectoryEntries.store(std::max<std::int64_t>(count, 1));
}

std::int64_t MaxDirectoryEntries()
{
    return gMaxDirectoryEntries.load();
}

struct TQVBDirectory::TNameIndex
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries; // (hash, list index), sorted
};

TQVBDirectory::~TQVBDirectory()
{
    delete FDirectoryIndex.load();
    delete FFileIndex.load();
}

void TQVBDirectory::NamesChanged()
{
    delete FDirectoryIndex.exchange(nullptr);
    delete FFileIndex.exchange(nullptr);
}

void TQVBFile::SetName(std::u16string name)
{
    FName = std::move(name);
    if (FParent != nullptr)
        FParent->NamesChanged();
}

TQVBDirectory *TQVBDirectory::GetDirectories(std::int32_t index) const
{
    return static_cast<TQVBDirectory *>(FDirectories.Items(index));
}

TQVBFile *TQVBDirectory::GetFiles(std::int32_t index) const
{
    return static_cast<TQVBFile *>(FFiles.Items(index));
}

namespace {

template <class Node>
Node *FindByName(const TObjectList &list, std::atomic<TQVBDirectory::TNameIndex *> &slot,
                 std::u16string_view aName)
{
    const std::int32_t count = list.Count();
    if (count < kIndexedListSize) {
        for (std::int32_t i = 0; i < count; ++i) {
            auto *node = static_cast<Node *>(list.Items(i));
            if (SameTextNoCase(node->Name(), aName))
                return node;
        }
        return nullptr;
    }
    TQVBDirectory::TNameIndex *index = slot.load(std::memory_order_acquire);
    if (index == nullptr) {
        auto built = std::make_unique<TQVBDirectory::TNameIndex>();
        built->entries.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            built->entries.emplace_back(NameHash(static_cast<Node *>(list.Items(i))->Name()), i);
        std::sort(built->entries.begin(), built->entries.end());
        TQVBDirectory::TNameIndex *expected = nullptr;
        if (slot.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel))
            index = built.release();
        else
            index = expected;
    }
    const std::uint32_t hash = NameHash(aName);
    auto it = std::lower_bound(index->entries.begin(), index->entries.end(),
                               std::pair<std::uint32_t, std::int32_t>(hash, 0));
    // Equal hashes stand in list order: the first match is the list's first.
    for (; it != index->entries.end() && it->first == hash; ++it) {
        auto *node = static_cast<Node *>(list.Items(it->second));
        if (SameTextNoCase(node->Name(), aName))
            return node;
    }
    return nullptr;
}

} // namespace

TQVBDirectory *TQVBDirectory::DirectoryByName(std::u16string_view aName) const
{
    return FindByName<TQVBDirectory>(FDirectories, FDirectoryIndex, aName);
}

TQVBFile *TQVBDirectory::FileByName(std::u16string_view aName) const
{
    return FindByName<TQVBFile>(FFiles, FFileIndex, aName);
}

TQVBDirectory *TQVBDirectory::CreateDirectory(std::u16string name)
{
    if (FDepth >= kQVBMaxDirectoryDepth)
        throw EQVBException(FormatText("TQVBDirectory.CreateDirectory : directories may not nest "
                                       "deeper than %d levels",
                                       kQVBMaxDirectoryDepth));
    auto created = std::make_unique<TQVBDirectory>(TQVBNodeKey());
    TQVBDirectory *directory = created.get();
    FDirectories.Add(std::move(created));
    NamesChanged();
    directory->FOwner = FOwner;
    directory->FParent = this;
    directory->FDepth = FDepth + 1;
    directory->FName = std::move(name);
    return directory;
}

TQVBFile *TQVBDirectory::CreateFile(std::u16string name)
{
    auto created = std::make_unique<TQVBFile>(TQVBNodeKey());
    TQVBFile *file = created.get();
    FFiles.Add(std::move(created));
    NamesChanged();
    file->FParent = this;
    file->FName = std::move(name);
    return file;
}

std::u16string TQVBDirectory::FullPath() const
{
    // Built from the back, each name once: linear in the path's length.
    std::size_t length = 0;
    for (const TQVBDirectory *d = this; d->FParent != nullptr; d = d->FParent)
        length += 1 + d->FName.size();
    std::u16string path(length, kPathDelimiter);
    for (const TQVBDirectory *d = this; d->FParent != nullptr; d = d->FParent) {
        length -= d->FName.size();
        path.replace(length, d->FName.size(), d->FName);
        --length;
    }
    return path;
}

void TQVBDirectory::WriteToFiler(TVirtualWriter &writer)
{
    writer.WriteVersion(0);
    TQVBObject::WriteNodeName(writer, FOwner, FName);
    FDirectories.WriteToFiler(writer);
    FFiles.WriteToFiler(writer);
}

// Called for each item an object list recreates, before it reads its fields: only the
// expected class is accepted (anything else would be used as a node of the wrong kind),
// and nesting is bounded so that reading, walking and destroying stay within the stack.
void TQVBDirectory::CountReadNode() const
{
    if (FOwner == nullptr)
        return;
    const std::int64_t bound = MaxDirectoryEntries();
    if (++FOwner->FNodesRead > bound)
        throw EQVBInvalidFormat(FormatText("The directory holds more than %lld entries: too many "
                                           "to read into memory (about 150 bytes each)",
                                           static_cast<long long>(bound)));
}

void TQVBDirectory::Adopt(TVirtualConstructedObject &item, bool directoryList)
{
    CountReadNode();
    if (directoryList) {
        auto *directory = dynamic_cast<TQVBDirectory *>(&item);
        if (directory == nullptr)
            throw EQVBInvalidFormat("TQVBDirectory.ReadFromFiler : a " + item.ClassName() +
                                    " in the directory list");
        if (FDepth >= kQVBMaxDirectoryDepth)
            throw EQVBInvalidFormat(FormatText("TQVBDirectory.ReadFromFiler : directories nest "
                                               "deeper than %d levels",
                                               kQVBMaxDirectoryDepth));
        directory->FOwner = FOwner;
        directory->FParent = this;
        directory->FDepth = FDepth + 1;
    } else {
        auto *file = dynamic_cast<TQVBFile *>(&item);
        if (file == nullptr)
            throw EQVBInvalidFormat("TQVBDirectory.ReadFromFiler : a " + item.ClassName() +
                                    " in the file list");
        file->FParent = this;
    }
}

void TQVBDirectory::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    FName = reader.ReadString("Name");
    // A plain value in either list would stand where a node is expected: refused when
    // met, before the list grows any further.
    FDirectories.ReadFromFilerWithHook(
        reader, [this](TVirtualConstructedObject &item) { Adopt(item, true); },
        [] {
            throw EQVBInvalidFormat("TQVBDirectory.ReadFromFiler : a plain value in the "
                                    "directory list");
        });
    FFiles.ReadFromFilerWithHook(
        reader, [this](TVirtualConstructedObject &item) { Adopt(item, false); },
        [] {
            throw EQVBInvalidFormat("TQVBDirectory.ReadFromFiler : a plain value in the file "
                                    "list");
        });
    FDirectories.ShrinkToFit();
    FFiles.ShrinkToFit();
    NamesChanged();
}

} // namespace qvb
