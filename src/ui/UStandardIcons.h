// The standard image set: a Quillvault container carried as the program's resource
// "QVB_ICONS" of type "DATA", one Windows bitmap file a picture in its root, named by the
// picture's standard name ("sb_std_copy", "png_error_red_32"). Bitmaps are decoded once
// and kept in a small cache shared by every thread; the image collection holds the whole
// set for image lists. Qt Gui only, no widgets.
#pragma once

#include "ui/UXBitmap.h"

#include <QImage>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

class TQVBObject;

/// Names the container file that replaces the program's own set while the pictures are
/// being drawn: when set and readable, that file is opened instead of the resource.
constexpr const char *kStandardIconsVariable = "QVB_STANDARD_ICONS";
constexpr std::string_view kStandardIconsResourceType = "DATA";
constexpr std::string_view kStandardIconsResourceName = "QVB_ICONS";

/// Most decoded bitmaps kept; hits at positions up to kStandardImageStablePositions
/// (counting from 0) stay where they are, later ones move to the front.
constexpr std::size_t kStandardImageCacheSize = 63;
constexpr std::size_t kStandardImageStablePositions = 32;

/// One picture of an image collection: its name and its picture with alpha (ARGB32; null
/// when the container's file could not be decoded).
struct TImageCollectionItem
{
    std::u16string Name;
    QImage Source;
};

/// Named pictures that image lists draw at any size.
class TImageCollection
{
public:
    void Add(std::u16string name, QImage source);
    int Count() const { return static_cast<int>(FItems.size()); }
    const TImageCollectionItem &Item(int index) const
    {
        return FItems.at(static_cast<std::size_t>(index));
    }
    /// The index of the first item named `name`, case ignored, or -1.
    int IndexOf(std::u16string_view name) const;
    /// Item `index`'s picture at width x height, resampled smoothly when the size differs;
    /// a null image for an index outside the collection or an item without a picture.
    QImage Image(int index, int width, int height) const;

private:
    std::vector<TImageCollectionItem> FItems;
};

/// A lock that spins (yielding the processor) instead of sleeping: it guards only a few
/// pointer moves.
class TSpinLock
{
public:
    void lock() noexcept;
    void unlock() noexcept { FLocked.clear(std::memory_order_release); }

private:
    std::atomic_flag FLocked = ATOMIC_FLAG_INIT;
};

/// A standard image set over one container. Safe to use from any thread.
class TStandardImageSet
{
public:
    /// Over an open archive; null gives an empty set.
    explicit TStandardImageSet(std::unique_ptr<TQVBObject> archive);
    /// Over a container in memory that outlives the set; an unreadable container gives an
    /// empty set.
    static std::unique_ptr<TStandardImageSet> FromMemory(std::string_view container);
    ~TStandardImageSet();
    TStandardImageSet(const TStandardImageSet &) = delete;
    TStandardImageSet &operator=(const TStandardImageSet &) = delete;

    bool IsEmpty() const { return FArchive == nullptr; }
    /// The names of the container's root files, in directory order.
    std::vector<std::u16string> Names() const;
    /// Whether the root holds a file of that name (case ignored, as the archive looks up).
    bool Exists(std::u16string_view name) const;
    /// The bitmap of that name, or null when the set has none (or it cannot be decoded).
    /// A `dpi` of 96, 0 or below gives the cached bitmap itself.
    /// The cache is searched by the exact name; a bitmap loaded for a name keeps the name
    /// as asked. A bitmap that is not 32-bit is transparent (its bottom-left colour). At
    /// a `dpi` other than 96 the result is a smoothly resized copy, width x dpi / 96 by
    /// height x dpi / 96, and the cached bitmap stays as it is (EInvalidGraphic when that
    /// copy would be above kMaxPictureBytes).
    IBitmapPtr Bitmap(std::u16string_view name, int dpi = 96);
    /// The names in the cache, front first.
    std::vector<std::u16string> CachedNames() const;
    /// Every picture of the container, named by its file name without extension in upper
    /// case; a bitmap that is not 32-bit gets its alpha from AlphaMaskBitmap. Built on
    /// first use.
    const TImageCollection &Collection();

private:
    std::shared_ptr<const TXBitmap> FindCached(std::u16string_view name);
    std::shared_ptr<const TXBitmap> LoadBitmap(std::u16string_view name) const;
    void BuildCollection();

    std::unique_ptr<TQVBObject> FArchive;
    mutable TSpinLock FLock;
    std::vector<std::shared_ptr<const TXBitmap>> FCache; // front first
    std::once_flag FCollectionOnce;
    TImageCollection FCollection;
};

/// A new set opened as the program opens its own: the container file named by the
/// QVB_STANDARD_ICONS environment variable when it is set and can be read, else the
/// program's resource "QVB_ICONS" of type "DATA". No resource, or an unreadable
/// container, gives an empty set: every lookup then finds nothing. Never raises.
std::unique_ptr<TStandardImageSet> OpenStandardImageSet();
/// The program's standard image set (OpenStandardImageSet), opened on first use and kept
/// until the program ends.
TStandardImageSet &StandardImageSet();
/// Opens the program's set now, if not yet open.
void OpenStandardImages();
bool StandardImageExists(std::u16string_view name);
IBitmapPtr GetStandardBitmap(std::u16string_view name, int dpi = 96);
const TImageCollection &StandardImageCollection();

} // namespace qvb
