// Taking a URL apart (the update server's answers name the URLs that get downloaded):
// any text gives a server without "/", an object that is empty or begins with "/", and
// a message form that shows no credentials. Input: the URL as UTF-8.
#include "base/UText.h"
#include "services/UWinInet.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::u16string url =
        qvb::Utf8ToUtf16(std::string_view(reinterpret_cast<const char *>(data), size));
    const qvb::TServerPortAuth parsed = qvb::ParseServerPortAuth(url, u"own", u"pass");
    if (parsed.Server.find(u'/') != std::u16string::npos)
        std::abort();
    if (!parsed.Obj.empty() && parsed.Obj.front() != u'/')
        std::abort();
    // the address up to its object, as shown: the URL's password never appears in it
    const std::size_t slashes = url.find(u"//");
    const std::u16string head =
        slashes == std::u16string::npos ? url : url.substr(0, url.find(u'/', slashes + 2));
    std::string shown = qvb::URLForMessages(head);
    shown.erase(0, shown.find("//") == std::string::npos ? shown.size() : shown.find("//"));
    const bool urlCredentials = parsed.AuthUser != u"own" || parsed.AuthPass != u"pass";
    if (urlCredentials && parsed.AuthPass.size() > 3 &&
        shown.find(qvb::Utf16ToUtf8(u":" + parsed.AuthPass + u"@")) != std::string::npos)
        std::abort();
    return 0;
}
