// Downloads over HTTP(S) with libcurl: the downloader object, the synchronous download of
// the update check and the download computed in the background as a future.
#pragma once

#include "base/UExceptions.h"
#include "services/UFutures.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvb {

/// A download that failed: the server could not be found or reached, the secure
/// connection failed, the connection was cut, the answer was too large. The message
/// names the address (without credentials) and says what to do; Cause() holds the
/// transfer library's own words.
class EDownloadError : public Exception
{
public:
    using Exception::Exception;
};

/// A download ended by TWinInetDownloader::Cancel.
class EDownloadCancelled : public EDownloadError
{
public:
    using EDownloadError::EDownloadError;
};

/// A body with its content type.
struct TContentData
{
    std::string MimeType; ///< the content type as received (for an upload: the type sent)
    std::string Data;     ///< the body bytes
    void Clear()
    {
        MimeType.clear();
        Data.clear();
    }
};

struct TInetDownloadResult
{
    std::u16string URL;
    std::int32_t StatusCode = 0; ///< 0 when no HTTP status was obtained
    TContentData ContentData;
};

/// A URL taken apart as the downloader connects with it.
struct TServerPortAuth
{
    std::u16string Server;
    int Port = 80;
    std::u16string Obj; ///< path and query, beginning with "/" (empty when the URL has none)
    std::u16string AuthUser;
    std::u16string AuthPass;
};

/// True when the URL begins with "https" (letters in any case).
bool IsSecureURL(std::u16string_view url);

/// Port 443 for a secure URL, else 80; the text after the first "//" (none: empty
/// server); from its first "/" on the object, before it the server part; "user:pass@"
/// in front of the server replaces `authUser` and `authPass`; ":digits" after the server
/// gives the port (kept when the digits form no number). A server in brackets ("[::1]")
/// keeps its colons.
TServerPortAuth ParseServerPortAuth(std::u16string_view url, std::u16string authUser = {},
                                    std::u16string authPass = {});

/// The URL as it may be shown: credentials in it replaced by "***".
std::string URLForMessages(std::u16string_view url);

/// "Mozilla/5.0 " + the executable's name without extension + "/" + the version text,
/// built once.
const std::u16string &DefaultUserAgent();

/// A message for a download that ended with an HTTP status other than 200 ("The server
/// answered 404 Not Found for "URL"."), or with no status at all.
std::string DownloadStatusMessage(std::u16string_view url, int statusCode,
                                  std::u16string_view statusText);

/// At most this many downloads talk to one server (host and port) at once; further ones
/// wait for a free connection within their time-out.
inline constexpr int kMaxConnectionsPerServer = 6;
/// Bodies are received in blocks of at most this size.
inline constexpr std::int64_t kDownloadBlockSize = 131072;
/// The largest body a downloader accepts unless told otherwise.
inline constexpr std::int64_t kDefaultMaxContentSize = std::int64_t{1} << 30;
/// Without a time-out of the caller: the whole transfer is still bounded by this, and a
/// connection that delivers nothing for kStallTimeOutMS is given up.
inline constexpr int kUnboundedDownloadCapMS = 3600 * 1000;
inline constexpr int kStallTimeOutMS = 60 * 1000;

/// One download at a time, used by one thread at a time. Not copyable.
class TWinInetDownloader
{
public:
    using TNotifyEvent = std::function<void(TWinInetDownloader &sender)>;

    TWinInetDownloader();
    TWinInetDownloader(const TWinInetDownloader &) = delete;
    TWinInetDownloader &operator=(const TWinInetDownloader &) = delete;
    ~TWinInetDownloader();

    /// Requests `url` with `aVerb` (empty: "GET", or "POST" when `uploadData` holds
    /// bytes) and reads the answer into ContentData, ContentSize, StatusCode, StatusText
    /// and ResponseRawHeaders; returns the status code. Any HTTP status is returned, 404
    /// and 500 included. `timeOutMS` bounds the whole request: 0 (and any negative value)
    /// sets no time-out of the caller's. When the time-out passes the status is 0, the
    /// bytes read so far stay in Data and StatusText says what happened; the same for a
    /// URL that names no server or an impossible port. Raises EDownloadError when the
    /// server cannot be found or reached, the secure connection fails, the connection is
    /// cut or the body exceeds MaxContentSize; an exception of OnProgress ends the
    /// download and is raised again here.
    int DownloadURL(const std::u16string &url, int timeOutMS, const std::u16string &aVerb,
                    const TContentData &uploadData);
    int DownloadURL(const std::u16string &url, int timeOutMS);

    /// The content type as text.
    std::u16string ContentTypeU() const;

    /// Ends the download in progress, from any thread, within about a second (a connection
    /// being made or an answer being read alike): DownloadURL then raises
    /// EDownloadCancelled. A cancelled downloader stays cancelled: a later DownloadURL
    /// raises at once, so a cancel that comes before the download starts is not lost.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled.load(); }

    const std::u16string &UserAgent() const { return FUserAgent; }
    void SetUserAgent(std::u16string value) { FUserAgent = std::move(value); }
    const std::u16string &Referrer() const { return FReferrer; }
    void SetReferrer(std::u16string value) { FReferrer = std::move(value); }
    /// Bytes received so far; 0 outside a download (readable from any thread).
    std::int64_t ProgressDataSize() const { return FProgressDataSize.load(); }
    const TContentData &ContentData() const { return FContentData; }
    const std::string &Data() const { return FContentData.Data; }
    const std::string &ContentType() const { return FContentData.MimeType; }
    /// The Content-Length header (with decoding: the size before decoding); 0 when absent.
    std::int64_t ContentSize() const { return FContentSize; }
    int StatusCode() const { return FStatusCode; }
    const std::u16string &StatusText() const { return FStatusText; }
    bool BypassProxy() const { return FBypassProxy; }
    void SetBypassProxy(bool value) { FBypassProxy = value; }
    const std::u16string &ProxyUser() const { return FProxyUser; }
    void SetProxyUser(std::u16string value) { FProxyUser = std::move(value); }
    const std::u16string &ProxyPass() const { return FProxyPass; }
    void SetProxyPass(std::u16string value) { FProxyPass = std::move(value); }
    const std::u16string &AuthUser() const { return FAuthUser; }
    void SetAuthUser(std::u16string value) { FAuthUser = std::move(value); }
    const std::u16string &AuthPass() const { return FAuthPass; }
    void SetAuthPass(std::u16string value) { FAuthPass = std::move(value); }
    bool HttpDecoding() const { return FHttpDecoding; }
    void SetHttpDecoding(bool value) { FHttpDecoding = value; }
    const TNotifyEvent &OnProgress() const { return FOnProgress; }
    void SetOnProgress(TNotifyEvent handler) { FOnProgress = std::move(handler); }
    /// Extra request header lines ("Name: value"), sent as they are.
    std::vector<std::u16string> &AdditionnalHeaders() { return FAdditionalHeaders; }
    /// The final answer's status line and header lines.
    const std::vector<std::u16string> &ResponseRawHeaders() const { return FResponseRawHeaders; }
    /// The largest body accepted (after decoding); larger ones fail with EDownloadError.
    std::int64_t MaxContentSize() const { return FMaxContentSize; }
    void SetMaxContentSize(std::int64_t value) { FMaxContentSize = value; }

private:
    friend struct TDownloadCallbacks;

    std::u16string FUserAgent;
    std::u16string FReferrer;
    std::atomic<std::int64_t> FProgressDataSize{0};
    TContentData FContentData;
    std::int64_t FContentSize = 0;
    int FStatusCode = 0;
    std::u16string FStatusText;
    bool FBypassProxy = false;
    std::u16string FProxyUser;
    std::u16string FProxyPass;
    std::u16string FAuthUser;
    std::u16string FAuthPass;
    bool FHttpDecoding = true;
    TNotifyEvent FOnProgress;
    std::vector<std::u16string> FAdditionalHeaders;
    std::vector<std::u16string> FResponseRawHeaders;
    std::int64_t FMaxContentSize = kDefaultMaxContentSize;

    // the request in progress
    std::vector<std::string> FHeaderLines; ///< the current answer's raw lines
    std::exception_ptr FCallbackError;
    void *FCurl = nullptr; ///< the transfer's handle while it runs
    bool FTooLarge = false;
    std::atomic<bool> FCancelled{false};
};

/// Options of FutureWinInetDownload.
inline constexpr int kDownloadBypassProxy = 1; ///< bit 0
inline constexpr int kDownloadOwnThread = 2;   ///< bit 1: a thread of its own, not the pool

/// Downloads `url` with GET. At 0 or 15000 ms and above (and below 0), on the calling
/// thread: errors are raised. From 1 to 14999 ms the download runs on a thread of its
/// own with a time-out of 15000 ms, and this call waits for it `timeOutMS`: when the
/// wait runs out or the download fails, the result has status 0 and no content; the
/// background download goes on until its own time-out and its result is dropped.
TInetDownloadResult WinInetDownload(const std::u16string &url, bool bypassProxy, int timeOutMS);

/// Starts WinInetDownload(url, options bit 0, max(timeOutMS, 15000)) on the worker pool or,
/// with kDownloadOwnThread, on a thread of its own. A failure reaches the waiter as
/// EFuturesException ("AsyncSet failed") with the download's error nested inside.
Future<TInetDownloadResult> FutureWinInetDownload(const std::u16string &url, int options,
                                                  int timeOutMS);

} // namespace qvb
