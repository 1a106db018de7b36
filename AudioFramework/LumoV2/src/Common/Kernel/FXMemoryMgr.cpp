#include "AudioFramework/LumoV2/src/Common/Kernel/FXMemoryMgr.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelErrors.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "SharedSources/SyloAssert.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Sylo
{
namespace
{
// The delay memory is mapped on its own and kept out of child processes. A process that forks
// (the host, or the toolkit asking the desktop for its theme) leaves every page it owns
// write-protected until written again; the lines are written a block at a time, so for a whole
// line's length after each fork the audio thread would take a page fault every few blocks.
// Child processes only start other programs and never need these blocks. The mapping is zeroed
// and uses memory only for the pages written.
uint8_t* MapDelayMemory(size_t bytes)
{
#if defined(__linux__)
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    madvise(memory, bytes, MADV_DONTFORK);
    return static_cast<uint8_t*>(memory);
#else
    return static_cast<uint8_t*>(std::calloc(bytes, 1));
#endif
}
} // namespace

void FXMemoryMgr::FreeDeleter::operator()(uint8_t* p) const
{
#if defined(__linux__)
    munmap(p, kTotalBytes);
#else
    std::free(p);
#endif
}

FXMemoryMgr::FXMemoryMgr() = default;
FXMemoryMgr::~FXMemoryMgr() = default;

void FXMemoryMgr::Init(KernelGlobals* globals)
{
    mGlobals = globals;
    for (Descriptor& d : mDescriptors)
        d = Descriptor();
    for (auto& half : mBlocksInUse)
        for (int& n : half)
            n = 0;
    mSuspended = false;
    if (!mMemory)
    {
        // The blocks' pages stay untouched until a block is handed out.
        uint8_t* memory = MapDelayMemory(kTotalBytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        mMemory.reset(memory);
    }
}

// Each type's blocks follow each other and the types do not overlap inside a half.
static_assert(FXMemoryMgr::kFirstByte[1] == 0);
static_assert(FXMemoryMgr::kFirstByte[2] == FXMemoryMgr::kFirstByte[1] + FXMemoryMgr::kBlocksPerHalf[1] * FXMemoryMgr::kBlockFloats[1] * 4);
static_assert(FXMemoryMgr::kFirstByte[0] == FXMemoryMgr::kFirstByte[2] + FXMemoryMgr::kBlocksPerHalf[2] * FXMemoryMgr::kBlockFloats[2] * 4);
static_assert(FXMemoryMgr::kFirstByte[3] == FXMemoryMgr::kFirstByte[0] + FXMemoryMgr::kBlocksPerHalf[0] * FXMemoryMgr::kBlockFloats[0] * 4);
static_assert(FXMemoryMgr::kHalfBytes == FXMemoryMgr::kFirstByte[3] + FXMemoryMgr::kBlocksPerHalf[3] * FXMemoryMgr::kBlockFloats[3] * 4);

int FXMemoryMgr::Allocate(int type, int half, int usedLength, uint32_t length)
{
    auto raise = [this](KernelErrorPair pair) {
        if (mGlobals != nullptr)
            mGlobals->RaiseKernelError(pair);
        else
            SYLO_ASSERT(0);
    };
    if (half != 0 && half != 1)
    {
        raise(kKernelError_FXHalfOutOfRange);
        return -1;
    }
    if (!SYLO_ASSERT(type >= 1 && type <= kTypeCount) || !SYLO_ASSERT(mMemory != nullptr))
        return -1;
    int index = -1;
    for (int i = 0; i < kDescriptorCount; ++i)
        if (mDescriptors[i].mLength == 0)
        {
            index = i;
            break;
        }
    if (index < 0)
    {
        raise(kKernelError_FXNoDescriptor);
        return -1;
    }
    const int t = type - 1;
    int& inUse = mBlocksInUse[half][t];
    if (!SYLO_ASSERT(inUse < kBlocksPerHalf[t]))
        return -1;
    if (length == 0)
        length = kDefaultBlockFloats[t];
    if (!SYLO_ASSERT(length <= kBlockFloats[t]))
        length = kBlockFloats[t];
    const size_t blockBytes = static_cast<size_t>(kBlockFloats[t]) * sizeof(float);
    uint8_t* address = mMemory.get() + static_cast<size_t>(half) * kHalfBytes + kFirstByte[t] + inUse * blockBytes;
    // Only the part handed out is cleared; the other blocks of the half keep their content, and
    // the rest of this one stays untouched.
    std::memset(address, 0, static_cast<size_t>(length) * sizeof(float));

    Descriptor& d = mDescriptors[index];
    d.mLength = length;
    d.mWritePos = 0;
    d.mPrevWritePos = 0;
    d.mReadDistance = 0;
    d.mUsedLength = usedLength;
    d.mBlock = reinterpret_cast<float*>(address);
    d.mTag = static_cast<uint32_t>(type) | kFreshFlag | (static_cast<uint32_t>(half) << 8) | (static_cast<uint32_t>(index) << 24);
    std::memset(mOutputStaging[index], 0, sizeof(mOutputStaging[index]));
    std::memset(mInputStaging[index], 0, sizeof(mInputStaging[index]));
    ++inUse;
    return index;
}

void FXMemoryMgr::Release(int index)
{
    if (index < 0 || index >= kDescriptorCount)
        return;
    Descriptor& d = mDescriptors[index];
    if (d.mLength == 0)
        return;
    std::memset(mOutputStaging[index], 0, sizeof(mOutputStaging[index]));
    std::memset(mInputStaging[index], 0, sizeof(mInputStaging[index]));
    const int type = static_cast<int>(d.mTag & 0xFF);
    const int half = static_cast<int>((d.mTag >> 8) & 0xFF);
    if (type >= 1 && type <= kTypeCount && (half == 0 || half == 1) && mBlocksInUse[half][type - 1] > 0)
        --mBlocksInUse[half][type - 1];
    d = Descriptor();
}

bool FXMemoryMgr::Resize(int index, uint32_t length)
{
    if (index < 0 || index >= kDescriptorCount)
        return false;
    Descriptor& d = mDescriptors[index];
    const int type = static_cast<int>(d.mTag & 0xFF);
    if (d.mLength == 0 || d.mBlock == nullptr || type < 1 || type > kTypeCount)
        return false;
    if (length < static_cast<uint32_t>(kInputStagingFloats) || length > kBlockFloats[type - 1] || length % kOutputStagingFloats != 0)
        return false;
    d.mLength = length;
    d.mWritePos = 0;
    d.mPrevWritePos = 0;
    d.mReadDistance = 0;
    d.mTag |= kFreshFlag;
    Clear(index);
    return true;
}

void FXMemoryMgr::Clear(int index)
{
    if (index < 0 || index >= kDescriptorCount)
        return;
    Descriptor& d = mDescriptors[index];
    if (d.mLength == 0 || d.mBlock == nullptr)
        return;
    std::memset(d.mBlock, 0, static_cast<size_t>(d.mLength) * sizeof(float));
    std::memset(mOutputStaging[index], 0, sizeof(mOutputStaging[index]));
    std::memset(mInputStaging[index], 0, sizeof(mInputStaging[index]));
}

void FXMemoryMgr::Transfer()
{
    if (mSuspended || !mMemory)
        return;
    for (int i = 0; i < kDescriptorCount; ++i)
    {
        Descriptor& d = mDescriptors[i];
        if (d.mLength == 0)
            continue;
        const int32_t length = static_cast<int32_t>(d.mLength);

        // Write: the output staging into the block at the previous write position, in two
        // pieces past the end.
        int32_t position = d.mPrevWritePos % length;
        if (position < 0)
            position += length;
        const int32_t head = length - position < kOutputStagingFloats ? length - position : kOutputStagingFloats;
        std::memcpy(d.mBlock + position, mOutputStaging[i], head * sizeof(float));
        if (head < kOutputStagingFloats)
            std::memcpy(d.mBlock, mOutputStaging[i] + head, (kOutputStagingFloats - head) * sizeof(float));

        // Read: 64 floats from (write position - read distance - 2), in two pieces past the end.
        // In 64 bits: whatever distance the owner left, the subtraction cannot overflow.
        int64_t wide = (static_cast<int64_t>(d.mWritePos) - static_cast<int64_t>(d.mReadDistance) - 2) % length;
        if (wide < 0)
            wide += length;
        const int32_t read = static_cast<int32_t>(wide);
        const int32_t first = length - read < kInputStagingFloats ? length - read : kInputStagingFloats;
        // A block is zeroed when it is handed out, so a part not yet written reads as silence;
        // reading it also while the block is fresh keeps the first echo of a new owner.
        std::memcpy(mInputStaging[i], d.mBlock + read, first * sizeof(float));
        const bool fresh = (d.mTag & kFreshFlag) != 0;
        if (first < kInputStagingFloats)
            std::memcpy(mInputStaging[i] + first, d.mBlock, (kInputStagingFloats - first) * sizeof(float));
        if (fresh && d.mWritePos >= d.mUsedLength - kOutputStagingFloats)
            d.mTag &= ~kFreshFlag;

        d.mPrevWritePos = d.mWritePos;
    }
}

// A long line's next write lands where it was last written a whole line ago, and its read
// window moves on into samples written long before: both have left the caches by the end of a
// block. Asked for before the effects run, they arrive while the effects work instead of
// stalling the transfer. Every block is longer than a read window, so a position past the end
// is back inside after one subtraction.
static_assert(FXMemoryMgr::kBlockFloats[0] >= FXMemoryMgr::kInputStagingFloats &&
              FXMemoryMgr::kBlockFloats[1] >= FXMemoryMgr::kInputStagingFloats &&
              FXMemoryMgr::kBlockFloats[2] >= FXMemoryMgr::kInputStagingFloats &&
              FXMemoryMgr::kBlockFloats[3] >= FXMemoryMgr::kInputStagingFloats);

void FXMemoryMgr::Prefetch(const Descriptor& d, int32_t from, int32_t count)
{
    const int32_t length = static_cast<int32_t>(d.mLength);
    const auto wrap = [length](int32_t at) { return at >= length ? at - length : at; };
    const auto ask = [](const float* at) {
#if defined(__x86_64__) || defined(__i386__)
        // In assembly: the compiler drops a prefetch whose loop has no other effect. A line no
        // other core holds arrives exclusive, so the write that follows needs nothing more.
        asm volatile("prefetcht0 %0" : : "m"(*at));
#else
        __builtin_prefetch(at, 0, 3);
#endif
    };
    // One address per cache line of 16 floats, and the last float.
    for (int32_t k = 0; k < count; k += 16)
        ask(d.mBlock + wrap(from + k));
    ask(d.mBlock + wrap(from + count - 1));
}

void FXMemoryMgr::PrefetchTransfer() const
{
    if (mSuspended || !mMemory)
        return;
    for (const Descriptor& d : mDescriptors)
    {
        if (d.mLength == 0)
            continue;
        const int32_t length = static_cast<int32_t>(d.mLength);
        int32_t write = d.mPrevWritePos % length;
        if (write < 0)
            write += length;
        Prefetch(d, write, kOutputStagingFloats);
        // The owner moves its write position on by a block before the transfer.
        int64_t wide = (static_cast<int64_t>(d.mWritePos) + kOutputStagingFloats - static_cast<int64_t>(d.mReadDistance) - 2) % length;
        if (wide < 0)
            wide += length;
        Prefetch(d, static_cast<int32_t>(wide), kInputStagingFloats);
    }
}
} // namespace Sylo
