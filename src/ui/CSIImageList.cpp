// TSIImageList: the entries by name and their pictures.
#include "ui/CSIImageList.h"

#include <QPixmap>

namespace qvb {

// When no collection was given, the program's standard collection is used instead; the list only
// keeps the pointer and never deletes it, so a given collection must outlive the list.
TSIImageList::TSIImageList(const TImageCollection *collection, int width, int height)
    : FCollection(collection)
    , FWidth(width)
    , FHeight(height)
{}

const TImageCollection &TSIImageList::Collection() const
{
    return FCollection != nullptr ? *FCollection : StandardImageCollection();
}

void TSIImageList::SetStandardImages(std::vector<std::u16string> names)
{
    FNames = std::move(names);
    // an empty list of names empties the list too, so that images and names always agree
    FEntries.clear();
    if (FNames.empty())
        return;
    const TImageCollection &collection = Collection();
    // Each name's collection index is looked up once here and stored in its entry, so later
    // changes to the collection do not move the stored indexes.
    FEntries.reserve(FNames.size());
    for (const std::u16string &name : FNames)
        FEntries.push_back({name, name, collection.IndexOf(name)});
}

int TSIImageList::CollectionIndex(int index) const
{
    // Negative and past-the-end indexes both give -1; for example, index 3 of a three-image list.
    if (index < 0 || index >= Count())
        return -1;
    return FEntries[static_cast<std::size_t>(index)].CollectionIndex;
}

QImage TSIImageList::Image(int index) const
{
    const int collectionIndex = CollectionIndex(index);
    if (collectionIndex < 0)
        return {};
    // Width() and Height() are computed at call time, so SetDpi takes effect without rebuilding:
    // 16 at 144 DPI gives 24.
    return Collection().Image(collectionIndex, Width(), Height());
}

QIcon TSIImageList::Icon(int index) const
{
    const QImage image = Image(index);
    // A name that draws nothing gives an empty icon rather than an icon built from a null pixmap.
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

} // namespace qvb
