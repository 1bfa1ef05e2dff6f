// qvb_make_entries ARCHIVE COUNT: writes an archive of COUNT empty files in folders of
// 1000 ("dir-000000\file-000000.txt" ...), names of 15 characters, for the listing
// benchmarks of large archives.
#include "archive/QVBArchive.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvb_make_entries ARCHIVE COUNT\n");
        return 2;
    }
    try {
        const long count = std::strtol(argv[2], nullptr, 10);
        auto archive = qvb::TQVBObject::CreateNew(std::string(argv[1]));
        archive->SetIDString("entries");
        qvb::TQVBDirectory *folder = nullptr;
        char name[32];
        for (long i = 0; i < count; ++i) {
            if (i % 1000 == 0) {
                std::snprintf(name, sizeof name, "dir-%06ld", i / 1000);
                folder = archive->Root()->CreateDirectory(
                    std::u16string(name, name + std::char_traits<char>::length(name)));
            }
            std::snprintf(name, sizeof name, "file-%06ld.txt", i % 1000000);
            qvb::TQVBFile *file = folder->CreateFile(
                std::u16string(name, name + std::char_traits<char>::length(name)));
            file->SetCompressionStyle(qvb::csNoCompression);
            file->SetData({});
        }
        archive->Finish();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qvb_make_entries: %s\n", e.what());
        return 1;
    }
    return 0;
}
