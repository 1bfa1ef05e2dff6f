#include "ui/UProgramTextRules.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

namespace qvb {
namespace {

TEST(ProgramTextRules, DateOrderAndSeparatorsReachTheServices)
{
    const TLocalDateTime moment{2024, 3, 7, 9, 5, 4, 0};
    const struct
    {
        TDateTimeFormat format;
        std::u16string_view text;
    } cases[] = {
        {{u'/', u':', doMDY, 0}, u"3/7/2024 09:05:04"},
        {{u'.', u':', doDMY, 0}, u"07.03.2024 09:05:04"},
        {{u'-', u'.', doYMD, 0}, u"2024-03-07 09.05.04"},
    };
    for (const auto &c : cases) {
        SetProcessFormatSettings(FormatSettingsFrom(c.format));
        EXPECT_EQ(LocaleDateTimeText(moment), c.text);
    }
    SetProcessFormatSettings(TFormatSettings());
}

TEST(ProgramTextRules, InstallFixesTheNumberLocaleAndTheFormats)
{
    std::setlocale(LC_ALL, ""); // what QApplication does on start
    InstallProgramTextRules();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(ProcessFormatSettings().dateSeparator, ProcessDateTimeFormat().DateSeparator);
    EXPECT_EQ(ProcessFormatSettings().timeSeparator, ProcessDateTimeFormat().TimeSeparator);
    SetProcessFormatSettings(TFormatSettings());
}

} // namespace
} // namespace qvb
