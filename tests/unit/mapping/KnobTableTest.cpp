// The "knob, module, record word, Process" table of docs/DEVELOPING.md is made here from the code's
// own names and compared with the document, so that it cannot drift: each row is checked against
// what the mapping really sends, the module mapper really writes and the module's source really
// reads. On a mismatch the test prints the table as it should be.
#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParamIds.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/mapping/MappingRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace TestSupport;

struct KnobRow
{
    ParamId mKnob;
    ModuleSlot mSlot;
    ModuleKind mKind;      // the kind whose ids the row names
    const char* mModule;   // the module's type, which is also its source file's name
    const char* mIdName;
    uint32_t mId;
    const char* mMember;
    uint32_t mWord;
    const char* mReader;   // the module's function that reads the word each block
};

// Names are stringised from the code, so a renamed id, member or module breaks the build here.
#define SYLO_KNOB_ROW(knob, slot, Module, id, member, reader)                                                     \
    KnobRow                                                                                                   \
    {                                                                                                         \
        SyloParamIds::knob, kModuleSlot_##slot, ModuleKindOfParamIds<Module##ParamId>::kKind, #Module,       \
            #Module "ParamId::" #id, ParamIdNumber(Module##ParamId::id), #member,                             \
            SYLO_RECORD_WORD(Module##Parameters, member), #reader                                             \
    }

const KnobRow kKnobRows[] = {
    SYLO_KNOB_ROW(kVcfFreq, MultiModeFilter, MultiModeFilter, kCutoff, mCutoff, Process),
    SYLO_KNOB_ROW(kVcfRes, MultiModeFilter, MultiModeFilter, kResonance, mResonance, Process),
    SYLO_KNOB_ROW(kVcfMode, MultiModeFilter, MultiModeFilter, kFilterSwitch, mFilterSwitch, Process),
    SYLO_KNOB_ROW(kVcfMode, MultiModeFilter, MultiModeFilter, kMorph, mMorph, Process),
    SYLO_KNOB_ROW(kVco1Pw, Oscillator1, SyloOscillator, kPulseWidth, mPulseWidth, Process),
    SYLO_KNOB_ROW(kEnv1Attack, Envelope1, Envelope, kAttack, mAttack, Process),
    SYLO_KNOB_ROW(kEnv2Sustain, Envelope2, Envelope, kSustain, mSustain, Process),
    SYLO_KNOB_ROW(kLfo1Freq, VoiceLfo, Lfo, kRate, mRate, Process),
    SYLO_KNOB_ROW(kChorusRate, Chorus, Chorus, kRate, mRate, Process),
    SYLO_KNOB_ROW(kDelayTimeLeft, Delay, Delay, kTimeLeft, mTime[0], Process),
    SYLO_KNOB_ROW(kOverdriveDrive, Distortion, Distortion, kDrive, mDrive, ProcessChain),
    SYLO_KNOB_ROW(kMasterVolume, SynthOutput, SynthOutput, kOutputGain, mOutputGain, ProcessChain),
};
#undef SYLO_KNOB_ROW

const char kTableStart[] = "<!-- knob-table begin -->";
const char kTableEnd[] = "<!-- knob-table end -->";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Utf8Title(ParamId id)
{
    const char16_t* title = ParameterDescriptors::GetDescriptor(id).mTitle;
    std::string out;
    for (; *title != 0; ++title)
        out += static_cast<char>(*title); // the titles are ASCII
    return out;
}

std::string MemberName(const char* member)
{
    std::string name(member);
    return name.substr(0, name.find('['));
}

std::string TableLine(const KnobRow& row)
{
    std::ostringstream line;
    line << "| \"" << Utf8Title(row.mKnob) << "\" | `" << row.mModule << "`, slot " << static_cast<int>(row.mSlot)
         << " | `" << row.mIdName << "` (" << row.mId << ") | `" << row.mModule << "Parameters::" << row.mMember
         << "` (word " << row.mWord << ") | `" << row.mModule << "::" << row.mReader << "` |";
    return line.str();
}

std::string ExpectedTable()
{
    std::string table = "| knob | module | module parameter id | record word | read in |\n|---|---|---|---|---|\n";
    for (const KnobRow& row : kKnobRows)
        table += TableLine(row) + "\n";
    return table;
}

TEST(KnobTable, EveryRowIsWhatTheKnobReallyDrives)
{
    MappingRig rig;
    ParameterDescriptors::FillDescriptors();
    for (const KnobRow& row : kKnobRows)
    {
        SCOPED_TRACE(TableLine(row));
        // The slot holds a module of the kind whose ids the row names.
        EXPECT_EQ(kModuleSlotTable[row.mSlot].mKind, row.mKind);

        // The knob sends a module-parameter command to that slot that writes that word.
        ASSERT_GT(rig.mMapper->MapVstParam(row.mKnob, rig.mMapper->GetVstValue(row.mKnob)), 0);
        bool written = false;
        for (const Words& message : rig.DrainVst())
        {
            const bool setsModuleParams = (message[0] & 0x7Fu) == kDspCmd_SetModuleParams;
            const uint32_t slot = (message[0] >> 16) & 0xFFu;
            const uint32_t fields = message[1];
            for (int i = 0; setsModuleParams && slot == static_cast<uint32_t>(row.mSlot) && i < 4; ++i)
                written = written || ((fields >> (8 * i)) & 0xFFu) == row.mWord;
        }
        EXPECT_TRUE(written) << "the knob's command does not write the word";

        // The module mapper names the word for the id.
        uint8_t fields[kMaxAffectedFields];
        const int n = rig.mManager->GetMapper(static_cast<uint32_t>(row.mKind)).GetAffectedFields(row.mId, fields);
        EXPECT_NE(std::find(fields, fields + n, static_cast<uint8_t>(row.mWord)), fields + n);

        // The module's source has the reading function and reads the member.
        const std::string source =
            ReadFile(std::string(SYLO_SOURCE_ROOT) + "/AudioFramework/LumoV2/src/Common/SynthModules/" + row.mModule + ".cpp");
        ASSERT_FALSE(source.empty()) << row.mModule;
        EXPECT_NE(source.find(std::string(row.mModule) + "::" + row.mReader + "("), std::string::npos);
        const std::string member = MemberName(row.mMember);
        EXPECT_TRUE(source.find("." + member) != std::string::npos || source.find("->" + member) != std::string::npos);
    }
}

TEST(KnobTable, TheDocumentShowsTheTableAsTheCodeHasIt)
{
    ParameterDescriptors::FillDescriptors();
    const std::string document = ReadFile(std::string(SYLO_SOURCE_ROOT) + "/docs/DEVELOPING.md");
    const size_t start = document.find(kTableStart);
    const size_t end = document.find(kTableEnd);
    ASSERT_NE(start, std::string::npos) << "docs/DEVELOPING.md lost its knob table";
    ASSERT_NE(end, std::string::npos);
    const size_t first = document.find('\n', start) + 1;
    const std::string shown = document.substr(first, end - first);
    EXPECT_EQ(shown, ExpectedTable()) << "Put this table between the markers in docs/DEVELOPING.md:\n" << ExpectedTable();
}
} // namespace
} // namespace Sylo
