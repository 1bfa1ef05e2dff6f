// The standard image set: opening the container, the bitmap cache and the collection.
#include "ui/UStandardIcons.h"

#include "archive/QVBArchive.h"
#include "base/UCompareText.h"
#include "ui/UGraphicFormatsUtils.h"
#include "ui/UModuleResources.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace qvb {

void TSpinLock::lock() noexcept
{
    while (FLocked.test_and_set(std::memory_order_acquire)) {
        while (FLocked.test(std::memory_order_relaxed))
            std::this_thread::yield();
    }
}

void TImageCollection::Add(std::u16string name, QImage source)
{
    FItems.push_back({std::move(name), std::move(source)});
}

int TImageCollection::IndexOf(std::u16string_view name) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (SameTextNoCase(FItems[i].Name, name))
            return static_cast<int>(i);
    }
    return -1;
}

QImage TImageCollection::Image(int index, int width, int height) const
{
    if (index < 0 || index >= Count() || width <= 0 || height <= 0)
        return {};
    const QImage &source = FItems[static_cast<std::size_t>(index)].Source;
    if (source.isNull() || (source.width() == width && source.height() == height))
        return source;
    return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TStandardImageSet::TStandardImageSet(std::unique_ptr<TQVBObject> archive)
    : FArchive(std::move(archive))
{}

TStandardImageSet::~TStandardImageSet() = default;

std::unique_ptr<TStandardImageSet> TStandardImageSet::FromMemory(std::string_view container)
{
    std::unique_ptr<TQVBObject> archive;
    try {
        archive = TQVBObject::CreateFromMemory(container.data(),
                                               static_cast<std::int32_t>(container.size()));
    } catch (const Exception &) {
        // an unreadable container: the set stays empty
    }
    return std::make_unique<TStandardImageSet>(std::move(archive));
}

std::vector<std::u16string> TStandardImageSet::Names() const
{
    std::vector<std::u16string> names;
    if (IsEmpty())
        return names;
    const TQVBDirectory &root = *FArchive->Root();
    for (std::int32_t i = 0; i < root.FileCount(); ++i)
        names.push_back(root.GetFiles(i)->Name());
    return names;
}

bool TStandardImageSet::Exists(std::u16string_view name) const
{
    return !IsEmpty() && FArchive->Root()->FileByName(name) != nullptr;
}

std::shared_ptr<const TXBitmap> TStandardImageSet::FindCached(std::u16string_view name)
{
    const std::lock_guard lock(FLock);
    const auto found = std::find_if(FCache.begin(), FCache.end(),
                                    [name](const auto &bitmap) { return bitmap->Name() == name; });
    if (found == FCache.end())
        return nullptr;
    std::shared_ptr<const TXBitmap> bitmap = *found;
    if (static_cast<std::size_t>(found - FCache.begin()) > kStandardImageStablePositions)
        std::rotate(FCache.begin(), found, found + 1);
    return bitmap;
}

std::shared_ptr<const TXBitmap> TStandardImageSet::LoadBitmap(std::u16string_view name) const
{
    if (IsEmpty())
        return nullptr;
    TQVBFile *file = FArchive->Root()->FileByName(name);
    if (file == nullptr)
        return nullptr;
    auto bitmap = std::make_shared<TXBitmap>(std::u16string(name));
    try {
        bitmap->LoadFromBytes(file->GetData());
    } catch (const Exception &) {
        return nullptr; // a damaged picture draws nothing, as a missing one
    }
    if (!bitmap->HasAlpha())
        bitmap->SetTransparent(true);
    return bitmap;
}

IBitmapPtr TStandardImageSet::Bitmap(std::u16string_view name, int dpi)
{
    std::shared_ptr<const TXBitmap> bitmap = FindCached(name);
    if (bitmap == nullptr) {
        // decoded without the lock; if another thread cached the name meanwhile, its
        // bitmap is used so that a name is never cached twice
        std::shared_ptr<const TXBitmap> loaded = LoadBitmap(name);
        if (loaded == nullptr)
            return nullptr;
        const std::lock_guard lock(FLock);
        const auto found = std::find_if(FCache.begin(), FCache.end(),
                                        [name](const auto &b) { return b->Name() == name; });
        if (found != FCache.end()) {
            bitmap = *found;
        } else {
            bitmap = std::move(loaded);
            FCache.insert(FCache.begin(), bitmap);
            while (FCache.size() > kStandardImageCacheSize)
                FCache.pop_back();
        }
    }
    if (dpi == 96 || dpi <= 0)
        return bitmap;
    std::shared_ptr<TXBitmap> copy = bitmap->Clone();
    copy->Resize(bitmap->Width() * dpi / 96, bitmap->Height() * dpi / 96);
    return copy;
}

std::vector<std::u16string> TStandardImageSet::CachedNames() const
{
    const std::lock_guard lock(FLock);
    std::vector<std::u16string> names;
    names.reserve(FCache.size());
    for (const auto &bitmap : FCache)
        names.push_back(bitmap->Name());
    return names;
}

const TImageCollection &TStandardImageSet::Collection()
{
    std::call_once(FCollectionOnce, [this] { BuildCollection(); });
    return FCollection;
}

void TStandardImageSet::BuildCollection()
{
    if (IsEmpty())
        return;
    const TQVBDirectory &root = *FArchive->Root();
    for (std::int32_t i = 0; i < root.FileCount(); ++i) {
        TQVBFile &file = *root.GetFiles(i);
        std::u16string name = file.Name();
        const std::size_t dot = name.rfind(u'.');
        if (dot != std::u16string::npos)
            name.resize(dot);
        QString upper = QString::fromStdU16String(name).toUpper();
        QImage image;
        try {
            const std::string data = file.GetData();
            if (GraphicClassFromContent(data) == gcBitmap) {
                TXBitmap bitmap(file.Name());
                bitmap.LoadFromBytes(data);
                image = bitmap.Image();
                if (bitmap.HasAlpha())
                    image = image.convertToFormat(QImage::Format_ARGB32);
                else
                    AlphaMaskBitmap(image);
            } else if (const auto graphic = CreateGraphicFromData(data)) {
                image = graphic->Image().convertToFormat(QImage::Format_ARGB32);
            }
        } catch (const Exception &) {
            image = QImage(); // kept as an item that draws nothing, so indexes stay
        }
        FCollection.Add(upper.toStdU16String(), std::move(image));
    }
}

std::unique_ptr<TStandardImageSet> OpenStandardImageSet()
{
    // the development file replaces the resource only when it can be read
    const char *path = std::getenv(kStandardIconsVariable);
    std::error_code error;
    if (path != nullptr && std::filesystem::is_regular_file(path, error)) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.is_open() && !in.bad()) {
            try {
                return std::make_unique<TStandardImageSet>(
                    TQVBObject::CreateFromString(std::move(bytes)));
            } catch (const Exception &) {
                return std::make_unique<TStandardImageSet>(nullptr);
            }
        }
    }
    const auto resource =
        FindProgramResource(kStandardIconsResourceType, kStandardIconsResourceName);
    if (!resource)
        return std::make_unique<TStandardImageSet>(nullptr);
    return TStandardImageSet::FromMemory(*resource);
}

TStandardImageSet &StandardImageSet()
{
    static const std::unique_ptr<TStandardImageSet> set = OpenStandardImageSet();
    return *set;
}

void OpenStandardImages()
{
    StandardImageSet();
}

bool StandardImageExists(std::u16string_view name)
{
    return StandardImageSet().Exists(name);
}

IBitmapPtr GetStandardBitmap(std::u16string_view name, int dpi)
{
    return StandardImageSet().Bitmap(name, dpi);
}

const TImageCollection &StandardImageCollection()
{
    return StandardImageSet().Collection();
}

} // namespace qvb
