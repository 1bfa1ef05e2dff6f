// The signature block at the end of a downloaded program: any bytes are read without
// leaving them, and none verify with the program's key unless its owner signed them.
// Input: the downloaded file.
#include "services/UUpdateInstall.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char *>(data), size);
    if (!qvb::SignerOfSignedContent(content, qvb::kUpdatePublicKey).empty())
        std::abort(); // a forged signature: this must never happen
    qvb::DigestMatches(content,
                       u"0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF");
    return 0;
}
