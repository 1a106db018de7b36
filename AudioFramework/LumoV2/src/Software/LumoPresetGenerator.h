#pragma once
// A program generator writes a whole program (the top records of slots 27-31 and the program
// block of slots 0-26) into one copy of the kernel's program store. It only writes memory; the
// caller makes the copy active and starts it with kernel commands.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"

namespace Sylo
{
class LumoPresetGenerator
{
public:
    virtual ~LumoPresetGenerator() = default;

    // Writes the program into the copy (its top area and its program block); true when written.
    virtual bool GenerateProgram(ProgramCopy& target) = 0;
};
} // namespace Sylo
