// Voice allocation: takes free voices first, then idle ones, then takes voices away from the
// tail of the voice list (the voice released longest ago first, then the oldest held).
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
namespace
{
// Number of resource counters in a snapshot; available, the request and mFreeTotal are compared
// and updated index by index over these twelve.
constexpr int kCounts = 12;

// True only when every available count reaches the requested count, so one short counter fails the
// whole request, e.g. available 3 against a request of 4 at any index.
bool Covers(const int32_t* available, const ResourceSnapshot& request)
{
    for (int i = 0; i < kCounts; ++i)
        if (available[i] < static_cast<int32_t>(request.mCounts[i]))
            return false;
    return true;
}

// Voices of either idle kind can be reused without silencing a sounding voice, so the search tries
// them before walking the tail.
bool IsIdleKind(uint8_t kind)
{
    return kind == kVoiceState_IDLE_ASSIGNED || kind == kVoiceState_GOING_IDLE_ASSIGNED;
}
} // namespace

// Credits a voice that will be reused or taken away: its slot's per-voice request goes back into
// available and its slot's voice cost into costBack. A record whose slot is out of range counts as
// slot 0.
void KernelBase::AddBackVoice(int voice, int32_t* available, int32_t& costBack) const
{
    const VoiceInfoRecord& r = mVoiceState.mVoiceList->Record(voice);
    const int slot = r.mSlot < kKernelSlotCount ? r.mSlot : 0;
    for (int i = 0; i < kCounts; ++i)
        available[i] += mVoiceState.mVoiceRequest[slot].mCounts[i];
    costBack += mVoiceState.mSlotVoiceCost[slot];
}

// Returns 0 with voiceMask holding the count new voices and takenMask the voices to reclaim, or -1
// on a bad level or count or too few voices. The search only marks voices in chosen and order; the
// list, cost and free totals change only in the commit step.
int KernelBase::AllocateVoices(int level, int slotIndex, int count, int32_t cost, const ResourceSnapshot& request,
                               uint32_t& voiceMask, uint32_t& takenMask, int note, int velocity, uint8_t protection,
                               bool ownProtectedAllowed)
{
    voiceMask = 0;
    takenMask = 0;
    VoiceInfoList& list = *mVoiceState.mVoiceList;
    if (level < 0 || level > 1 || count < 0 || count > kKernelVoiceCount)
        return -1;

    int32_t available[kCounts];
    for (int i = 0; i < kCounts; ++i)
        available[i] = mFreeTotal.mCounts[i];
    // A level already over its limit counts as zero headroom, so any positive cost then needs
    // voices taken away.
    int32_t headroom = mVoiceState.mCostLimit[level] - mVoiceState.mCostUsed[level];
    if (headroom < 0)
        headroom = 0;
    int32_t costBack = 0;

    uint32_t chosen = 0;
    uint8_t order[kKernelVoiceCount];
    int chosenCount = 0;
    auto choose = [&](int v) {
        chosen |= 1u << v;
        order[chosenCount++] = static_cast<uint8_t>(v);
    };
    // Walk from the tail towards the head: the next voice that may be taken away.
    int walk = list.Tail();
    // The walk position lives outside the lambda, so each call resumes where the last stopped and
    // no voice is offered twice. Voices already being freed are passed over, and so are
    // own-slot-protected voices unless they are of this slot and ownProtectedAllowed is set.
    auto nextTakeable = [&]() -> int {
        for (; walk >= 0; walk = list.Previous(walk))
        {
            const VoiceInfoRecord& r = list.Record(walk);
            if ((chosen >> walk) & 1u)
                continue;
            if (r.mKind == kVoiceState_RECLAIMING || r.mKind == kVoiceState_RECLAIMED || r.mKind == kVoiceState_GOING_FREE)
                continue;
            if ((r.mProtection & kVoiceProtect_OwnSlotOnly) != 0 && (r.mSlot != slotIndex || !ownProtectedAllowed))
                continue;
            const int v = walk;
            walk = list.Previous(walk);
            return v;
        }
        return -1;
    };

    // Cost first: take voices away until the headroom covers it.
    while (headroom + costBack < cost)
    {
        // Running out of takeable voices here does not end the call; a cost the freed voices
        // cannot cover is still committed below.
        const int v = nextTakeable();
        if (v < 0)
            break;
        choose(v);
        AddBackVoice(v, available, costBack);
    }

    // Missing resources are sought first among unprotected idle voices in index order, then by the
    // tail walk; if the walk runs out, the call returns -1 before anything is committed.
    if (!Covers(available, request))
    {
        bool covered = false;
        for (int v = 0; v < kKernelVoiceCount && !covered; ++v)
        {
            const VoiceInfoRecord& r = list.Record(v);
            if (((chosen >> v) & 1u) || !IsIdleKind(r.mKind) || (r.mProtection & kVoiceProtect_OwnSlotOnly) != 0)
                continue;
            SYLO_ASSERT(r.mKind != kVoiceState_GOING_IDLE_ASSIGNED);
            choose(v);
            AddBackVoice(v, available, costBack);
            covered = Covers(available, request);
        }
        while (!covered)
        {
            const int v = nextTakeable();
            if (v < 0)
                return -1;
            choose(v);
            AddBackVoice(v, available, costBack);
            covered = Covers(available, request);
        }
    }

    // The n voices: free ones, then idle ones, then voices taken away. A voice already taken away
    // above for its resources or its cost is the new voice before any further one: taking another
    // would silence two voices for one note.
    const int takenBefore = chosenCount;
    int got = 0;
    for (int v = 0; v < kKernelVoiceCount && got < count; ++v)
    {
        const VoiceInfoRecord& r = list.Record(v);
        if (!((chosen >> v) & 1u) && r.mKind == kVoiceState_FREE)
        {
            choose(v);
            ++got;
        }
    }
    // Example: voices A then B were taken for resources and count is 1. One rotation turns order
    // [A, B] into [B, A], so A is the last entry and becomes the new voice, while B is reclaimed.
    for (int i = 0; i < takenBefore && got < count; ++i)
    {
        // Move the oldest taken voice to the end of the order: the last n chosen are the new ones.
        const uint8_t v = order[0];
        for (int j = 1; j < chosenCount; ++j)
            order[j - 1] = order[j];
        order[chosenCount - 1] = v;
        ++got;
    }
    for (int v = 0; v < kKernelVoiceCount && got < count; ++v)
    {
        const VoiceInfoRecord& r = list.Record(v);
        if (!((chosen >> v) & 1u) && IsIdleKind(r.mKind) && (r.mProtection & kVoiceProtect_OwnSlotOnly) == 0)
        {
            choose(v);
            AddBackVoice(v, available, costBack);
            ++got;
        }
    }
    // Any remaining shortfall comes from the tail walk; failing here also leaves the list and
    // totals untouched.
    while (got < count)
    {
        const int v = nextTakeable();
        if (v < 0)
            return -1;
        choose(v);
        AddBackVoice(v, available, costBack);
        ++got;
    }

    // Commit.
    const int32_t used = mVoiceState.mCostUsed[level] + cost - costBack;
    // Cost used grows by the new cost less what the freed voices give back, e.g. used 10, cost 4,
    // costBack 6 gives 8.
    if (used < 0)
    {
        RaiseKernelError(kKernelError_CostUsedNegative);
        return -1;
    }
    mVoiceState.mCostUsed[level] = used;
    // Each free counter becomes what the credited available count leaves after the request,
    // clamped at zero so the 16-bit counter never wraps.
    for (int i = 0; i < kCounts; ++i)
    {
        const int32_t left = available[i] - static_cast<int32_t>(request.mCounts[i]);
        mFreeTotal.mCounts[i] = static_cast<uint16_t>(left < 0 ? 0 : left);
    }

    uint32_t reclaimWords[kKernelVoiceCount];
    int reclaimCount = 0;
    for (int v = 0; v < kKernelVoiceCount; ++v)
    {
        if (!((chosen >> v) & 1u))
            continue;
        int position = 0;
        while (order[position] != v)
            ++position;
        VoiceInfoRecord& r = list.Record(v);
        // The last count entries of order are the new voices; every earlier chosen voice is taken
        // away from its old slot.
        if (position >= chosenCount - count)
        {
            if (r.mKind == kVoiceState_FREE && !r.mFree)
            {
                RaiseKernelError(kKernelError_FreeVoiceRecordTaken);
                return -1;
            }
            if (IsIdleKind(r.mKind) && !r.mFree)
            {
                RaiseKernelError(kKernelError_IdleVoiceRecordTaken);
                return -1;
            }
            // A voice still listed is first taken out of its slot's key event and removed from the
            // list, then added again as allocated to this slot with the new note and velocity.
            if (!r.mFree)
            {
                TakeVoiceOutOfKeyEvent(r.mSlot < kKernelSlotCount ? r.mSlot : slotIndex, v);
                if (list.Remove(v, true) != 0)
                    return -1;
            }
            if (list.Add(v, slotIndex, kVoiceState_ALLOCATED, true, velocity, protection, note) != 0)
                return -1;
            voiceMask |= 1u << v;
        }
        else
        {
            const int oldSlot = r.mSlot < kKernelSlotCount ? r.mSlot : slotIndex;
            // The taken voice is marked RECLAIMING at once, so later walks skip it, and its
            // module-freeing command carries the level as level + 1.
            r.mKind = kVoiceState_RECLAIMING;
            r.mNoteOrFlags = 0;
            TakeVoiceOutOfKeyEvent(oldSlot, v);
            reclaimWords[reclaimCount++] = MakeCommandWord(kDspCmd_FreeVoiceModules, static_cast<uint32_t>(level + 1),
                                                           static_cast<uint32_t>(v));
            takenMask |= 1u << v;
        }
    }
    if (reclaimCount > 0)
    {
        // The reclaim commands go to the front of the command FIFO. A full FIFO raises an error,
        // but the call still publishes and returns 0.
        if (mCommandFifo->WriteFront(reclaimWords, static_cast<uint32_t>(reclaimCount)) != 0)
            RaiseKernelError(kKernelError_VoiceCommandNoRoom);
        mCommandFifo->Publish();
    }
    return 0;
}
} // namespace Sylo
