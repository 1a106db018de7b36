#pragma once
// The arpeggiator (module kind 62, program slot 24): turns the held notes of the program into a
// stepped sequence of note events. While it is on the kernel hands it every incoming note word
// (NoteOnOff) and calls Clock once per block; Clock gives the note-off of the previous step and
// the note-on of the next as MIDI note words, which the kernel plays like keyboard notes. When it
// is switched off, SwitchOffWords gives the words that hand the held keys back to the keyboard.
//
// Note words: byte 0 the command (18, or 101 for a note that arrived as a code-18 word), byte 1
// the status (0x80 or 0x90 | program slot), byte 2 the note, byte 3 the velocity (0 for offs).
// A note-off of "no note" carries note 255; the kernel skips it.
#include "AudioFramework/LumoV2/src/Common/Kernel/KeyPressNumbers.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"

#include <cstdint>

namespace Sylo
{
struct Arpeggio
{
    static constexpr int kTableSize = 32;
    static constexpr uint8_t kNoNote = 0xFF;
    static constexpr uint32_t kCodeMidiWord = 18;
    static constexpr uint32_t kCodeMidiWordNoNotes = 101;

    // Flags word (word 6) of the record.
    static constexpr uint32_t kFlagOn = 1u << 0;
    static constexpr uint32_t kFlagSync = 1u << 1;
    static constexpr int kModeShift = 2;
    static constexpr uint32_t kModeMask = 0x7u << kModeShift;
    static constexpr int kOctavesShift = 5;
    static constexpr uint32_t kOctavesMask = 0x7u << kOctavesShift;
    static constexpr uint32_t kFlagHold = 1u << 11;

    enum Mode : int
    {
        kModeUp = 0,      // "UP"
        kModeDown = 1,    // "DOWN"
        kModeUpDown = 2,  // "UP/DOWN"
        kModeRandom = 3,  // "RANDOM"
    };

    // One held note. An entry is empty when its used flag is clear, so that every MIDI note,
    // note 0 included, can be held. It holds mPresses presses of its key, numbered from
    // mFirstPress on (KeyPressNumbers.h): a note-off releases only a press it holds.
    struct Entry
    {
        static constexpr uint8_t kUsed = 1u << 0;
        static constexpr uint8_t kRingKind = 1u << 1;     // arrived as a code-18 word
        static constexpr uint8_t kReleasedHeld = 1u << 2; // released, kept by hold
        uint8_t mNote;
        uint8_t mVelocity;
        uint8_t mPresses;
        uint8_t mFlags;
        uint32_t mFirstPress;
        bool Used() const { return (mFlags & kUsed) != 0; }
        bool HoldsPress(uint32_t press) const { return Used() && RangeHoldsPress(mFirstPress, mPresses, press); }
    };

    ModuleHeader mHeader;
    Entry mTable[kTableSize];
    uint8_t mPlaying[kTableSize];  // table indices of the used entries, in table order
    int32_t mNoteCount;            // n: used entries
    int32_t mKeysDown;             // keys pressed (entries with presses)
    int32_t mIndex;                // step index into the playing list
    int32_t mOctave;
    uint8_t mLastNote;             // sounding note (with its octave), kNoNote none
    uint8_t mBaseNote;             // its note without the octave
    bool mDirectionUp;             // "UP/DOWN" direction
    bool mFirstStep;               // the next step is the first of a sequence
    bool mPreviousHold;
    bool mCurrentRingKind;         // kind of the sounding note
    float mPhase;                  // counts down by the step rate; a step per crossing of -0.5
    uint32_t mRandomState;

    void Init(KernelGlobals* globals, ArpeggioParameters* parameters, uint32_t randomSeed = 0x2545F491u);
    void Reset();
    bool IsOn() const;

    // A note word of the program's channel (ignored while the arpeggiator is off), with the
    // number of the press it makes or ends.
    void NoteOnOff(uint32_t midiWord, uint32_t press = kNoPressNumber);
    // One block: up to two note words into out (the previous step's note-off first); their count.
    int Clock(int programSlot, uint32_t out[2]);
    // The kernel's hand-off: a note word goes to the arpeggiator (true) when it is on, else it is
    // left to the keyboard (false); a block's step words while it is on (0 when it is off).
    bool TakesNote(uint32_t midiWord, uint32_t press = kNoPressNumber)
    {
        if (!IsOn())
            return false;
        NoteOnOff(midiWord, press);
        return true;
    }
    // Whether a key's press is held here (a press that a reset or the table's end let go is not).
    bool HoldsPress(int note, uint32_t press) const;
    int Step(int programSlot, uint32_t* words, int capacity)
    {
        if (!IsOn() || capacity < 2)
            return 0;
        return Clock(programSlot, words);
    }
    // Moves to the next step by the mode; returns the new note's velocity.
    int NextStep();
    // The hand-off when the arpeggiator is switched off: the note-off of the sounding note, then a
    // note-on for each key still pressed, repeated by its press count; the number of words.
    int SwitchOffWords(int programSlot, uint32_t* out, int capacity) const;
    // The same words, each handed to `take` in turn with its press number (the sounding note's
    // note-off has none: no key pressed it), however many there are.
    template <typename Take>
    void ForEachSwitchOffWord(int programSlot, Take&& take) const
    {
        const uint32_t slot = static_cast<uint32_t>(programSlot) & 0x0Fu;
        if (mLastNote != kNoNote)
            take(NoteWord(mCurrentRingKind ? kCodeMidiWordNoNotes : kCodeMidiWord, 0x80u | slot, mLastNote, 0),
                 kNoPressNumber);
        for (int i = 0; i < mNoteCount; ++i)
        {
            const Entry& e = mTable[mPlaying[i]];
            for (int k = 0; k < e.mPresses; ++k)
                take(NoteWord(kCodeMidiWord, 0x90u | slot, e.mNote, e.mVelocity), PressOfRun(e.mFirstPress, k));
        }
    }

    // Steps per block at the record's rate, the tempo and the sample rate.
    float StepsPerBlock() const;
    int NoteCount() const { return mNoteCount; }
    int KeysDown() const { return mKeysDown; }

    static uint32_t NoteWord(uint32_t code, uint32_t status, uint32_t note, uint32_t velocity)
    {
        return (code & 0xFFu) | ((status & 0xFFu) << 8) | ((note & 0xFFu) << 16) | ((velocity & 0xFFu) << 24);
    }

private:
    const ArpeggioParameters* Parameters() const { return static_cast<const ArpeggioParameters*>(mHeader.mParameters); }
    uint32_t Flags() const;
    void RebuildPlayingList();
    void ClearTable();
    void OnEmpty();
    void Move(int mode, int extraOctaves);
    uint32_t NextRandom();
};
} // namespace Sylo
