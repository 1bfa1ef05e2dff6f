// An image list filled from the standard image set by name: image i is the i-th name's
// picture at the list's size. Qt Gui only, no widgets.
#pragma once

#include "ui/UStandardIcons.h"

#include <QIcon>
#include <QImage>
#include <string>
#include <vector>

namespace qvb {

class TSIImageList
{
public:
    /// A list of width x height images (at 96 DPI) over `collection`, or over the
    /// program's StandardImageCollection when it is null, built when first needed.
    explicit TSIImageList(const TImageCollection *collection = nullptr, int width = 16,
                          int height = 16);

    const std::vector<std::u16string> &StandardImages() const { return FNames; }
    /// Replaces the names and rebuilds the list: one image for each name, in order, at
    /// the collection's index of that name (case ignored), or -1 when the collection has
    /// no such name: that image draws nothing and the others keep their indexes.
    void SetStandardImages(std::vector<std::u16string> names);

    int Count() const { return static_cast<int>(FEntries.size()); }
    /// The collection index of image `index`; -1 for a missing name or an index outside
    /// the list.
    int CollectionIndex(int index) const;

    /// Images are width x height scaled by dpi / 96 (integer arithmetic).
    void SetDpi(int dpi) { FDpi = dpi > 0 ? dpi : 96; }
    int Dpi() const { return FDpi; }
    int Width() const { return FWidth * FDpi / 96; }
    int Height() const { return FHeight * FDpi / 96; }

    /// Image `index` at the list's size with alpha; null when it draws nothing.
    QImage Image(int index) const;
    /// Image `index` as an icon (Qt derives its disabled look); empty when it draws nothing.
    /// Needs the application object, as every QPixmap does.
    QIcon Icon(int index) const;

private:
    struct TEntry
    {
        std::u16string Name;
        std::u16string CollectionName;
        int CollectionIndex;
    };
    const TImageCollection &Collection() const;

    const TImageCollection *FCollection;
    int FWidth;
    int FHeight;
    int FDpi = 96;
    std::vector<std::u16string> FNames;
    std::vector<TEntry> FEntries;
};

} // namespace qvb
