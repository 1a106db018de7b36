#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"

namespace Sylo
{
bool IsConnectionCommandCode(uint32_t code)
{
    switch (code)
    {
    case 12: case 13: case 14: case 15: case 16: case 18: case 20: case 21: case 25: case 26:
    case 27: case 33: case 34: case 35: case 36: case 44: case 45: case 49: case 51: case 59:
    case 66: case 67: case 68: case 69: case 71: case 72: case 74: case 75: case 76: case 77:
    case 78: case 80: case 81: case 82: case 84: case 85: case 86: case 90: case 94: case 95:
    case 96: case 97: case 98: case 99: case 100: case 101:
        return false;
    default:
        return code < 128;
    }
}

int CommandWordCount(const uint32_t* words, int wordCount)
{
    if (wordCount < 1)
        return -1;
    const uint32_t first = words[0];
    const uint32_t code = CommandCode(first);
    switch (code)
    {
    case 18: case 96: case 97: case 101: case 20: case 21: case 33: case 45: case 49:
    case 59: case 67: case 68: case 75: case 81: case 66: case 74: case 76: case 77:
    case 80: case 85: case 86: case 90: case 94: case 100:
        return 1;
    case 12: case 13: case 14: case 44: case 26: case 51: case 78: case 99: case 27:
    case 34: case 35: case 36: case 69: case 82: case 98:
        return 2;
    case 15:
        return 12;
    case 16:
        return 8;
    case 95:
        return 4;
    case 25:
        // word 1 = module slot, word 2 = byte count, then byte count / 4 words
        if (wordCount < 3)
            return -1;
        return 3 + static_cast<int>(words[2] / 4 > 0x3FFFFFFu ? 0x3FFFFFFu : words[2] / 4);
    case 71: case 72:
    {
        // argument word byte 1 = data length + 4; (length - 4 + 1) / 2 further words follow
        if (wordCount < 2)
            return -1;
        const int length = static_cast<int>(CommandByte1(words[1]));
        const int data = (length - 4 + 1) / 2;
        return 2 + (data > 0 ? data : 0);
    }
    case 84:
        return 1 + 2 + static_cast<int>(CommandByte3(first));
    default:
        // ExecuteConnectionCommand: byte 1 = 1 program option (2 words), 0 connection change (3).
        if (CommandByte1(first) == 1)
            return 3;
        if (CommandByte1(first) == 0)
            return 4;
        return 1;
    }
}
} // namespace Sylo
