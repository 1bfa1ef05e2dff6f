// The process-wide text and number rules, fixed once at start: the user's date and time
// formats read once, "." as the decimal separator of every printf-style number, and the
// century window for two-digit years; the services below learn the date and time
// separators from here.
#pragma once

#include "services/UDateTimeText.h"
#include "ui/UParseText.h"

namespace qvb {

/// The services' date and time rules for a locale's format: its separators, the short
/// date in its order ("m/d/yyyy", "dd/mm/yyyy" or "yyyy/mm/dd", "/" standing for the
/// separator) and "hh:nn:ss".
TFormatSettings FormatSettingsFrom(const TDateTimeFormat &format);

/// Fixes the rules; called once at start, after the QApplication exists (its constructor
/// sets the process locale from the environment) and before other threads run:
/// - LC_NUMERIC back to "C", so every "%.1f" shows a point whatever the locale;
/// - ProcessDateTimeFormat read now (separators, date order and the century window
///   trunc(now / 365 - 50) are then fixed for the life of the process);
/// - the services' format settings set from it.
/// Number reading (TryParseNumber, StrToFloat) and text comparison (CompareText) are
/// this program's own functions, which every caller uses directly.
void InstallProgramTextRules();

} // namespace qvb
