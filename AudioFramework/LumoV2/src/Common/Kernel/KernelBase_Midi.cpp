// MIDI input: host events and ring MIDI words, sustain and its ring, the pending-note ring, the
// key events of the slot, the held-note set, the performance controllers and the MIDI clock.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelRecordFields.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "SharedSources/SyloAssert.h"

namespace Sylo
{
namespace
{
// Indices of the sustain ring wrap modulo this size.
constexpr int kSustainRingSize = 32;
constexpr int kSustainRingHold = 31;          // held note-offs before the oldest is let go
constexpr uint32_t kPendingMask = PendingNoteRing::kMask;

inline uint32_t StatusOf(uint32_t word) { return CommandByte1(word); }
// Matches status bytes 0x80..0x9F, that is note-off and note-on on any channel.
inline bool IsNoteStatus(uint32_t status) { return (status & 0xE0) == 0x80; }
inline bool IsMidiWordCode(uint32_t code)
{
    return code == kDspCmd_MidiWord || code == kDspCmd_MidiWordAliasA || code == kDspCmd_MidiWordAliasB
        || code == kDspCmd_MidiWordNoNotes;
}
// A note-on with velocity 0 also counts as a note-off. Because only byte 3 is tested, callers
// first make sure the word is a note status.
inline bool IsNoteOff(uint32_t word)
{
    return (StatusOf(word) & 0xF0) == 0x80 || CommandByte3(word) == 0;
}
// Scales the 14-bit value lsb + 128 * msb to about -0.5..0.5. MSB 64 and LSB 0 give 8192 / 16384 -
// 0.5 = 0. 0/0 gives -0.5, and 127/127 gives about 0.49994.
inline float Bipolar14(int lsb, int msb)
{
    return static_cast<float>(lsb + 128 * msb) * (1.0f / 16384.0f) - 0.5f;
}
} // namespace

// Reads the Multi module's voice word from program 0's parameter record. It yields 0 when there
// are no globals, no program data or no such record, and PlayMode and MultiVoiceCount then read 0
// too.
uint32_t KernelBase::MultiVoiceWord() const
{
    if (!mGlobals || mGlobals->mProgramData == nullptr)
        return 0;
    void* multi = mGlobals->mProgramData->FindParameterRecord(0, kModuleSlot_Multi);
    return multi != nullptr ? *RecordField(multi, kMultiVoiceWordField) : 0;
}

int KernelBase::PlayMode() const
{
    return static_cast<int>((MultiVoiceWord() & kMultiPlayModeMask) >> kMultiPlayModeShift);
}

int KernelBase::MultiVoiceCount() const
{
    return static_cast<int>((MultiVoiceWord() & kMultiVoiceCountMask) >> kMultiVoiceCountShift);
}

// Each call counts one block for the MIDI clock. While slot 0 plays, it also plays up to two
// arpeggiator words. When the pedal has just been released, it empties the sustain ring oldest
// first: each note-off goes to the arpeggiator or to the pending-note ring.
void KernelBase::SustainAndArpStep()
{
    // The running interval of the MIDI clock counts rendered blocks.
    mVoiceState.mClockRunningBlocks += 1.0f;
    // Slot 4 mirrors the running count; HandleClockWord clears both when a clock arrives.
    mClock.mClockIntervals[4] = mVoiceState.mClockRunningBlocks;
    if (!SlotIsPlaying(0))
        return;

    uint32_t words[2];
    const int n = ArpeggiatorStep(0, words, 2);
    for (int i = 0; i < n && i < 2; ++i)
        if (CommandByte2(words[i]) != 255)
            NoteEvent(words[i], 0, kNoPressNumber);

    SustainState& sustain = mSustain[0];
    // mChanged is cleared here, so the ring is emptied once per release. A pedal pressed again
    // before this step keeps the notes held.
    if (sustain.mChanged != 0 && sustain.mState == 0)
    {
        sustain.mChanged = 0;
        while (sustain.mCount > 0)
        {
            const uint32_t word = sustain.mRing[sustain.mRead];
            const uint32_t press = sustain.mPresses[sustain.mRead];
            sustain.mRead = static_cast<uint16_t>((sustain.mRead + 1) % kSustainRingSize);
            --sustain.mCount;
            if (!ArpeggiatorTakesNote(0, word, press))
                PushPendingNote(word, press);
        }
    }
}

// True for the states that lead back to playing: restart, reset and start. It is false while a
// load or a stop is pending, because the slot is then not expected to resume.
bool KernelBase::SlotComesBack(int slotIndex) const
{
    if (mLoadInProgress || mSlotStopPending)
        return false;
    switch (mSlotWord[slotIndex] & kSlotStateMask)
    {
    case kSlotState_FadeOutToRestart:
    case kSlotState_DrainToRestart:
    case kSlotState_FadeOutToReset:
    case kSlotState_DrainAfterReset:
    case kSlotState_Starting:
        return true;
    default:
        return false;
    }
}

// Handles only slot 0 while it plays, and only the program channel. While the pedal is down,
// note-offs wait in the sustain ring. At 31 waiting entries, those that end no held press are
// passed on first. If the ring is still at 31, the oldest entry leaves to make room. For example,
// with 31 still-held entries the oldest is released, the count drops to 30, and the new note-off
// brings it back to 31.
void KernelBase::RouteNoteEvent(uint32_t midiWord, uint32_t press)
{
    if (!SlotIsPlaying(0) || (StatusOf(midiWord) & 0x0F) != kProgramChannel)
        return;
    SustainState& sustain = mSustain[0];
    if (IsNoteOff(midiWord) && sustain.mState != 0)
    {
        if (sustain.mCount >= kSustainRingHold)
            PassOnEndedNoteOffs(sustain);
        bool releaseOldest = false;
        uint32_t oldest = 0;
        uint32_t oldestPress = kNoPressNumber;
        if (sustain.mCount >= kSustainRingHold)
        {
            oldest = sustain.mRing[sustain.mRead];
            oldestPress = sustain.mPresses[sustain.mRead];
            sustain.mRead = static_cast<uint16_t>((sustain.mRead + 1) % kSustainRingSize);
            --sustain.mCount;
            releaseOldest = true;
        }
        sustain.mRing[sustain.mWrite] = midiWord;
        sustain.mPresses[sustain.mWrite] = press;
        sustain.mWrite = static_cast<uint16_t>((sustain.mWrite + 1) % kSustainRingSize);
        ++sustain.mCount;
        // The oldest held note-off goes where the pedal's release would send it: a key the
        // arpeggiator holds is let go there, or the arpeggiator would hand it back to the
        // keyboard, pressed, when it is switched off.
        if (releaseOldest && !ArpeggiatorTakesNote(0, oldest, oldestPress))
            NoteEvent(oldest, 0, oldestPress);
        return;
    }
    if (ArpeggiatorTakesNote(0, midiWord, press))
        return;
    NoteEvent(midiWord, 0, press);
}

// Numbers presses per source and per note. A note-on takes the next press number, and a note-off
// takes the number of the oldest unreleased press of that note. For two presses of note 60,
// numbered 0 and 1, the releases get 0 and then 1, and a third release returns false. A non-note
// word, or a word on another channel, returns true with no press number.
bool KernelBase::NumberKeyEvent(uint32_t midiWord, KeySource source, uint32_t& press)
{
    press = kNoPressNumber;
    if (!IsNoteStatus(StatusOf(midiWord)) || (StatusOf(midiWord) & 0x0F) != kProgramChannel)
        return true;
    KeyPressCounts& counts = mVoiceState.mPressCounts[static_cast<int>(source)];
    const int note = static_cast<int>(CommandByte2(midiWord) & 0x7F);
    if (!IsNoteOff(midiWord))
    {
        press = PressNumber(source, counts.mPresses[note]++);
        return true;
    }
    if (counts.mReleases[note] == counts.mPresses[note])
        return false;
    press = PressNumber(source, counts.mReleases[note]++);
    return true;
}

// A word without a press number counts as held. Otherwise the arpeggiator's answer wins when it
// gives one (a value of 0 or more), and the slot's key event list decides only when the
// arpeggiator has no answer.
bool KernelBase::PressIsHeld(uint32_t midiWord, uint32_t press)
{
    if (press == kNoPressNumber)
        return true;
    const int note = static_cast<int>(CommandByte2(midiWord) & 0x7F);
    const int arpeggiator = ArpeggiatorHoldsPress(0, note, press);
    if (arpeggiator >= 0)
        return arpeggiator != 0;
    return mVoiceState.mKeyEvents[0].HoldsPress(note, press);
}

// Compacts the ring into indices 0.. in the same order, keeping only the note-offs whose press is
// still held. Each dropped note-off is played right away, and its scratch slot is reused by the
// next entry, since kept never runs ahead of i.
void KernelBase::PassOnEndedNoteOffs(SustainState& sustain)
{
    uint32_t words[kSustainRingSize];
    uint32_t presses[kSustainRingSize];
    int kept = 0;
    const int count = sustain.mCount;
    for (int i = 0; i < count; ++i)
    {
        const int at = (sustain.mRead + i) % kSustainRingSize;
        words[kept] = sustain.mRing[at];
        presses[kept] = sustain.mPresses[at];
        if (PressIsHeld(words[kept], presses[kept]))
        {
            ++kept;
            continue;
        }
        // It ends nothing; played, it still counts its key as let go.
        if (!ArpeggiatorTakesNote(0, words[kept], presses[kept]))
            NoteEvent(words[kept], 0, presses[kept]);
    }
    for (int i = 0; i < kept; ++i)
    {
        sustain.mRing[i] = words[i];
        sustain.mPresses[i] = presses[i];
    }
    sustain.mRead = 0;
    sustain.mWrite = static_cast<uint16_t>(kept % kSustainRingSize);
    sustain.mCount = static_cast<uint16_t>(kept);
}

// While the slot is about to come back, the note is kept so that it can be pressed again later. It
// is routed only when no load or stop is pending. The held-note set follows every word either way.
void KernelBase::PlayNoteWord(uint32_t midiWord, uint32_t press)
{
    if (!SlotIsPlaying(0) && SlotComesBack(0))
        RememberNoteToPressAgain(0, midiWord, press);
    else if (!mLoadInProgress && !mSlotStopPending)
        RouteNoteEvent(midiWord, press);
    UpdateHeldNotes(midiWord);
}

// A note-off is played directly, past the pedal. A note-on is normally played, but while the slot
// restarts it may be put in front of a waiting release of its own key.
void KernelBase::HandNoteToKeyboard(uint32_t midiWord, uint32_t press)
{
    if (IsNoteOff(midiWord))
    {
        // The arpeggiator's sounding step ends where its steps play, past the pedal: the pedal
        // holds the keys' note-offs, never a step's. In the pedal's ring it would take a key's
        // place, and a full ring would let that key's note-off go before the key is handed over.
        if (SlotIsPlaying(0) && !mLoadInProgress && !mSlotStopPending)
            NoteEvent(midiWord, 0, press);
        return;
    }
    // While the slot restarts its key list is empty: a key handed over is pressed once it plays.
    // Its key may have been let go meanwhile, while the arpeggiator still held it: that release
    // waits too, and is played after the press it ends.
    if (!SlotIsPlaying(0) && SlotComesBack(0) && press != kNoPressNumber)
    {
        KeysToPressAgain& keys = mVoiceState.mKeysToPressAgain[0];
        for (int i = 0; i < keys.mCount; ++i)
        {
            // Presses of a run the arpeggiator counts go before any release of their key.
            if (!IsNoteOff(keys.mWords[i]) || (press != kAnyPress && keys.mPresses[i] != press)
                || ((CommandByte2(keys.mWords[i]) ^ CommandByte2(midiWord)) & 0x7F) != 0)
                continue;
            // Inserted before the first waiting release of the same key, so that the press is
            // replayed before the release that ends it. kAnyPress matches a release of any press
            // number.
            keys.Insert(i, midiWord, press);
            UpdateHeldNotes(midiWord);
            return;
        }
    }
    PlayNoteWord(midiWord, press);
}

// While there is room, the word is appended. Once the list is full, a note-on is dropped. A
// note-off then erases the latest waiting press of its key (any press when it has no press
// number), and the note-off itself is not stored.
void KernelBase::RememberNoteToPressAgain(int slotIndex, uint32_t midiWord, uint32_t press)
{
    KeysToPressAgain& keys = mVoiceState.mKeysToPressAgain[slotIndex];
    if (keys.mCount < KeysToPressAgain::kCapacity)
    {
        keys.Insert(keys.mCount, midiWord, press);
        return;
    }
    // Full: a press is not kept (its voices were withdrawn, nothing of it sounds), and a release
    // takes back the waiting press it belongs to, so that no key is pressed without its release.
    if (!IsNoteOff(midiWord))
        return;
    for (int i = keys.mCount - 1; i >= 0; --i)
    {
        const uint32_t word = keys.mWords[i];
        if (IsNoteOff(word) || ((CommandByte2(word) ^ CommandByte2(midiWord)) & 0x7F) != 0
            || (press != kNoPressNumber && keys.mPresses[i] != press))
            continue;
        keys.Erase(i);
        return;
    }
}

// Only note words reach the key event list. A voice count of 0 without the override bit raises an
// error, but the note is still recorded. The legato flag marks words sent with the no-notes code.
void KernelBase::NoteEvent(uint32_t midiWord, int slotIndex, uint32_t press)
{
    if (!SYLO_ASSERT(slotIndex >= 0 && slotIndex < mSlotCount))
        return;
    const uint32_t status = StatusOf(midiWord);
    if (!IsNoteStatus(status))
        return;
    const uint32_t multi = MultiVoiceWord();
    const int voiceCount = static_cast<int>((multi & kMultiVoiceCountMask) >> kMultiVoiceCountShift);
    if (voiceCount == 0 && (multi & kMultiVoiceCountOverride) == 0)
        RaiseKernelError(kKernelError_ModuleMissing); // the event is handled anyway
    KeyNote note;
    note.mOn = !IsNoteOff(midiWord);
    note.mNote = static_cast<uint8_t>(CommandByte2(midiWord) & 0x7F);
    note.mVelocity = static_cast<uint8_t>(CommandByte3(midiWord) & 0x7F);
    note.mLegato = CommandCode(midiWord) == kDspCmd_MidiWordNoNotes;
    note.mPress = press;
    KeyboardEventList& list = mVoiceState.mKeyEvents[slotIndex];
    list.SetSlotIndex(slotIndex);
    list.RecordNote(note, static_cast<int>((multi & kMultiPlayModeMask) >> kMultiPlayModeShift), voiceCount);
}

// Each word is published as soon as it is written, by folding mUnpublished into mReadable. The
// function returns -1 only if the ring is still full after it has been drained once.
int KernelBase::PushPendingNote(uint32_t word, uint32_t press)
{
    PendingNoteRing& ring = mPendingNotes;
    // A full ring plays what waits now rather than drop a word: a lost note-off would leave its
    // note ringing for ever.
    if (ring.mFree == 0)
        ProcessPendingNotes();
    if (ring.mFree == 0)
    {
        RaiseKernelError(kKernelError_PendingNoteRingFull);
        return -1;
    }
    ring.mWords[ring.mWrite] = word;
    ring.mPresses[ring.mWrite] = press;
    ring.mWrite = (ring.mWrite + 1) & kPendingMask;
    --ring.mFree;
    ++ring.mUnpublished;
    ring.mReadable += ring.mUnpublished;
    ring.mUnpublished = 0;
    ring.mPublishedWrite = ring.mWrite;
    return 0;
}

// Decides from the status nibble alone, on any channel: 0x9n adds the note and 0x8n removes it.
// Any other word leaves the set and its priority untouched.
void KernelBase::UpdateHeldNotes(uint32_t midiWord)
{
    const uint32_t status = StatusOf(midiWord) & 0xF0;
    HeldNoteSet& held = mVoiceState.mHeldNotes;
    const int note = static_cast<int>(CommandByte2(midiWord) & 0x7F);
    if (status == 0x90)
        held.Add(note);
    else if (status == 0x80)
        held.Remove(note);
    else
        return;
    held.UpdatePriority(mGlobals->mNotePriority);
}

// Publishes whatever is unpublished, then drains the ring completely. MIDI note words are played,
// and every other word is forwarded one word at a time to the command FIFO. A word that finds no
// room there is lost after the error is raised. The FIFO is published even when nothing was
// written.
void KernelBase::ProcessPendingNotes()
{
    PendingNoteRing& ring = mPendingNotes;
    ring.mReadable += ring.mUnpublished;
    ring.mUnpublished = 0;
    ring.mPublishedWrite = ring.mWrite;
    while (ring.mReadable > 0)
    {
        const uint32_t word = ring.mWords[ring.mRead];
        const uint32_t press = ring.mPresses[ring.mRead];
        ring.mRead = (ring.mRead + 1) & kPendingMask;
        --ring.mReadable;
        ++ring.mFree;
        if (IsMidiWordCode(CommandCode(word)) && IsNoteStatus(StatusOf(word)))
            PlayNoteWord(word, press);
        else if (mCommandFifo->Write(&word, 1) != 0)
        {
            RaiseKernelError(kKernelError_PendingNoteNoRoom);
        }
    }
    mCommandFifo->Publish();
}

// Acts only when bit 0 of slotMask is set and slot 0 is Running. Controllers 4 and 36 are ignored
// when they come from the host.
void KernelBase::HandleController(int controller, int value, uint32_t slotMask, bool fromHost)
{
    if ((slotMask & 1u) == 0 || (mSlotWord[0] & kSlotStateMask) != kSlotState_Running)
        return;
    PerformanceState& p = mVoiceState.mPerformance[0];
    const uint8_t v = static_cast<uint8_t>(value & 0x7F);
    switch (controller)
    {
    case 1:
        p.mModulationMsb = v;
        p.mModulation = Bipolar14(p.mModulationLsb, p.mModulationMsb);
        break;
    case 33:
        p.mModulationLsb = v;
        p.mModulation = Bipolar14(p.mModulationLsb, p.mModulationMsb);
        break;
    case 4:
        if (fromHost)
            break;
        p.mFootMsb = v;
        p.mFootController = Bipolar14(p.mFootLsb, p.mFootMsb);
        break;
    case 36:
        if (fromHost)
            break;
        p.mFootLsb = v;
        p.mFootController = Bipolar14(p.mFootLsb, p.mFootMsb);
        break;
    case 16:
    case 48:
    {
        // Controller 16 is the MSB and 48 the LSB. The combined value is computed only once both
        // have arrived, and then the arrival bits start over.
        const int which = controller == 16 ? 0 : 1;
        p.mAssignable[which] = v;
        p.mAssignableArrived |= static_cast<uint8_t>(1u << which);
        if (p.mAssignableArrived == 3)
        {
            p.mAssignableValue = Bipolar14(p.mAssignable[1], p.mAssignable[0]);
            p.mAssignableArrived = 0;
        }
        break;
    }
    case 49:
        p.mInputValue = static_cast<float>(v);
        break;
    default:
        break;
    }
}

void KernelBase::HandleChannelPressure(int value, uint32_t slotMask)
{
    if ((slotMask & 1u) == 0 || (mSlotWord[0] & kSlotStateMask) != kSlotState_Running)
        return;
    // Maps 0..127 to -0.5..0.5: 127 gives 0.5 and 0 gives -0.5.
    mVoiceState.mPerformance[0].mPressure = static_cast<float>(value & 0x7F) * (1.0f / 127.0f) - 0.5f;
}

void KernelBase::HandlePitchBend(int value, uint32_t slotMask)
{
    if ((slotMask & 1u) == 0 || (mSlotWord[0] & kSlotStateMask) != kSlotState_Running)
        return;
    // The 14-bit bend is centred on 8192: 0 gives -0.5 and 16383 gives about 0.49994.
    mVoiceState.mPerformance[0].mPitchBend = static_cast<float>(value - 8192) / 16384.0f;
}

// Stores the pressure per note. It also copies the value to the per-voice array for each slot-0
// voice sounding that note in a state from NOTE_ON to RESTART.
void KernelBase::HandlePolyPressure(int note, int value, uint32_t slotMask)
{
    if ((slotMask & 1u) == 0 || !SlotIsPlaying(0))
        return;
    note &= 0x7F;
    const float pressure = static_cast<float>(value & 0x7F) * (1.0f / 127.0f) - 0.5f;
    mVoiceState.mPerformance[0].mNotePressure[note] = pressure;
    if (mGlobals->mPerVoiceValuesA == nullptr)
        return;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        const SyloVoice* voice = mVoiceState.mVoiceObjects[v].get();
        if (voice == nullptr || voice->Slot() != 0 || voice->Note() != note)
            continue;
        const int state = voice->State();
        if (state >= kVoiceState_NOTE_ON && state <= kVoiceState_RESTART)
            mGlobals->mPerVoiceValuesA[v] = pressure;
    }
}

// 0xF8 counts clocks modulo 24. It measures the blocks since the last clock, keeps the last four
// intervals and turns their mean into a tempo: mean × 24 clocks × block size ÷ sample rate gives
// seconds per beat. For example, if a block were 64 samples at 48 kHz, four intervals of 16 blocks
// would give 16 × 24 × 64 / 48000 = 0.512 s, which is about 117.2 BPM.
void KernelBase::HandleClockWord(uint32_t status)
{
    switch (status)
    {
    case 0xF8:
    {
        mClock.mMidiClockCount = (mClock.mMidiClockCount + 1) % 24;
        const float interval = mVoiceState.mClockRunningBlocks;
        mVoiceState.mClockRunningBlocks = 0.0f;
        mClock.mClockIntervals[4] = 0.0f;
        // Two clocks within one block measure nothing: the tempo stays as it was.
        if (!(interval > 0.0f))
        {
            ++mVoiceState.mIgnoredClockIntervals;
            break;
        }
        for (int i = 0; i < 3; ++i)
            mClock.mClockIntervals[i] = mClock.mClockIntervals[i + 1];
        mClock.mClockIntervals[3] = interval;
        const float sum = mClock.mClockIntervals[0] + mClock.mClockIntervals[1] + mClock.mClockIntervals[2]
                        + mClock.mClockIntervals[3];
        const float secondsPerBeat = sum * 0.25f * 24.0f * static_cast<float>(kKernelBlockSize) * mGlobals->mInvSampleRate;
        if (secondsPerBeat > 0.0f)
        {
            const float tempo = 60.0f / secondsPerBeat;
            mClock.mEstimatedTempo[0] = mClock.mEstimatedTempo[1] = tempo;
        }
        break;
    }
    case 0xFA:
        mClock.mMidiTransportRunning = true;
        break;
    case 0xFC:
        mClock.mMidiTransportRunning = false;
        break;
    default:
        break; // 0xFB continue: nothing to resume in this product
    }
}

// Note words, except those with the no-notes code, are numbered as ring presses and played. The
// status is then dispatched as well. The channel nibble serves as the slot mask, so only odd
// channels reach slot 0. Controllers 120 and 123 reset the slot on any channel. The function
// always returns 0.
int KernelBase::ExecuteMidiWordCommand(uint32_t word)
{
    const uint32_t code = CommandCode(word);
    const uint32_t status = StatusOf(word);
    const int data1 = static_cast<int>(CommandByte2(word));
    const int data2 = static_cast<int>(CommandByte3(word));
    const uint32_t channel = status & 0x0F;
    const bool slotRuns = (mSlotWord[0] & kSlotStateMask) == kSlotState_Running;

    if (code != kDspCmd_MidiWordNoNotes && IsNoteStatus(status))
    {
        uint32_t press = kNoPressNumber;
        if (NumberKeyEvent(word, KeySource::kRing, press))
            PlayNoteWord(word, press);
        else
            UpdateHeldNotes(word); // a release without a press plays nothing
    }

    switch (status & 0xF0)
    {
    case 0xA0:
        HandlePolyPressure(data1, data2, channel);
        break;
    case 0xB0:
        switch (data1)
        {
        case 1:
        case 33:
        case 4:
        case 36:
            HandleController(data1, data2, channel, false);
            break;
        case 16:
        case 48:
        case 49:
            if ((channel & 1u) != 0 && slotRuns)
                HandleController(data1, data2, channel, false);
            break;
        case 64:
            if ((channel & 1u) != 0)
            {
                // Any value above 0 turns the pedal on. mChanged is set only on a real change,
                // which lets SustainAndArpStep empty the ring once.
                const int32_t on = data2 > 0 ? 1 : 0;
                if (mSustain[0].mState != on)
                    mSustain[0].mChanged = 1;
                mSustain[0].mState = on;
            }
            break;
        case 120:
        case 123:
            ResetSlot(0);
            break;
        default:
            break;
        }
        break;
    case 0xD0:
        HandleChannelPressure(data1, channel);
        break;
    case 0xE0:
        HandlePitchBend(data2 * 128 + data1, channel);
        break;
    case 0xF0:
        if (status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC)
            HandleClockWord(status);
        break;
    default:
        break;
    }
    return 0;
}

int KernelBase::ExecuteSustainCommand(uint32_t word)
{
    SustainState& sustain = mSustain[0];
    // Any non-zero byte 2 turns the pedal on. As with controller 64, the ring is emptied only by
    // the next SustainAndArpStep after a release.
    const int32_t on = CommandByte2(word) != 0 ? 1 : 0;
    if (sustain.mState != on)
        sustain.mChanged = 1;
    sustain.mState = on;
    return 0;
}
} // namespace Sylo

#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"

namespace Sylo
{
// Host events use slot mask 0xFF, so slot 0 always qualifies. A note is numbered even during a
// load but routed only when no load or stop is pending. From the controllers, only modulation and
// the two reset controllers are handled.
void SoftwareAudioKernel::HandleMidiMessage(const KernelEvent& event)
{
    const uint32_t status = event.mBytes[0];
    const int data1 = event.mBytes[1] & 0x7F;
    const int data2 = event.mBytes[2] & 0x7F;
    if (!SYLO_ASSERT(status >= 0x80))
        return;
    switch (status & 0xF0)
    {
    case 0x80:
    case 0x90:
    {
        // Counted even while a program loads, so that a key held through it still releases its
        // own press.
        const uint32_t word = MakeCommandWord(kDspCmd_MidiWord, status, static_cast<uint32_t>(data1),
                                              static_cast<uint32_t>(data2));
        uint32_t press = kNoPressNumber;
        if (NumberKeyEvent(word, KeySource::kHost, press) && !mLoadInProgress && !mSlotStopPending)
            RouteNoteEvent(word, press);
        break;
    }
    case 0xA0:
        HandlePolyPressure(data1, data2, 0xFF);
        break;
    case 0xB0:
        if (data1 == 1 || data1 == 33)
            HandleController(data1, data2, 0xFF, true);
        else if (data1 == 120 || data1 == 123)
            ResetSlot(0);
        break;
    case 0xC0:
        // A program change is reported through the assertion and then ignored.
        SYLO_ASSERT((status & 0xF0) != 0xC0);
        break;
    case 0xD0:
        HandleChannelPressure(data1, 0xFF);
        break;
    case 0xE0:
        HandlePitchBend(data2 * 128 + data1, 0xFF);
        break;
    default:
        break; // system messages, the clock included, come only through the command ring
    }
}
} // namespace Sylo
