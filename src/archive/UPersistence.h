// Persistable objects: the bases that write and read themselves through a filer, the
// polymorphic object list with its process-wide class registry, and the integer list.
// Layout: docs/format.md, "Object lists" and "Integer lists".
#pragma once

#include "archive/UBinaryFiler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvb {

/// An object list asked to destroy items it does not own.
class EListErrorSharedViolation : public Exception
{
public:
    using Exception::Exception;
};

/// A class name that is not in the class registry ("Class %s not found").
class EClassNotFound : public Exception
{
public:
    using Exception::Exception;
};

/// Base of everything an object list can recreate by class name.
class TVirtualConstructedObject
{
public:
    TVirtualConstructedObject() = default;
    TVirtualConstructedObject(const TVirtualConstructedObject &) = delete;
    TVirtualConstructedObject &operator=(const TVirtualConstructedObject &) = delete;
    virtual ~TVirtualConstructedObject() = default;

    /// The name under which the class is registered and written.
    virtual std::string ClassName() const = 0;
    /// Writes the record's fields; the base writes nothing.
    virtual void WriteToFiler(TVirtualWriter & /*writer*/) {}
    /// Reads the record's fields in the order WriteToFiler wrote them.
    virtual void ReadFromFiler(TVirtualReader & /*reader*/) {}
};

/// Adds the named forms and the version error.
class TReadWriteAble : public TVirtualConstructedObject
{
public:
    using TVirtualConstructedObject::ReadFromFiler;
    using TVirtualConstructedObject::WriteToFiler;

    void WriteToFiler(std::string_view objectName, TVirtualWriter &writer);
    void ReadFromFiler(std::string_view objectName, TVirtualReader &reader);
    /// Raises EFilerException "<ClassName>.ReadFromFiler : unknown archive version %d".
    [[noreturn]] void RaiseFilerException(std::int64_t archiveVersion) const;
};

/// Adds saving to and loading from streams and byte strings in the binary form.
class TLoadSaveAble : public TReadWriteAble
{
public:
    /// Writes the record at the stream's position.
    void SaveToStream(TStream &stream);
    /// Reads the record from the stream's position.
    void LoadFromStream(TStream &stream);
    std::string SaveToString();
    /// Reads the record from `bytes`; an empty byte string leaves the object unchanged.
    void LoadFromString(const std::string &bytes);
};

/// The clipboard layer; copying and pasting records belongs to the user interface.
class TClipBoardAble : public TLoadSaveAble
{
};

/// The process-wide class registry: a name mapped to a parameterless constructor.
using TObjectFactory = std::unique_ptr<TVirtualConstructedObject> (*)();

/// Registers (or replaces) a class; thread-safe.
void RegisterClass(const std::string &className, TObjectFactory factory);

/// The constructor registered under `className`; raises EClassNotFound. Thread-safe.
TObjectFactory FindClass(std::u16string_view className);

/// An ordered list of objects and plain values. An owning list holds and destroys its
/// objects, last first; a shared view only refers to objects others own, and raises
/// EListErrorSharedViolation when asked to destroy them.
class TObjectList : public TClipBoardAble
{
public:
    /// Called with each new item before it reads its own fields.
    using TReadHook = std::function<void(TVirtualConstructedObject &item)>;

    explicit TObjectList(bool sharedView = false)
        : FShared(sharedView)
    {}
    ~TObjectList() override;

    std::string ClassName() const override { return "TObjectList"; }

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    bool IsShared() const { return FShared; }
    /// The object at `index`, or null for a plain value (or a null item).
    TVirtualConstructedObject *Items(std::int32_t index) const { return FItems.at(index); }
    /// The plain value at `index` (0 for objects).
    std::int64_t RawValue(std::int32_t index) const;

    /// Appends an object the list then owns; a shared view raises.
    void Add(std::unique_ptr<TVirtualConstructedObject> item);
    /// Appends an object the list does not own; only for a shared view.
    void AddReference(TVirtualConstructedObject *item);
    /// Appends a plain value (0 is a null item).
    void AddValue(std::int64_t value);
    /// Destroys every item, last first; a shared view with items raises.
    void Clear();

    void WriteToFiler(TVirtualWriter &writer) override;
    void ReadFromFiler(TVirtualReader &reader) override;
    /// Reads a list, recreating each item through the class registry. Raises
    /// " ObjectList detected a broken item persistence." for a bad class id or an
    /// unexpected value kind, EClassNotFound for an unregistered name. `onValue`, when
    /// given, is called before each plain value is added (it may raise to refuse it).
    void ReadFromFilerWithHook(TVirtualReader &reader, const TReadHook &hook,
                               const std::function<void()> &onValue = {});
    /// Gives back the room the list holds beyond its items.
    void ShrinkToFit() { FItems.shrink_to_fit(); }

private:
    [[noreturn]] void RaiseSharedViolation() const;
    void DestroyItems() noexcept;

    // One pointer an item: a list may hold a million of them. The list owns its objects
    // unless it is a shared view. Plain values are rare: they stand as null items, with
    // their value (when not 0) kept apart by index, in index order.
    std::vector<TVirtualConstructedObject *> FItems;
    std::vector<std::pair<std::int32_t, std::int64_t>> FValues;
    bool FShared;
};

/// An ordered list of signed 32-bit integers, written as one raw block.
class TIntegerList : public TClipBoardAble
{
public:
    std::string ClassName() const override { return "TIntegerList"; }

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    std::int32_t Items(std::int32_t index) const { return FItems.at(index); }
    void Add(std::int32_t value) { FItems.push_back(value); }
    void Clear() { FItems.clear(); }
    const std::vector<std::int32_t> &Values() const { return FItems; }

    void WriteToFiler(TVirtualWriter &writer) override;
    /// Raises EReadError for a negative count or one larger than the data left.
    void ReadFromFiler(TVirtualReader &reader) override;

private:
    std::vector<std::int32_t> FItems;
};

} // namespace qvb
