// The dictionaries as lrelease compiles them, read without Qt, and the translation
// service over them: the target language from the locale or the setting, the texts of
// each target, the markers that still hold, and damaged files.
#include "base/UExceptions.h"
#include "services/UDictionary.h"
#include "services/UMultiLang.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qvb {
namespace {

namespace fs = std::filesystem;

// This macro string names the folder of the program's compiled dictionaries. The tests read
// qvbexplorer_en.qm from it and load the whole set.
const std::string kDictionaries = QVB_DICTIONARY_DIR;

// A folder of its own, removed at the end.
struct TScratch
{
    // The folder name combines the run's random seed with the test's name, so different tests and
    // runs do not share a folder.
    TScratch()
        : Path(fs::temp_directory_path() /
               ("qvb-dictionary-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // Removes anything left from an earlier run with the same name before the folder is
        // created anew.
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TScratch() { fs::remove_all(Path); }
    fs::path Path;
};

// Compiles a Linguist source with the real lrelease.
std::string Compile(const fs::path &folder, const std::string &name, const std::string &messages)
{
    // Writes a minimal Linguist source holding the given messages, runs the lrelease at
    // QVB_LRELEASE on it, and returns the .qm path. A failing command is recorded as a test
    // failure, but the path is still returned, so the Load that follows then throws.
    const fs::path ts = folder / (name + ".ts");
    std::ofstream(ts) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                         "<TS version=\"2.1\" language=\"en_US\">\n"
                      << messages << "</TS>\n";
    const fs::path qm = folder / (name + ".qm");
    // Both paths are single-quoted for the shell, so folder names with blanks survive the command
    // line.
    const std::string command = std::string(QVB_LRELEASE) + " -silent -nounfinished '" +
                                ts.string() + "' -qm '" + qm.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command; // NOLINT(cert-env33-c)
    return qm.string();
}

// The cases cover a plain entry, an accented source with an escaped ampersand, an unfinished
// translation, an entry in another context, an unknown text and the empty text. Only the first two
// may be found.
TEST(Dictionary, FindsTheTranslationsLreleaseCompiled)
{
    const TScratch scratch;
    const std::string qm =
        Compile(scratch.Path, "test",
                "<context><name>QVBExplorer</name>\n"
                "<message><source>Annuler</source><translation>Cancel</translation></message>\n"
                "<message><source>Fichier &amp;récent</source><translation>Recent "
                "&amp;file</translation></message>\n"
                "<message><source>Pas fini</source><translation "
                "type=\"unfinished\">Unfinished</translation></message>\n"
                "</context>\n"
                "<context><name>Other</name>\n"
                "<message><source>Autre</source><translation>Other</translation></message>\n"
                "</context>\n");
    const TDictionary dictionary = TDictionary::Load(qm);
    EXPECT_EQ(dictionary.Find(u"Annuler"), u"Cancel");
    // The .ts file writes &amp;, so the stored source holds one ampersand. The accented letter is
    // compared as UTF-8 bytes on both sides.
    EXPECT_EQ(dictionary.Find(u"Fichier &r\u00E9cent"), u"Recent &file");
    EXPECT_EQ(dictionary.Find(u"Pas fini"), std::nullopt);
    EXPECT_EQ(dictionary.Find(u"Autre"), std::nullopt); // another context
    EXPECT_EQ(dictionary.Find(u"Inconnu"), std::nullopt);
    // Find returns none for an empty source before it hashes anything.
    EXPECT_EQ(dictionary.Find(u""), std::nullopt);
}

TEST(Dictionary, DamagedFilesAreRefusedWithTheirNameOrFindNothing)
{
    // The shipped English dictionary is read as raw bytes, and the damaged variants below are cut
    // or built from it.
    const std::string good = [] {
        std::ifstream file(kDictionaries + "/qvbexplorer_en.qm", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    // More than 40 bytes are needed so the cuts below fall inside real sections rather than in the
    // 16 leading bytes.
    ASSERT_GT(good.size(), 40u);
    // Every buffer in this list must throw an Exception whose text contains the name passed to
    // FromBytes. The 18-byte cut leaves only 2 header bytes after the leading 16.
    const std::vector<std::string> refused = {
        "",
        "not a dictionary at all",
        good.substr(0, 18),                                  // a section header cut short
        good.substr(0, good.size() - 3),                     // the last section cut short
        good.substr(0, 16) + "\x42\x7f\xff\xff\xff" + "abc", // a section longer than the file
        good.substr(0, 16) + "\x42\x00\x00\x00\x03" + "abc", // a broken hash entry
    };
    for (const std::string &bytes : refused) {
        try {
            TDictionary::FromBytes(bytes, "/x/qvbexplorer_en.qm");
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const Exception &error) {
            EXPECT_NE(std::string(error.what()).find("/x/qvbexplorer_en.qm"), std::string::npos)
                << error.what();
        }
    }
    // every byte flipped in turn: read or refused, never outside the buffer
    for (std::size_t at = 16; at < good.size(); ++at) {
        // Starting at offset 16 keeps the leading bytes intact, so every copy reaches the section
        // parser. Only an Exception is tolerated; nothing else about the outcome is checked.
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
        try {
            (void)TDictionary::FromBytes(bytes, "flipped").Find(u"Copier la cellule");
        } catch (const Exception &) {
        }
    }
    // A file that cannot be opened must also throw, not yield an empty dictionary.
    EXPECT_THROW(TDictionary::Load("/nonexistent/qvbexplorer_fr.qm"), Exception);
}

// The cases expect the setting to win, matched without regard to case and by its language part.
// Without a setting, LC_ALL comes before LC_MESSAGES, LANGUAGE comes before LANG unless the locale
// is C, and a language without a dictionary falls back to English.
TEST(TargetLanguage, ComesFromTheSettingElseTheDesktopLocale)
{
    struct TCase
    {
        std::string setting;
        std::map<std::string, std::string> environment;
        TLanguageId expected;
    };
    const std::vector<TCase> cases = {
        {"", {{"LANG", "fr_FR.UTF-8"}}, kFrenchLanguage},
        {"", {{"LANG", "en_GB.UTF-8"}}, kEnglishLanguage},
        {"", {{"LANG", "de_DE.UTF-8"}}, kEnglishLanguage}, // no German dictionary
        {"", {}, kEnglishLanguage},
        {"", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr"}}, kEnglishLanguage}, // C ignores LANGUAGE
        {"", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:en"}}, kFrenchLanguage},
        {"", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "fr_CA.UTF-8"}}, kFrenchLanguage},
        {"", {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, kEnglishLanguage},
        {"fr", {{"LANG", "en_US.UTF-8"}}, kFrenchLanguage}, // the setting overrides
        {"en-GB", {{"LANG", "fr_FR.UTF-8"}}, kEnglishLanguage},
        {"FR_be", {}, kFrenchLanguage},
    };
    for (const TCase &c : cases) {
        // The lambda stands in for the environment: a name missing from the case's map reads as an
        // empty string.
        const TLanguageId chosen = ChooseTargetLanguage(c.setting, [&](const char *name) {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::string() : found->second;
        });
        EXPECT_EQ(chosen, c.expected) << "setting '" << c.setting << "'";
    }
}

class Translation : public ::testing::Test
{
protected:
    // Makes this thread follow the process target, loads both dictionaries from kDictionaries, and
    // records every text reported as missing so a test can check what was reported.
    Translation()
    {
        SetThreadTargetLanguage(kProcessTargetLanguage);
        EXPECT_EQ(LoadDictionaries(kDictionaries), 2);
        SetMissingTranslationHandler(
            [this](std::u16string_view text, TLanguageId) { missing.emplace_back(text); });
    }
    ~Translation() override
    {
        SetMissingTranslationHandler(nullptr);
        UnloadDictionaries();
        // Resets the process target to 0, under which texts come back as written, and makes the
        // thread follow the process again, so the next test starts from that state.
        SetProcessTargetLanguage(0);
        SetThreadTargetLanguage(kProcessTargetLanguage);
    }
    std::vector<std::u16string> missing;
};

// The English dictionary translates French sources and the French one translates English sources.
// A text already in the target's language comes back unchanged and is not reported as missing.
TEST_F(Translation, EachTargetSeesOneLanguage)
{
    SetProcessTargetLanguage(kEnglishLanguage);
    EXPECT_EQ(TranslateText(u"Copier la cellule"), u"Copy cell");
    EXPECT_EQ(TranslateText(u"Actual Size"), u"Actual Size");
    SetProcessTargetLanguage(kFrenchLanguage);
    EXPECT_EQ(TranslateText(u"Actual Size"), u"Taille r\u00E9elle");
    EXPECT_EQ(TranslateText(u"Copier la cellule"), u"Copier la cellule");
    EXPECT_TRUE(missing.empty());

    // a thread that sets its own target keeps it; others follow the process
    SetThreadTargetLanguage(kEnglishLanguage);
    EXPECT_EQ(TranslateText(u"Debut"), u"Top");
    std::u16string seenByOther;
    // The new thread never set a target of its own, so it follows the process target, French, and
    // gets "Taux" even though this thread is set to English.
    std::thread other([&] { seenByOther = TranslateText(u"Ratio"); });
    other.join();
    EXPECT_EQ(seenByOther, u"Taux");

    // the markers: final texts, target 0
    EXPECT_EQ(TranslateText(u"!Debut"), u"Debut");
    // A leading "!" marks a final text: the line above expects the marker dropped and no
    // translation even under an English thread target. Target 0 then returns texts as written.
    SetThreadTargetLanguage(0);
    EXPECT_EQ(TranslateText(u"Debut"), u"Debut"); // as written
    // FormatTranslated also drops the marker before filling %s, and nothing is reported as
    // missing.
    EXPECT_EQ(FormatTranslated(u"!%s lignes", {u"3"}), u"3 lignes");
    EXPECT_TRUE(missing.empty());
}

// With no entry, the text is shown as written and the handler is called exactly once with that
// text.
TEST_F(Translation, ATextWithoutAnEntryIsReportedAndShownAsWritten)
{
    SetProcessTargetLanguage(kEnglishLanguage);
    EXPECT_EQ(TranslateText(u"Texte sans entr\u00E9e"), u"Texte sans entr\u00E9e");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], u"Texte sans entr\u00E9e");
}

TEST_F(Translation, ADamagedDictionaryNamesItsFile)
{
    const TScratch scratch;
    // These 7 bytes lack the dictionary's leading bytes, so LoadDictionaries must throw an error
    // naming this file.
    std::ofstream(scratch.Path / "qvbexplorer_fr.qm") << "damaged";
    try {
        LoadDictionaries(scratch.Path.string());
        ADD_FAILURE() << "a damaged dictionary was loaded";
    } catch (const Exception &error) {
        EXPECT_NE(std::string(error.what()).find("qvbexplorer_fr.qm"), std::string::npos);
    }
    // A folder that does not exist loads zero dictionaries rather than throwing.
    EXPECT_EQ(LoadDictionaries((scratch.Path / "none").string()), 0);
}

} // namespace
} // namespace qvb
