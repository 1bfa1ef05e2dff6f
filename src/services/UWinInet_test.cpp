// Downloads against a real HTTP server on 127.0.0.1 that each test starts.
#include "base/UText.h"
#include "services/UExceptionInfo.h"
#include "services/UVersion.h"
#include "services/UWinInet.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

// The test servers' library is not built with ThreadSanitizer, so it cannot see the
// hand-over between its own threads; what it reports inside that library is not ours.
extern "C" const char *__tsan_default_suppressions()
{
    // The pattern matches reports by the shared library's name, so races that ThreadSanitizer
    // finds in this test program or in the downloader are still reported.
    return "race:libcpp-httplib.so\n";
}

namespace qvb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Packs the text into gzip format with one deflate call. The output buffer is sized up front from
// deflateBound plus a margin, so the single Z_FINISH call can end the stream. EXPECT is used
// rather than ASSERT because gtest's ASSERT macros only work in functions that return void.
std::string Gzip(const std::string &plain)
{
    z_stream stream{};
    // A windowBits of 15 + 16 makes zlib write a gzip header and trailer instead of the zlib
    // wrapper, which is the format an answer with Content-Encoding: gzip carries. The level is 6
    // and the memLevel is 8.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&stream, plain.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // total_out counts the bytes actually produced, so the unused part of the bound is cut off.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, so bind lets the kernel choose a free port.
    // getsockname reads that port back. The socket is closed without ever calling listen, so
    // connections to the port are refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // ntohs turns the port from network byte order back into a host int.
    return ntohs(address.sin_port);
}

// Returns what() of a std::exception thrown by the action, or "no error" if nothing is thrown.
// Exceptions of other types pass through to the test.
std::string ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no error";
}

// Repetitive text of just over 200000 bytes: the loop stops at the first line that brings the size
// to 200000 or more. It compresses well enough for CompressedAnswerDecodedOnlyWhenAsked to check
// that the packed size is under a quarter of it.
const std::string kPlain = [] {
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "line " + std::to_string(i) + " of the answer\n";
    return text;
}();
// 3 × 131072 + 1000 = 394216 bytes: a body of more than three 131072-byte pieces, used by the
// progress tests.
constexpr std::size_t kBlocksBody = 3 * 131072 + 1000;

// The server of one test, with the pages the tests ask for.
class Download : public ::testing::Test
{
protected:
    // Each test gets its own server on a fresh port, listening before the test body runs.
    Download() { Start(FServer); }

    // Release comes first: it wakes the handlers blocked in /slow and /count, so stop() and the
    // joins do not wait out their 10 s caps. Background downloads are then awaited, so that none
    // outlives this fixture's server, mutex or condition variable.
    ~Download() override
    {
        Release();
        FServer.stop();
        if (FThread.joinable())
            FThread.join();
        // Only UntrustedCertificateIsRefused starts the secure server. A joinable thread is the
        // sign that FSecureServer exists.
        if (FSecureThread.joinable()) {
            FSecureServer->stop();
            FSecureThread.join();
        }
        // Waits up to 20 s for downloads that go on behind a caller who gave up on them, as in
        // ShortWaitGivesUpWithStatusZeroLongWaitRaises.
        TAsyncImmediateThread::WaitForAll(20s);
        if (!FCertDir.empty())
            fs::remove_all(FCertDir);
    }

    void Start(httplib::Server &server)
    {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        Routes(server);
        // bind_to_any_port lets the system pick a free port and returns a negative value on
        // failure, which the assertion below catches.
        FPort = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(FPort, 0);
        // The thread holds the server by reference, so the server must stay alive until the
        // destructor joins the thread.
        FThread = std::thread([&server] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
    }

    // Ends every wait of the slow and counting pages.
    void Release()
    {
        {
            // The flag is set under the mutex, so a handler between its predicate check and its
            // wait cannot miss the notification.
            const std::lock_guard<std::mutex> lock(FMutex);
            FReleased = true;
        }
        // notify_all is used because several /count handlers and the test thread can all be
        // waiting at once.
        FChanged.notify_all();
    }

    void Routes(httplib::Server &server)
    {
        // The charset in the content type is what AnswersStatusesAndHeaders expects back from
        // ContentType and ContentTypeU.
        server.Get("/text", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("hello", "text/plain; charset=utf-8");
        });
        server.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server.Get("/error", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("it broke", "text/plain");
        });
        server.Get("/redirect", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/text");
        });
        server.Get("/loop", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/loop");
        });
        // Records the Accept-Encoding each request sent, under FMutex because handlers run on
        // server threads while the test reads the value. The body is gzip-packed only when the
        // client asked for gzip.
        server.Get("/gzip", [this](const httplib::Request &req, httplib::Response &res) {
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FAcceptEncoding = req.get_header_value("Accept-Encoding");
            }
            if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(Gzip(kPlain), "application/octet-stream");
            } else {
                res.set_content(kPlain, "application/octet-stream");
            }
        });
        // Answers with the method, the body and six request headers, joined by "|". A header that
        // was not sent shows as an empty value. An example answer is
        // "GET||Content-Type=|Cookie=session=42|...".
        const auto echo = [](const httplib::Request &req, httplib::Response &res) {
            std::string text = req.method + "|" + req.body;
            for (const char *name :
                 {"Content-Type", "Cookie", "X-Extra", "Referer", "User-Agent", "Authorization"})
                text += std::string("|") + name + "=" + req.get_header_value(name);
            res.set_content(text, "text/plain");
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Get("/secret", [](const httplib::Request &req, httplib::Response &res) {
            // "u:p" in base64
            if (req.get_header_value("Authorization") == "Basic dTpw") {
                res.set_content("secret", "text/plain");
            } else {
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
                res.set_content("who are you", "text/plain");
            }
        });
        // Blocks until Release or for at most 10 s. wait_for gives up the mutex while waiting, so
        // other handlers and the test can still take it.
        server.Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            std::unique_lock<std::mutex> lock(FMutex);
            FChanged.wait_for(lock, 10s, [&] { return FReleased; });
            res.set_content("slow", "text/plain");
        });
        // Counts handlers that are running at the same time and keeps the highest count. The
        // notify lets AtMostSixConnectionsToOneServer see each arrival. All of them then wait for
        // Release.
        server.Get("/count", [this](const httplib::Request &, httplib::Response &res) {
            std::unique_lock<std::mutex> lock(FMutex);
            // For example, the sixth concurrent arrival raises FConcurrent to 6, and
            // FMaxConcurrent becomes 6 if it was lower.
            FMaxConcurrent = std::max(++FConcurrent, FMaxConcurrent);
            FChanged.notify_all();
            FChanged.wait_for(lock, 10s, [&] { return FReleased; });
            --FConcurrent;
            res.set_content("counted", "text/plain");
        });
        // Announces a length of 1 << 20 = 1048576 bytes but writes one 65536-byte block. At offset
        // 65536 the provider returns false, so the answer ends after 65536 of the announced bytes,
        // which the expected message names.
        server.Get("/cut", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                         if (offset >= 65536)
                                             return false; // the connection is dropped
                                         const std::string block(65536, 'c');
                                         sink.write(block.data(), block.size());
                                         return true;
                                     });
        });
        // 4 << 20 bytes sent with a Content-Length, above the 1 << 20 limit that
        // FailuresRaiseMessagesThatNameTheAddress sets.
        server.Get("/big", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(4 << 20, 'b'), "application/octet-stream");
        });
        // The same 4 MiB sent in chunks with no Content-Length, so the size is only known by
        // counting bytes as they arrive.
        server.Get("/bigchunked", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t offset, httplib::DataSink &sink) {
                                                 // 4u << 20 = 4194304 bytes, which is 64 chunks of
                                                 // 65536 bytes, after which sink.done() ends the
                                                 // chunked body.
                                                 if (offset >= (4u << 20)) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string block(65536, 'b');
                                                 return sink.write(block.data(), block.size());
                                             });
        });
        server.Get("/blocks", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(kBlocksBody, 'k'), "application/octet-stream");
        });
    }

    // A port of 0 means this fixture's server. Any other port, such as one from ClosedPort, is
    // used as given. The address is returned as UTF-16, which is what the downloader takes.
    std::u16string URL(const std::string &path, int port = 0) const
    {
        return Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port != 0 ? port : FPort) + path);
    }

    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    // Guards FReleased, FAcceptEncoding, FConcurrent and FMaxConcurrent, which server threads and
    // the test thread share. FChanged is notified on Release and on each /count arrival.
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FReleased = false;
    std::string FAcceptEncoding;
    int FConcurrent = 0;
    int FMaxConcurrent = 0;
    // These three are set only by the certificate test. The destructor stops the server, joins its
    // thread and removes the directory.
    std::unique_ptr<httplib::SSLServer> FSecureServer;
    std::thread FSecureThread;
    fs::path FCertDir;
};

// 404 and 500 come back as a status, not as an exception. The redirect is followed, so only the
// final answer's status, text, body and header lines remain. ContentSize matches the body length
// here because decoding is off.
TEST_F(Download, AnswersStatusesAndHeaders)
{
    struct TCase
    {
        std::string path;
        int status;
        std::u16string statusText;
        std::string data;
    };
    for (const TCase &c :
         {TCase{"/text", 200, u"OK", "hello"}, TCase{"/missing", 404, u"Not Found", "no such page"},
          TCase{"/error", 500, u"Internal Server Error", "it broke"},
          TCase{"/redirect", 200, u"OK", "hello"}}) {
        TWinInetDownloader downloader;
        downloader.SetHttpDecoding(false); // the server would pack these texts
        EXPECT_EQ(downloader.DownloadURL(URL(c.path), 5000), c.status) << c.path;
        EXPECT_EQ(downloader.StatusCode(), c.status);
        EXPECT_EQ(downloader.StatusText(), c.statusText) << c.path;
        EXPECT_EQ(downloader.Data(), c.data);
        EXPECT_EQ(downloader.ContentSize(), static_cast<std::int64_t>(c.data.size()));
        // The progress size is back to 0 once a download has ended.
        EXPECT_EQ(downloader.ProgressDataSize(), 0);
        // the final answer's lines only, status line first
        ASSERT_FALSE(downloader.ResponseRawHeaders().empty());
        EXPECT_EQ(downloader.ResponseRawHeaders().front(),
                  u"HTTP/1.1 " + Utf8ToUtf16(std::to_string(c.status)) + u" " + c.statusText);
        EXPECT_EQ(
            std::count_if(downloader.ResponseRawHeaders().begin(),
                          downloader.ResponseRawHeaders().end(),
                          [](const std::u16string &line) { return line.starts_with(u"HTTP/"); }),
            1);
    }
    TWinInetDownloader downloader;
    // no cache here: a negative time-out is just none
    EXPECT_EQ(downloader.DownloadURL(URL("/text"), -1), 200);
    EXPECT_EQ(downloader.DownloadURL(URL("/text"), 0), 200);
    EXPECT_EQ(downloader.ContentType(), "text/plain; charset=utf-8");
    EXPECT_EQ(downloader.ContentTypeU(), u"text/plain; charset=utf-8");
    // a new download starts from nothing
    EXPECT_EQ(downloader.DownloadURL(URL("/missing"), 5000), 404);
    EXPECT_EQ(downloader.Data(), "no such page");
}

// With the default decoding, the downloader offers "gzip,deflate" and hands back the unpacked
// text. ContentSize still counts the packed bytes that were received. With decoding off, no
// Accept-Encoding is sent, so the server answers plain.
TEST_F(Download, CompressedAnswerDecodedOnlyWhenAsked)
{
    TWinInetDownloader decoding;
    EXPECT_EQ(decoding.DownloadURL(URL("/gzip"), 5000), 200);
    EXPECT_EQ(FAcceptEncoding, "gzip,deflate");
    EXPECT_EQ(decoding.Data(), kPlain);
    EXPECT_EQ(decoding.ContentSize(), static_cast<std::int64_t>(Gzip(kPlain).size()));
    EXPECT_LT(decoding.ContentSize(), static_cast<std::int64_t>(kPlain.size()) / 4);

    TWinInetDownloader plain;
    plain.SetHttpDecoding(false);
    EXPECT_EQ(plain.DownloadURL(URL("/gzip"), 5000), 200);
    // FAcceptEncoding is overwritten by each /gzip request, so an empty value shows that the
    // second request sent no such header.
    EXPECT_EQ(FAcceptEncoding, "");
    EXPECT_EQ(plain.Data(), kPlain);
    EXPECT_EQ(plain.ContentSize(), static_cast<std::int64_t>(kPlain.size()));
}

TEST_F(Download, RequestShape)
{
    // The default agent must be "Mozilla/5.0 ", then the test program's name, a slash and the
    // application version.
    const std::string agent = Utf16ToUtf8(DefaultUserAgent());
    EXPECT_EQ(agent,
              "Mozilla/5.0 qvb_services_download_tests/" + Utf16ToUtf8(ApplicationVersionText()));
    struct TCase
    {
        std::u16string verb;
        TContentData upload;
        std::string expected;
    };
    // An empty verb gives POST when there is upload data or a content type, and GET otherwise. A
    // leading "Content-Type: " in the upload's type is dropped, as the PUT case shows. A POST with
    // nothing to upload still goes out as POST.
    for (const TCase &c : {
             TCase{u"",
                   {"application/json", R"({"a":1})"},
                   R"(POST|{"a":1}|Content-Type=application/json)"},
             TCase{u"PUT", {"Content-Type: text/csv", "1;2"}, "PUT|1;2|Content-Type=text/csv"},
             TCase{u"", {"", ""}, "GET||Content-Type="},
             TCase{u"POST", {"", ""}, "POST||Content-Type="},
         }) {
        TWinInetDownloader downloader;
        // AdditionnalHeaders returns a reference, so assigning to it sets the extra header lines
        // in place.
        downloader.AdditionnalHeaders() = {u"Cookie: session=42", u"X-Extra: yes"};
        downloader.SetReferrer(u"http://example.test/from");
        EXPECT_EQ(downloader.DownloadURL(URL("/echo"), 5000, c.verb, c.upload), 200);
        EXPECT_EQ(downloader.Data(), c.expected +
                                         "|Cookie=session=42|X-Extra=yes|Referer=http://"
                                         "example.test/from|User-Agent=" +
                                         agent + "|Authorization=");
    }
}

// Without credentials the answer is 401. Credentials written in the URL take precedence over those
// set on the downloader. The downloader's own credentials are used when the URL has none.
TEST_F(Download, CredentialsFromTheURLOrTheDownloader)
{
    TWinInetDownloader anonymous;
    EXPECT_EQ(anonymous.DownloadURL(URL("/secret"), 5000), 401);

    TWinInetDownloader inURL;
    inURL.SetAuthUser(u"wrong");
    inURL.SetAuthPass(u"wrong");
    const std::u16string url =
        u"http://u:p@127.0.0.1:" + Utf8ToUtf16(std::to_string(FPort)) + u"/secret";
    EXPECT_EQ(inURL.DownloadURL(url, 5000), 200) << "the URL's credentials win";
    EXPECT_EQ(inURL.Data(), "secret");

    TWinInetDownloader properties;
    properties.SetAuthUser(u"u");
    properties.SetAuthPass(u"p");
    EXPECT_EQ(properties.DownloadURL(URL("/secret"), 5000), 200);
}

// /slow holds its answer until Release, so a 300 ms time-out ends the download with status 0 and a
// reason in StatusText instead of raising. The 290 to 3000 ms bounds leave room for timer slack.
// No headers arrived, so ContentType stays empty.
TEST_F(Download, TimeOutGivesStatusZeroAndKeepsWhatArrived)
{
    TWinInetDownloader downloader;
    const TClock::time_point start = TClock::now();
    EXPECT_EQ(downloader.DownloadURL(URL("/slow"), 300), 0);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(downloader.StatusCode(), 0);
    EXPECT_EQ(downloader.ContentType(), "");
    EXPECT_EQ(Utf16ToUtf8(downloader.StatusText()),
              "No complete answer from \"" + Utf16ToUtf8(URL("/slow")) + "\" within 300 ms.");
    EXPECT_EQ(downloader.ProgressDataSize(), 0);
}

// Each failure raises an exception whose message quotes the address with any credentials replaced
// by "***". Only the expected prefix is compared, so the second case checks just its start. The
// limit is kDefaultMaxContentSize, except for the two large answers, where it is 1048576 bytes.
TEST_F(Download, FailuresRaiseMessagesThatNameTheAddress)
{
    const int closed = ClosedPort();
    const std::string closedURL = "http://127.0.0.1:" + std::to_string(closed) + "/x";
    struct TCase
    {
        std::u16string url;
        std::string expected;
        std::int64_t limit = kDefaultMaxContentSize;
    };
    for (const TCase &c : {
             TCase{URL("/x", closed),
                   "Cannot download \"" + closedURL +
                       "\": no connection could be made to "
                       "127.0.0.1 port " +
                       std::to_string(closed) +
                       " (refused or unreachable). "
                       "Check that the server is running and that the address is right."},
             TCase{u"http://user:pw@127.0.0.1:" + Utf8ToUtf16(std::to_string(closed)) + u"/x",
                   "Cannot download \"http://***@127.0.0.1:" + std::to_string(closed) +
                       "/x\": no connection"},
             TCase{URL("/cut"), "Cannot download \"" + Utf16ToUtf8(URL("/cut")) +
                                    "\": the connection was cut after 65536 bytes of the "
                                    "answer. Try again later."},
             TCase{URL("/loop"), "Cannot download \"" + Utf16ToUtf8(URL("/loop")) +
                                     "\": the server redirected more than 10 times."},
             TCase{URL("/big"),
                   "Cannot download \"" + Utf16ToUtf8(URL("/big")) +
                       "\": the answer is larger than the limit of 1048576 bytes.",
                   1 << 20},
             TCase{URL("/bigchunked"),
                   "Cannot download \"" + Utf16ToUtf8(URL("/bigchunked")) +
                       "\": the answer is larger than the limit of 1048576 bytes.",
                   1 << 20},
         }) {
        TWinInetDownloader downloader;
        downloader.SetMaxContentSize(c.limit);
        const std::string message = ErrorOf([&] { downloader.DownloadURL(c.url, 5000); });
        EXPECT_EQ(message.substr(0, c.expected.size()), c.expected) << message;
        EXPECT_EQ(downloader.StatusCode(), 0);
        EXPECT_EQ(downloader.ProgressDataSize(), 0);
        // Even when the body was larger, the data kept never exceeds the limit.
        EXPECT_LE(static_cast<std::int64_t>(downloader.Data().size()), c.limit);
    }
}

TEST_F(Download, UntrustedCertificateIsRefused)
{
    // The directory name includes the process id, so test processes running side by side do not
    // share certificate files.
    FCertDir = fs::temp_directory_path() / ("qvb-tls-" + std::to_string(::getpid()));
    fs::create_directories(FCertDir);
    const std::string cert = (FCertDir / "cert.pem").string();
    const std::string key = (FCertDir / "key.pem").string();
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                                " -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" +
                                key + "' -out '" + cert + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    FSecureServer = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    ASSERT_TRUE(FSecureServer->is_valid());
    FSecureServer->Get("/text", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("hello", "text/plain");
    });
    const int port = FSecureServer->bind_to_any_port("127.0.0.1");
    // The thread reaches the server through this fixture, which owns it. The destructor stops the
    // server before joining the thread.
    FSecureThread = std::thread([this] { FSecureServer->listen_after_bind(); });
    while (!FSecureServer->is_running())
        std::this_thread::sleep_for(1ms);

    TWinInetDownloader downloader;
    const std::u16string url = u"https://127.0.0.1:" + Utf8ToUtf16(std::to_string(port)) + u"/text";
    const std::string message = ErrorOf([&] { downloader.DownloadURL(url, 5000); });
    EXPECT_EQ(message, "Cannot download \"" + Utf16ToUtf8(url) +
                           "\": the secure connection failed: the server's certificate is not "
                           "trusted for this address or the TLS handshake failed. Check the "
                           "address, the system's date and its certificates.");
    EXPECT_EQ(downloader.Data(), "");
}

TEST_F(Download, ProgressOncePerBlockThenBackToZero)
{
    TWinInetDownloader downloader;
    std::vector<std::int64_t> sizes;
    // The handler must get the downloader itself, and ProgressDataSize must equal the data
    // received so far.
    downloader.SetOnProgress([&](TWinInetDownloader &sender) {
        EXPECT_EQ(&sender, &downloader);
        sizes.push_back(sender.ProgressDataSize());
        EXPECT_EQ(sender.Data().size(), static_cast<std::size_t>(sender.ProgressDataSize()));
    });
    EXPECT_EQ(downloader.DownloadURL(URL("/blocks"), 5000), 200);
    // Each call must report more than the last, by at most kDownloadBlockSize. The last call
    // reports the whole 394216-byte body.
    ASSERT_GE(sizes.size(), 4u);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::int64_t before = i == 0 ? 0 : sizes[i - 1];
        EXPECT_GT(sizes[i], before);
        EXPECT_LE(sizes[i] - before, kDownloadBlockSize);
    }
    EXPECT_EQ(sizes.back(), static_cast<std::int64_t>(kBlocksBody));
    EXPECT_EQ(downloader.ProgressDataSize(), 0);

    // a handler that raises ends the download: the way to cancel one
    downloader.SetOnProgress([](TWinInetDownloader &sender) {
        // The handler throws once more than 131072 bytes have arrived, which is before the end of
        // the 394216-byte body. The exception reaches the caller with its message unchanged, and
        // ProgressDataSize is reset even on this failure.
        if (sender.ProgressDataSize() > 131072)
            throw EConvertError("cancelled by the user");
    });
    EXPECT_EQ(ErrorOf([&] { downloader.DownloadURL(URL("/blocks"), 5000); }),
              "cancelled by the user");
    EXPECT_LT(downloader.Data().size(), kBlocksBody);
    EXPECT_EQ(downloader.ProgressDataSize(), 0);
}

// Addresses that cannot be turned into a request give status 0 with a reason. A header line with a
// line break raises instead.
TEST_F(Download, RequestsThatCannotBeMade)
{
    TWinInetDownloader downloader;
    // no server: status 0 with the reason, nothing raised
    EXPECT_EQ(downloader.DownloadURL(u"no-slashes/x", 5000), 0);
    EXPECT_EQ(downloader.StatusText(), u"The address \"no-slashes/x\" names no server.");
    // 99999 is above 65535, the highest TCP port.
    EXPECT_EQ(downloader.DownloadURL(u"http://127.0.0.1:99999/x", 5000), 0);
    EXPECT_EQ(downloader.StatusText(),
              u"The address \"http://127.0.0.1:99999/x\" names port 99999, which does not exist.");
    // a line break would let a header line start another
    downloader.AdditionnalHeaders() = {u"X-A: 1\r\nX-Injected: 2"};
    EXPECT_EQ(ErrorOf([&] { downloader.DownloadURL(URL("/echo"), 5000); }),
              "The request header line \"X-A: 1\\x0D\\x0AX-Injected: 2\" holds a line break: it is "
              "not sent");
}

// The environment's proxy is set to a closed port with no_proxy removed, so a plain downloader
// must fail while one told to bypass the proxy reaches the server.
TEST_F(Download, BypassProxyIgnoresTheEnvironmentsProxy)
{
    ::unsetenv("no_proxy");
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(ClosedPort())).c_str(), 1);
    TWinInetDownloader viaProxy;
    EXPECT_NE(ErrorOf([&] { viaProxy.DownloadURL(URL("/text"), 5000); }), "no error");
    TWinInetDownloader direct;
    direct.SetBypassProxy(true);
    EXPECT_EQ(direct.DownloadURL(URL("/text"), 5000), 200);
    ::unsetenv("http_proxy");
}

// The scheme is matched without regard to case and gives the default port, 80 or 443. A port that
// is not a number falls back to 80. IPv6 brackets are kept. Obj is empty when the URL has no path,
// and an address without "//" gives an empty server.
TEST(DownloadURL, TakenApart)
{
    struct TCase
    {
        std::u16string url;
        std::u16string server;
        int port;
        std::u16string obj;
        std::u16string user;
        std::u16string pass;
    };
    for (const TCase &c : {
             TCase{u"https://host.test:8443/x?y", u"host.test", 8443, u"/x?y", u"", u""},
             TCase{u"http://u:p@host.test/a/b", u"host.test", 80, u"/a/b", u"u", u"p"},
             TCase{u"http://user@host.test", u"host.test", 80, u"", u"user", u""},
             TCase{u"HTTPS://host.test/", u"host.test", 443, u"/", u"", u""},
             TCase{u"http://host.test:abc/", u"host.test", 80, u"/", u"", u""},
             TCase{u"http://[::1]:8080/v", u"[::1]", 8080, u"/v", u"", u""},
             TCase{u"host.test/path", u"", 80, u"", u"", u""},
         }) {
        const TServerPortAuth parsed = ParseServerPortAuth(c.url);
        EXPECT_EQ(parsed.Server, c.server) << Utf16ToUtf8(c.url);
        EXPECT_EQ(parsed.Port, c.port) << Utf16ToUtf8(c.url);
        EXPECT_EQ(parsed.Obj, c.obj) << Utf16ToUtf8(c.url);
        EXPECT_EQ(parsed.AuthUser, c.user) << Utf16ToUtf8(c.url);
        EXPECT_EQ(parsed.AuthPass, c.pass) << Utf16ToUtf8(c.url);
    }
    // the downloader's own credentials stand unless the URL has some
    const TServerPortAuth own = ParseServerPortAuth(u"http://h/", u"me", u"secret");
    EXPECT_EQ(own.AuthUser, u"me");
    EXPECT_EQ(own.AuthPass, u"secret");
    // The status message hides the URL's credentials behind "***".
    EXPECT_EQ(DownloadStatusMessage(u"http://a:b@h/x", 404, u"Not Found"),
              "The server answered 404 Not Found for \"http://***@h/x\".");
}

// The same fixture under its own suite name, for the tests whose downloads run on other threads.
class DownloadThreads : public Download
{
};

TEST_F(DownloadThreads, ShortWaitGivesUpWithStatusZeroLongWaitRaises)
{
    const TClock::time_point start = TClock::now();
    // After 300 ms, WinInetDownload returns status 0 with an empty body, while the request goes on
    // in a background thread until Release lets /slow answer.
    const TInetDownloadResult slow = WinInetDownload(URL("/slow"), false, 300);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    EXPECT_EQ(slow.StatusCode, 0);
    EXPECT_EQ(slow.ContentData.Data, "");
    EXPECT_EQ(slow.URL, URL("/slow"));
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(TAsyncImmediateThread::RunningCount(), 1) << "the download goes on behind";
    Release();
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(10s));

    const TInetDownloadResult quick = WinInetDownload(URL("/text"), true, 5000);
    EXPECT_EQ(quick.StatusCode, 200);
    EXPECT_EQ(quick.ContentData.Data, "hello");
    EXPECT_EQ(quick.ContentData.MimeType, "text/plain; charset=utf-8");

    const std::u16string refused = URL("/x", ClosedPort());
    // A refused connection gives status 0 with a 1000 ms time-out. With a time-out of 0 or 15000
    // ms, EDownloadError is raised instead.
    EXPECT_EQ(WinInetDownload(refused, false, 1000).StatusCode, 0);
    EXPECT_THROW(WinInetDownload(refused, false, 0), EDownloadError);
    EXPECT_THROW(WinInetDownload(refused, false, 15000), EDownloadError);
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(10s));
}

TEST_F(DownloadThreads, FutureOnThePoolOrItsOwnThread)
{
    // Three option sets: the pool, a thread of the download's own, and its own thread with the
    // proxy bypassed.
    for (const int options : {0, kDownloadOwnThread, kDownloadBypassProxy | kDownloadOwnThread}) {
        const Future<TInetDownloadResult> future = FutureWinInetDownload(URL("/text"), options, 0);
        const TInetDownloadResult result = future.WaitValue(10000);
        EXPECT_EQ(result.StatusCode, 200) << options;
        EXPECT_EQ(result.ContentData.Data, "hello");

        const Future<TInetDownloadResult> failing =
            FutureWinInetDownload(URL("/x", ClosedPort()), options, 0);
        try {
            // A failed download reaches the waiter as an outer "AsyncSet failed" exception
            // wrapping a single EDownloadError.
            failing.WaitValue(10000);
            ADD_FAILURE() << "no failure";
        } catch (...) {
            const TExceptionDescription description = DescribeException(std::current_exception());
            EXPECT_EQ(description.outer.message, u"AsyncSet failed");
            ASSERT_EQ(description.inner.size(), 1u);
            EXPECT_EQ(description.inner[0].className, u"EDownloadError");
        }
    }
    // The failure went to the waiter, so the pool has no uncollected exception left.
    EXPECT_EQ(WorkerPool().TakeLastException(), nullptr) << "the waiter had the failure";
    EXPECT_TRUE(TAsyncImmediateThread::WaitForAll(10s));
}

TEST_F(DownloadThreads, AtMostSixConnectionsToOneServer)
{
    std::vector<std::thread> clients;
    std::atomic<int> succeeded{0};
    // Starts two clients more than kMaxConnectionsPerServer, all asking /count, which holds every
    // answer until Release.
    for (int i = 0; i < kMaxConnectionsPerServer + 2; ++i)
        clients.emplace_back([&] {
            TWinInetDownloader downloader;
            // The 20000 ms time-out leaves room for the two clients that wait for a free
            // connection before their request is sent.
            if (downloader.DownloadURL(URL("/count"), 20000) == 200)
                ++succeeded;
        });
    {
        std::unique_lock<std::mutex> lock(FMutex);
        // wait_for with a predicate returns that predicate's value, so this is true only if
        // exactly the limit was reached within 10 s.
        EXPECT_TRUE(
            FChanged.wait_for(lock, 10s, [&] { return FConcurrent == kMaxConnectionsPerServer; }));
        // the two others wait for a connection, not for the server
        EXPECT_FALSE(
            FChanged.wait_for(lock, 300ms, [&] { return FConcurrent > kMaxConnectionsPerServer; }));
    }
    Release();
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(succeeded.load(), kMaxConnectionsPerServer + 2);
    // The server never saw more handlers at once than the limit, and every client still got its
    // answer.
    EXPECT_EQ(FMaxConcurrent, kMaxConnectionsPerServer);
}

} // namespace
} // namespace qvb
