// qvbsignupdate: signs a new version of the program for the update server.
//
//     qvbsignupdate --new-key KEY.pem          makes a key pair, prints the public key
//     qvbsignupdate KEY.pem IN OUT [NAME]       writes IN signed (by NAME) to OUT, prints
//                                               the SHA3-256 digest and size for the list
#include "base/UText.h"
#include "services/UFileUtils.h"
#include "services/UUpdateSigning.h"

#include <cstdio>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace {

void PrintPublicKey(const qvb::TUpdatePublicKey &key)
{
    std::printf("public key:");
    for (const std::uint8_t byte : key)
        std::printf(" 0x%02x,", byte);
    std::printf("\n");
}

int Run(int argc, char **argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 3 && first == "--new-key") {
        const qvb::TUpdateSigningKey key = qvb::MakeUpdateSigningKey();
        ::umask(077); // the private key is for its owner only
        qvb::WriteFileReplacing(argv[2], key.privatePem, 0600);
        PrintPublicKey(key.publicKey);
        return 0;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: qvbsignupdate --new-key KEY.pem\n"
                             "       qvbsignupdate KEY.pem IN OUT [SIGNER]\n");
        return 2;
    }
    const qvb::TUpdateSigningKey key = qvb::ReadUpdateSigningKey(qvb::ReadFileBytes(argv[1]));
    const std::string signedBytes =
        qvb::SignUpdateContent(qvb::ReadFileBytes(argv[2]), key, argc == 5 ? argv[4] : "");
    qvb::WriteFileReplacing(argv[3], signedBytes, 0755);
    PrintPublicKey(key.publicKey);
    std::printf("hash: %s\nsize: %zu\n", qvb::Sha3HexDigest(signedBytes).c_str(),
                signedBytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qvbsignupdate: %s\n", error.what());
        return 1;
    }
}
