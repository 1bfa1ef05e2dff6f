// The drag-out folder.
#include "app/UDragOut.h"

#include "base/UExceptions.h"
#include "base/UText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qvb {

TDragOutFolder::TDragOutFolder(std::string parent)
    : FParent(std::move(parent))
{
    // An empty parent falls back to TMPDIR when it is set and non-empty, and to /tmp otherwise.
    if (FParent.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        FParent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
}

TDragOutFolder::~TDragOutFolder()
{
    if (!FPath.empty()) {
        std::error_code error;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(FPath, error);
    }
}

std::vector<std::string> TDragOutFolder::Extract(const TPickedEntries &picked,
                                                 const TQVBRestoreFileEvent &onFile)
{
    // The private folder is created on the first Extract and then reused by every later drag.
    if (FPath.empty()) {
        std::string pattern = FParent + "/qvbexplorer-drag-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so afterwards the string holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw EFCreateError(FormatText("Cannot create folder \"%s\". %s", pattern.c_str(),
                                           std::strerror(errno)));
        FPath = pattern; // private: mkdtemp makes it 0700
    }
    // Each drag gets its own numbered subfolder (1, 2, ...), so names from different drags never
    // collide.
    const std::string folder = FPath + "/" + std::to_string(++FDrags);
    try {
        ExtractPickedEntries(picked, folder, onFile);
    } catch (...) {
        // Only this drag's partial output is removed before the error is rethrown; the parent
        // folder stays.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        throw;
    }
    std::vector<std::string> paths;
    // Only top-level paths are returned: folders first, then files, each directly under the drag's
    // subfolder.
    for (const TQVBDirectory *directory : picked.directories)
        paths.push_back(folder + "/" + Utf16ToUtf8(directory->Name()));
    for (const TQVBFile *file : picked.files)
        paths.push_back(folder + "/" + Utf16ToUtf8(file->Name()));
    return paths;
}

std::string FileUrl(const std::string &path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~' || b == '/') {
            url += c;
        } else {
            url += '%';
            url += kDigits[b >> 4];
            url += kDigits[b & 15];
        }
    }
    return url;
}

} // namespace qvb
