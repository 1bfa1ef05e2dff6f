// Name patterns and the search of an archive tree.
#include "app/UArchiveSearch.h"

#include "app/UExplorerJobs.h"
#include "archive/USystemFolders.h"

#include <unicode/uchar.h>

namespace qvb {

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

/// `text` as case-folded code points in `out` (replacing it); an unpaired surrogate stays.
void FoldInto(std::u16string_view text, std::u32string &out)
{
    // ASCII letters are lowered directly. A high surrogate followed by a low one becomes one code
    // point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Everything else goes
    // through ICU's default case folding.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out.push_back(c >= u'A' && c <= u'Z' ? c + (U'a' - U'A') : c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(
            static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    }
}

// One search: the results so far and the path of the folder being visited, which grows and shrinks
// with the recursion.
struct TSearch
{
    const TNamePattern &pattern;
    const std::atomic<bool> *cancel;
    std::size_t limit;
    TFindResults results;
    std::u16string path; ///< the current folder's path

    /// False once the limit is reached.
    bool Add(const TQVBDirectory &folder, TQVBFile *file, TQVBDirectory *directory, bool &pathAdded)
    {
        // The limit is checked before adding, so at most `limit` entries are kept, and `truncated`
        // is set only when a further match was found.
        if (results.entries.size() >= limit) {
            results.truncated = true;
            return false;
        }
        // A folder's path is stored once, on its first match; each entry refers to it by its index
        // in folderPaths. The root's empty path is shown as "\".
        if (!pathAdded) {
            results.folderPaths.push_back(path.empty() ? std::u16string(u"\\") : path);
            pathAdded = true;
        }
        results.entries.push_back({const_cast<TQVBDirectory *>(&folder), file, directory,
                                   results.folderPaths.size() - 1});
        return true;
    }

    bool Visit(const TQVBDirectory &folder)
    {
        // Cancellation is checked once per folder and ends the whole search by throwing.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            throw EWorkCancelled();
        bool pathAdded = false;
        // A folder's own matches, subfolders then files, are added before any descent, so all
        // entries sharing one path index are consecutive.
        for (std::int32_t i = 0; i < folder.DirectoryCount(); ++i) {
            TQVBDirectory *sub = folder.GetDirectories(i);
            if (pattern.Matches(sub->Name()) && !Add(folder, nullptr, sub, pathAdded))
                return false;
        }
        for (std::int32_t i = 0; i < folder.FileCount(); ++i) {
            TQVBFile *file = folder.GetFiles(i);
            if (pattern.Matches(file->Name()) && !Add(folder, file, nullptr, pathAdded))
                return false;
        }
        for (std::int32_t i = 0; i < folder.DirectoryCount(); ++i) {
            const TQVBDirectory &sub = *folder.GetDirectories(i);
            // The path is extended for the child and cut back afterwards, so siblings start from
            // the same path.
            const std::size_t length = path.size();
            path += u'\\';
            path += sub.Name();
            const bool more = Visit(sub);
            path.resize(length);
            if (!more)
                return false;
        }
        return true;
    }
};

} // namespace

// Alternatives are separated by ';' and trimmed of spaces and tabs; empty parts are skipped. E.g.
// "*.txt; a b ;" gives the mask "*.txt" and the plain text "a b". The `<=` also visits the part
// after a trailing ';'.
TNamePattern::TNamePattern(std::u16string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u';', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view part = text.substr(start, end - start);
        while (!part.empty() && IsBlank(part.front()))
            part.remove_prefix(1);
        while (!part.empty() && IsBlank(part.back()))
            part.remove_suffix(1);
        if (!part.empty()) {
            TAlternative alternative;
            FoldInto(part == u"*.*" ? u"*" : part, alternative.folded); // "*.*": every name
            // Any '*' or '?' makes the alternative a mask; without one it is matched as text
            // inside the name.
            alternative.mask = part.find_first_of(u"*?") != std::u16string_view::npos;
            FAlternatives.push_back(std::move(alternative));
        }
        start = end + 1;
    }
}

bool TNamePattern::Matches(std::u16string_view name) const
{
    // With no alternatives, every name matches.
    if (FAlternatives.empty())
        return true;
    // Each call overwrites FScratch with the folded name.
    FoldInto(name, FScratch);
    const std::u32string_view folded(FScratch);
    for (const TAlternative &alternative : FAlternatives) {
        // A plain alternative matches anywhere in the name, e.g. "rep" in "Report.doc", since both
        // sides are folded.
        if (alternative.mask ? MatchFoldedMask(alternative.folded, folded)
                             : folded.find(alternative.folded) != std::u32string_view::npos)
            return true;
    }
    return false;
}

TFindResults FindEntries(const TQVBDirectory &root, const TNamePattern &pattern,
                         const std::atomic<bool> *cancel, std::size_t limit)
{
    // The search starts from the root's full path, so stored paths lead from the archive's top.
    TSearch search{pattern, cancel, limit, {}, root.FullPath()};
    // An empty pattern returns empty results without visiting anything.
    if (!pattern.IsEmpty())
        search.Visit(root);
    return std::move(search.results);
}

std::u16string FolderPathText(const TQVBDirectory &directory)
{
    const std::u16string path = directory.FullPath();
    return path.empty() ? std::u16string(u"\\") : path;
}

} // namespace qvb
