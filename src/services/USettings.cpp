// Settings file location, single settings, machine-wide values and the window placement.
#include "services/USettings.h"

#include "base/UText.h"
#include "services/UCryptedIniFile.h"
#include "services/UFileUtils.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace qvb {

namespace {

constexpr std::u16string_view kPlacementSection = u"FormStorage";

std::string JoinPath(const std::string &folder, std::string_view name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool ReadInteger(std::u16string_view text, int &value)
{
    std::string ascii = Utf16ToUtf8(text);
    const char *first = ascii.data();
    const char *last = first + ascii.size();
    while (first != last && *first == ' ')
        ++first;
    while (last != first && last[-1] == ' ')
        --last;
    const auto [end, error] = std::from_chars(first, last, value);
    return first != last && error == std::errc() && end == last;
}

bool ReadRect(std::u16string_view text, TPlacementRect &rect)
{
    int *fields[4] = {&rect.a, &rect.b, &rect.c, &rect.d};
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(u',');
        if ((comma == std::u16string_view::npos) != (i == 3))
            return false;
        if (!ReadInteger(text.substr(0, comma), *fields[i]))
            return false;
        if (comma != std::u16string_view::npos)
            text.remove_prefix(comma + 1);
    }
    return true;
}

std::u16string RectText(const TPlacementRect &rect)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", rect.a, rect.b, rect.c, rect.d);
    return Utf8ToUtf16(text);
}

} // namespace

std::string ResolveSettingsFileName(const std::string &executablePath, const char *xdgConfigHome,
                                    const char *home)
{
    std::string portable = JoinPath(ExtractFilePath(executablePath), kSettingsFileName);
    if (!executablePath.empty() && FileExists(portable))
        return portable;

    std::string configFolder;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        configFolder = xdgConfigHome;
    else if (home != nullptr && home[0] == '/')
        configFolder = JoinPath(home, ".config");
    const std::string velmoraFolder =
        configFolder.empty() ? std::string("Velmora") : JoinPath(configFolder, "Velmora");
    std::string fileName = JoinPath(velmoraFolder, kSettingsFileName);

    std::error_code error;
    if (!std::filesystem::exists(fileName, error)) {
        std::filesystem::create_directories(velmoraFolder, error);
        const std::string older = JoinPath(configFolder, kSettingsFileName);
        if (!configFolder.empty() && FileExists(older))
            std::filesystem::rename(older, fileName, error);
    }
    return fileName;
}

const std::string &ApplicationIniFileName()
{
    static const std::string fileName = ResolveSettingsFileName(
        ExecutablePath(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    return fileName;
}

std::u16string ReadSettingFrom(const std::string &iniFileName, std::u16string_view section,
                               std::u16string_view key, std::u16string_view defaultValue)
{
    try {
        if (FileExists(iniFileName))
            return TCryptedIniFile(iniFileName).ReadString(section, key, defaultValue);
    } catch (...) {
        // reading a setting never fails: any problem gives the default
    }
    return std::u16string(defaultValue);
}

void WriteSettingTo(const std::string &iniFileName, std::u16string_view section,
                    std::u16string_view key, std::u16string_view value)
{
    try {
        TCryptedIniFile ini(iniFileName);
        ini.WriteString(section, key, value);
        ini.UpdateFile();
    } catch (...) {
        // writing a setting never reports: the file stays as it was
    }
}

std::u16string ReadSetting(std::u16string_view section, std::u16string_view key,
                           std::u16string_view defaultValue)
{
    return ReadSettingFrom(ApplicationIniFileName(), section, key, defaultValue);
}

void WriteSetting(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    WriteSettingTo(ApplicationIniFileName(), section, key, value);
}

std::string MachineIniFileName()
{
    const char *overridden = std::getenv("QVB_MACHINE_INI");
    if (overridden != nullptr && overridden[0] != '\0')
        return overridden;
    return "/etc/xdg/Velmora/machine.ini";
}

std::u16string ReadMachineString(std::u16string_view key, std::u16string_view valueName,
                                 std::u16string_view defaultValue)
{
    return ReadSettingFrom(MachineIniFileName(), key, valueName, defaultValue);
}

std::optional<TFormPlacement> ReadFormPlacement(const std::string &iniFileName)
{
    try {
        if (!FileExists(iniFileName))
            return std::nullopt;
        const TCryptedIniFile ini(iniFileName);
        TFormPlacement placement;
        if (!ReadInteger(ini.ReadString(kPlacementSection, u"Flags", u""), placement.flags) ||
            !ReadInteger(ini.ReadString(kPlacementSection, u"ShowCmd", u""), placement.showCmd) ||
            !ReadInteger(ini.ReadString(kPlacementSection, u"PixelsPerInch", u""),
                         placement.pixelsPerInch) ||
            !ReadRect(ini.ReadString(kPlacementSection, u"MinMaxPos", u""), placement.minMaxPos) ||
            !ReadRect(ini.ReadString(kPlacementSection, u"NormPos", u""), placement.normPos))
            return std::nullopt;
        return placement;
    } catch (...) {
        return std::nullopt;
    }
}

void WriteFormPlacement(const std::string &iniFileName, const TFormPlacement &placement)
{
    try {
        TCryptedIniFile ini(iniFileName);
        ini.WriteString(kPlacementSection, u"Flags", Utf8ToUtf16(std::to_string(placement.flags)));
        ini.WriteString(kPlacementSection, u"ShowCmd",
                        Utf8ToUtf16(std::to_string(placement.showCmd)));
        ini.WriteString(kPlacementSection, u"PixelsPerInch",
                        Utf8ToUtf16(std::to_string(placement.pixelsPerInch)));
        ini.WriteString(kPlacementSection, u"MinMaxPos", RectText(placement.minMaxPos));
        ini.WriteString(kPlacementSection, u"NormPos", RectText(placement.normPos));
        ini.UpdateFile();
    } catch (...) {
        // the position is not worth an error message
    }
}

} // namespace qvb
