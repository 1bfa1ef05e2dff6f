// Translation service: the markers that callers rely on, with no dictionary behind them.
#include "services/UMultiLang.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace qvb {

namespace {

thread_local TLanguageId gThreadTargetLanguage = 0;
std::atomic<bool> gDebugMode{false};
std::atomic<bool> gInDevelopmentEnvironment{false};

bool IsFinalText(std::u16string_view text)
{
    return !text.empty() && text.front() == u'!';
}

} // namespace

TLanguageId ThreadTargetLanguage()
{
    return gThreadTargetLanguage;
}

void SetThreadTargetLanguage(TLanguageId language)
{
    gThreadTargetLanguage = language;
}

void InitMultiLang(const std::string &executablePath)
{
    std::error_code error;
    const bool debugFile =
        !executablePath.empty() &&
        std::filesystem::exists(std::filesystem::path(executablePath + ".multilangdebug"), error);
    gDebugMode = debugFile;
    std::string lower = executablePath;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    gInDevelopmentEnvironment = lower.find("bds.exe") != std::string::npos;
}

void InitMultiLang()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    InitMultiLang(error ? std::string() : self.string());
}

bool MultiLangDebugMode()
{
    return gDebugMode;
}

std::u16string TranslateText(std::u16string_view text, TDictionaryType /*dicType*/)
{
    if (text.empty())
        return {};
    if (gDebugMode)
        return u"[#" + std::u16string(text) + u"#]";
    if (gInDevelopmentEnvironment) {
        if (IsFinalText(text))
            return std::u16string(text);
        // room for translations that run longer than the French text
        return u"[" + std::u16string(text) + std::u16string(text.size() / 2, u' ') + u"]";
    }
    if (IsFinalText(text))
        return std::u16string(text.substr(1));
    // Target 0 or the reference language: the text as written. No dictionary exists for
    // any other language either, so every text comes back as written.
    return std::u16string(text);
}

std::u16string TranslateControlText(std::u16string_view text, std::uint32_t flags)
{
    if ((flags & 0xFFu) == 0)
        return std::u16string(text);
    return TranslateText(text, static_cast<TDictionaryType>((flags >> 8) & 0xFFu));
}

std::u16string FormatTranslated(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    if (IsFinalText(format))
        return FormatString(format.substr(1), args);
    return FormatString(TranslateText(format), args);
}

} // namespace qvb
