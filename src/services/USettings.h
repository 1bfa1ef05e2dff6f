// Where the settings file lives, single settings read and written through it (never
// failing, never reporting), the machine-wide values that an administrator sets, and the
// main window's stored position.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvb {

/// File name of the settings file, in both of its places.
inline constexpr std::string_view kSettingsFileName = "QVBExplorer.ini";

/// Resolves the settings file for an executable and the environment's $XDG_CONFIG_HOME
/// and $HOME (null when unset):
/// 1. "QVBExplorer.ini" in the executable's folder, when that file exists (portable
///    installation);
/// 2. otherwise the per-user configuration folder ($XDG_CONFIG_HOME when absolute, else
///    $HOME/.config) + "/Velmora/QVBExplorer.ini", or "Velmora/QVBExplorer.ini" relative
///    to the current folder when neither is known;
/// 3. when that file does not exist yet, the "Velmora" folder is created and a file of
///    the same name directly in the configuration folder (the older place) is moved in.
std::string ResolveSettingsFileName(const std::string &executablePath, const char *xdgConfigHome,
                                    const char *home);

/// ResolveSettingsFileName for the running program, on first call; then cached.
const std::string &ApplicationIniFileName();

/// A setting of the settings file; `defaultValue` when the file, the section or the key
/// is missing, or anything fails (an unreadable or protected file included).
std::u16string ReadSetting(std::u16string_view section, std::u16string_view key,
                           std::u16string_view defaultValue);
/// Sets a setting and rewrites the settings file in one step; an empty value removes the
/// key. Failures are swallowed (the file is then left as it was).
void WriteSetting(std::u16string_view section, std::u16string_view key, std::u16string_view value);

/// The same for a given settings file.
std::u16string ReadSettingFrom(const std::string &iniFileName, std::u16string_view section,
                               std::u16string_view key, std::u16string_view defaultValue);
void WriteSettingTo(const std::string &iniFileName, std::u16string_view section,
                    std::u16string_view key, std::u16string_view value);

/// The machine-wide settings file: $QVB_MACHINE_INI when set, else
/// "/etc/xdg/Velmora/machine.ini". It holds what an administrator sets for every user, in
/// sections named like registry keys ("[Software\Velmora]").
std::string MachineIniFileName();

/// A machine-wide string value: `valueName` in section `key` of MachineIniFileName();
/// `defaultValue` when the file, the section or the value is missing or unreadable.
std::u16string ReadMachineString(std::u16string_view key, std::u16string_view valueName,
                                 std::u16string_view defaultValue);

/// A rectangle or two points as the window placement stores them.
struct TPlacementRect
{
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
    bool operator==(const TPlacementRect &) const = default;
};

/// The main window's placement, section "FormStorage" of the settings file.
struct TFormPlacement
{
    static constexpr int kShowNormal = 1;
    static constexpr int kShowMinimized = 2;
    static constexpr int kShowMaximized = 3;

    int flags = 0;
    int showCmd = kShowNormal;
    int pixelsPerInch = 96;
    TPlacementRect minMaxPos; ///< minimised x, y, maximised x, y
    TPlacementRect normPos;   ///< normal left, top, right, bottom
    bool operator==(const TFormPlacement &) const = default;
};

/// The stored placement; none when the settings file holds none or an unreadable one
/// ("Flags", "ShowCmd", "PixelsPerInch" integers, "MinMaxPos" and "NormPos" as
/// "%d,%d,%d,%d").
std::optional<TFormPlacement> ReadFormPlacement(const std::string &iniFileName);
/// Stores the placement (failures are swallowed, as for WriteSetting).
void WriteFormPlacement(const std::string &iniFileName, const TFormPlacement &placement);

} // namespace qvb
