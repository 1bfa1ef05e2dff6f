// Directory nodes: their lists, name lookup, new children and the directory record.
// Storing and restoring disk folders are in QVBStoreFolder.cpp and QVBRestoreFolder.cpp.
// Layout: docs/format.md, "Directory records".
#include "archive/QVBArchive.h"
#include "base/UCompareText.h"
#include "base/UText.h"

namespace qvb {

namespace {

constexpr char16_t kPathDelimiter = u'\\';

} // namespace

TQVBDirectory *TQVBDirectory::GetDirectories(std::int32_t index) const
{
    return static_cast<TQVBDirectory *>(FDirectories.Items(index));
}

TQVBFile *TQVBDirectory::GetFiles(std::int32_t index) const
{
    return static_cast<TQVBFile *>(FFiles.Items(index));
}

TQVBDirectory *TQVBDirectory::DirectoryByName(std::u16string_view aName) const
{
    for (std::int32_t i = 0; i < FDirectories.Count(); ++i) {
        TQVBDirectory *directory = GetDirectories(i);
        if (SameTextNoCase(directory->FName, aName))
            return directory;
    }
    return nullptr;
}

TQVBFile *TQVBDirectory::FileByName(std::u16string_view aName) const
{
    for (std::int32_t i = 0; i < FFiles.Count(); ++i) {
        TQVBFile *file = GetFiles(i);
        if (SameTextNoCase(file->FName, aName))
            return file;
    }
    return nullptr;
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
    file->FOwner = FOwner;
    file->FParent = this;
    file->FName = std::move(name);
    return file;
}

std::u16string TQVBDirectory::FullPath() const
{
    std::u16string path;
    for (const TQVBDirectory *d = this; d->FParent != nullptr; d = d->FParent)
        path.insert(0, kPathDelimiter + d->FName);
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
void TQVBDirectory::Adopt(TVirtualConstructedObject &item, bool directoryList)
{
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
        file->FOwner = FOwner;
        file->FParent = this;
    }
}

void TQVBDirectory::ReadFromFiler(TVirtualReader &reader)
{
    const std::int64_t version = reader.ReadVersion();
    if (version != 0)
        RaiseFilerException(version);
    FName = reader.ReadString("Name");
    FDirectories.ReadFromFilerWithHook(
        reader, [this](TVirtualConstructedObject &item) { Adopt(item, true); });
    FFiles.ReadFromFilerWithHook(reader,
                                 [this](TVirtualConstructedObject &item) { Adopt(item, false); });
    // A plain value in either list would stand where a node is expected.
    for (std::int32_t i = 0; i < FDirectories.Count(); ++i)
        if (FDirectories.Items(i) == nullptr)
            throw EQVBInvalidFormat("TQVBDirectory.ReadFromFiler : a plain value in the "
                                    "directory list");
    for (std::int32_t i = 0; i < FFiles.Count(); ++i)
        if (FFiles.Items(i) == nullptr)
            throw EQVBInvalidFormat("TQVBDirectory.ReadFromFiler : a plain value in the file list");
}

} // namespace qvb
