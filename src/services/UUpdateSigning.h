// Signing a new version of the program with a P-256 key (the publisher's side of
// services/UUpdateInstall.h), and making key pairs. Not part of the program: linked by the
// signing tool and the tests, which sign with a throw-away key made at run time.
#pragma once

#include "services/UUpdateInstall.h"

#include <string>
#include <string_view>

namespace qvb {

/// A key pair: the private key as PEM text and the public key as the program keeps it.
struct TUpdateSigningKey
{
    std::string privatePem;
    TUpdatePublicKey publicKey{};
};

/// A new random P-256 key pair. Raises Exception when the system's generator fails.
TUpdateSigningKey MakeUpdateSigningKey();

/// The key pair of a PEM private key. Raises Exception when it is no P-256 private key.
TUpdateSigningKey ReadUpdateSigningKey(const std::string &privatePem);

/// `content` followed by the signature block: `signerName` (at most 255 bytes of UTF-8),
/// the signature over the SHA3-256 digest of content and name, and the trailer; with
/// `withTrailer` false (no name allowed), the bare 64-byte signature.
std::string SignUpdateContent(std::string_view content, const TUpdateSigningKey &key,
                              std::string_view signerName, bool withTrailer = true);

} // namespace qvb
