#include "services/UMultiLang.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qvb {
namespace {

// Each test fixes the process-wide flags from a path of its own and restores the plain
// state afterwards.
class MultiLang : public ::testing::Test
{
protected:
    void TearDown() override
    {
        InitMultiLang(std::string());
        std::filesystem::remove_all(FDir);
    }
    std::string MakeExecutable(const std::string &name, bool withDebugFile)
    {
        std::filesystem::create_directories(FDir);
        const std::string path = (FDir / name).string();
        std::ofstream(path) << "x";
        if (withDebugFile)
            std::ofstream(path + ".multilangdebug") << "";
        return path;
    }
    std::filesystem::path FDir =
        std::filesystem::temp_directory_path() / ("qvb-multilang-" + std::to_string(::getpid()));
};

TEST_F(MultiLang, PlainModeStripsFinalMarkerOnly)
{
    InitMultiLang(MakeExecutable("QVBExplorer", false));
    EXPECT_FALSE(MultiLangDebugMode());
    EXPECT_EQ(TranslateText(u"!Ok"), u"Ok");
    EXPECT_EQ(TranslateText(u"Ok"), u"Ok");
    EXPECT_EQ(TranslateText(u"!"), u"");
    EXPECT_EQ(TranslateText(u""), u"");
    EXPECT_EQ(TranslateConfigurationText(u"!!x"), u"!x");
    EXPECT_EQ(ReferenceLanguage(), 1036);
    EXPECT_EQ(ReferenceLanguageTag(), "fr-FR");
}

TEST_F(MultiLang, DebugFileBracketsEveryText)
{
    InitMultiLang(MakeExecutable("QVBExplorer", true));
    EXPECT_TRUE(MultiLangDebugMode());
    EXPECT_EQ(TranslateText(u"Ok"), u"[#Ok#]");
    EXPECT_EQ(TranslateText(u"!Ok", dtImport), u"[#!Ok#]");
    EXPECT_EQ(TranslateText(u""), u"");
    EXPECT_EQ(TranslateControlText(u"Fichier", 0x0001), u"[#Fichier#]");
    // a "!" format is taken as final before any translation, debug mode or not
    EXPECT_EQ(FormatTranslated(u"!%d fichiers", {3}), u"3 fichiers");
    EXPECT_EQ(FormatTranslated(u"%d fichiers", {3}), u"[#3 fichiers#]");
    // the debug file must sit beside this executable's full path, not just share its name
    InitMultiLang(MakeExecutable("Other", false));
    EXPECT_FALSE(MultiLangDebugMode());
}

TEST_F(MultiLang, DevelopmentEnvironmentPadsTexts)
{
    InitMultiLang("C:/Program Files/Studio/BDS.EXE");
    EXPECT_EQ(TranslateText(u"Fermer"), u"[Fermer   ]");
    EXPECT_EQ(TranslateText(u"Oui"), u"[Oui ]");
    EXPECT_EQ(TranslateText(u"!Fermer"), u"!Fermer");
    InitMultiLang("/opt/bds/qvbexplorer");
    EXPECT_EQ(TranslateText(u"Oui"), u"Oui");
}

TEST_F(MultiLang, ControlTextHonoursMultiLangSwitch)
{
    InitMultiLang(MakeExecutable("QVBExplorer", false));
    EXPECT_EQ(TranslateControlText(u"!Ok", 0x0000), u"!Ok");
    EXPECT_EQ(TranslateControlText(u"!Ok", 0x0101), u"Ok");
    EXPECT_EQ(FormatTranslated(u"!Ligne %s", {u"3"}), u"Ligne 3");
    EXPECT_EQ(FormatTranslated(u"Ligne %s", {u"3"}), u"Ligne 3");
}

TEST(MultiLangThreads, TargetLanguageIsPerThread)
{
    SetThreadTargetLanguage(1033);
    TLanguageId seenByOther = -1;
    std::thread other([&] { seenByOther = ThreadTargetLanguage(); });
    other.join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(ThreadTargetLanguage(), 1033);
    // no dictionary for any language: texts come back as written
    EXPECT_EQ(TranslateText(u"Annuler"), u"Annuler");
    SetThreadTargetLanguage(0);
}

} // namespace
} // namespace qvb
