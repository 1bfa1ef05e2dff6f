// The File menu's Open Recent list: the archives opened last, newest first, at most
// kMaxCount, kept in the settings (section "Recent", keys "File1" to "File10"). An
// archive that no longer exists drops out when the list is read.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

class TRecentArchives
{
public:
    static constexpr int kMaxCount = 10;
    /// Reads a setting of the "Recent" section by key (empty when missing).
    using TReadSetting = std::function<std::u16string(std::u16string_view key)>;
    /// Writes one (an empty value removes the key).
    using TWriteSetting = std::function<void(std::u16string_view key, std::u16string_view value)>;
    /// True when a path names an existing regular file.
    using TFileExists = std::function<bool(const std::string &path)>;

    /// The settings file's section and the file system; tests give their own.
    TRecentArchives();
    TRecentArchives(TReadSetting read, TWriteSetting write, TFileExists exists);

    /// The list as the settings hold it, the missing files left out (and written back
    /// without them when any was).
    const std::vector<std::string> &Load();
    /// Puts an opened archive first (once: a path already listed moves up), keeps the
    /// newest kMaxCount and writes the list. A relative path is made absolute.
    void Add(const std::string &path);
    /// Takes a path out (an archive that failed to open) and writes the list.
    void Remove(const std::string &path);
    const std::vector<std::string> &Paths() const { return FPaths; }

private:
    void Save() const;

    TReadSetting FRead;
    TWriteSetting FWrite;
    TFileExists FExists;
    std::vector<std::string> FPaths;
};

/// The menu caption of a recent archive: "&1 path" to "&9 path", then "1&0 path", the
/// path shortened in the middle past 60 characters and its "&" doubled.
std::u16string RecentArchiveCaption(int index, std::u16string_view path);

} // namespace qvb
