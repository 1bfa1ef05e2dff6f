// Text translation service: every user-visible text passes through TranslateText before
// it is shown. Texts are written in the reference language (French); a leading "!" marks
// a final text, and a debug file beside the executable brackets every translated text.
#pragma once

#include "services/UFormatString.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qvb {

/// A Windows-style language identifier (primary language in the low 10 bits); 0 stands
/// for the reference language.
using TLanguageId = int;

/// Kind of text handed to the service; controls carry it as their MultiLangType.
enum TDictionaryType : int { dtApplication = 0, dtConfiguration = 1, dtImport = 2 };

/// Language of the texts as written in the program: French, 1036.
constexpr TLanguageId ReferenceLanguage()
{
    return 1036;
}

/// Language tag of ReferenceLanguage(): "fr-FR".
constexpr std::string_view ReferenceLanguageTag()
{
    return "fr-FR";
}

/// Target language of the calling thread: the process's target language (0, the texts
/// as written, until SetProcessTargetLanguage) until the thread sets its own.
TLanguageId ThreadTargetLanguage();
/// Sets the calling thread's target language; kProcessTargetLanguage: the process's again.
void SetThreadTargetLanguage(TLanguageId language);
inline constexpr TLanguageId kProcessTargetLanguage = -1;
/// Sets the target language of every thread that has not set its own.
void SetProcessTargetLanguage(TLanguageId language);

/// English (1033) and French (1036): the languages the program has dictionaries for.
inline constexpr TLanguageId kEnglishLanguage = 1033;
inline constexpr TLanguageId kFrenchLanguage = 1036;
/// The two-letter tag of a language with a dictionary ("en", "fr"), empty for others.
std::string DictionaryLanguageTag(TLanguageId language);

/// The language for a locale name such as "fr_FR.UTF-8", "fr" or "en-GB": French for
/// French, English for every other language and for "C", "POSIX" and an empty name.
TLanguageId LanguageOfLocale(std::string_view locale);
/// The target language at start: `setting` (a locale name, the user's choice) when not
/// empty, else the desktop's locale from the environment as gettext reads it (LANGUAGE's
/// first entry unless the locale is C, then LC_ALL, LC_MESSAGES, LANG). `environment`
/// returns a variable's value, empty when unset.
TLanguageId ChooseTargetLanguage(std::string_view setting,
                                 const std::function<std::string(const char *)> &environment);
/// ChooseTargetLanguage over the process's environment.
TLanguageId ChooseTargetLanguage(std::string_view setting);

/// Loads the dictionaries "qvbexplorer_<tag>.qm" found in `folder` for the languages that
/// have one, replacing those loaded before. Throws qvb::Exception, naming the file, for a
/// dictionary that cannot be read; a missing one is skipped. Returns how many it loaded.
int LoadDictionaries(const std::string &folder);
/// Forgets every loaded dictionary.
void UnloadDictionaries();
/// Called for every text translated into a language whose dictionary has no entry for it
/// (the text then stays as written); none: nothing is called.
void SetMissingTranslationHandler(
    std::function<void(std::u16string_view text, TLanguageId language)> handler);

/// Fixes the process-wide flags from the executable's full path, once at start: debug
/// mode when a file named `executablePath` + ".multilangdebug" exists, and the
/// development-environment rule when the lower-cased path contains "bds.exe".
void InitMultiLang(const std::string &executablePath);
/// InitMultiLang for the running executable (/proc/self/exe).
void InitMultiLang();

/// True when InitMultiLang found the debug file.
bool MultiLangDebugMode();

/// Translates `text` into the calling thread's target language: empty stays empty; in
/// debug mode "[#" + text + "#]"; a leading "!" marks a final text, returned without it;
/// target 0 keeps the text as written; else the target's dictionary gives the text.
std::u16string TranslateText(std::u16string_view text, TDictionaryType dicType);
inline std::u16string TranslateText(std::u16string_view text)
{
    return TranslateText(text, dtApplication);
}
inline std::u16string TranslateConfigurationText(std::u16string_view text)
{
    return TranslateText(text, dtConfiguration);
}

/// Text of a control: the low byte of `flags` is the control's MultiLang switch (0: the
/// text is returned unchanged, "!" included), the next byte its MultiLangType.
std::u16string TranslateControlText(std::u16string_view text, std::uint32_t flags);

/// A format beginning with "!" is used without it, any other is translated; the result
/// is filled with `args` by FormatString. Throws EConvertError on a bad format.
std::u16string FormatTranslated(std::u16string_view format, std::initializer_list<TFormatArg> args);

} // namespace qvb
