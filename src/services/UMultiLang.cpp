// Translation service: the markers that callers rely on, and the dictionaries of the
// target languages.
#include "services/UMultiLang.h"

#include "services/UDictionary.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace qvb {

namespace {

thread_local TLanguageId gThreadTargetLanguage = kProcessTargetLanguage;
std::atomic<TLanguageId> gProcessTargetLanguage{0};
std::atomic<bool> gDebugMode{false};

// The dictionaries by primary language; replaced whole, read under the lock by any
// thread.
struct TDictionaries
{
    std::mutex Lock;
    std::map<int, std::shared_ptr<const TDictionary>> ByLanguage;
    std::function<void(std::u16string_view, TLanguageId)> OnMissing;
};
TDictionaries &Dictionaries()
{
    static TDictionaries dictionaries;
    return dictionaries;
}

constexpr int PrimaryLanguage(TLanguageId language)
{
    return language & 0x3FF;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}
std::atomic<bool> gInDevelopmentEnvironment{false};

bool IsFinalText(std::u16string_view text)
{
    return !text.empty() && text.front() == u'!';
}

} // namespace

TLanguageId ThreadTargetLanguage()
{
    return gThreadTargetLanguage == kProcessTargetLanguage ? gProcessTargetLanguage.load()
                                                           : gThreadTargetLanguage;
}

void SetProcessTargetLanguage(TLanguageId language)
{
    gProcessTargetLanguage = language;
}

std::string DictionaryLanguageTag(TLanguageId language)
{
    switch (PrimaryLanguage(language)) {
    case PrimaryLanguage(kEnglishLanguage):
        return "en";
    case PrimaryLanguage(kFrenchLanguage):
        return "fr";
    default:
        return {};
    }
}

TLanguageId LanguageOfLocale(std::string_view locale)
{
    const std::string lower = LowerAscii(locale);
    const std::string language = lower.substr(0, lower.find_first_of("_-.@"));
    return language == "fr" ? kFrenchLanguage : kEnglishLanguage;
}

TLanguageId ChooseTargetLanguage(std::string_view setting,
                                 const std::function<std::string(const char *)> &environment)
{
    if (!setting.empty())
        return LanguageOfLocale(setting);
    std::string locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.empty())
            break;
    }
    const bool plainC = locale.empty() || locale == "C" || locale == "POSIX" ||
                        LowerAscii(locale).rfind("c.", 0) == 0;
    const std::string languages = environment("LANGUAGE");
    if (!plainC && !languages.empty())
        return LanguageOfLocale(languages.substr(0, languages.find(':')));
    return LanguageOfLocale(plainC ? std::string() : locale);
}

TLanguageId ChooseTargetLanguage(std::string_view setting)
{
    return ChooseTargetLanguage(setting, [](const char *name) {
        const char *value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): read at start
        return value ? std::string(value) : std::string();
    });
}

int LoadDictionaries(const std::string &folder)
{
    std::map<int, std::shared_ptr<const TDictionary>> loaded;
    for (const TLanguageId language : {kEnglishLanguage, kFrenchLanguage}) {
        const std::filesystem::path file =
            std::filesystem::path(folder) /
            ("qvbexplorer_" + DictionaryLanguageTag(language) + ".qm");
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            continue;
        loaded[PrimaryLanguage(language)] =
            std::make_shared<const TDictionary>(TDictionary::Load(file.string()));
    }
    const int count = static_cast<int>(loaded.size());
    TDictionaries &dictionaries = Dictionaries();
    const std::lock_guard lock(dictionaries.Lock);
    dictionaries.ByLanguage = std::move(loaded);
    return count;
}

void UnloadDictionaries()
{
    TDictionaries &dictionaries = Dictionaries();
    const std::lock_guard lock(dictionaries.Lock);
    dictionaries.ByLanguage.clear();
}

void SetMissingTranslationHandler(
    std::function<void(std::u16string_view text, TLanguageId language)> handler)
{
    TDictionaries &dictionaries = Dictionaries();
    const std::lock_guard lock(dictionaries.Lock);
    dictionaries.OnMissing = std::move(handler);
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
    const TLanguageId target = ThreadTargetLanguage();
    if (target == 0)
        return std::u16string(text);
    std::shared_ptr<const TDictionary> dictionary;
    std::function<void(std::u16string_view, TLanguageId)> onMissing;
    {
        TDictionaries &dictionaries = Dictionaries();
        const std::lock_guard lock(dictionaries.Lock);
        const auto found = dictionaries.ByLanguage.find(PrimaryLanguage(target));
        if (found != dictionaries.ByLanguage.end())
            dictionary = found->second;
        onMissing = dictionaries.OnMissing;
    }
    if (dictionary) {
        if (std::optional<std::u16string> translation = dictionary->Find(text))
            return std::move(*translation);
        if (onMissing)
            onMissing(text, target);
    }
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
