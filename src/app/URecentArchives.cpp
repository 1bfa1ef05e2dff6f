// The Open Recent list (see URecentArchives.h).
#include "app/URecentArchives.h"

#include "base/UText.h"
#include "services/USettings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qvb {

namespace {

constexpr std::u16string_view kSection = u"Recent";
constexpr std::size_t kCaptionPathLength = 60;

// Index 0 gives "File1" and index 9 gives "File10".
std::u16string Key(int index)
{
    return u"File" + Utf8ToUtf16(std::to_string(index + 1));
}

// Relative paths are made absolute and normalised, so "sub/../demo.qvb" becomes <cwd>/demo.qvb. If
// that fails, the path is returned as given.
std::string Absolute(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

} // namespace

// The default list is backed by the settings file's "Recent" section and by a regular-file check
// on disk.
TRecentArchives::TRecentArchives()
    : TRecentArchives([](std::u16string_view key) { return ReadSetting(kSection, key, u""); },
                      [](std::u16string_view key, std::u16string_view value) {
                          WriteSetting(kSection, key, value);
                      },
                      [](const std::string &path) {
                          std::error_code error;
                          return std::filesystem::is_regular_file(path, error);
                      })
{}

TRecentArchives::TRecentArchives(TReadSetting read, TWriteSetting write, TFileExists exists)
    : FRead(std::move(read))
    , FWrite(std::move(write))
    , FExists(std::move(exists))
{}

const std::vector<std::string> &TRecentArchives::Load()
{
    FPaths.clear();
    bool dropped = false;
    // Reads File1 to File10 in order and skips empty keys, so gaps in the numbering are tolerated.
    for (int i = 0; i < kMaxCount; ++i) {
        std::string path;
        const std::u16string value = FRead(Key(i));
        if (value.empty())
            continue;
        path = Utf16ToUtf8(value);
        // Missing files and repeats of an already-kept path are dropped, and the first occurrence
        // wins.
        if (!FExists(path) || std::find(FPaths.begin(), FPaths.end(), path) != FPaths.end()) {
            dropped = true;
            continue;
        }
        FPaths.push_back(path);
    }
    if (dropped)
        Save();
    return FPaths;
}

void TRecentArchives::Add(const std::string &path)
{
    const std::string absolute = Absolute(path);
    std::u16string text;
    if (absolute.empty() || !TryUtf8ToUtf16(absolute, text))
        return; // a name the settings file cannot hold as text is not listed
    // Any earlier occurrence is removed before inserting at the front, so a path is listed once
    // and moves up; the oldest entries past kMaxCount are cut off.
    FPaths.erase(std::remove(FPaths.begin(), FPaths.end(), absolute), FPaths.end());
    FPaths.insert(FPaths.begin(), absolute);
    if (FPaths.size() > static_cast<std::size_t>(kMaxCount))
        FPaths.resize(kMaxCount);
    Save();
}

void TRecentArchives::Remove(const std::string &path)
{
    const std::string absolute = Absolute(path);
    const auto before = FPaths.size();
    FPaths.erase(std::remove(FPaths.begin(), FPaths.end(), absolute), FPaths.end());
    // The settings are written only when something was actually removed.
    if (FPaths.size() != before)
        Save();
}

void TRecentArchives::Save() const
{
    for (int i = 0; i < kMaxCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Every one of the kMaxCount keys is written, and unused slots get an empty value, so keys
        // left over from a longer list are cleared.
        FWrite(Key(i), index < FPaths.size() ? Utf8ToUtf16(FPaths[index]) : std::u16string());
    }
}

std::u16string RecentArchiveCaption(int index, std::u16string_view path)
{
    std::u16string shown(path);
    if (shown.size() > kCaptionPathLength) {
        // keep = (60 - 3) / 2 = 28, so a long path becomes 28 characters, "...", then 28
        // characters: 59 in all.
        const std::size_t keep = (kCaptionPathLength - 3) / 2;
        shown = shown.substr(0, keep) + u"..." + shown.substr(shown.size() - keep);
    }
    std::u16string escaped;
    for (const char16_t c : shown) {
        escaped += c;
        // Doubling "&" makes a menu show it literally rather than as a mnemonic marker.
        if (c == u'&')
            escaped += u'&';
    }
    const int number = index + 1;
    const std::u16string mnemonic =
        number < 10 ? u"&" + Utf8ToUtf16(std::to_string(number)) : std::u16string(u"1&0");
    return mnemonic + u" " + escaped;
}

} // namespace qvb
