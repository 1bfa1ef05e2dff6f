// The update server's answer: any body is either refused with EUpdateInfo or gives a list
// whose values, decision and version page can all be read, each failing only with
// EUpdateInfo ("Not a value"). Input: the body as received.
#include "app/FUpdaterLogic.h"
#include "services/UUpdateCheck.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::shared_ptr<const qvb::TUpdateInfo> info;
    try {
        info =
            qvb::TUpdateInfo::Parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const qvb::EUpdateInfo &) {
        return 0;
    }
    const auto readOrRefuse = [](const auto &read) {
        try {
            read();
        } catch (const qvb::EUpdateInfo &) {
            // an object or a list where a value belongs
        }
    };
    const std::size_t count = std::min<std::size_t>(info->Count(), 64);
    for (std::size_t i = 0; i <= count; ++i)
        for (const char *key : {"version", "url", "hash", "size", "changes"}) {
            readOrRefuse([&] { info->Text(i, key); });
            readOrRefuse([&] { info->Integer(i, key); });
        }
    readOrRefuse([&] { qvb::DecideUpdate(*info, {1, 2, 0, 0}, u"1.10"); });
    if (info->Count() <= 64)
        readOrRefuse([&] { qvb::BuildVersionPage(*info, {1, 2, 0, 0}); });
    return 0;
}
