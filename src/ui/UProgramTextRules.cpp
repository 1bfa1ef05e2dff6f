// The process-wide text and number rules.
#include "ui/UProgramTextRules.h"

#include <clocale>

namespace qvb {

TFormatSettings FormatSettingsFrom(const TDateTimeFormat &format)
{
    TFormatSettings settings;
    settings.dateSeparator = format.DateSeparator;
    settings.timeSeparator = format.TimeSeparator;
    switch (format.DateOrder) {
    case doDMY:
        settings.shortDateFormat = u"dd/mm/yyyy";
        break;
    case doYMD:
        settings.shortDateFormat = u"yyyy/mm/dd";
        break;
    case doMDY:
        settings.shortDateFormat = u"m/d/yyyy";
        break;
    }
    settings.longTimeFormat = u"hh:nn:ss";
    return settings;
}

void InstallProgramTextRules()
{
    std::setlocale(LC_NUMERIC, "C");
    SetProcessFormatSettings(FormatSettingsFrom(ProcessDateTimeFormat()));
}

} // namespace qvb
