// Voices: creation, key events to voice commands, the voice commands, the mono preparation, the
// render pass and the end-of-block bookkeeping of the voice list and the key events.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelPools.h"
#include "SharedSources/SyloAssert.h"

namespace Sylo
{
namespace
{
int BitCount(uint32_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

int LowestBit(uint32_t v)
{
    return __builtin_ctz(v);
}

bool IsSoundingState(int state)
{
    return state >= kVoiceState_NOTE_ON && state <= kVoiceState_RESTART;
}

// The voice commands that key events make (KeyEventsToVoices), each with a voice mask: a start
// (not a mono voice's preparation), a re-trigger, a gate-off and a note change.
bool IsKeyVoiceCommand(uint32_t word)
{
    switch (CommandCode(word))
    {
    case kDspCmd_StartNotes:
    case kDspCmd_StartNotesAlt:
        return (CommandByte1(word) & 0x20) == 0;
    case kDspCmd_RetriggerNotes:
    case kDspCmd_LegatoChange:
    case kDspCmd_NoteChange:
        return true;
    default:
        return false;
    }
}

bool IsVoiceStart(uint32_t word)
{
    const uint32_t code = CommandCode(word);
    return code == kDspCmd_StartNotes || code == kDspCmd_StartNotesAlt || code == kDspCmd_RetriggerNotes;
}

// The ProgramHeader switches that the voices read (legato, per-voice pressure) have no bit in this
// product's program header: both read as off.
constexpr bool kLegatoSwitch = false;
} // namespace

void KernelBase::CreateVoices()
{
    mVoiceState.mVoiceList.reset(new VoiceInfoList(mGlobals.get()));
    mGlobals->mVoiceList = mVoiceState.mVoiceList.get();
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        mVoiceState.mVoiceObjects[v].reset(new SyloVoice());
        SyloVoice* voice = mVoiceState.mVoiceObjects[v].get();
        voice->Setup(mGlobals.get(), nullptr, &mVoiceState.mOps, mVoiceModuleTable[v], mVoiceConnectionSources[v], v);
        voice->SetProgramModules(mProgramModuleTable[0]);
        mVoices[v] = voice;
    }
    for (int s = 0; s < kKernelSlotCount; ++s)
    {
        mVoiceState.mKeyEvents[s].Reset();
        mVoiceState.mKeyEvents[s].SetSlotIndex(s);
    }
}

void KernelBase::DeleteVoices()
{
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        mVoices[v] = nullptr;
        mVoiceState.mVoiceObjects[v].reset();
    }
    if (mGlobals)
        mGlobals->mVoiceList = nullptr;
    mVoiceState.mVoiceList.reset();
}

void KernelBase::SetVoiceLayout(int slotIndex, const VoiceLayout& layout)
{
    if (!SYLO_ASSERT(slotIndex >= 0 && slotIndex < kKernelSlotCount))
        return;
    mVoiceState.mLayout[slotIndex] = layout;
    if (mVoiceState.mLayout[slotIndex].mCount > MAX_VOICE_MODULES)
        mVoiceState.mLayout[slotIndex].mCount = MAX_VOICE_MODULES;
    const ResourceSnapshot before = mVoiceState.mVoiceRequest[slotIndex];
    const ResourceSnapshot after = mVoiceState.mLayout[slotIndex].Request();
    mVoiceState.mVoiceRequest[slotIndex] = after;

    // A graph changed while voices hold modules (a connection added or removed live) changes what
    // each of them holds: the free total follows, or a voice freed later would give back more or
    // less than it took.
    int holding = 0;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const SyloVoice* voice = mVoiceState.mVoiceObjects[v].get();
        if (voice != nullptr && voice->HasModules() && voice->Slot() == slotIndex)
            ++holding;
    }
    if (holding == 0)
        return;
    for (int i = 0; i < 12; ++i)
    {
        const int32_t total = static_cast<int32_t>(mFreeTotal.mCounts[i])
                            - holding * (static_cast<int32_t>(after.mCounts[i]) - static_cast<int32_t>(before.mCounts[i]));
        mFreeTotal.mCounts[i] = static_cast<uint16_t>(total < 0 ? 0 : total);
    }
}

void KernelBase::ResetKeyEvents(int slotIndex, bool pressAgain)
{
    if (!SYLO_ASSERT(slotIndex >= 0 && slotIndex < kKernelSlotCount))
        return;
    const uint32_t withdrawn = WithdrawQueuedKeyCommands(slotIndex);
    KeyboardEventList& list = mVoiceState.mKeyEvents[slotIndex];
    if (pressAgain)
    {
        // Oldest first, so that the keys come back in the order they were pressed: the keys whose
        // events newer keys of this block took over (at the voice count the restart may be about
        // to change) before the keys that took them. A key pressed in this block has not sounded
        // yet even when its start has left the ring: starts are queued behind the block's
        // parameter commands, which restart the slot.
        for (int i = 0; i < list.TakenOverCount(); ++i)
            RememberKeyToPressAgain(slotIndex, list.TakenOver(i));
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            const KeyEvent& e = list.Item(i);
            if (e.mPressedInBlock || (withdrawn & (1u << i)) != 0)
                RememberKeyToPressAgain(slotIndex, e);
        }
    }
    list.Reset();
    list.SetSlotIndex(slotIndex);
}

uint32_t KernelBase::WithdrawQueuedKeyCommands(int slotIndex)
{
    if (!mCommandFifo)
        return 0;
    const KeyboardEventList& list = mVoiceState.mKeyEvents[slotIndex];
    uint32_t withdrawn = 0;
    DspCommandFifo& fifo = *mCommandFifo;
    fifo.ForEachCommand([&](uint32_t offset, const uint32_t* head, int words) {
        const bool ofSlot = static_cast<int>(CommandByte1(head[0]) & 0x0F) == slotIndex;
        if (words >= 2 && IsKeyVoiceCommand(head[0]) && ofSlot && head[1] != 0)
        {
            if (IsVoiceStart(head[0]))
            {
                GiveBackUnstartedVoices(head[1]);
                // The key the start was made for: the event that holds its voices (polyphonic
                // modes), else the newest event of its note pressed in this block (a mono key
                // starts the slot's prepared voices, and its start waits only in the block it was
                // handled in), else the newest of its note. An older press of the key is not the
                // one to press again.
                const int note = static_cast<int>(CommandByte2(head[0]) & 0x7F);
                int index = -1;
                for (int i = list.First(); i >= 0 && index < 0; i = list.Next(i))
                    if (list.Item(i).mNote == note && (list.Item(i).mVoiceMask & head[1]) != 0)
                        index = i;
                for (int i = list.Last(); i >= 0 && index < 0; i = list.Previous(i))
                    if (list.Item(i).mNote == note && list.Item(i).mPressedInBlock)
                        index = i;
                for (int i = list.Last(); i >= 0 && index < 0; i = list.Previous(i))
                    if (list.Item(i).mNote == note)
                        index = i;
                if (index >= 0)
                    withdrawn |= 1u << index;
            }
            // An empty voice mask: the command runs and touches no voice.
            fifo.Overwrite(offset + 1, 0);
        }
        return true;
    });
    return withdrawn;
}

void KernelBase::GiveBackUnstartedVoices(uint32_t voiceMask)
{
    VoiceInfoList& voices = *mVoiceState.mVoiceList;
    for (uint32_t m = voiceMask; m != 0; m &= m - 1)
    {
        const int v = LowestBit(m);
        SyloVoice& voice = *mVoiceState.mVoiceObjects[v];
        VoiceInfoRecord& r = voices.Record(v);
        // A voice allocated in this block that holds no modules yet goes free at the end of the
        // block and gives back what its allocation took. A voice that holds modules (an idle
        // voice taken again, or one that sounds) is the slot's fade's to release.
        if (r.mFree || r.mKind != kVoiceState_ALLOCATED || voice.HasModules())
            continue;
        voice.SetState(kVoiceState_GOING_FREE);
        r.mNoteOrFlags = kVoiceEob_ReleaseCost | kVoiceEob_GiveBackRequest;
        mResourceChanged = true;
    }
}

void KernelBase::RememberKeyToPressAgain(int slotIndex, const KeyEvent& e)
{
    const bool held = e.mKind != kKeyEvent_Released && !e.mReleaseAfterStart;
    const uint32_t code = e.mLegato ? kDspCmd_MidiWordNoNotes : kDspCmd_MidiWord;
    const uint32_t channel = kProgramChannel;
    // The presses come back with their own numbers, so that their keys' note-offs still find them.
    // A key already let go comes back as the short note it was: its press and its release, with
    // the number of the last press it held.
    const int presses = held && e.mPressCount > 1 ? e.mPressCount : 1;
    uint32_t press = e.mFirstPress;
    if (!held && e.mKind == kKeyEvent_Released && e.mPressCount == 0)
        press = PressOfRun(e.mFirstPress, -1); // its releases have taken its presses off
    for (int p = 0; p < presses; ++p)
        RememberNoteToPressAgain(slotIndex, MakeCommandWord(code, 0x90u | channel, e.mNote, e.mVelocity),
                                 PressOfRun(press, p));
    if (!held)
        RememberNoteToPressAgain(slotIndex, MakeCommandWord(kDspCmd_MidiWord, 0x80u | channel, e.mNote, 0), press);
}

void KernelBase::PressKeysAgain(int slotIndex)
{
    KeysToPressAgain& keys = mVoiceState.mKeysToPressAgain[slotIndex];
    const int count = keys.mCount;
    keys.mCount = 0;
    for (int i = 0; i < count; ++i)
        RouteNoteEvent(keys.mWords[i], keys.mPresses[i]);
}

void KernelBase::SetVoiceModuleOps(const VoiceModuleOps& ops)
{
    mVoiceState.mOps = ops;
}

int KernelBase::CountActiveVoices(int slotIndex) const
{
    return mVoiceState.mVoiceList ? mVoiceState.mVoiceList->CountActive(slotIndex) : 0;
}

void KernelBase::AppendVoiceCommand(uint32_t code, int slotIndex, const KeyEvent& event, uint32_t mask)
{
    const uint32_t byte1 = static_cast<uint32_t>(slotIndex) | (event.mLegato ? 0x10u : 0u);
    const uint32_t words[2] = {MakeCommandWord(code, byte1, event.mNote, event.mVelocity), mask};
    if (mCommandFifo->Write(words, 2) != 0)
        RaiseKernelError(kKernelError_KeyTriggerNoRoom);
    mCommandFifo->Publish();
}

void KernelBase::KeyEventsToVoices(int slotIndex)
{
    KeyboardEventList& list = mVoiceState.mKeyEvents[slotIndex];
    const int mode = PlayMode();
    if (mode >= kPlayMode_MonoLowest && mode <= kPlayMode_Shared)
        list.SetVoiceMask(mVoiceState.mPreparedVoiceMask[slotIndex]);

    if (mode == kPlayMode_Poly || mode == kPlayMode_PolyRetrigger)
        KeyEventsToVoicesPoly(slotIndex, list);
    else if (IsMonoPlayMode(mode))
        KeyEventsToVoicesMono(slotIndex, list, mode);
    else if (mode == kPlayMode_Shared)
        KeyEventsToVoicesShared(slotIndex, list);
    else
        RaiseKernelError(kKernelError_PlayMode);

    const uint8_t request = list.TriggerRequest();
    if (request != kKeyTrigger_None)
    {
        const uint32_t word = MakeCommandWord(kDspCmd_SetKeyTrigger, static_cast<uint32_t>(slotIndex),
                                              request == kKeyTrigger_On ? 1u : 0u);
        if (mCommandFifo->Write(&word, 1) != 0)
            RaiseKernelError(kKernelError_KeyTriggerNoRoom);
        else
            mCommandFifo->Publish();
        list.ClearTriggerRequest();
    }
}

void KernelBase::KeyEventsToVoicesPoly(int slotIndex, KeyboardEventList& list)
{
    VoiceInfoList& voices = *mVoiceState.mVoiceList;
    auto relist = [&](uint32_t mask, int kind) {
        for (uint32_t m = mask; m != 0; m &= m - 1)
        {
            const int v = LowestBit(m);
            if (!voices.Record(v).mFree)
                voices.Relist(v, kind);
        }
    };
    for (int i = list.First(); i >= 0; i = list.Next(i))
    {
        KeyEvent& e = list.Item(i);
        if (!e.mNew)
            continue;
        list.ClearNew(i);
        e.mUnhandled = false;
        mVoiceState.mKeyListChanged[slotIndex] = true;
        switch (e.mKind)
        {
        case kKeyEvent_NoteOn:
        case kKeyEvent_Retrigger:
            // A key with voices re-triggers them, so that no voice is left sounding without its
            // key; a key without voices starts one.
            if (e.mVoiceMask != 0)
            {
                relist(e.mVoiceMask, kVoiceState_PLAYING);
                AppendVoiceCommand(kDspCmd_RetriggerNotes, slotIndex, e, e.mVoiceMask);
            }
            else
            {
                e.mKind = kKeyEvent_NoteOn;
                uint32_t mask = 0;
                uint32_t taken = 0;
                if (AllocateVoices(0, slotIndex, 1, mVoiceState.mSlotVoiceCost[slotIndex],
                                   mVoiceState.mVoiceRequest[slotIndex], mask, taken, e.mNote, e.mVelocity, 0) == 0)
                {
                    e.mVoiceMask = mask;
                    AppendVoiceCommand(kDspCmd_StartNotes, slotIndex, e, mask);
                }
            }
            ReleaseNextBlock(list, i, 0);
            break;
        case kKeyEvent_Released:
            relist(e.mVoiceMask, kVoiceState_NOTE_OFF);
            AppendVoiceCommand(kDspCmd_LegatoChange, slotIndex, e, e.mVoiceMask);
            break;
        default:
            RaiseKernelError(kKernelError_KeyEventKind);
            return;
        }
    }
}

void KernelBase::KeyEventsToVoicesMono(int slotIndex, KeyboardEventList& list, int playMode)
{
    VoiceInfoList& voices = *mVoiceState.mVoiceList;
    int index = -1;
    if (playMode == kPlayMode_MonoLowest)
    {
        for (int i = list.First(); i >= 0; i = list.Next(i))
            if (list.Item(i).mNew)
            {
                index = i;
                break;
            }
    }
    else if (list.Last() >= 0 && list.Item(list.Last()).mNew)
    {
        index = list.Last();
    }
    if (index < 0)
        return;

    const uint32_t prepared = list.VoiceMask();
    auto relist = [&](int kind) {
        for (uint32_t m = prepared; m != 0; m &= m - 1)
        {
            const int v = LowestBit(m);
            if (!voices.Record(v).mFree)
                voices.Relist(v, kind);
        }
    };
    KeyEvent& e = list.Item(index);
    switch (e.mKind)
    {
    case kKeyEvent_NoteOn:
    case kKeyEvent_Retrigger:
        relist(kVoiceState_PLAYING);
        AppendVoiceCommand(kDspCmd_RetriggerNotes, slotIndex, e, prepared);
        break;
    case kKeyEvent_Released:
        relist(kVoiceState_NOTE_OFF);
        AppendVoiceCommand(kDspCmd_LegatoChange, slotIndex, e, prepared);
        e.mVoiceMask = 0; // done with: the end of the block takes it out
        break;
    case kKeyEvent_NoteChange:
        relist(kVoiceState_PLAYING);
        AppendVoiceCommand(kDspCmd_NoteChange, slotIndex, e, prepared);
        break;
    default:
        RaiseKernelError(kKernelError_KeyEventKind);
        return;
    }
    mVoiceState.mKeyListChanged[slotIndex] = true;
    // One event speaks for the slot's voices: every key now has been handled. A key left marked
    // unhandled would be dropped silently by its note-off while the voices still sound.
    for (int i = list.First(); i >= 0; i = list.Next(i))
    {
        list.ClearNew(i);
        list.Item(i).mUnhandled = false;
    }
    // A mono key holds no voices of its own; a key released before it started keeps the
    // prepared voices until the next block releases them, so that the end of this block does
    // not take it for a key already done with.
    ReleaseNextBlock(list, index, prepared);
}

void KernelBase::ReleaseNextBlock(KeyboardEventList& list, int index, uint32_t voiceMask)
{
    // A key released in the block it was pressed in: its voices have just been started (the
    // start runs after this block's voices) and render their next block in their attack; that
    // block's key events release them.
    KeyEvent& e = list.Item(index);
    if (!e.mReleaseAfterStart)
        return;
    e.mReleaseAfterStart = false;
    e.mKind = kKeyEvent_Released;
    if (e.mVoiceMask == 0)
        e.mVoiceMask = voiceMask;
    list.MarkNew(index);
}

void KernelBase::KeyEventsToVoicesShared(int slotIndex, KeyboardEventList& list)
{
    if (list.NewCount() == 0)
        return;
    mVoiceState.mKeyListChanged[slotIndex] = true;
    VoiceInfoList& voices = *mVoiceState.mVoiceList;
    auto isHeld = [](const KeyEvent& e) { return e.mKind == kKeyEvent_NoteOn || e.mKind == kKeyEvent_Retrigger; };
    auto relist = [&](uint32_t mask, int kind) {
        for (uint32_t m = mask; m != 0; m &= m - 1)
        {
            const int v = LowestBit(m);
            if (!voices.Record(v).mFree)
                voices.Relist(v, kind);
        }
    };

    bool heldNew = false;
    bool releasedNew = false;
    int heldKeys = 0;
    uint32_t heldUnion = 0;
    for (int i = list.First(); i >= 0; i = list.Next(i))
    {
        const KeyEvent& e = list.Item(i);
        if (isHeld(e))
        {
            ++heldKeys;
            heldUnion |= e.mVoiceMask;
            heldNew = heldNew || e.mNew;
        }
        else if (e.mKind == kKeyEvent_Released && e.mNew)
        {
            releasedNew = true;
        }
    }

    const uint32_t prepared = list.VoiceMask();
    if (heldNew && heldKeys > 0)
    {
        const int share = BitCount(prepared) / heldKeys;
        const int extra = BitCount(prepared) % heldKeys;
        uint32_t available = prepared & ~heldUnion;
        int k = 0;
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            KeyEvent& e = list.Item(i);
            if (!isHeld(e))
                continue;
            const int target = share + (k < extra ? 1 : 0);
            ++k;
            e.mVoiceMask &= prepared;
            while (BitCount(e.mVoiceMask) > target)
            {
                const uint32_t lowest = e.mVoiceMask & (~e.mVoiceMask + 1);
                e.mVoiceMask &= ~lowest;
                available |= lowest;
            }
        }
        int cursor = 0;
        k = 0;
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            KeyEvent& e = list.Item(i);
            if (!isHeld(e))
                continue;
            const int target = share + (k < extra ? 1 : 0);
            ++k;
            int need = target - BitCount(e.mVoiceMask);
            while (need > 0 && cursor < kKernelVoiceCount)
            {
                if ((available >> cursor) & 1u)
                {
                    if (e.mNew)
                    {
                        e.mVoiceMask |= 1u << cursor;
                        available &= ~(1u << cursor);
                    }
                    --need;
                }
                ++cursor;
            }
            e.mVoiceCount = static_cast<uint8_t>(BitCount(e.mVoiceMask));
        }
        for (int i = list.First(); i >= 0;)
        {
            const int next = list.Next(i);
            if (list.Item(i).mKind == kKeyEvent_Released)
                list.Remove(i);
            i = next;
        }
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            KeyEvent& e = list.Item(i);
            if (isHeld(e) && e.mNew)
            {
                relist(e.mVoiceMask, kVoiceState_PLAYING);
                AppendVoiceCommand(kDspCmd_RetriggerNotes, slotIndex, e, e.mVoiceMask);
            }
        }
    }
    else if (releasedNew)
    {
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            KeyEvent& e = list.Item(i);
            if (e.mKind == kKeyEvent_Released)
            {
                relist(e.mVoiceMask, kVoiceState_NOTE_OFF);
                AppendVoiceCommand(kDspCmd_LegatoChange, slotIndex, e, e.mVoiceMask);
            }
        }
    }
    for (int i = list.First(); i >= 0; i = list.Next(i))
    {
        list.ClearNew(i);
        list.Item(i).mUnhandled = false;
    }
}

int KernelBase::StartVoices(const uint32_t* words)
{
    const uint32_t first = words[0];
    const uint32_t code = CommandCode(first);
    const uint32_t byte1 = CommandByte1(first);
    const int slot = static_cast<int>(byte1 & 0x0F);
    const bool preparation = (byte1 & 0x20) != 0;
    const bool legato = (byte1 & 0x10) != 0;
    const int note = static_cast<int>(CommandByte2(first) & 0x7F);
    const int velocity = static_cast<int>(CommandByte3(first) & 0x7F);
    const uint32_t mask = words[1];
    if (slot >= mSlotCount)
        return RejectCommand();

    if (preparation)
    {
        uint32_t pending = (mSlotWord[slot] & kSlotPendingVoiceMask) >> kSlotPendingVoiceShift;
        if (pending > 0)
            --pending;
        mSlotWord[slot] = (mSlotWord[slot] & ~static_cast<uint32_t>(kSlotPendingVoiceMask)) | (pending << kSlotPendingVoiceShift);
    }
    else if ((mSlotWord[slot] & kSlotStateMask) != kSlotState_Running)
    {
        return 0;
    }
    if (mask == 0 || mSlotCount != 1)
        return 0;

    mResourceChanged = true;
    const int mode = PlayMode();
    VoiceInfoList& voices = *mVoiceState.mVoiceList;
    for (uint32_t m = mask; m != 0; m &= m - 1)
    {
        const int v = LowestBit(m);
        SyloVoice& voice = *mVoiceState.mVoiceObjects[v];
        voice.SetLegato(legato);
        const bool wasSounding = IsSoundingState(voice.State());
        if (voice.HasModules() && voice.Slot() != slot)
            voice.FreeModules();
        bool built = false;
        int result = 0;
        if (!voice.HasModules())
        {
            result = voice.BuildModules(&mVoiceState.mLayout[slot], note, velocity, slot, mode == kPlayMode_MonoRetrigger,
                                        preparation);
            built = true;
        }
        else
        {
            result = voice.ReassignModules(note, velocity, slot, mode == kPlayMode_MonoRetrigger);
        }
        if (mGlobals->mErrorState != 0)
            return -1;
        if (result != 0)
        {
            // The voice could not be made: it goes free at the end of the block and gives back
            // what its allocation took.
            if (voice.HasModules())
                voice.FreeModules();
            VoiceInfoRecord& r = voices.Record(v);
            r.mNoteOrFlags = kVoiceEob_ReleaseCost | kVoiceEob_GiveBackRequest | kVoiceEob_LeaveKeyEvent;
            continue;
        }
        if (!preparation)
        {
            if (mode == kPlayMode_Shared)
                voice.DeferStart(note, velocity);
            else if (mode == kPlayMode_Poly || mode == kPlayMode_PolyRetrigger || built || code == kDspCmd_RetriggerNotes)
                voice.GateVoice(true, code == kDspCmd_RetriggerNotes && wasSounding);
            else
            {
                const bool gateOpen = mVoiceState.mOps.mKeyboardGateOpen != nullptr && voice.ModuleForSlot(kModuleSlot_Keyboard) != nullptr
                                    && mVoiceState.mOps.mKeyboardGateOpen(voice.ModuleForSlot(kModuleSlot_Keyboard));
                if (!(kLegatoSwitch && gateOpen))
                    voice.GateVoice(true, wasSounding);
            }
        }
        // A prepared mono voice has played nothing yet: its keyboard keeps its glide unset, so
        // that its first real note starts at its own pitch instead of gliding from the
        // preparation's note 0.
        if (preparation)
            voice.SetNoteWord(note, velocity);
        else
            voice.SetVoiceNote(note, velocity);
        if (mGlobals->mPerVoiceValuesA != nullptr)
            mGlobals->mPerVoiceValuesA[v] = -0.5f;
    }
    return 0;
}

void KernelBase::GateOffVoices(const uint32_t* words)
{
    const uint32_t first = words[0];
    const uint32_t mask = words[1];
    if ((mSlotWord[0] & kSlotStateMask) != kSlotState_Running || mSlotCount != 1 || mask == 0)
        return;
    mResourceChanged = true;
    for (uint32_t m = mask; m != 0; m &= m - 1)
    {
        SyloVoice& voice = *mVoiceState.mVoiceObjects[LowestBit(m)];
        if (!voice.HasModules())
            continue;
        voice.GateOff();
        voice.MoveNoteTarget(static_cast<int>(CommandByte2(first) & 0x7F));
    }
}

void KernelBase::NoteChangeVoices(const uint32_t* words)
{
    if (mSlotCount != 1)
        return;
    const uint32_t first = words[0];
    for (uint32_t m = words[1]; m != 0; m &= m - 1)
    {
        SyloVoice& voice = *mVoiceState.mVoiceObjects[LowestBit(m)];
        if (voice.HasModules())
            voice.SetVoiceNote(static_cast<int>(CommandByte2(first) & 0x7F), static_cast<int>(CommandByte3(first) & 0x7F));
    }
}

void KernelBase::ReleaseAllVoices()
{
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        SyloVoice& voice = *mVoiceState.mVoiceObjects[v];
        // Idle voices are silent already and are not rendered: they stay idle with their modules.
        if (voice.HasModules() && IsSoundingState(voice.State()))
            voice.GateOff();
    }
}

void KernelBase::ReleaseVoice(int slotNumber, int voiceIndex)
{
    if (slotNumber != mSlotCount || !SYLO_ASSERT(voiceIndex >= 0 && voiceIndex < kKernelVoiceCount))
        return;
    SyloVoice& voice = *mVoiceState.mVoiceObjects[voiceIndex];
    const int state = voice.State();
    if (state == kVoiceState_FREE || state == kVoiceState_GOING_FREE)
        return;
    mResourceChanged = true;
    VoiceInfoRecord& r = mVoiceState.mVoiceList->Record(voiceIndex);
    const bool counted = state != kVoiceState_IDLE_ASSIGNED || (r.mProtection & kVoiceProtect_NoIdleCost) != 0;
    const int slot = voice.Slot();
    voice.FreeModules();
    if (r.mFree && slot < kKernelSlotCount)
        r.mSlot = static_cast<uint8_t>(slot);
    r.mNoteOrFlags = counted ? (kVoiceEob_ReleaseCost | kVoiceEob_GiveBackRequest | kVoiceEob_LeaveKeyEvent)
                             : (kVoiceEob_GiveBackRequest | kVoiceEob_LeaveKeyEvent);
}

void KernelBase::FreeVoiceModulesCommand(int voiceIndex)
{
    if (!SYLO_ASSERT(voiceIndex >= 0 && voiceIndex < kKernelVoiceCount))
        return;
    mResourceChanged = true;
    mVoiceState.mVoiceObjects[voiceIndex]->FreeModules();
}

void KernelBase::ReleaseSlotVoices(int slotIndex)
{
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const SyloVoice& voice = *mVoiceState.mVoiceObjects[v];
        if (voice.Slot() != slotIndex || !voice.HasModules())
            continue;
        const uint32_t word = MakeCommandWord(kDspCmd_ReleaseVoice, static_cast<uint32_t>(slotIndex + 1), static_cast<uint32_t>(v));
        const bool queued = mCommandFifo->WriteFront(&word, 1) == 0;
        SYLO_ASSERT(queued);
    }
    mResourceChanged = true;
}

void KernelBase::PrepareMonoVoices(int slotIndex)
{
    if (!SYLO_ASSERT(slotIndex >= 0 && slotIndex < mSlotCount))
        return;
    mSlotWord[slotIndex] &= ~static_cast<uint32_t>(kSlotPendingVoiceMask);
    const uint32_t multi = MultiVoiceWord();
    const int mode = static_cast<int>((multi & kMultiPlayModeMask) >> kMultiPlayModeShift);
    const int voiceCount = static_cast<int>((multi & kMultiVoiceCountMask) >> kMultiVoiceCountShift);
    int wanted = (multi & kMultiVoiceCountOverride) != 0 ? voiceCount : (IsMonoPlayMode(mode) ? 1 : voiceCount);

    const ResourceSnapshot& need = mVoiceState.mVoiceRequest[slotIndex];
    int allowed = kKernelVoiceCount;
    for (int i = 0; i < 11; ++i)
    {
        int quotient;
        if (need.mCounts[i] == 0)
        {
            if (i >= 2)
                continue;
            quotient = 32;
        }
        else
        {
            quotient = mFreeTotal.mCounts[i] / need.mCounts[i];
        }
        if (quotient < allowed)
            allowed = quotient;
    }
    int n = allowed < 8 ? allowed : 8;
    if (wanted < n)
        n = wanted;
    mVoiceState.mPreparedVoiceMask[slotIndex] = 0;
    if (n <= 0)
        return;

    ResourceSnapshot request = {};
    for (int i = 0; i < 12; ++i)
        request.mCounts[i] = static_cast<uint16_t>(need.mCounts[i] * n);
    uint32_t mask = 0;
    uint32_t taken = 0;
    if (AllocateVoices(0, slotIndex, n, mVoiceState.mSlotVoiceCost[slotIndex] * n, request, mask, taken, 0, 0,
                       kVoiceProtect_Prepared, true) != 0)
        return;
    mVoiceState.mPreparedVoiceMask[slotIndex] = mask;
    for (uint32_t m = mask; m != 0; m &= m - 1)
    {
        const uint32_t words[2] = {MakeCommandWord(kDspCmd_StartNotes, 0x20u + static_cast<uint32_t>(slotIndex)), 1u << LowestBit(m)};
        if (mCommandFifo->WriteFront(words, 2) != 0)
        {
            RaiseKernelError(kKernelError_VoiceCommandNoRoom);
            break;
        }
        mCommandFifo->Publish();
        uint32_t pending = (mSlotWord[slotIndex] & kSlotPendingVoiceMask) >> kSlotPendingVoiceShift;
        if (pending < 15)
            ++pending;
        mSlotWord[slotIndex] = (mSlotWord[slotIndex] & ~static_cast<uint32_t>(kSlotPendingVoiceMask)) | (pending << kSlotPendingVoiceShift);
    }
}

void KernelBase::TakeVoiceOutOfKeyEvent(int slotIndex, int voice)
{
    if (slotIndex < 0 || slotIndex >= kKernelSlotCount)
        return;
    KeyboardEventList& list = mVoiceState.mKeyEvents[slotIndex];
    const int mode = PlayMode();
    const uint32_t bit = 1u << voice;
    if (IsMonoPlayMode(mode))
    {
        // A key recorded after this block's voice pass (a hand-over, a ring note, a key pressed
        // again) has no voices yet: the next pass starts them.
        if (list.First() >= 0 && !list.Item(list.First()).mNew)
            list.Remove(list.First());
    }
    else
    {
        for (int i = list.First(); i >= 0; i = list.Next(i))
        {
            KeyEvent& e = list.Item(i);
            if ((e.mVoiceMask & bit) == 0)
                continue;
            e.mVoiceMask &= ~bit;
            if (e.mVoiceCount > 0)
                --e.mVoiceCount;
            if (e.mVoiceMask == 0)
            {
                // A key recorded on the event after this block's voice pass (one that took it over
                // from a key whose voice ends now: a hand-over, a key pressed again) still waits
                // for the next pass, which starts it a voice of its own.
                if (!e.mNew || e.mKind == kKeyEvent_Released)
                    list.Remove(i);
                break;
            }
        }
    }
    if (list.InUse() == 0)
        list.SetVoiceMask(0);
}

int KernelBase::ExecuteVoiceCommand(const uint32_t* words, int count)
{
    const uint32_t first = words[0];
    const uint32_t code = CommandCode(first);
    const bool hasMask = count >= 2;
    switch (code)
    {
    case kDspCmd_StartNotes:
    case kDspCmd_RetriggerNotes:
    case kDspCmd_StartNotesAlt:
        return hasMask ? StartVoices(words) : RejectCommand();
    case kDspCmd_LegatoChange:
        if (hasMask)
            GateOffVoices(words);
        return 0;
    case kDspCmd_NoteChange:
        if (hasMask)
            NoteChangeVoices(words);
        return 0;
    case kDspCmd_ReleaseAllVoices:
        ReleaseAllVoices();
        return 0;
    case kDspCmd_ReleaseVoice:
    {
        const uint32_t voice = CommandByte2(first);
        if (voice >= static_cast<uint32_t>(kKernelVoiceCount))
            return RejectCommand();
        ReleaseVoice(static_cast<int>(CommandByte1(first)), static_cast<int>(voice));
        return 0;
    }
    case kDspCmd_FreeVoiceModules:
    {
        const uint32_t voice = CommandByte2(first);
        if (voice >= static_cast<uint32_t>(kKernelVoiceCount))
            return RejectCommand();
        FreeVoiceModulesCommand(static_cast<int>(voice));
        return 0;
    }
    case kDspCmd_SetVoiceCost:
        if (hasMask && CommandByte1(first) < static_cast<uint32_t>(kKernelSlotCount))
        {
            ResourceRecord& cost = mVoiceCostRecord[CommandByte1(first)];
            cost.mWords[0] = static_cast<int32_t>((words[1] & 0xFFFF) * 256);
            cost.mWords[1] = static_cast<int32_t>((words[1] >> 8) & 0xFFFF00);
        }
        return 0;
    case kDspCmd_PrepareMonoVoices:
        if (CommandByte1(first) == 0 || CommandByte1(first) > static_cast<uint32_t>(mSlotCount))
            return RejectCommand();
        PrepareMonoVoices(static_cast<int>(CommandByte1(first)) - 1);
        return 0;
    default:
        return 0;
    }
}

void KernelBase::UpdateVoiceCost(int slotIndex, uint32_t costWord)
{
    if (slotIndex >= 0 && slotIndex < kKernelSlotCount)
        mVoiceState.mSlotVoiceCost[slotIndex] = static_cast<int32_t>(costWord);
}

void KernelBase::VoiceEndOfBlock()
{
    VoiceInfoList& list = *mVoiceState.mVoiceList;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        VoiceInfoRecord& r = list.Record(v);
        SyloVoice& voice = *mVoiceState.mVoiceObjects[v];
        const int state = voice.State();
        const int recordSlot = r.mSlot < kKernelSlotCount ? r.mSlot : 0;
        if (r.mKind == kVoiceState_RECLAIMING)
        {
            TakeVoiceOutOfKeyEvent(recordSlot, v);
            if (state == kVoiceState_GOING_FREE)
            {
                r.mKind = kVoiceState_RECLAIMED;
                list.ClearSlotBit(recordSlot, v);
                voice.SetState(kVoiceState_FREE);
                voice.SetSlot(kNoProgramSlot);
            }
            continue;
        }
        if (state != kVoiceState_GOING_FREE)
        {
            if (state == kVoiceState_GOING_IDLE_ASSIGNED)
            {
                voice.SetState(kVoiceState_IDLE_ASSIGNED);
                voice.SetNoteWord(0, voice.Velocity());
                r.mKind = kVoiceState_GOING_IDLE_ASSIGNED;
            }
            else if (r.mKind == kVoiceState_ALLOCATED && state == kVoiceState_NOTE_ON)
                r.mKind = kVoiceState_NOTE_ON;
            else if (r.mKind == kVoiceState_NOTE_ON)
                r.mKind = kVoiceState_PLAYING;
            else if (r.mKind == kVoiceState_NOTE_OFF)
                r.mKind = kVoiceState_RELEASING;
            continue;
        }
        list.ClearSlotBit(recordSlot, v);
        voice.SetState(kVoiceState_FREE);
        voice.SetSlot(kNoProgramSlot);
        r.mKind = kVoiceState_GOING_FREE;
    }
}

void KernelBase::KeyEventsEndOfBlock()
{
    VoiceInfoList& list = *mVoiceState.mVoiceList;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        VoiceInfoRecord& r = list.Record(v);
        const int slot = r.mSlot < kKernelSlotCount ? r.mSlot : 0;
        if (r.mKind == kVoiceState_GOING_FREE || r.mKind == kVoiceState_RECLAIMED)
        {
            const uint8_t flags = r.mKind == kVoiceState_GOING_FREE ? r.mNoteOrFlags : 0;
            if ((flags & kVoiceEob_ReleaseCost) != 0)
            {
                mVoiceState.mCostUsed[0] -= mVoiceState.mSlotVoiceCost[slot];
                if (mVoiceState.mCostUsed[0] < 0)
                {
                    mVoiceState.mCostUsed[0] = 0;
                    RaiseKernelError(kKernelError_ReleaseCostNegative);
                }
            }
            if ((flags & kVoiceEob_GiveBackRequest) != 0)
                for (int i = 0; i < 12; ++i)
                    mFreeTotal.mCounts[i] = static_cast<uint16_t>(mFreeTotal.mCounts[i] + mVoiceState.mVoiceRequest[slot].mCounts[i]);
            if (r.mFree)
                r = VoiceInfoRecord();
            else
                list.Remove(v, false);
            mResourceChanged = true;
            if ((flags & kVoiceEob_LeaveKeyEvent) != 0)
            {
                mVoiceState.mKeyListChanged[slot] = true;
                TakeVoiceOutOfKeyEvent(slot, v);
            }
        }
        else if (r.mKind == kVoiceState_GOING_IDLE_ASSIGNED)
        {
            const uint8_t protection = r.mProtection;
            if ((protection & kVoiceProtect_NoIdleCost) == 0)
            {
                mVoiceState.mCostUsed[0] -= mVoiceState.mSlotVoiceCost[slot];
                if (mVoiceState.mCostUsed[0] < 0)
                {
                    mVoiceState.mCostUsed[0] = 0;
                    RaiseKernelError(kKernelError_IdleCostNegative);
                }
                if (!r.mFree)
                    list.Remove(v, false);
            }
            VoiceInfoRecord& now = list.Record(v);
            now.mKind = kVoiceState_IDLE_ASSIGNED;
            now.mSlot = static_cast<uint8_t>(slot);
            mResourceChanged = true;
            mVoiceState.mKeyListChanged[slot] = true;
            TakeVoiceOutOfKeyEvent(slot, v);
        }
    }
    if (SlotIsPlaying(0))
    {
        KeyboardEventList& keys = mVoiceState.mKeyEvents[0];
        for (int i = keys.First(); i >= 0;)
        {
            const int next = keys.Next(i);
            const KeyEvent& e = keys.Item(i);
            // A release recorded after this block's voice pass still has to close the gate of a
            // mono key (whose voices are the slot's, not the event's): the next pass does it.
            if (e.mKind == kKeyEvent_Released && e.mVoiceMask == 0 && !e.mNew)
                keys.Remove(i);
            i = next;
        }
    }
    for (KeyboardEventList& keys : mVoiceState.mKeyEvents)
        keys.ClearPressedInBlock();
}
} // namespace Sylo

#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"

namespace Sylo
{
void SoftwareAudioKernel::ProcessVoices()
{
    if (!mVoiceState.mVoiceList || !ProgramVoicesEnabled(0))
        return;
    VoiceInfoList& list = *mVoiceState.mVoiceList;
    SyloVoice* sounding[kKernelVoiceCount];
    int count = 0;
    for (int v = list.Head(); v >= 0 && count < kKernelVoiceCount; v = list.Next(v))
    {
        SyloVoice& voice = *mVoiceState.mVoiceObjects[v];
        if (IsSoundingState(voice.State()) && voice.Slot() == 0)
            sounding[count++] = &voice;
    }

    // Every voice renders up to its VCAs; the modules that run grouped (the filters) wait and then
    // run side by side; the VCAs' loops likewise; then each voice in turn adds into the mix. A
    // kernel error stops the voices after the one that raised it, those before it finish their
    // block.
    const bool grouped = mVoiceState.mOps.mRunGroupedModules != nullptr;
    bool continues[kKernelVoiceCount] = {};
    int begun = 0;
    for (; begun < count; ++begun)
    {
        const int result = sounding[begun]->ProcessBegin(mVoiceMixBuffers[0], mVoiceMixData[0], grouped);
        if (result < 0)
            break;
        continues[begun] = result > 0;
    }
    if (grouped && begun > 0)
        mVoiceState.mOps.mRunGroupedModules(sounding, begun);
    int prepared = 0;
    while (prepared < begun && (!continues[prepared] || sounding[prepared]->PrepareEnd(grouped) >= 0))
        ++prepared;
    if (grouped && prepared > 0)
        mVoiceState.mOps.mRunGroupedModules(sounding, prepared);
    for (int i = 0; i < prepared; ++i)
    {
        if (!continues[i])
            continue;
        SyloVoice& voice = *sounding[i];
        if (voice.FinishEnd() < 0)
            return;
        // The mix is finite before each voice adds into it: a voice that made it NaN or
        // infinite starts over and its block is left out where it was not finite.
        float* left = mVoiceMixData[0][0];
        float* right = mVoiceMixData[0][1];
        if (!AllFinite(left, kKernelBlockSize) || !AllFinite(right, kKernelBlockSize))
        {
            voice.ResetAfterNonFinite();
            ScrubNonFinite(left, kKernelBlockSize);
            ScrubNonFinite(right, kKernelBlockSize);
        }
    }
}
} // namespace Sylo
