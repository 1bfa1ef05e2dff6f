// Digest and signature checks of a downloaded version, its installation, and the attempt
// on a thread of its own.
#include "services/UUpdateInstall.h"

#include "base/UText.h"
#include "codecs/USha3.h"
#include "services/UFileUtils.h"
#include "services/UWinInet.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qvb {

// The public half of the program's update signing key (the private half is kept by whoever
// publishes releases, never in the source tree).
const TUpdatePublicKey kUpdatePublicKey = {0x02, 0x8b, 0xda, 0x74, 0xf5, 0x3c, 0x23, 0x10, 0x42,
                                           0xd7, 0x4a, 0x25, 0x11, 0x8b, 0x11, 0x0e, 0x03, 0x2b,
                                           0x4b, 0x3a, 0x45, 0xd1, 0x7a, 0x8c, 0xb1, 0xe6, 0x60,
                                           0x36, 0xff, 0x10, 0x3f, 0x30, 0xc9};

namespace {

// The order of the curve P-256: r and s must lie in 1 .. order - 1.
constexpr std::array<std::uint8_t, 32> kCurveOrder = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// Accepts a 32-byte big-endian scalar only when it is not all zero and is below kCurveOrder. Both
// halves of a signature must pass this test before any key is built, so an r or s out of range is
// refused without reaching the library.
bool InScalarRange(const std::uint8_t *value)
{
    bool zero = true;
    for (std::size_t i = 0; i < 32; ++i)
        zero = zero && value[i] == 0;
    if (zero)
        return false;
    return std::memcmp(value, kCurveOrder.data(), 32) < 0; // big-endian: bytes compare as numbers
}

// These deleters let unique_ptr release the library objects on every early return of VerifyDigest.
struct TFreePkey
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct TFreePkeyCtx
{
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
struct TFreeSig
{
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
};

// Checks the 64 bytes at `rs` (r, then s) as an ECDSA signature over a digest that is already
// computed. The compressed key is loaded as a P-256 key through parameters, r and s are packed
// into a DER-encoded signature, and the library verifies that signature against the digest as it
// stands, without hashing it again. Any failure along the way returns false.
bool VerifyDigest(const TSHA3_256_Hash &digest, const std::uint8_t *rs, const TUpdatePublicKey &key)
{
    if (!InScalarRange(rs) || !InScalarRange(rs + 32))
        return false;
    // The array is writable because OSSL_PARAM_construct_utf8_string takes a non-const pointer.
    // The size 0 lets the library measure the string itself.
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                           OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                                             const_cast<std::uint8_t *>(key.data()),
                                                             key.size()),
                           OSSL_PARAM_construct_end()};
    std::unique_ptr<EVP_PKEY_CTX, TFreePkeyCtx> fromData(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY *rawKey = nullptr;
    if (!fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1 ||
        EVP_PKEY_fromdata(fromData.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return false;
    // The key is owned here only after EVP_PKEY_fromdata has succeeded.
    const std::unique_ptr<EVP_PKEY, TFreePkey> publicKey(rawKey);

    std::unique_ptr<ECDSA_SIG, TFreeSig> signature(ECDSA_SIG_new());
    BIGNUM *r = BN_bin2bn(rs, 32, nullptr);
    BIGNUM *s = BN_bin2bn(rs + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds, so they are freed here only
    // on the failure paths. BN_free accepts null.
    if (!signature || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char *der = nullptr;
    // With `der` null, i2d_ECDSA_SIG allocates the buffer itself, and derOwner releases it below
    // with OPENSSL_free.
    const int derLength = i2d_ECDSA_SIG(signature.get(), &der);
    if (derLength <= 0)
        return false;
    const std::unique_ptr<unsigned char, void (*)(unsigned char *)> derOwner(
        der, [](unsigned char *bytes) { OPENSSL_free(bytes); });
    std::unique_ptr<EVP_PKEY_CTX, TFreePkeyCtx> verify(EVP_PKEY_CTX_new(publicKey.get(), nullptr));
    // Only a return of exactly 1 counts as valid. A mismatch (0) and an error (negative) both give
    // false.
    return verify && EVP_PKEY_verify_init(verify.get()) == 1 &&
           EVP_PKEY_verify(verify.get(), der, static_cast<std::size_t>(derLength), digest.data(),
                           digest.size()) == 1;
}

// Gives the value of one hexadecimal digit in either case, e.g. u'c' and u'C' both give 12, and -1
// for any other character.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::string SystemReason()
{
    return std::strerror(errno);
}

// The new file beside the executable, removed unless it was moved into place.
class TNewFile
{
public:
    explicit TNewFile(std::string path)
        : FPath(std::move(path))
    {}
    TNewFile(const TNewFile &) = delete;
    TNewFile &operator=(const TNewFile &) = delete;
    // Removes the file unless Keep was called, so every Refuse thrown after the object exists also
    // removes the new file. The result of unlink is ignored, which also covers a file that was
    // never created.
    ~TNewFile()
    {
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }
    const std::string &Path() const { return FPath; }
    // Keep is called only after the rename has moved the file over the executable, when its
    // temporary name no longer exists.
    void Keep() { FPath.clear(); }

private:
    std::string FPath;
};

// Never returns: it throws EUpdateRefused with the user's message converted to UTF-8 and `detail`
// beside it.
void Refuse(std::u16string_view message, const std::string &detail = {})
{
    throw EUpdateRefused(Utf16ToUtf8(message), detail);
}

// Writes `bytes` to a new file at `path` with `mode`, flushed to the disk.
bool WriteNewFile(const std::string &path, std::string_view bytes, mode_t mode)
{
    // O_EXCL makes open fail when the name is already taken, so an existing file is never written
    // through. The mode is masked to its permission bits.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (fd < 0)
        return false;
    // fchmod applies the mode again because the umask may have narrowed the one given to open.
    // fsync puts the bytes on the disk before they are read back and renamed.
    bool written = WriteAll(fd, bytes) && ::fchmod(fd, mode & 07777) == 0 && ::fsync(fd) == 0;
    // close runs even when the writing failed, and a failing close also makes the result false.
    written = ::close(fd) == 0 && written;
    return written;
}

// Copies the file at `from` to a new file `to` with the same permissions.
bool CopyFile(const std::string &from, const std::string &to, mode_t mode)
{
    try {
        // Reads the whole source into memory. A read failure arrives as an exception and becomes
        // false, the same as a write failure.
        return WriteNewFile(to, ReadFileBytes(from), mode);
    } catch (const std::exception &) {
        return false;
    }
}

// Flushes the folder's entries so that the rename reaches the disk. An empty path means the
// current folder, and errors are ignored.
void SyncFolder(const std::string &folder)
{
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Writes two upper-case digits per digest byte, high nibble first, so a byte 0x3F becomes "3F" and
// the text has 64 characters.
std::string Sha3HexDigest(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const TSHA3_256_Hash digest = Sha3_256(bytes);
    std::string text;
    text.reserve(64);
    for (const std::uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

// Compares digit values rather than characters, so case does not matter. Any length other than 64
// gives false, and so does any non-hex character, because its -1 never equals the value of a real
// digit.
bool DigestMatches(std::string_view bytes, std::u16string_view expectedHex)
{
    if (expectedHex.size() != 64)
        return false;
    const std::string actual = Sha3HexDigest(bytes);
    for (std::size_t i = 0; i < 64; ++i)
        if (HexValue(expectedHex[i]) != HexValue(static_cast<char16_t>(actual[i])))
            return false;
    return true;
}

// Reads the layout from the end. When the last 4 bytes form a valid trailer, its top byte is the
// name length n and the signature lies just before the trailer. Otherwise the signature is the
// last 64 bytes and there is no name. The signed part is everything before the signature, name
// included.
std::u16string SignerOfSignedContent(std::string_view content, const TUpdatePublicKey &key)
{
    if (content.size() < kSignatureSize)
        return {};
    std::size_t nameLength = 0;
    std::size_t trailerSize = 0;
    if (content.size() >= 4) {
        const auto *end = reinterpret_cast<const std::uint8_t *>(content.data() + content.size());
        const std::uint32_t trailer =
            static_cast<std::uint32_t>(end[-4]) | static_cast<std::uint32_t>(end[-3]) << 8 |
            static_cast<std::uint32_t>(end[-2]) << 16 | static_cast<std::uint32_t>(end[-1]) << 24;
        const std::uint32_t n = trailer >> 24;
        // The low 24 bits must equal n times kSignatureTrailerFactor modulo 2^24. For n = 200: 200
        // × 41893 = 8378600, which is below 2^24, so the trailer is 200 << 24 | 8378600. When the
        // bytes do not match, they are read as the end of s.
        if ((trailer & 0xFFFFFF) == ((n * kSignatureTrailerFactor) & 0xFFFFFF)) {
            nameLength = n;
            trailerSize = 4;
            // A trailer that claims more bytes than the content holds makes the block invalid,
            // rather than letting the name be read from before the start.
            if (content.size() < kSignatureSize + trailerSize + nameLength)
                return {};
        }
    }
    // This cannot underflow: the size is at least kSignatureSize, and with a trailer the check
    // above has covered the trailer and the name too.
    const std::size_t signedLength = content.size() - kSignatureSize - trailerSize;
    const TSHA3_256_Hash digest = Sha3_256(content.substr(0, signedLength));
    if (!VerifyDigest(digest, reinterpret_cast<const std::uint8_t *>(content.data() + signedLength),
                      key))
        return {};
    // A trailer that announces n = 0 and a block with no trailer both give the default signer.
    if (nameLength == 0)
        return std::u16string(kDefaultUpdateSigner);
    // The name is the last n bytes of the signed part, just before r.
    const std::string_view name = content.substr(signedLength - nameLength, nameLength);
    try {
        return Utf8ToUtf16(name);
    } catch (const std::exception &) {
        return AnsiToUtf16(name); // a name that is no UTF-8 still names someone
    }
}

// A file that cannot be read gives an empty result, the same as a missing or invalid signature.
std::u16string FileSignerName(const std::string &path, const TUpdatePublicKey &key)
{
    try {
        return SignerOfSignedContent(ReadFileBytes(path), key);
    } catch (const std::exception &) {
        return {};
    }
}

std::u16string AuthenticodeSignerName(const std::string & /*path*/)
{
    return {}; // a Windows signature format; no executable here carries one
}

std::string UpdateBackupPath(const std::string &executablePath)
{
    return ExtractFilePath(executablePath) + ".backup/" + ExtractFileName(executablePath) + ".bak";
}

// Needs write access to the file, and write plus search access to its folder, where the new file
// is created and renamed. An empty folder part means the current folder. access checks the real
// user id.
bool CanReplaceExecutable(const std::string &executablePath)
{
    const std::string folder = ExtractFilePath(executablePath);
    return ::access(executablePath.c_str(), W_OK) == 0 &&
           ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

std::u16string InstallUpdateFile(const std::string &executablePath, std::string_view downloaded,
                                 std::u16string_view expectedHash, const TUpdatePublicKey &key,
                                 const std::function<void(std::u16string_view)> &step)
{
    // Wraps `step` so that callers may pass none.
    const auto tell = [&](std::u16string_view text) {
        if (step)
            step(text);
    };
    tell(u"Verification...");
    // The digest is checked on the bytes in memory first, so a wrong download is refused before
    // anything is written.
    if (!DigestMatches(downloaded, expectedHash))
        Refuse(kDigestFailedMessage);
    tell(u"Preparing signature check...");
    struct stat current
    {
    };
    // The executable must exist as a regular file. Its mode is kept here and given to the new file
    // later.
    if (::stat(executablePath.c_str(), &current) != 0 || !S_ISREG(current.st_mode))
        Refuse(kReplaceMessage, executablePath + ": " + SystemReason());
    const std::string folder = ExtractFilePath(executablePath);
    // readable by the user only, and not executable, until it has been checked
    TNewFile newFile(folder + "." + ExtractFileName(executablePath) + ".new-" + RandomToken(48));
    // The random token makes an existing name unlikely, and WriteNewFile refuses the name if it is
    // taken.
    if (!WriteNewFile(newFile.Path(), downloaded, 0600))
        Refuse(kReplaceMessage, newFile.Path() + ": " + SystemReason());
    // what the disk holds is what gets installed: the checks read it back
    std::string written;
    try {
        written = ReadFileBytes(newFile.Path());
    } catch (const std::exception &error) {
        Refuse(kReplaceMessage, error.what());
    }
    // The bytes on disk must equal the download and match the digest again before their signature
    // is read.
    if (written != downloaded || !DigestMatches(written, expectedHash))
        Refuse(kDigestFailedMessage, newFile.Path());

    tell(u"Checking signature...");
    // An empty name means there is no valid block. The Authenticode fallback is empty too, so such
    // a file is refused.
    std::u16string signer = SignerOfSignedContent(written, key);
    if (signer.empty())
        signer = AuthenticodeSignerName(newFile.Path());
    if (signer.empty())
        Refuse(kUnsignedMessage);
    written.clear();
    // Only now does the new file get the executable's permission bits, e.g. 0751, which make it
    // executable.
    if (::chmod(newFile.Path().c_str(), current.st_mode & 07777) != 0)
        Refuse(kReplaceMessage, newFile.Path() + ": " + SystemReason());

    tell(u"Mise à jour...");
    const std::string backup = UpdateBackupPath(executablePath);
    // A backup that does not exist (ENOENT) is not an error, nor is a missing backup folder or a
    // file standing in its place (ENOTDIR). Anything else refuses the update, for example a folder
    // at the backup's path.
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        Refuse(kBackupDeleteMessage, backup + ": " + SystemReason());
    const std::string backupFolder = ExtractFilePath(backup);
    // EEXIST is accepted whatever holds the name. If a file holds it, the link below fails, and so
    // does the copy fallback.
    if (::mkdir(backupFolder.c_str(), 0777) != 0 && errno != EEXIST)
        Refuse(kBackupMessage, backupFolder + ": " + SystemReason());
    // A hard link keeps the old program without copying it. Where the link fails, a full copy with
    // the same mode is made, and on failure any partial backup is removed.
    if (::link(executablePath.c_str(), backup.c_str()) != 0 &&
        !CopyFile(executablePath, backup, current.st_mode)) {
        const std::string reason = SystemReason();
        ::unlink(backup.c_str());
        Refuse(kBackupMessage, backup + ": " + reason);
    }
    // rename replaces the executable in one step. If it fails, the executable was never touched,
    // so only the fresh backup is undone.
    if (::rename(newFile.Path().c_str(), executablePath.c_str()) != 0) {
        const std::string reason = SystemReason();
        ::unlink(backup.c_str()); // the executable was never moved: nothing to restore
        Refuse(kReplaceMessage, executablePath + ": " + reason);
    }
    newFile.Keep();
    SyncFolder(folder);
    return signer;
}

// ---------------------------------------------------------------------------------------

struct TUpdateInstallation::TShared
{
    // request, dispatch and events are written by the constructor before the thread starts, and
    // are only read afterwards.
    TUpdateInstallRequest request;
    TDispatch dispatch;
    TEvents events;

    // Guards destroyed, cancelled, installing and download between the interface thread and the
    // worker.
    std::mutex mutex;
    bool destroyed = false;  ///< no event may reach the owner any more
    bool cancelled = false;  ///< asked to cancel
    bool installing = false; ///< past the point where a cancel is heard
    // Points at the worker's downloader, which lives on the worker's stack, so that Cancel can
    // reach it. It is null outside that lifetime.
    TWinInetDownloader *download = nullptr;
    // Set when a progress event is queued, and cleared when that event runs on the interface
    // thread.
    std::atomic<bool> progressPending{false};
    std::thread thread;

    // Queues `work` for the interface thread, where it runs unless the owner is gone.
    void Post(std::function<void()> work, const std::shared_ptr<TShared> &self)
    {
        // The lambda holds `self`, so TShared stays alive until the queued work has run or been
        // dropped. `work` runs after the lock is released, so a handler may call Cancel, which
        // takes the same mutex.
        dispatch([self, work = std::move(work)] {
            {
                const std::lock_guard<std::mutex> lock(self->mutex);
                if (self->destroyed)
                    return;
            }
            work();
        });
    }
};

namespace {

// Runs on the worker thread: it downloads, installs through InstallUpdateFile, and at the end
// posts one finished event carrying whichever outcome the caught exceptions left.
void RunInstallation(const std::shared_ptr<TUpdateInstallation::TShared> &shared)
{
    using TShared = TUpdateInstallation::TShared;
    TShared &self = *shared;
    TUpdateInstallOutcome outcome;
    const auto post = [&](std::function<void()> work) { self.Post(std::move(work), shared); };
    try {
        TWinInetDownloader download;
        {
            // A Cancel that arrived before the downloader existed is applied here. From now on
            // Cancel reaches the downloader through self.download.
            const std::lock_guard<std::mutex> lock(self.mutex);
            if (self.cancelled)
                download.Cancel();
            self.download = &download;
        }
        // Declared after `download`, so it is destroyed first and clears the pointer before the
        // downloader goes away.
        struct TForget
        {
            TShared &self;
            ~TForget()
            {
                const std::lock_guard<std::mutex> lock(self.mutex);
                self.download = nullptr;
            }
        } forget{self};
        // Progress callback from the downloader: the received count is captured when the callback
        // runs, not read later when the queued event runs.
        download.SetOnProgress([&self, shared](TWinInetDownloader &sender) {
            // one progress event waits at a time: the interface thread is not flooded
            if (self.progressPending.exchange(true))
                return;
            const std::int64_t received = sender.ProgressDataSize();
            self.Post(
                [&self, received] {
                    // Cleared before the handler runs, so the next chunk may post again.
                    self.progressPending = false;
                    if (self.events.progress)
                        self.events.progress(received);
                },
                shared);
        });
        const int status = download.DownloadURL(self.request.url, self.request.timeOutMS);
        if (status != 200) {
            throw EUpdateRefused(
                FormatText("Error while downloading update (%d)", status),
                DownloadStatusMessage(self.request.url, status, download.StatusText()));
        }
        {
            const std::lock_guard<std::mutex> lock(self.mutex);
            // Cancel and installing are decided under one lock. A Cancel before this point ends
            // the attempt as ikCancelled; after it, Cancel does nothing and the installation runs
            // to its end.
            if (self.cancelled) {
                outcome.kind = TUpdateInstallOutcome::ikCancelled;
                throw EDownloadCancelled("cancelled");
            }
            self.installing = true;
        }
        // Each step text is copied into a std::u16string because the view passed to `step` lives
        // only for that call.
        outcome.signer =
            InstallUpdateFile(self.request.executablePath, download.Data(), self.request.hash,
                              self.request.key, [&](std::u16string_view text) {
                                  post([&self, stepText = std::u16string(text)] {
                                      if (self.events.step)
                                          self.events.step(stepText);
                                  });
                              });
        outcome.kind = TUpdateInstallOutcome::ikInstalled;
    } catch (const EDownloadCancelled &) {
        outcome.kind = TUpdateInstallOutcome::ikCancelled;
    } catch (const Exception &error) {
        outcome.kind = TUpdateInstallOutcome::ikFailed;
        outcome.message = Utf8ToUtf16(error.what());
        outcome.detail = Utf8ToUtf16(error.Cause());
    } catch (const std::exception &error) {
        outcome.kind = TUpdateInstallOutcome::ikFailed;
        outcome.message = Utf8ToUtf16(error.what());
    }
    // `outcome` is captured by copy, because this function has returned by the time the event
    // runs. Post drops the event if the owner was destroyed.
    post([&self, outcome] {
        if (self.events.finished)
            self.events.finished(outcome);
    });
}

} // namespace

// All of TShared is filled before the thread starts, so the worker never sees it half built. The
// thread holds its own shared pointer.
TUpdateInstallation::TUpdateInstallation(TUpdateInstallRequest request, TDispatch dispatch,
                                         TEvents events)
    : FShared(std::make_shared<TShared>())
{
    FShared->request = std::move(request);
    FShared->dispatch = std::move(dispatch);
    FShared->events = std::move(events);
    std::shared_ptr<TShared> shared = FShared;
    FShared->thread = std::thread([shared] { RunInstallation(shared); });
}

// destroyed is set first so that queued events are dropped. Then the download is cancelled and the
// thread joined. Once installing has begun, Cancel does nothing and the join waits for the
// installation to end.
TUpdateInstallation::~TUpdateInstallation()
{
    {
        const std::lock_guard<std::mutex> lock(FShared->mutex);
        FShared->destroyed = true;
    }
    Cancel();
    if (FShared->thread.joinable())
        FShared->thread.join();
}

// Sets cancelled even before a downloader exists. RunInstallation reads the flag when it publishes
// the downloader and again after the download.
void TUpdateInstallation::Cancel()
{
    const std::lock_guard<std::mutex> lock(FShared->mutex);
    if (FShared->installing)
        return;
    FShared->cancelled = true;
    if (FShared->download != nullptr)
        FShared->download->Cancel();
}

} // namespace qvb
