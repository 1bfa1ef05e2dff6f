// Test support: temporary folders and whole-file reads and writes on the disk.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace qvb {

/// A new empty folder under /tmp, removed with everything in it when the object goes.
class TTemporaryFolder
{
public:
    /// Raises std::runtime_error when the folder cannot be made.
    explicit TTemporaryFolder(const std::string &prefix = "qvb-test")
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder " + pattern + ": " +
                                     std::strerror(errno));
        FPath = pattern;
    }
    TTemporaryFolder(const TTemporaryFolder &) = delete;
    TTemporaryFolder &operator=(const TTemporaryFolder &) = delete;
    ~TTemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(FPath, error);
    }

    const std::string &Path() const { return FPath; }
    /// The path of `relative` inside the folder.
    std::string operator/(const std::string &relative) const { return FPath + "/" + relative; }

private:
    std::string FPath;
};

/// The whole content of a disk file (empty when it cannot be read).
inline std::string ReadDiskFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Creates or replaces a disk file with `bytes`, making the folders above it.
inline void WriteDiskFile(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace qvb
