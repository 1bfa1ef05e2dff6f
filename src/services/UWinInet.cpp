// The downloader over libcurl. Every transfer has its own easy handle; certificates are
// verified with the library's defaults, and only HTTP and HTTPS are spoken, redirects
// included.
#include "services/UWinInet.h"

#include "base/UMessageText.h"
#include "base/UText.h"
#include "services/UFileUtils.h"
#include "services/UVersion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <curl/curl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qvb {

namespace {

using TClock = std::chrono::steady_clock;

// Given to the library as its redirect limit and quoted in the matching message.
constexpr int kMaxRedirections = 10;
// Content types are cut to this many bytes.
constexpr std::size_t kMaxContentTypeBytes = 255;
// For a shorter positive time-out only the caller's wait is that short, while the transfer itself
// gets this long; see WinInetDownload.
constexpr int kBackgroundTimeOutMS = 15000; // the least time a background download gets

// The function-local static runs curl_global_init once per process, and the language makes that
// first run thread-safe; a failure is kept and thrown again on every later call.
void StartCurl()
{
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK)
        throw EDownloadError("The transfer library could not be started",
                             curl_easy_strerror(started));
}

// Only the text is folded to lower case, and only A to Z, so the prefix must already be lower
// case.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Folds both sides with std::tolower, byte by byte.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Header lines and verbs go out as bytes; a line break in them would start a line of
// someone else's choosing.
std::string CheckedRequestBytes(std::string bytes, const char *what)
{
    // The three-byte view includes the NUL, at which a plain C string literal would end; a NUL in
    // the bytes would cut them short when they are handed to the library as a C string.
    if (bytes.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw EDownloadError(FormatText("The request %s \"%s\" holds a line break: it is not sent",
                                        what, MessagePath(bytes).c_str()));
    return bytes;
}

// Converts to the ANSI code page first, then checks the bytes that will go out.
std::string RequestBytes(std::u16string_view text, const char *what)
{
    return CheckedRequestBytes(Utf16ToAnsi(text), what);
}

// At most kMaxConnectionsPerServer transfers to one server at once, for the whole process.
class TServerSlot
{
public:
    // The key names the scheme, host and port, so HTTP and HTTPS to one host are counted apart.
    explicit TServerSlot(std::string key)
        : FKey(std::move(key))
    {}
    TServerSlot(const TServerSlot &) = delete;
    TServerSlot &operator=(const TServerSlot &) = delete;
    // Gives the slot back only when Acquire took it. The count is erased at zero, so the map holds
    // only servers in use, and waiters are woken after the lock is dropped.
    ~TServerSlot()
    {
        if (!FHeld)
            return;
        TShared &shared = Shared();
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            if (--shared.inUse[FKey] == 0)
                shared.inUse.erase(FKey);
        }
        shared.freed.notify_all();
    }

    /// False when the deadline passes first.
    bool Acquire(std::optional<TClock::time_point> deadline)
    {
        TShared &shared = Shared();
        std::unique_lock<std::mutex> lock(shared.mutex);
        // The predicate form of wait checks the count again after each wake-up, so a spurious
        // wake-up cannot push the count past kMaxConnectionsPerServer.
        const auto free = [&] { return shared.inUse[FKey] < kMaxConnectionsPerServer; };
        if (deadline) {
            if (!shared.freed.wait_until(lock, *deadline, free))
                return false;
        } else {
            shared.freed.wait(lock, free);
        }
        // The count grows under the same lock the predicate checked, so no other thread can take
        // the last place in between.
        ++shared.inUse[FKey];
        FHeld = true;
        return true;
    }

private:
    struct TShared
    {
        std::mutex mutex;
        std::condition_variable freed;
        std::map<std::string, int> inUse;
    };
    // never destroyed: a background download may end after the static objects are gone
    static TShared &Shared()
    {
        // A heap object that is never deleted outlives exit, unlike a plain static.
        static auto *shared = new TShared;
        return *shared;
    }

    std::string FKey;
    bool FHeld = false;
};

struct TCurlDeleter
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct TSlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

// curl_slist_append returns the head of the list, which is the same pointer when the list is not
// empty; release comes first so that reset does not free the very list it is handed back.
void Append(TSlist &list, const std::string &line)
{
    curl_slist *grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr)
        throw std::bad_alloc();
    (void)list.release(); // now owned by `grown`
    list.reset(grown);
}

// Every option goes through here, so an option the library refuses stops the request with the
// library's reason instead of letting a different request run.
template <class T> void SetOption(CURL *curl, CURLoption option, T value)
{
    const CURLcode result = curl_easy_setopt(curl, option, value);
    if (result != CURLE_OK)
        throw EDownloadError("The transfer library refused an option of the request",
                             curl_easy_strerror(result));
}

std::string CannotDownload(std::u16string_view url, const std::string &reason)
{
    return "Cannot download \"" + URLForMessages(url) + "\": " + reason;
}

// Groups the TLS-related codes so that FailureReason can give one message for all of them.
bool IsSecureConnectionError(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return true;
    default:
        return false;
    }
}

// What the user reads when a transfer failed with `code`.
std::string FailureReason(CURLcode code, const TServerPortAuth &target, std::int64_t received,
                          std::int64_t maxContentSize)
{
    const std::string server = MessageName(target.Server);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the server \"" + server +
               "\" was not found. Check the address and the network connection";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "the proxy server was not found. Check the proxy settings";
    case CURLE_COULDNT_CONNECT:
        return FormatText("no connection could be made to %s port %d (refused or unreachable). "
                          "Check that the server is running and that the address is right",
                          server.c_str(), target.Port);
    // These codes mean the connection broke during the answer, so the count of bytes already
    // received is quoted.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return FormatText("the connection was cut after %lld bytes of the answer. Try again later",
                          static_cast<long long>(received));
    case CURLE_FILESIZE_EXCEEDED:
        return FormatText("the answer is larger than the limit of %lld bytes",
                          static_cast<long long>(maxContentSize));
    case CURLE_TOO_MANY_REDIRECTS:
        return FormatText("the server redirected more than %d times", kMaxRedirections);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "the server redirected to an address that is neither HTTP nor HTTPS";
    case CURLE_URL_MALFORMAT:
        return "the address is not valid. Check how it is written";
    case CURLE_WEIRD_SERVER_REPLY:
        return "the server's answer is not HTTP. Check the address and the port";
    case CURLE_BAD_CONTENT_ENCODING:
        return "the compressed answer is damaged. Try again later";
    case CURLE_LOGIN_DENIED:
        return "the credentials were refused";
    default:
        if (IsSecureConnectionError(code))
            return "the secure connection failed: the server's certificate is not trusted for "
                   "this address or the TLS handshake failed. Check the address, the system's "
                   "date and its certificates";
        // Any other code falls back to the library's own text.
        return std::string(curl_easy_strerror(code)) + ". Try again later";
    }
}

} // namespace

// The transfer library's callbacks: C code calls them, so nothing may escape them; an
// exception is kept and the transfer aborted.
struct TDownloadCallbacks
{
    // The library calls this once per header line, the status line included, with size*count bytes
    // that are not NUL-terminated; returning anything but that count aborts the transfer.
    static std::size_t OnHeader(char *bytes, std::size_t size, std::size_t count, void *user)
    {
        auto &self = *static_cast<TWinInetDownloader *>(user);
        const std::size_t length = size * count;
        try {
            std::string_view line(bytes, length);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            if (line.starts_with("HTTP/"))
                self.FHeaderLines.clear(); // a new answer: a redirect, a challenge, a 100
            // Empty lines, such as the blank line that ends the headers, are not kept.
            if (!line.empty())
                self.FHeaderLines.emplace_back(line);
        } catch (...) {
            self.FCallbackError = std::current_exception();
            return 0;
        }
        return length;
    }

    static std::size_t OnBody(char *bytes, std::size_t size, std::size_t count, void *user)
    {
        auto &self = *static_cast<TWinInetDownloader *>(user);
        const std::size_t length = size * count;
        std::string &data = self.FContentData.Data;
        // The check subtracts rather than adds, so a large chunk cannot overflow it. With a limit
        // of 1000 and 900 bytes held, a 200-byte chunk is more than the 100 left: FTooLarge is set
        // and the 0 returned aborts the transfer.
        if (static_cast<std::int64_t>(length) >
            self.FMaxContentSize - static_cast<std::int64_t>(data.size())) {
            self.FTooLarge = true;
            return 0;
        }
        try {
            if (data.empty()) {
                // one allocation for a body of announced length (already held to the limit)
                curl_off_t announced = -1;
                if (curl_easy_getinfo(self.FCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                        CURLE_OK &&
                    announced > 0 && announced <= self.FMaxContentSize)
                    data.reserve(static_cast<std::size_t>(announced));
            }
            data.append(bytes, length);
            // The size is stored before FOnProgress runs, so the handler sees the bytes just
            // added.
            self.FProgressDataSize = static_cast<std::int64_t>(data.size());
            if (self.FOnProgress)
                self.FOnProgress(self);
        } catch (...) {
            self.FCallbackError = std::current_exception();
            return 0;
        }
        return length;
    }

    // Called often while the transfer runs, also while nothing arrives.
    static int OnTransferInfo(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which DownloadURL
        // turns into EDownloadCancelled when FCancelled is set.
        return static_cast<TWinInetDownloader *>(user)->FCancelled.load() ? 1 : 0;
    }
};

bool IsSecureURL(std::u16string_view url)
{
    // Any URL that starts with "https", in any case, counts as secure.
    return StartsWithNoCase(url, u"https");
}

TServerPortAuth ParseServerPortAuth(std::u16string_view url, std::u16string authUser,
                                    std::u16string authPass)
{
    TServerPortAuth result;
    result.Port = IsSecureURL(url) ? 443 : 80;
    result.AuthUser = std::move(authUser);
    result.AuthPass = std::move(authPass);
    const std::size_t slashes = url.find(u"//");
    if (slashes == std::u16string_view::npos)
        return result;
    std::u16string_view rest = url.substr(slashes + 2);
    const std::size_t slash = rest.find(u'/');
    std::u16string_view server = rest.substr(0, slash);
    if (slash != std::u16string_view::npos)
        result.Obj = rest.substr(slash);
    // The credentials run up to the first '@' of the server part: the user name up to the first
    // ':', the password after it.
    const std::size_t at = server.find(u'@');
    if (at != std::u16string_view::npos) {
        const std::u16string_view credentials = server.substr(0, at);
        const std::size_t colon = credentials.find(u':');
        result.AuthUser = credentials.substr(0, colon);
        result.AuthPass =
            colon == std::u16string_view::npos ? std::u16string() : credentials.substr(colon + 1);
        server = server.substr(at + 1);
    }
    std::size_t portColon = server.find(u':');
    // For a bracketed IPv6 address the port colon is searched for only after ']', so the colons
    // inside the address do not count; without ']' there is no port.
    if (server.starts_with(u'[')) {
        const std::size_t close = server.find(u']');
        portColon = close == std::u16string_view::npos ? close : server.find(u':', close);
    }
    if (portColon != std::u16string_view::npos) {
        const std::string digits = Utf16ToUtf8(server.substr(portColon + 1));
        int port = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // Digits that do not parse in full leave the scheme's default port, but the server is
        // still cut at the colon; a number out of range, such as 99999, is kept here and refused
        // by DownloadURL.
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            result.Port = port;
        server = server.substr(0, portColon);
    }
    result.Server = server;
    return result;
}

std::string URLForMessages(std::u16string_view url)
{
    const std::size_t slashes = url.find(u"//");
    if (slashes != std::u16string_view::npos) {
        const std::size_t serverStart = slashes + 2;
        const std::size_t serverEnd = url.find(u'/', serverStart);
        // up to the last at sign, so no part of a password with one in it shows
        const std::size_t at = url.substr(serverStart, serverEnd - serverStart).rfind(u'@');
        if (at != std::u16string_view::npos) {
            const std::u16string shown = std::u16string(url.substr(0, serverStart)) + u"***" +
                                         std::u16string(url.substr(serverStart + at));
            return MessageName(shown);
        }
    }
    return MessageName(url);
}

const std::u16string &DefaultUserAgent()
{
    // Built on the first call and never destroyed, giving "Mozilla/5.0 NAME/VERSION" from the
    // executable's file name without extension and the version text.
    static const auto *agent = new std::u16string(
        u"Mozilla/5.0 " + Utf8ToUtf16(std::filesystem::path(ExecutablePath()).stem().string()) +
        u"/" + ApplicationVersionText());
    return *agent;
}

std::string DownloadStatusMessage(std::u16string_view url, int statusCode,
                                  std::u16string_view statusText)
{
    std::string message;
    // Status 0 means no HTTP answer was obtained; statusText then carries the reason, if any.
    if (statusCode == 0) {
        message.append("No answer was obtained from \"").append(URLForMessages(url)).append("\"");
        if (statusText.empty())
            message.append(".");
        else
            message.append(": ").append(MessageName(statusText));
        return message;
    }
    message.append("The server answered ").append(std::to_string(statusCode));
    if (!statusText.empty())
        message.append(" ").append(MessageName(statusText));
    message.append(" for \"").append(URLForMessages(url)).append("\".");
    return message;
}

TWinInetDownloader::TWinInetDownloader()
    : FUserAgent(DefaultUserAgent())
{}

TWinInetDownloader::~TWinInetDownloader() = default;

int TWinInetDownloader::DownloadURL(const std::u16string &url, int timeOutMS)
{
    return DownloadURL(url, timeOutMS, {}, {});
}

// Clears the results of the previous call, checks the request, builds a new easy handle, waits for
// a server slot, runs the transfer and then reads the status, content type and headers. Failures
// to get any answer in time return 0 with FStatusText set; other failures throw EDownloadError,
// and cancellation throws EDownloadCancelled.
int TWinInetDownloader::DownloadURL(const std::u16string &url, int timeOutMS,
                                    const std::u16string &aVerb, const TContentData &uploadData)
{
    FProgressDataSize = 0;
    FContentData.Clear();
    FContentSize = 0;
    FStatusCode = 0;
    FStatusText.clear();
    FResponseRawHeaders.clear();
    FHeaderLines.clear();
    FCallbackError = nullptr;
    FTooLarge = false;
    const auto cancelled = [&] {
        return EDownloadCancelled("The download of \"" + URLForMessages(url) + "\" was cancelled.");
    };
    if (FCancelled)
        throw cancelled();
    // Sets FProgressDataSize back to 0 on every way out, return or throw, so a finished or failed
    // download shows no progress.
    struct TProgressReset
    {
        std::atomic<std::int64_t> &size;
        ~TProgressReset() { size = 0; }
    } progressReset{FProgressDataSize};

    // No cache here, so a negative time-out is simply none.
    std::optional<TClock::time_point> deadline;
    // A time-out of zero or less sets no deadline.
    if (timeOutMS > 0)
        deadline = TClock::now() + std::chrono::milliseconds(timeOutMS);
    // The method given, or POST when there is upload data and GET otherwise; it is then checked
    // for line breaks, blanks, tabs and emptiness.
    const std::string verb = RequestBytes(
        !aVerb.empty() ? aVerb : (uploadData.Data.empty() ? u"GET" : u"POST"), "method");
    if (verb.empty() || verb.find_first_of(" \t") != std::string::npos)
        throw EDownloadError("The request method \"" + verb + "\" is not valid");

    const TServerPortAuth target = ParseServerPortAuth(url, FAuthUser, FAuthPass);
    // An address without a server, or with a port that does not exist, is reported as status 0
    // with a text instead of being thrown.
    if (target.Server.empty()) {
        FStatusText = Utf8ToUtf16("The address \"" + URLForMessages(url) + "\" names no server.");
        return 0;
    }
    if (target.Port < 1 || target.Port > 65535) {
        FStatusText =
            Utf8ToUtf16(FormatText("The address \"%s\" names port %d, which does not exist.",
                                   URLForMessages(url).c_str(), target.Port));
        return 0;
    }
    const bool secure = IsSecureURL(url);
    const std::string host = Utf16ToUtf8(target.Server);
    // The URL is rebuilt from the parsed parts, so credentials go to the library as user name and
    // password instead of inside the URL, and a missing path becomes "/".
    const std::string requestURL =
        std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(target.Port) +
        (target.Obj.empty() ? std::string("/") : Utf16ToUtf8(target.Obj));

    StartCurl();
    TCurlHandle handle(curl_easy_init());
    if (!handle)
        throw EDownloadError(CannotDownload(url, "the transfer could not be set up"));
    CURL *curl = handle.get();
    // FCurl lets OnBody ask for the announced length during the transfer.
    FCurl = curl;
    // The library writes its detailed message here; after the transfer it becomes the detail of
    // the error.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    SetOption(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    SetOption(curl, CURLOPT_URL, requestURL.c_str());
    SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps the library from using signals for its time-outs, which matters when transfers run on
    // several threads.
    SetOption(curl, CURLOPT_NOSIGNAL, 1L);
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirections));
    SetOption(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadBlockSize));
    SetOption(curl, CURLOPT_MAXFILESIZE_LARGE,
              static_cast<curl_off_t>(std::max<std::int64_t>(FMaxContentSize, 0)));
    // Together with the next option: a transfer slower than 1 byte per second for
    // kStallTimeOutMS/1000 seconds is aborted as timed out.
    SetOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    SetOption(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kStallTimeOutMS / 1000));

    const std::string userAgent = Utf16ToUtf8(FUserAgent);
    SetOption(curl, CURLOPT_USERAGENT, userAgent.c_str());
    const std::string referrer = RequestBytes(FReferrer, "referrer");
    if (!referrer.empty())
        SetOption(curl, CURLOPT_REFERER, referrer.c_str());

    std::string proxyUser;
    std::string proxyPass;
    if (FBypassProxy) {
        SetOption(curl, CURLOPT_PROXY, ""); // not even the environment's proxy
    } else {
        proxyUser = Utf16ToUtf8(FProxyUser);
        proxyPass = Utf16ToUtf8(FProxyPass);
        if (!proxyUser.empty())
            SetOption(curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        if (!proxyPass.empty())
            SetOption(curl, CURLOPT_PROXYPASSWORD, proxyPass.c_str());
    }
    const std::string authUser = Utf16ToUtf8(target.AuthUser);
    const std::string authPass = Utf16ToUtf8(target.AuthPass);
    if (!authUser.empty() || !authPass.empty()) {
        SetOption(curl, CURLOPT_USERNAME, authUser.c_str());
        SetOption(curl, CURLOPT_PASSWORD, authPass.c_str());
        // CURLAUTH_ANY lets the library choose whichever scheme the server offers.
        SetOption(curl, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
    if (FHttpDecoding)
        SetOption(curl, CURLOPT_ACCEPT_ENCODING, "gzip,deflate");

    TSlist headers;
    for (const std::u16string &line : FAdditionalHeaders)
        Append(headers, RequestBytes(line, "header line"));
    if (verb == "HEAD") {
        SetOption(curl, CURLOPT_NOBODY, 1L);
    } else if (verb != "GET" || !uploadData.Data.empty()) {
        SetOption(curl, CURLOPT_POSTFIELDS, uploadData.Data.data());
        SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(uploadData.Data.size()));
        if (verb != "POST")
            SetOption(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
        // the type given, or none (not the form type the library would add)
        const std::string type = CheckedRequestBytes(uploadData.MimeType, "content type");
        // A MimeType with a ':' is taken as a whole header line; "Content-Type:" with no value
        // removes the library's own header.
        if (type.find(':') != std::string::npos)
            Append(headers, type);
        else
            Append(headers, type.empty() ? "Content-Type:" : "Content-Type: " + type);
        // An empty "Expect:" stops the library from sending "Expect: 100-continue" and waiting for
        // the server before the body.
        Append(headers, "Expect:");
    }
    // The library does not copy the list, so headers must live until the transfer is done, as it
    // does until the function returns.
    if (headers)
        SetOption(curl, CURLOPT_HTTPHEADER, headers.get());
    SetOption(curl, CURLOPT_HEADERFUNCTION, &TDownloadCallbacks::OnHeader);
    // `this` is the user pointer of all three callbacks, which cast it back to the downloader.
    SetOption(curl, CURLOPT_HEADERDATA, static_cast<void *>(this));
    SetOption(curl, CURLOPT_WRITEFUNCTION, &TDownloadCallbacks::OnBody);
    SetOption(curl, CURLOPT_WRITEDATA, static_cast<void *>(this));
    SetOption(curl, CURLOPT_XFERINFOFUNCTION, &TDownloadCallbacks::OnTransferInfo);
    SetOption(curl, CURLOPT_XFERINFODATA, static_cast<void *>(this));
    // Unless progress is turned on, the transfer-info callback, and with it cancellation, never
    // runs.
    SetOption(curl, CURLOPT_NOPROGRESS, 0L);

    const auto timedOut = [&] {
        FContentData.MimeType.clear();
        FStatusText = Utf8ToUtf16(FormatText("No complete answer from \"%s\" within %d ms.",
                                             URLForMessages(url).c_str(), timeOutMS));
        return 0;
    };
    // The wait for a slot counts against the same deadline, and the time left after it bounds both
    // the connection and the whole transfer: 5000 ms given and 2000 ms spent waiting leave 3000 ms
    // for each.
    TServerSlot slot(std::string(secure ? "https:" : "http:") + host + ":" +
                     std::to_string(target.Port));
    if (!slot.Acquire(deadline))
        return timedOut();
    long totalMS = kUnboundedDownloadCapMS;
    if (deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - TClock::now());
        if (left.count() <= 0)
            return timedOut();
        totalMS = static_cast<long>(left.count());
        SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, totalMS);
    } else {
        // Without a deadline a connection may take kStallTimeOutMS, and the whole transfer up to
        // kUnboundedDownloadCapMS.
        SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kStallTimeOutMS));
    }
    SetOption(curl, CURLOPT_TIMEOUT_MS, totalMS);

    const CURLcode result = curl_easy_perform(curl);
    FCurl = nullptr;
    // A callback's exception is thrown first, since the abort it caused would otherwise show as a
    // library error.
    if (FCallbackError)
        std::rethrow_exception(FCallbackError);
    // An abort counts as cancelled only when FCancelled is set.
    if (result == CURLE_ABORTED_BY_CALLBACK && FCancelled)
        throw cancelled();
    const std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
    // Time-outs never throw: with a deadline they read as no complete answer, without one as a
    // stall or the cap; the content type is dropped and the status stays 0.
    if (result == CURLE_OPERATION_TIMEDOUT) {
        if (!deadline) // stalled, or past the cap of a transfer without a time-out
            FStatusText = Utf8ToUtf16(CannotDownload(url, detail));
        else
            timedOut();
        FContentData.MimeType.clear();
        return 0;
    }
    if (result != CURLE_OK) {
        // OnBody's abort for size shows as a write error, so FTooLarge chooses the size message
        // instead.
        const CURLcode reason = FTooLarge ? CURLE_FILESIZE_EXCEEDED : result;
        throw EDownloadError(
            CannotDownload(url, FailureReason(reason, target,
                                              static_cast<std::int64_t>(FContentData.Data.size()),
                                              FMaxContentSize)) +
                ".",
            detail);
    }

    long status = 0;
    // The code of the last answer, after any redirects.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    FStatusCode = static_cast<int>(status);
    const char *contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        FContentData.MimeType = std::string(contentType).substr(0, kMaxContentTypeBytes);
    for (const std::string &line : FHeaderLines) {
        FResponseRawHeaders.push_back(AnsiToUtf16(line));
        // "content-length:" is 15 bytes long. When the line appears more than once the last one
        // wins, and a value that is not a whole nonnegative number gives 0.
        if (StartsWithNoCase(line, "content-length:")) {
            std::string_view value = std::string_view(line).substr(15);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            std::int64_t size = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), size);
            FContentSize =
                error == std::errc() && end == value.data() + value.size() && size >= 0 ? size : 0;
        }
    }
    // "HTTP/2 200", with no text after the code, has no second blank, so FStatusText stays empty.
    if (!FHeaderLines.empty() && FHeaderLines.front().starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the text after the code
        const std::string &line = FHeaderLines.front();
        const std::size_t code = line.find(' ');
        const std::size_t text = code == std::string::npos ? code : line.find(' ', code + 1);
        if (text != std::string::npos)
            FStatusText = AnsiToUtf16(std::string_view(line).substr(text + 1));
    }
    return FStatusCode;
}

std::u16string TWinInetDownloader::ContentTypeU() const
{
    return AnsiToUtf16(FContentData.MimeType);
}

TInetDownloadResult WinInetDownload(const std::u16string &url, bool bypassProxy, int timeOutMS)
{
    // Time-outs of zero or less, or of at least kBackgroundTimeOutMS, run here on the calling
    // thread, and their errors reach the caller.
    if (timeOutMS <= 0 || timeOutMS >= kBackgroundTimeOutMS) {
        TWinInetDownloader downloader;
        downloader.SetBypassProxy(bypassProxy);
        downloader.DownloadURL(url, timeOutMS);
        return {url, downloader.StatusCode(), downloader.ContentData()};
    }
    try {
        // For a shorter wait the download runs on its own thread with at least
        // kBackgroundTimeOutMS, and only the wait lasts timeOutMS. The job calls WinInetDownload
        // with that longer time-out, so it takes the branch above and goes no deeper.
        const Future<TInetDownloadResult> download = FutureWinInetDownload(
            url, kDownloadOwnThread | (bypassProxy ? kDownloadBypassProxy : 0), timeOutMS);
        return download.WaitValue(timeOutMS);
    } catch (const std::exception &) {
        // a short wait reports every failure, the time-out included, as no answer
        return {url, 0, {}};
    }
}

Future<TInetDownloadResult> FutureWinInetDownload(const std::u16string &url, int options,
                                                  int timeOutMS)
{
    // A time-out of 3000 ms becomes 15000; any longer one is kept.
    const int backgroundTimeOut = std::max(timeOutMS, kBackgroundTimeOutMS);
    const bool bypassProxy = (options & kDownloadBypassProxy) != 0;
    std::function<TInetDownloadResult()> job = [url, bypassProxy, backgroundTimeOut] {
        return WinInetDownload(url, bypassProxy, backgroundTimeOut);
    };
    Future<TInetDownloadResult> download;
    // kDownloadOwnThread chooses AsyncSetImmediate, otherwise AsyncSet runs the job.
    if ((options & kDownloadOwnThread) != 0)
        download.AsyncSetImmediate(std::move(job));
    else
        download.AsyncSet(std::move(job));
    return download;
}

} // namespace qvb
