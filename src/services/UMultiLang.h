// Text translation service: every user-visible text passes through TranslateText before
// it is shown. Texts are written in the reference language (French); a leading "!" marks
// a final text, and a debug file beside the executable brackets every translated text.
#pragma once

#include "services/UFormatString.h"

#include <cstdint>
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

/// Target language of the calling thread: 0 (the reference language) at thread start.
TLanguageId ThreadTargetLanguage();
/// Sets the calling thread's target language. No dictionary exists for any language, so
/// texts stay as written whatever the target.
void SetThreadTargetLanguage(TLanguageId language);

/// Fixes the process-wide flags from the executable's full path, once at start: debug
/// mode when a file named `executablePath` + ".multilangdebug" exists, and the
/// development-environment rule when the lower-cased path contains "bds.exe".
void InitMultiLang(const std::string &executablePath);
/// InitMultiLang for the running executable (/proc/self/exe).
void InitMultiLang();

/// True when InitMultiLang found the debug file.
bool MultiLangDebugMode();

/// Translates `text` into the calling thread's target language: empty stays empty; in
/// debug mode "[#" + text + "#]"; a leading "!" marks a final text, returned without it.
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
