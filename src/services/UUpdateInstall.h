// Installing a new version of the program: the SHA3-256 digest check, the appended
// ECDSA P-256 signature block, the backup of the running executable and its replacement,
// and the whole attempt (download, checks, installation) on a thread of its own.
//
// Signed file: the content, then optionally the signer's name (n bytes, UTF-8), the
// signature r then s (32 bytes each, big-endian) over the SHA3-256 digest of everything
// before it, and optionally a little-endian 32-bit trailer T with n in its top 8 bits and
// (n x 41893) mod 2^24 in its low 24 bits. Without the trailer there is no name.
#pragma once

#include "base/UExceptions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qvb {

/// A P-256 public key as a compressed point (SEC 1: 0x02 or 0x03, then x, big-endian).
using TUpdatePublicKey = std::array<std::uint8_t, 33>;
/// The key the program's updates are signed with. Only its public half exists here.
extern const TUpdatePublicKey kUpdatePublicKey;

/// Signer of a block without a name.
inline constexpr std::u16string_view kDefaultUpdateSigner = u"Velmora";
inline constexpr std::uint32_t kSignatureTrailerFactor = 41893;
inline constexpr std::size_t kSignatureSize = 64;

/// 64 upper-case hexadecimal digits of the SHA3-256 digest of `bytes`.
std::string Sha3HexDigest(std::string_view bytes);
/// True when `expectedHex` is the digest of `bytes` (letters in any case).
bool DigestMatches(std::string_view bytes, std::u16string_view expectedHex);

/// The signer of the signature block at the end of `content` when it verifies with `key`:
/// the name it carries, kDefaultUpdateSigner without one; empty when there is no block or
/// it does not verify.
std::u16string SignerOfSignedContent(std::string_view content, const TUpdatePublicKey &key);
/// The same for a file; empty also when it cannot be read.
std::u16string FileSignerName(const std::string &path,
                              const TUpdatePublicKey &key = kUpdatePublicKey);
/// The signer of a Windows Authenticode signature. Executables here carry none: always
/// empty.
std::u16string AuthenticodeSignerName(const std::string &path);

/// Where the running executable is kept when it is replaced: its folder + ".backup/" + its
/// file name + ".bak".
std::string UpdateBackupPath(const std::string &executablePath);

/// False when the executable or its folder cannot be written by this user (a program
/// installed by the system's package manager): it is then not replaced, the user is
/// offered the download page instead.
bool CanReplaceExecutable(const std::string &executablePath);

/// An update that is not installed; the message says why, for the user.
class EUpdateRefused : public Exception
{
public:
    using Exception::Exception;
};

/// Texts of the installation's steps and refusals.
inline constexpr std::u16string_view kDigestFailedMessage =
    u"Invalid content downloaded, SHA-3 check failed.";
inline constexpr std::u16string_view kUnsignedMessage =
    u"Nouvelle version non signée ou signature invalide : elle n'est pas installée.";
inline constexpr std::u16string_view kBackupDeleteMessage = u"Unable to delete backup version";
inline constexpr std::u16string_view kBackupMessage =
    u"Impossible de renommer l'exécutable... droits insuffisants?";
inline constexpr std::u16string_view kReplaceMessage =
    u"Impossible de remplacer l'exécutable... droits insuffisants?";

/// Installs `downloaded` as the executable at `executablePath`:
/// 1. the digest must equal `expectedHash`;
/// 2. the bytes are written to a new file beside the executable (for the user only, not
///    executable), flushed and read back: the digest again, and a signature block that
///    verifies with `key` (or an Authenticode signature, which the system has not); only
///    then does the file get the executable's permissions;
/// 3. the old backup is removed, the executable is kept as UpdateBackupPath (a hard link,
///    or a copy where links are refused);
/// 4. the new file is renamed over the executable in one step, so the path always holds
///    a whole program.
/// Returns the signer. Raises EUpdateRefused when anything fails; the executable is then
/// byte-identical to before, the new file is removed and so is a backup made by this call.
/// `step` is told each step's text.
std::u16string InstallUpdateFile(const std::string &executablePath, std::string_view downloaded,
                                 std::u16string_view expectedHash, const TUpdatePublicKey &key,
                                 const std::function<void(std::u16string_view)> &step = {});

/// What an installation attempt asks for: the first entry of the update server's list.
struct TUpdateInstallRequest
{
    std::u16string url;
    std::u16string hash;
    std::int64_t size = 0;
    std::string executablePath;
    TUpdatePublicKey key = kUpdatePublicKey;
    int timeOutMS = 300000;
};

/// How an attempt ended.
struct TUpdateInstallOutcome
{
    enum TKind { ikInstalled, ikCancelled, ikFailed };
    TKind kind = ikFailed;
    std::u16string signer;  ///< ikInstalled: who signed the new version
    std::u16string message; ///< ikFailed: what the user is told
    std::u16string detail;  ///< ikFailed: the reason beside it, for the error log
};

/// One installation attempt on a thread of its own: download (with progress, cancellable),
/// digest and signature checks, installation. Every event reaches the interface thread
/// through `dispatch`; none arrives after the object is destroyed.
class TUpdateInstallation
{
public:
    using TDispatch = std::function<void(std::function<void()> work)>;
    struct TEvents
    {
        std::function<void(std::int64_t received)> progress;
        std::function<void(std::u16string_view stepText)> step;
        std::function<void(const TUpdateInstallOutcome &outcome)> finished;
    };

    TUpdateInstallation(TUpdateInstallRequest request, TDispatch dispatch, TEvents events);
    /// Cancels a running attempt and waits for its thread (about a second at most while
    /// downloading; an installation step already begun is completed).
    ~TUpdateInstallation();
    TUpdateInstallation(const TUpdateInstallation &) = delete;
    TUpdateInstallation &operator=(const TUpdateInstallation &) = delete;

    /// Ends the download; the attempt finishes as ikCancelled unless installing has begun.
    void Cancel();

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
};

} // namespace qvb
