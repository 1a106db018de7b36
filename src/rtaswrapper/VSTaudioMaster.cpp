/*
 * Keeps a process-wide fixed table that pairs each plug-in instance with its linker, and routes
 * the plug-in's host callback through it. Linkers add themselves after the plug-in's entry point
 * returns and remove themselves on destruction. The callback finds the linker by the AEffect
 * pointer and turns automation, edit begin and end, display updates, idle, time and sample-rate
 * requests into calls on the owning process. Version, vendor and product requests are answered
 * before any lookup, so an instance that is not yet listed still gets them.
 */
#include "src/rtaswrapper/VSTaudioMaster.h"

#include "SharedSources/SyloAssert.h"
#include "src/rtaswrapper/CVST2HostLinker.h"
#include "src/rtaswrapper/ILinkerProcess.h"

#include <atomic>
#include <cstring>

namespace Sylo
{
namespace
{
struct Entry
{
    // A slot is in use while mLinker is set; mEffect is the key that Find matches.
    std::atomic<const Vst2::AEffect*> mEffect{nullptr};
    std::atomic<CVST2HostLinker*> mLinker{nullptr};
};

Entry sEntries[LinkerList::kCapacity];
// Entries in use are below this mark; it only grows, so searches stop early.
std::atomic<int> sUsed{0};
} // namespace

namespace LinkerList
{
bool Add(CVST2HostLinker* linker, Vst2::AEffect* effect)
{
    // Appended after the last entry in use while there is room, so the list keeps the order of
    // construction; a full tail reuses the first free entry.
    int used = sUsed.load(std::memory_order_acquire);
    int slot = -1;
    if (used < kCapacity)
        slot = used;
    else
        for (int i = 0; i < kCapacity && slot < 0; ++i)
            if (sEntries[i].mLinker.load(std::memory_order_acquire) == nullptr)
                slot = i;
    if (slot < 0)
        return false;
    // The linker is stored before the effect, so a Find that matches the effect reads a linker
    // already in place.
    sEntries[slot].mLinker.store(linker, std::memory_order_release);
    sEntries[slot].mEffect.store(effect, std::memory_order_release);
    // Only an appended slot moves the mark: used 3 with room gives slot 3 and mark 4; reusing a
    // hole below the mark leaves it unchanged.
    if (slot >= used)
        sUsed.store(slot + 1, std::memory_order_release);
    return true;
}

bool Remove(CVST2HostLinker* linker)
{
    const int used = sUsed.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
    {
        if (sEntries[i].mLinker.load(std::memory_order_acquire) != linker)
            continue;
        // The effect is cleared first, so Find stops matching this entry before its linker is
        // cleared.
        sEntries[i].mEffect.store(nullptr, std::memory_order_release);
        sEntries[i].mLinker.store(nullptr, std::memory_order_release);
        // Trailing free entries are given back so that the next linker is appended in order.
        int top = used;
        // Example: slots 0 to 2 in use with slot 1 already free; removing slot 2 lowers the mark
        // from 3 to 1.
        while (top > 0 && sEntries[top - 1].mLinker.load(std::memory_order_acquire) == nullptr)
            --top;
        sUsed.store(top, std::memory_order_release);
        return true;
    }
    // A linker that is not listed removes nothing and reports false.
    return false;
}

CVST2HostLinker* Find(const Vst2::AEffect* effect)
{
    if (effect == nullptr)
        return nullptr;
    const int used = sUsed.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
        if (sEntries[i].mEffect.load(std::memory_order_acquire) == effect)
            return sEntries[i].mLinker.load(std::memory_order_acquire);
    return nullptr;
}

int Count()
{
    int n = 0;
    const int used = sUsed.load(std::memory_order_acquire);
    // Holes below the mark are skipped, so this counts live linkers rather than returning the
    // mark.
    for (int i = 0; i < used; ++i)
        if (sEntries[i].mLinker.load(std::memory_order_acquire) != nullptr)
            ++n;
    return n;
}
} // namespace LinkerList

void UpdateDisplayControls(CVST2HostLinker* linker)
{
    if (!SYLO_ASSERT(linker) || !SYLO_ASSERT(linker->mAEffect))
        return;
    ILinkerProcess* process = linker->mOwner;
    if (process == nullptr)
        return;
    Vst2::AEffect* effect = linker->mAEffect;
    // Pulls each parameter's current value from the plug-in and pushes it to its control;
    // parameters whose control is 0 or below are skipped.
    for (int32_t i = 0; i < effect->numParams; ++i)
    {
        const int32_t control = process->ControlOfParameter(i);
        if (control <= 0)
            continue;
        process->SetControlValueFromNormalized(control, static_cast<double>(effect->getParameter(effect, i)));
    }
}

Vst2::VstIntPtr VstAudioMasterCallback(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                       Vst2::VstIntPtr value, void* ptr, float opt)
{
    (void)value;
    switch (opcode)
    {
    case Vst2::audioMasterVersion:
        return 2;
    case Vst2::audioMasterGetVendorString:
    case Vst2::audioMasterGetProductString:
        if (ptr != nullptr)
            std::memcpy(ptr, "ProTools", 9);
        return 1;
    default:
        break;
    }
    if (!SYLO_ASSERT(effect != 0))
        return 0;
    CVST2HostLinker* linker = LinkerList::Find(effect);
    if (linker == nullptr)
        return 0;
    ILinkerProcess* process = linker->mOwner;
    if (!SYLO_ASSERT(process != 0))
        return 0;
    // Every opcode past audioMasterEndEdit answers 0 without reaching the switch below.
    if (opcode > Vst2::audioMasterEndEdit)
        return 0;

    switch (opcode)
    {
    case Vst2::audioMasterAutomate:
    {
        const int32_t control = process->ControlOfParameter(index);
        // opt carries the new normalized value of parameter index.
        if (control > 0)
            process->SetControlValueFromNormalized(control, static_cast<double>(opt));
        return 0;
    }
    case Vst2::audioMasterIdle:
        process->LibraryIdle();
        return 0;
    case Vst2::audioMasterGetTime:
    {
        // The record is this instance's own: another instance's request never clears it.
        Vst2::VstTimeInfo& time = linker->TimeInfo();
        // Cleared on every request, so fields set by an earlier call do not linger; only the
        // sample rate and, when known, the tempo are filled in.
        std::memset(&time, 0, sizeof(time));
        // The integer rate passes through float precision before widening to double.
        time.sampleRate = static_cast<double>(static_cast<float>(process->GetIntegerSampleRate()));
        double tempo = 0.0;
        // A zero or negative tempo counts as unknown and leaves kVstTempoValid unset.
        if (process->GetTempo(&tempo) && tempo > 0.0)
        {
            time.tempo = tempo;
            time.flags = Vst2::kVstTempoValid;
        }
        // The address belongs to the linker's own record, so it stays valid while that linker
        // lives.
        return reinterpret_cast<Vst2::VstIntPtr>(&time);
    }
    case Vst2::audioMasterGetSampleRate:
        return process->GetIntegerSampleRate();
    case Vst2::audioMasterUpdateDisplay:
        UpdateDisplayControls(linker);
        return 0;
    case Vst2::audioMasterBeginEdit:
    {
        const int32_t control = process->ControlOfParameter(index);
        // Begin and end edits become a touch and a release of the same control, bracketing the
        // plug-in's own changes to that parameter.
        if (control > 0)
            process->TouchControl(control);
        return 0;
    }
    case Vst2::audioMasterEndEdit:
    {
        const int32_t control = process->ControlOfParameter(index);
        if (control > 0)
            process->ReleaseControl(control);
        return 0;
    }
    default:
        return 0;
    }
}
} // namespace Sylo
