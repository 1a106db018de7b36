#pragma once
// Key presses by number. The kernel counts the presses and the releases of every key as they reach
// it, and the n-th release of a key belongs to its n-th press: what holds a key's presses (a key
// event, an entry of the arpeggiator, the pedal's ring of note-offs) keeps their numbers, so that
// a note-off ends only its own press, and one whose press has ended otherwise (its key event
// taken over or dropped with its voice, the slot reset or restarted) ends nothing. The host's
// keys and the keys of the kernel's command ring (the on-screen keyboard) are two keyboards, each
// numbered on its own.
#include <cstdint>

namespace Sylo
{
// A note that no key pressed (a step of the arpeggiator, a word put to the kernel directly): its
// note-off ends the oldest such note of its key.
constexpr uint32_t kNoPressNumber = 0xFFFFFFFFu;
// Presses whose numbers could not be kept as a run (presses of both keyboards on one key of the
// arpeggiator): any release of the key takes one of them.
constexpr uint32_t kAnyPress = 0xFFFFFFFEu;
// The command ring's presses carry this bit; the count runs in the bits below it.
constexpr uint32_t kRingPressBit = 0x40000000u;
constexpr uint32_t kPressCountMask = kRingPressBit - 1;

enum class KeySource : int
{
    kHost = 0,
    kRing = 1,
};

inline uint32_t PressNumber(KeySource source, uint32_t count)
{
    return (count & kPressCountMask) | (source == KeySource::kRing ? kRingPressBit : 0u);
}

// The k-th press of a run from first.
inline uint32_t PressOfRun(uint32_t first, int k)
{
    if (first == kNoPressNumber || first == kAnyPress)
        return first;
    return ((first + static_cast<uint32_t>(k)) & kPressCountMask) | (first & kRingPressBit);
}

// Whether presses [first, first + count) hold the press. A holder or a note-off without numbers
// goes by the count alone.
inline bool RangeHoldsPress(uint32_t first, uint32_t count, uint32_t press)
{
    if (count == 0)
        return false;
    if (press == kNoPressNumber || press == kAnyPress || first == kNoPressNumber || first == kAnyPress)
        return true;
    return press - first < count;
}

// The holder takes one press more: numbered from it when it held none, else the run grows while
// the press follows it; a press that does not (of the other keyboard, or one that went elsewhere
// in between) makes the run a plain count.
inline void AddPressToRange(uint32_t& first, uint8_t& count, uint32_t press)
{
    if (count == 0 || (first == kNoPressNumber) != (press == kNoPressNumber))
    {
        first = press;
        count = 1;
        return;
    }
    if (first != kNoPressNumber && first != kAnyPress && press != PressOfRun(first, count))
        first = kAnyPress;
    if (count < 255)
        ++count;
}

// A release takes its press off the run. Releases come in the order of the presses, so it is the
// oldest; one that overtook an older one (the pedal's older note-offs played after a newer one,
// once a restart is over) leaves a run that numbers cannot tell any more: it goes by the count,
// so that the older release still takes the press it belongs to.
inline void TakePressFromRange(uint32_t& first, uint8_t& count, uint32_t press)
{
    if (count == 0)
        return;
    --count;
    if (first == kNoPressNumber || first == kAnyPress)
        return;
    first = press == first || press == kNoPressNumber || press == kAnyPress ? PressOfRun(first, 1) : kAnyPress;
}
} // namespace Sylo
