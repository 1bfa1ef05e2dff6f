// qvb_fixture: writes archives that no folder could give (hostile names, wrong digests)
// for the CLI tests, through the archive API.
//   qvb_fixture OUT ITEM...
// ITEM: "D:name" opens a subdirectory of the current one, "U" goes back up,
// "F:name=bytes" adds a file (style fastest), "N:name=bytes" one stored as is,
// "K:key" sets the archive's key for later "R:name=bytes" (rc5) files, "L:count=bytes"
// adds a file whose name is `count` letters "n" (names no argument could carry). In names and
// bytes, "%xx" stands for the byte with that hex value (so names may hold NUL or "=").
#include "archive/QVBArchive.h"
#include "base/UText.h"

#include <cstdio>
#include <string>

namespace {

std::string Unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvb_fixture OUT ITEM...\n");
        return 2;
    }
    try {
        auto archive = qvb::TQVBObject::CreateNew(argv[1]);
        qvb::TQVBDirectory *current = archive->Root();
        for (int i = 2; i < argc; ++i) {
            const std::string item = argv[i];
            const char kind = item.empty() ? '?' : item[0];
            const std::string rest = item.size() > 2 ? item.substr(2) : std::string();
            if (kind == 'U') {
                current = current->Parent();
            } else if (kind == 'D') {
                current = current->CreateDirectory(qvb::Utf8ToUtf16(Unescape(rest)));
            } else if (kind == 'L') {
                const std::size_t equals = rest.find('=');
                qvb::TQVBFile *file =
                    current->CreateFile(std::u16string(std::stoul(rest.substr(0, equals)), u'n'));
                file->SetCompressionStyle(qvb::csNoCompression);
                file->SetData(equals == std::string::npos ? std::string()
                                                          : Unescape(rest.substr(equals + 1)));
            } else if (kind == 'K') {
                archive->SetCryptKey(Unescape(rest));
            } else if (kind == 'F' || kind == 'N' || kind == 'R') {
                const std::size_t equals = rest.find('=');
                qvb::TQVBFile *file =
                    current->CreateFile(qvb::Utf8ToUtf16(Unescape(rest.substr(0, equals))));
                file->SetCompressionStyle(kind == 'F'   ? qvb::csFastest
                                          : kind == 'N' ? qvb::csNoCompression
                                                        : qvb::csCryptRC5);
                file->SetData(equals == std::string::npos ? std::string()
                                                          : Unescape(rest.substr(equals + 1)));
            } else {
                std::fprintf(stderr, "qvb_fixture: bad item '%s'\n", item.c_str());
                return 2;
            }
        }
        archive->Finish();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qvb_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
