#pragma once
// The adaptor's settings store: where the installation folder of the VST 2.4 build is recorded.
// On Windows the registry of the current user; here an injectable store, with a default that keeps
// one small file per key below the user's configuration folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Sylo
{
struct SettingsValue
{
    // The kinds of value a store may hold; only text is a usable folder name.
    enum class Type
    {
        kString,
        kNumber,
        kBinary,
    };
    Type mType = Type::kString;
    std::vector<uint8_t> mBytes; // UTF-8 text for kString
};

class ISettingsStore
{
public:
    virtual ~ISettingsStore() = default;
    // Reads the value `name` of the key `key` (a path with backslashes, "Software\...");
    // false when the key or the value does not exist.
    virtual bool ReadValue(const std::string& key, const std::string& name, SettingsValue& out) = 0;
};

// The default store: the key "Software\Melvora\Vantorin Qorm V" is the file
// "$XDG_CONFIG_HOME/Melvora/Vantorin Qorm V/settings" (default ~/.config), one "name=value" text
// line per value.
class FileSettingsStore final : public ISettingsStore
{
public:
    bool ReadValue(const std::string& key, const std::string& name, SettingsValue& out) override;
    static std::string FileForKey(const std::string& key);
};

// The store that FindVst2Library reads: the default unless one was installed (tests).
ISettingsStore& GetSettingsStore();
// Installs a store (none restores the default); returns the previous one.
ISettingsStore* SetSettingsStore(ISettingsStore* store);
} // namespace Sylo
