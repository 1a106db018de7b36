#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessenger.h"
#include "SharedSources/SyloAssert.h"

#include <atomic>
#include <chrono>

namespace Sylo
{
namespace
{
constexpr int kBoards = VoiceModulatorParameters::kBoardCount;
constexpr int kRows = VoiceModulatorParameters::kRowCount;

// "RANDOM" draws from a generator of its own rather than the C library's, which takes a lock.
// Seeded once per process from the clock; kernels on two threads may share a draw now and then,
// which does no harm to a random choice.
std::atomic<uint32_t> sRandomState{static_cast<uint32_t>(
    std::chrono::system_clock::now().time_since_epoch().count())};

uint32_t NextRandom()
{
    const uint32_t next = sRandomState.load(std::memory_order_relaxed) * 196314165u + 907633515u;
    sRandomState.store(next, std::memory_order_relaxed);
    return next >> 16; // the upper bits of a power-of-two LCG are the random ones
}

bool BoardOn(const VoiceModulatorParameters& p, int board)
{
    return board >= 0 && board < kBoards && p.mBoardOn[board] != 0;
}

int Cursor(uint32_t word)
{
    return static_cast<int16_t>(word & VoiceModulator::kCursorMask);
}

void SetCursor(uint32_t& word, int cursor)
{
    word = (word & ~VoiceModulator::kCursorMask) | (static_cast<uint32_t>(cursor) & VoiceModulator::kCursorMask);
}

int LastBoard(uint32_t word)
{
    return static_cast<int>((word & VoiceModulator::kLastBoardMask) >> VoiceModulator::kLastBoardShift);
}

void PostBoardMessage(KernelGlobals* globals, int board)
{
    if (globals == nullptr || globals->mKernelMessenger == nullptr)
        return;
    // An exhausted message pool loses this display update, nothing else.
    AudioThreadIOMessage* message = globals->mKernelMessenger->NewMessageToProcessor(kKernelMsgBytes_VoiceBoard);
    if (message == nullptr)
        return;
    uint32_t* words = message->Words();
    words[0] = kKernelMsgFirstWord_VoiceBoard;
    words[1] = static_cast<uint32_t>(VoiceModulator::kProgramSlotNumber) | (static_cast<uint32_t>(board) << 16);
    message->mSize = static_cast<int32_t>(kKernelMsgBytes_VoiceBoard);
}
} // namespace

void VoiceModulator::SeedRandom(uint32_t seed)
{
    sRandomState.store(seed, std::memory_order_relaxed);
}

void VoiceModulator::Init(KernelGlobals* globals, VoiceModulatorParameters* parameters, int instance)
{
    mHeader.Init(globals, parameters, ModuleKind::kVoiceModulator, instance);
    mBoard = kNoBoard;
    mVoiceState = 0;
    mLastState = 0;
}

int VoiceModulator::ChooseBoard(VoiceModulatorParameters& p, KernelGlobals* globals)
{
    const int mode = p.mPlayingMode;
    uint32_t& word = p.mCursorWord;

    if (mode == kModeRandom)
    {
        int enabled = 0;
        for (int b = 0; b < kBoards; ++b)
            enabled += BoardOn(p, b) ? 1 : 0;
        if (enabled == 0)
            return kNoBoard;
        int pick = static_cast<int>(NextRandom() % static_cast<uint32_t>(enabled));
        for (int b = 0; b < kBoards; ++b)
        {
            if (!BoardOn(p, b))
                continue;
            if (pick-- == 0)
            {
                SetCursor(word, b);
                return b;
            }
        }
        return kNoBoard;
    }
    if (mode < kModeForward || mode > kModeRandom)
    {
        if (globals != nullptr)
            globals->RaiseKernelError(kKernelError_ModuleMissing);
        return kNoBoard;
    }

    // No cursor yet (the last "REASSIGN" found no board): the choice starts from board 7, and
    // like every other choice it only ever gives an enabled board.
    int cursor = Cursor(word);
    if (cursor == -1)
    {
        cursor = kBoards - 1;
        SetCursor(word, cursor);
    }

    if (mode == kModeReassign)
    {
        int chosen = kNoBoard;
        for (int b = 0; b < kBoards; ++b)
        {
            if (!BoardOn(p, b) || p.mBoardUseCount[b] >= kVoiceCount)
                continue;
            if (chosen == kNoBoard || p.mBoardUseCount[b] < p.mBoardUseCount[chosen])
                chosen = b;
        }
        SetCursor(word, chosen);
        return chosen;
    }

    if (mode == kModeForwardRetrig)
    {
        bool anyInUse = false;
        for (int b = 0; b < kBoards; ++b)
            anyInUse = anyInUse || p.mBoardUseCount[b] != 0;
        if (!anyInUse)
            for (int b = 0; b < kBoards; ++b)
                if (BoardOn(p, b))
                {
                    cursor = b;
                    break;
                }
    }
    // A cursor outside the boards (a damaged record) starts again at board 0.
    if (cursor < 0 || cursor >= kBoards)
        cursor = 0;

    int chosen = kNoBoard;
    for (int attempt = 0; attempt < kBoards && chosen == kNoBoard; ++attempt)
    {
        int candidate = kNoBoard;
        switch (mode)
        {
        case kModeForward:
        case kModeForwardRetrig:
            candidate = cursor;
            cursor = (cursor + 1) % kBoards;
            break;
        case kModeBackward:
            cursor = (cursor + kBoards - 1) % kBoards;
            candidate = cursor;
            break;
        case kModeForwardBackward:
        {
            candidate = cursor;
            const bool up = (word & kDirectionUpBit) != 0;
            const bool atEnd = up ? cursor >= kBoards - 1 : cursor <= 0;
            if (!atEnd)
            {
                cursor += up ? 1 : -1;
                break;
            }
            // Each end is played once; a disabled end sends the cursor back to the last board
            // that was played, when that one is enabled.
            word ^= kDirectionUpBit;
            const int last = LastBoard(word);
            if (!BoardOn(p, cursor) && BoardOn(p, last))
                cursor = last;
            else
                cursor += up ? -1 : 1;
            break;
        }
        default:
            break;
        }
        if (BoardOn(p, candidate))
            chosen = candidate;
    }
    SetCursor(word, cursor);
    return chosen;
}

int VoiceModulator::StartNote(VoiceModulatorParameters& p, KernelGlobals* globals, int voice)
{
    if (!SYLO_ASSERT(voice >= 0 && voice < kVoiceCount))
        return kNoBoard;
    if (p.mPlayingMode < kModeForward || p.mPlayingMode > kModeRandom)
    {
        // An invalid mode is a fatal kernel error; the start is abandoned.
        if (globals != nullptr)
            globals->RaiseKernelError(kKernelError_ModuleMissing);
        return kNoBoard;
    }
    const int board = ChooseBoard(p, globals);

    EndNote(p, voice);
    p.mVoiceBoard[voice] = board;
    if (board == kNoBoard)
        return kNoBoard;
    ++p.mBoardUseCount[board];
    PostBoardMessage(globals, board);
    p.mCursorWord = (p.mCursorWord & ~kLastBoardMask) | (static_cast<uint32_t>(board) << kLastBoardShift);
    return board;
}

void VoiceModulator::EndNote(VoiceModulatorParameters& p, int voice)
{
    if (!SYLO_ASSERT(voice >= 0 && voice < kVoiceCount))
        return;
    const int board = p.mVoiceBoard[voice];
    // Only a real board is given back; -1 (no board) has no count to lower.
    if (board >= 0 && board < kBoards && p.mBoardUseCount[board] > 0)
        --p.mBoardUseCount[board];
    p.mVoiceBoard[voice] = kNoBoard;
}

void VoiceModulator::Process(const ModuleInputs&, ModuleOutputs& outputs)
{
    auto* p = static_cast<VoiceModulatorParameters*>(mHeader.mParameters);
    const bool on = p != nullptr && p->mOn != 0;
    const int voice = mHeader.Instance();

    const bool started = mVoiceState == kStateNoteStart && mLastState != kStateNoteStart;
    const bool ended = mVoiceState == kStateNoteEnd && mLastState != kStateNoteEnd;
    mLastState = mVoiceState;
    if (p != nullptr && started && on)
        mBoard = StartNote(*p, mHeader.mGlobals, voice);
    else if (p != nullptr && ended && voice < kVoiceCount)
        EndNote(*p, voice); // the board goes back even when the programmer was switched off meanwhile

    for (int r = 0; r < kOutputCount; ++r)
    {
        float* out = outputs.mBuffer[r];
        if (out == nullptr)
            continue;
        float value = 0.0f;
        if (on && mBoard >= 0 && mBoard < kBoards && r < kRows && p->mRowOn[r] != 0)
            value = p->mValues[mBoard][r];
        out[kControlValueLane] = value;
    }
}
} // namespace Sylo
