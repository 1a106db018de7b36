/*
 * Answers preset-browser queries by walking the banks the holder's cache returns, in their order,
 * and each bank's presets, filtering by exact bank name and preset type name. Every query reads
 * the list through Banks, so a null holder or an empty cell gives empty lists, null or false. The
 * filter helpers treat the empty name and the two pseudo-names alike, and IsLegalName refuses the
 * pseudo-names as real names.
 */
#include "WrapperLib/src/Preset/PresetQueries.h"

#include <algorithm>

namespace Sylo
{
namespace PresetQueries
{
const NameString kAllBanks(u"All Banks");
const NameString kAllTypes(u"All Types");

namespace
{
// Shared by every query; the static empty list lets the loops run without a null check.
const std::vector<BankInfo*>& Banks(IPresetListCache** holder)
{
    static const std::vector<BankInfo*> kNone;
    if (holder == nullptr || *holder == nullptr)
        return kNone;
    return (*holder)->WaitForBanks();
}

bool BankMatches(const NameString& filter, const BankInfo& bank)
{
    return IsNoBankFilter(filter) || bank.GetName() == filter;
}

bool TypeMatches(const NameString& filter, const PresetInfo& preset)
{
    return IsNoTypeFilter(filter) || preset.GetType().GetName() == filter;
}
} // namespace

bool IsNoBankFilter(const NameString& bank)
{
    return bank.IsEmpty() || bank == kAllBanks;
}

bool IsNoTypeFilter(const NameString& type)
{
    return type.IsEmpty() || type == kAllTypes;
}

void GetFilteredPresetLists(IPresetListCache** holder, const NameString& bankFilter, const NameString& typeFilter,
                            std::vector<NameString>& bankNames, std::vector<NameString>& types,
                            std::vector<NameString>& presetNames, std::vector<NameString>& presetBanks,
                            std::vector<NameString>& presetTypes)
{
    bankNames.clear();
    types.clear();
    presetNames.clear();
    presetBanks.clear();
    presetTypes.clear();
    // bankNames gets every bank, filtered or not; types gets each distinct type of the banks that
    // pass the bank filter, in first-seen order, even types the type filter drops; the three
    // preset lists stay parallel, so index i describes one preset.
    for (const BankInfo* bank : Banks(holder))
    {
        bankNames.push_back(bank->GetName());
        if (!BankMatches(bankFilter, *bank))
            continue;
        for (const PresetInfo* preset : bank->GetPresets())
        {
            const NameString& type = preset->GetType().GetName();
            // A linear search keeps the first-seen order; its cost grows with the number of types
            // times presets.
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(type);
            if (TypeMatches(typeFilter, *preset))
            {
                presetNames.push_back(preset->GetName());
                presetBanks.push_back(bank->GetName());
                presetTypes.push_back(type);
            }
        }
    }
}

void CollectPresets(IPresetListCache** holder, const NameString& bankFilter, const NameString& typeFilter,
                    std::vector<BankAndName>& out, bool userOnly)
{
    out.clear();
    for (const BankInfo* bank : Banks(holder))
    {
        // userOnly drops factory banks before any of their presets are looked at.
        if (!BankMatches(bankFilter, *bank) || (userOnly && bank->IsFactory()))
            continue;
        for (const PresetInfo* preset : bank->GetPresets())
            if (TypeMatches(typeFilter, *preset))
                out.push_back({bank->GetName(), preset->GetName()});
    }
}

PresetInfo* FindPreset(IPresetListCache** holder, const NameString& bank, const NameString& type,
                       const NameString& name)
{
    // Returns the first preset, in bank then preset order, that passes both filters; an empty name
    // matches any preset, so it yields the first of the filtered list.
    for (const BankInfo* b : Banks(holder))
    {
        if (!BankMatches(bank, *b))
            continue;
        for (PresetInfo* preset : b->GetPresets())
            if ((name.IsEmpty() || preset->GetName() == name) && TypeMatches(type, *preset))
                return preset;
    }
    return nullptr;
}

bool IsFactoryBank(IPresetListCache** holder, const NameString& bank)
{
    // Compares the name exactly, with no pseudo-name handling: "All Banks" or an unknown name
    // gives false unless a bank has that very name.
    for (const BankInfo* b : Banks(holder))
        if (b->GetName() == bank)
            return b->IsFactory();
    return false;
}

void CollectBanksToDelete(IPresetListCache** holder, const NameString& bankFilter, const NameString& typeFilter,
                          const NameString& name, std::vector<NameString>& out)
{
    out.clear();
    for (const BankInfo* bank : Banks(holder))
    {
        if (bank->IsFactory() || !BankMatches(bankFilter, *bank))
            continue;
        // A bank qualifies only when every one of its presets matches; a bank with no presets
        // gives 0 == 0 and is listed too, while factory banks never are.
        size_t matching = 0;
        for (const PresetInfo* preset : bank->GetPresets())
            if ((name.IsEmpty() || preset->GetName() == name) && TypeMatches(typeFilter, *preset))
                ++matching;
        if (matching == bank->GetPresets().size())
            out.push_back(bank->GetName());
    }
}

bool IsLegalName(const NameString& name)
{
    const size_t n = name.GetLength();
    // Example: a 32-unit name is refused here, and a 31-unit one goes on to the checks below.
    if (n == 0 || n > 31)
        return false;
    const char16_t* units = name.GetBuffer();
    if ((n == 1 && units[0] == u'.') || (n == 2 && units[0] == u'.' && units[1] == u'.'))
        return false;
    // Units below 0x20 and 0x7F are control characters; a separator would split the name into path
    // parts.
    for (size_t i = 0; i < n; ++i)
        if (units[i] == u'/' || units[i] == u'\\' || units[i] < 0x20 || units[i] == 0x7F)
            return false;
    return !(name == kAllBanks) && !(name == kAllTypes);
}
} // namespace PresetQueries
} // namespace Sylo
