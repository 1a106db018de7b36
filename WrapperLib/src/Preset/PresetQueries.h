#pragma once
// Queries over the preset list cache. They take the manager's holder cell, read the list as it
// stands (never waiting for a pending rebuild), and compare names exactly (UTF-16 units, case
// matters). "All Banks", "All Types" and an
// empty filter mean no filter. Every output list is emptied first.
#include "WrapperLib/src/Preset/PresetListCache.h"

#include <vector>

namespace Sylo
{
namespace PresetQueries
{
extern const NameString kAllBanks;
extern const NameString kAllTypes;

struct BankAndName
{
    NameString mBank;
    NameString mName;
};

bool IsNoBankFilter(const NameString& bank);
bool IsNoTypeFilter(const NameString& type);

void GetFilteredPresetLists(IPresetListCache** holder, const NameString& bankFilter, const NameString& typeFilter,
                            std::vector<NameString>& bankNames, std::vector<NameString>& types,
                            std::vector<NameString>& presetNames, std::vector<NameString>& presetBanks,
                            std::vector<NameString>& presetTypes);
void CollectPresets(IPresetListCache** holder, const NameString& bankFilter, const NameString& typeFilter,
                    std::vector<BankAndName>& out, bool userOnly);
PresetInfo* FindPreset(IPresetListCache** holder, const NameString& bank, const NameString& type,
                       const NameString& name);
bool IsFactoryBank(IPresetListCache** holder, const NameString& bank);
void CollectBanksToDelete(IPresetListCache** holder, const NameString& bankFilter, const NameString& typeFilter,
                          const NameString& name, std::vector<NameString>& out);

// A name that can be a bank, type or preset and a file or folder name of the library: not empty,
// not "." or "..", no path separator ("/" or "\"), no control character, at most 31 units, and not
// one of the two pseudo-names.
bool IsLegalName(const NameString& name);
} // namespace PresetQueries
} // namespace Sylo
