// The grid in each language the program has a dictionary for: its header, header menu,
// column border menu and copy menu show one language, and every text they pass through
// the translation service has an entry in that language's dictionary.
#include "base/UText.h"
#include "services/UMultiLang.h"
#include "ui/CIVirtualGridQt.h"
#include "ui/CIVirtualGrid_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qvb {
namespace {

class GridLanguage : public GridWidget
{
protected:
    GridLanguage()
    {
        EXPECT_EQ(LoadDictionaries(QVB_DICTIONARY_DIR), 2);
        SetMissingTranslationHandler([this](std::u16string_view text, TLanguageId language) {
            missing.push_back(std::to_string(language) + ": " + Utf16ToUtf8(text));
        });
    }
    ~GridLanguage() override
    {
        SetMissingTranslationHandler(nullptr);
        UnloadDictionaries();
        SetThreadTargetLanguage(kProcessTargetLanguage);
    }
    // The texts of the header menu, the border menu of the second column and the copy
    // menu of the first row, in that order, then the header's texts.
    QStringList Captions()
    {
        QStringList texts;
        RightClick(grid.HeaderRect(2).center());
        texts << MenuTexts(Popup());
        Popup()->close();
        RightClick({grid.HeaderRect(1).right(), grid.HeaderRect(1).center().y()});
        texts << MenuTexts(Popup());
        Popup()->close();
        RightClick(CellPoint(0, 0));
        texts << MenuTexts(Popup());
        Popup()->close();
        QApplication::processEvents();
        for (int i = 0; i < grid.Columns().Count(); ++i)
            texts << ToQString(grid.Model().HeaderText(grid.Columns()[i]));
        return texts;
    }

    std::vector<std::string> missing;
};

TEST_F(GridLanguage, EachLanguageSeesItsOwnTextsThroughout)
{
    FillFiles();
    Show();
    SetThreadTargetLanguage(kEnglishLanguage);
    EXPECT_EQ(Captions(),
              (QStringList{"Name", "Actual Size", "Stored Size", "Ratio", "Automatic Width",
                           "Minimum Width", "Custom Width...", "Copy cell", "Copy line", "Name",
                           "Actual Size", "Stored Size", "Ratio"}));
    SetThreadTargetLanguage(kFrenchLanguage);
    EXPECT_EQ(Captions(),
              (QStringList{"Nom", "Taille r\u00E9elle", "Taille stock\u00E9e", "Taux",
                           "Largeur Automatique", "Largeur Minimale",
                           "Largeur Personnalis\u00E9e...", "Copier la cellule", "Copier la ligne",
                           "Nom", "Taille r\u00E9elle", "Taille stock\u00E9e", "Taux"}));
    EXPECT_TRUE(missing.empty()) << "no dictionary entry for " << missing.front();
}

} // namespace
} // namespace qvb
