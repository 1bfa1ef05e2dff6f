// Test support: a fixture that stores a disk folder into an archive in memory.
#pragma once

#include "archive/QVBArchive.h"
#include "testsupport/UTestFiles.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qvb {

/// A temporary folder with a source folder "src" in it, filled by Write and stored into
/// a new archive by Store.
class TFolderStoreFixture : public ::testing::Test
{
protected:
    TFolderStoreFixture() { std::filesystem::create_directory(FSource); }

    /// Writes a file below the source folder, making the folders on its way.
    void Write(const std::string &relative, const std::string &bytes)
    {
        WriteDiskFile(FSource + "/" + relative, bytes);
    }

    /// Stores the source folder into a new in-memory archive (its bytes kept in FBytes,
    /// its warnings in FWarnings) and opens the result.
    std::unique_ptr<TQVBObject> Store(TQVBStoreDirectoryOptions options,
                                      TQVBCompressionStyle style = csFastest,
                                      std::u16string mask = {}, const TMaskArray &exclusions = {})
    {
        TBlockStringStream stream;
        {
            auto archive = TQVBObject::CreateNew(stream);
            archive->Root()->StoreSystemDirectory(
                FSource, mask, options, {}, style, exclusions,
                [this](const std::string &path, const std::string &reason) {
                    FWarnings.push_back(path.substr(FSource.size() + 1) + ": " + reason);
                });
            archive->Finish();
        }
        FBytes = stream.ToByteString();
        return TQVBObject::CreateFromString(FBytes);
    }

    const TTemporaryFolder FFolder{"qvb-store"};
    const std::string FRoot = FFolder.Path();
    const std::string FSource = FRoot + "/src";
    std::string FBytes;
    std::vector<std::string> FWarnings;
};

} // namespace qvb
