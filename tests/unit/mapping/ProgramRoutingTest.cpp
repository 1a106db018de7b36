// The fixed routings that the panel's modulation knobs scale must exist in the generated program,
// or the kernel finds no connection and the knob changes nothing; the connections that the rows
// add must not be there already.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "tests/unit/mapping/MappingRig.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace Sylo
{
namespace
{
using namespace TestSupport;
using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>; // source slot, port, destination, input, tag

std::set<Key> GeneratedConnections(GlobalProgramData& store)
{
    SyloLumoPresetGenerator generator;
    EXPECT_TRUE(generator.GenerateProgram(store.Active()));
    const auto& record = *static_cast<const ConnectionsParameters*>(store.Active().mBlock->Record(kModuleSlot_Connections));
    std::set<Key> keys;
    for (int i = 0; i < kDefaultProgramConnectionCount; ++i)
    {
        const uint32_t* c = record.mConnections[i];
        keys.insert({(c[0] >> 10) & 0xFF, (c[0] >> 18) & 0xFF, c[1] & 0xFF, (c[1] >> 8) & 0xFF, (c[0] >> 6) & 0xF});
    }
    return keys;
}

TEST(ProgramRouting, EveryModulationKnobScalesAConnectionOfTheProgram)
{
    MappingRig rig;
    const std::set<Key> generated = GeneratedConnections(*rig.mGlobals.mProgramData);
    ASSERT_EQ(generated.size(), static_cast<size_t>(kDefaultProgramConnectionCount));

    // The source menus send every routing of their knob, whichever source is chosen.
    int checked = 0;
    for (ParamId id : {27u, 28u, 29u})
    {
        rig.mMapper->MapVstParam(id, PlainI(0));
        for (const Words& w : rig.DrainVst())
        {
            ASSERT_EQ(w[0], 0x001000D3u);
            const Key key{w[2] & 0xFF, (w[2] >> 8) & 0xFF, (w[2] >> 16) & 0xFF, w[2] >> 24, w[3] & 0xF};
            EXPECT_TRUE(generated.count(key) == 1)
                << "id " << id << ": no connection from slot " << std::get<0>(key) << " port " << std::get<1>(key)
                << " to slot " << std::get<2>(key) << " input " << std::get<3>(key);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 12 + 6 + 3);

    // No voice-programmer or keyboard-follow row is connected before the rows are assigned.
    for (const Key& key : generated)
    {
        EXPECT_NE(std::get<0>(key), static_cast<uint32_t>(kModuleSlot_VoiceModulator));
        EXPECT_NE(std::get<0>(key), static_cast<uint32_t>(kModuleSlot_KbdFollowTransformer));
    }
}
} // namespace
} // namespace Sylo
