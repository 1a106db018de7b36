/*
 * Turns a registry-style key into a per-user text file and reads one name=value line from it;
 * callers get either an installed store or a function-local default.
 */
#include "src/rtaswrapper/SettingsStore.h"

#include <cstdlib>
#include <fstream>

namespace Sylo
{
namespace
{
ISettingsStore* sInstalled = nullptr;
} // namespace

std::string FileSettingsStore::FileForKey(const std::string& key)
{
    std::string folder;
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise $HOME/.config is used,
    // and with neither the key has no file.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        folder = std::string(home) + "/.config";
    else
        return {};
    // "Software\" is the registry's own top level; the rest becomes folders.
    std::string relative = key;
    const std::string top = "Software\\";
    // Example: "Software\A\B" becomes "A/B", giving "<folder>/A/B/settings".
    if (relative.compare(0, top.size(), top) == 0)
        relative.erase(0, top.size());
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    // Any ".." left after the conversion gives no file, so a key never names a path with a parent
    // step.
    if (relative.find("..") != std::string::npos)
        return {};
    return folder + "/" + relative + "/settings";
}

bool FileSettingsStore::ReadValue(const std::string& key, const std::string& name, SettingsValue& out)
{
    const std::string file = FileForKey(key);
    if (file.empty())
        return false;
    // A file that does not open fails the first getline and reads as a missing value.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        // The first line that starts with the name directly followed by '=' wins; "ab=1" does not
        // match the name "a".
        if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != '=')
            continue;
        out.mType = SettingsValue::Type::kString;
        // Everything after the '=' is the value, always typed as text.
        out.mBytes.assign(line.begin() + static_cast<std::ptrdiff_t>(name.size()) + 1, line.end());
        return true;
    }
    return false;
}

ISettingsStore& GetSettingsStore()
{
    static FileSettingsStore sDefault;
    // The installed store is not owned here; installing nullptr falls back to this default.
    return sInstalled != nullptr ? *sInstalled : sDefault;
}

ISettingsStore* SetSettingsStore(ISettingsStore* store)
{
    ISettingsStore* previous = sInstalled;
    sInstalled = store;
    return previous;
}
} // namespace Sylo
