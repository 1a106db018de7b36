/*
 * Host-side building blocks for a Pro Tools plug-in. They cover controls with normalized 0..1
 * values, a keyed little-endian chunk format, MIDI node buffers, replaceable host extension
 * functions, an in-memory window service, and the effect process and group classes. CEffectProcess
 * owns its controls and addresses them by 1-based index. CEffectProcessMIDI adds a "midi" chunk
 * holding its node ID, serialized through ChunkDataParser. NewPlugIn builds and initializes a
 * group and turns any exception into a host error code, so no exception leaves it.
 */
#include "PlatformLayers/rtas/RtasLibrary.h"

#include <algorithm>
#include <cstring>

// ------------------------------------------------------------------------------------------------
// Controls

void CPluginControl_Continuous::SetFromNormalized(double value)
{
    // Clamps the input to 0..1 and maps it linearly onto the range. With min -12 and max 12, 0.75
    // gives -12 + 0.75 × 24 = 6.
    SetContinuous(mMin + std::clamp(value, 0.0, 1.0) * (mMax - mMin));
}

double CPluginControl_Continuous::GetNormalized() const
{
    // Inverse of SetFromNormalized: 6 in -12..12 gives 18 / 24 = 0.75. An empty or reversed range
    // gives 0.
    return mMax > mMin ? (mValue - mMin) / (mMax - mMin) : 0.0;
}

void CPluginControl_Continuous::SetContinuous(double value)
{
    // Clamps between the smaller and the larger bound, so the result stays in range even when mMin
    // exceeds mMax.
    mValue = std::clamp(value, std::min(mMin, mMax), std::max(mMin, mMax));
}

// ------------------------------------------------------------------------------------------------
// Keyed chunks: count, then per entry the key's length, the key and the value (32-bit each,
// little-endian).

namespace
{
// Writes v low byte first, so 0x01020304 becomes 04 03 02 01, and moves out past the four bytes.
void Put(unsigned char*& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<unsigned char>(v >> (8 * i));
}

bool Get(const unsigned char*& in, const unsigned char* end, uint32_t& v)
{
    // Fails without moving in when fewer than four bytes remain.
    if (end - in < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(*in++) << (8 * i);
    return true;
}
} // namespace

bool ChunkDataParser::FindInt32(const std::string& key, int32_t* value) const
{
    // Leaves *value untouched when the key is absent.
    auto it = mValues.find(key);
    if (it == mValues.end())
        return false;
    *value = it->second;
    return true;
}

size_t ChunkDataParser::GetChunkSize() const
{
    // Counts 4 bytes for the entry count, then per entry 4 for the key length, the key's bytes and
    // 4 for the value. One entry "Node ID" gives 4 + 8 + 7 = 19.
    size_t size = 4;
    for (const auto& [key, value] : mValues)
        size += 8 + key.size();
    return size;
}

void ChunkDataParser::WriteTo(unsigned char* out) const
{
    // out must hold GetChunkSize() bytes; nothing here checks the room.
    Put(out, static_cast<uint32_t>(mValues.size()));
    for (const auto& [key, value] : mValues)
    {
        Put(out, static_cast<uint32_t>(key.size()));
        std::memcpy(out, key.data(), key.size());
        out += key.size();
        Put(out, static_cast<uint32_t>(value));
    }
}

bool ChunkDataParser::Parse(const unsigned char* bytes, size_t size)
{
    // Cleared first, so a failed parse keeps only the entries read before the failure.
    mValues.clear();
    const unsigned char* end = bytes + size;
    uint32_t count = 0;
    // A null buffer, or one too short to hold the count, fails.
    if (bytes == nullptr || !Get(bytes, end, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        uint32_t value = 0;
        // The key length is checked against the bytes that remain before the key is copied, so an
        // oversized length fails instead of reading past end.
        if (!Get(bytes, end, length) || static_cast<size_t>(end - bytes) < length)
            return false;
        std::string key(reinterpret_cast<const char*>(bytes), length);
        bytes += length;
        if (!Get(bytes, end, value))
            return false;
        // A repeated key keeps its last value. The unsigned word is reinterpreted as int32.
        mValues[key] = static_cast<int32_t>(value);
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// MIDI

const std::vector<DirectMidiPacket>* CEffectMIDIRTASBufferedNode::CurrentBuffer() const
{
    // Mode 1 uses the single fixed buffer, and mode 0 uses the buffer of mChannel when it is
    // 0..15. Any other mode or channel, or no buffers, gives null.
    if (!mHasBuffers)
        return nullptr;
    if (mMode == 1)
        return &mFixedBuffer;
    if (mMode == 0 && mChannel >= 0 && mChannel < 16)
        return &mChannelBuffers[mChannel];
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Host extension services

namespace DigiExt
{
// Replaceable host functions. Reset restores defaults in which a port handle is itself the window
// pointer, the tick count is always 0 and name conversion leaves the text unchanged.
std::function<void*(intptr_t)> sPortToWindow;
std::function<uint32_t()> sTickCount;
std::function<void(char*)> sTypeNameToCString;

void Reset()
{
    sPortToWindow = [](intptr_t port) { return reinterpret_cast<void*>(port); };
    sTickCount = [] { return 0u; };
    sTypeNameToCString = [](char*) {};
}

namespace
{
// Runs Reset during static initialization so that the three functions hold the defaults.
const bool sReset = (Reset(), true);
} // namespace
} // namespace DigiExt

// ------------------------------------------------------------------------------------------------
// Window service

bool MemoryWindowService::RegisterClass(const std::string& name, void*, int32_t* error)
{
    // operator[] adds a zero entry for an unknown name, and zero reads as not registered.
    if (mClasses[name] > 0)
    {
        if (error != nullptr)
            *error = kClassExists;
        return false;
    }
    // mClasses marks the class active. mRegistrations counts successful registrations and
    // UnregisterClass never lowers it, so ClassRegistrations reports how many times a name was
    // registered.
    mClasses[name] = 1;
    ++mRegistrations[name];
    return true;
}

bool MemoryWindowService::UnregisterClass(const std::string& name)
{
    auto it = mClasses.find(name);
    if (it == mClasses.end() || it->second == 0)
        return false;
    // The class is marked inactive rather than erased; registering it again works because
    // RegisterClass only checks for a positive mark.
    it->second = 0;
    return true;
}

void* MemoryWindowService::CreateChildWindow(const std::string& className, const std::string& title, uint32_t style,
                                             int32_t x, int32_t y, int32_t width, int32_t height, void* parent,
                                             int32_t* error)
{
    // Fails when a forced failure code is set, the class is not registered, or the parent is not a
    // window this service holds. The error is the forced code, or else 1407.
    if (mFailCreateWith != 0 || !IsClassRegistered(className) || Find(parent) == nullptr)
    {
        if (error != nullptr)
            *error = mFailCreateWith != 0 ? mFailCreateWith : 1407;
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->mClass = className;
    w->mTitle = title;
    w->mStyle = style;
    w->mX = x;
    w->mY = y;
    w->mWidth = width;
    w->mHeight = height;
    w->mParent = parent;
    // The client area starts at 0,0 and has the window's size.
    w->mClient = {0, 0, width, height};
    // The handle is the Window's own address, which stays fixed while the unique_ptr in mWindows
    // owns it.
    void* handle = w.get();
    mWindows[handle] = std::move(w);
    return handle;
}

void MemoryWindowService::DestroyWindow(void* window)
{
    // Children go with their parent.
    std::vector<void*> children;
    // Children are collected first, because the recursive calls erase from mWindows and would
    // break this loop. The recursion also removes grandchildren.
    for (auto& [handle, w] : mWindows)
        if (w->mParent == window)
            children.push_back(handle);
    for (void* child : children)
        DestroyWindow(child);
    // Erasing an unknown handle does nothing.
    mWindows.erase(window);
}

bool MemoryWindowService::GetClientRect(void* window, WindowRect* rect)
{
    // An unknown window or a null rect gives false.
    Window* w = Find(window);
    if (w == nullptr || rect == nullptr)
        return false;
    *rect = w->mClient;
    return true;
}

uint32_t MemoryWindowService::GetStyle(void* window)
{
    Window* w = Find(window);
    // An unknown window reports style 0; SetStyle, SetUserData and Show ignore unknown windows.
    return w != nullptr ? w->mStyle : 0;
}

void MemoryWindowService::SetStyle(void* window, uint32_t style)
{
    if (Window* w = Find(window))
        w->mStyle = style;
}

void MemoryWindowService::SetUserData(void* window, void* data)
{
    if (Window* w = Find(window))
        w->mUserData = data;
}

void MemoryWindowService::Show(void* window)
{
    if (Window* w = Find(window))
        w->mShown = true;
}

void* MemoryWindowService::MakeHostWindow(const WindowRect& client, uint32_t style)
{
    auto w = std::make_unique<Window>();
    // Creates a top-level window with no parent. Because mWindows holds it, CreateChildWindow
    // accepts it as a parent.
    w->mClass = "HostWindow";
    w->mStyle = style;
    w->mClient = client;
    void* handle = w.get();
    mWindows[handle] = std::move(w);
    return handle;
}

MemoryWindowService::Window* MemoryWindowService::Find(void* window)
{
    auto it = mWindows.find(window);
    return it != mWindows.end() ? it->second.get() : nullptr;
}

int MemoryWindowService::ClassRegistrations(const std::string& name) const
{
    auto it = mRegistrations.find(name);
    return it != mRegistrations.end() ? it->second : 0;
}

bool MemoryWindowService::IsClassRegistered(const std::string& name) const
{
    auto it = mClasses.find(name);
    return it != mClasses.end() && it->second > 0;
}

namespace
{
IWindowService* sWindowService = nullptr;
} // namespace

IWindowService& GetWindowService()
{
    // The default service lives for the whole program and is used whenever none is installed.
    static MemoryWindowService sDefault;
    return sWindowService != nullptr ? *sWindowService : sDefault;
}

IWindowService* SetWindowService(IWindowService* service)
{
    // Returns the previous service so a caller can put it back. Passing null returns to the
    // default.
    IWindowService* previous = sWindowService;
    sWindowService = service;
    return previous;
}

// ------------------------------------------------------------------------------------------------
// Processes

int CEffectProcess::sProcessWideSwitch = 0;

CEffectProcess::CEffectProcess() = default;
CEffectProcess::~CEffectProcess() = default;

int32_t CEffectProcess::AddControl(CPluginControl* control)
{
    // The process takes ownership of the control. The returned index is 1-based, so the third
    // control added gets 3.
    mControls.emplace_back(control);
    return static_cast<int32_t>(mControls.size());
}

CPluginControl* CEffectProcess::GetControl(int32_t index) const
{
    // Valid indices run from 1 to the count, so 0 and count + 1 give null.
    if (index < 1 || index > static_cast<int32_t>(mControls.size()))
        return nullptr;
    return mControls[static_cast<size_t>(index - 1)].get();
}

ComponentResult CEffectProcess::SetControlValue(int32_t control, double normalized)
{
    CPluginControl* c = GetControl(control);
    // An unknown index gives -1 without touching the algorithm.
    if (c == nullptr)
        return -1;
    c->SetFromNormalized(normalized);
    // The algorithm is told of the change, with the same 1-based index, after the control already
    // holds the clamped value.
    UpdateControlValueInAlgorithm(control);
    return kRtasNoErr;
}

ComponentResult CEffectProcess::GetControlValue(int32_t control, double* normalized)
{
    CPluginControl* c = GetControl(control);
    if (c == nullptr || normalized == nullptr)
        return -1;
    *normalized = c->GetNormalized();
    return kRtasNoErr;
}

ComponentResult CEffectProcess::GetControlDefaultValue(int32_t control, double* normalized)
{
    CPluginControl* c = GetControl(control);
    if (c == nullptr || normalized == nullptr)
        return -1;
    // On/off defaults are returned as they are, and continuous ones are normalized the way
    // GetNormalized does it. For other control kinds *normalized is left unchanged.
    if (auto* onOff = dynamic_cast<CPluginControl_OnOff*>(c))
        *normalized = onOff->GetDefault();
    else if (auto* cont = dynamic_cast<CPluginControl_Continuous*>(c))
        *normalized = cont->GetMax() > cont->GetMin() ? (cont->GetDefault() - cont->GetMin()) / (cont->GetMax() - cont->GetMin()) : 0.0;
    return kRtasNoErr;
}

ComponentResult CEffectProcess::TouchControl(int32_t control)
{
    // Touch, release and highlight calls are only recorded, in order of arrival.
    mTouched.push_back(control);
    return kRtasNoErr;
}

ComponentResult CEffectProcess::ReleaseControl(int32_t control)
{
    mReleased.push_back(control);
    return kRtasNoErr;
}

ComponentResult CEffectProcess::SetControlHighlightInfo(int32_t control, int16_t isHighlighted, int16_t color)
{
    mHighlights.push_back({control, isHighlighted, color});
    return kRtasNoErr;
}

void CEffectProcess::DefineChunk(OSType id, const std::string& name)
{
    // Records a chunk id and name. The base chunk calls below report every id as not found.
    mChunks.emplace_back(id, name);
}

ComponentResult CEffectProcess::GetChunkSize(OSType, int32_t*)
{
    return kRtasChunkNotFound;
}

ComponentResult CEffectProcess::GetChunk(OSType, SFicPlugInChunk*)
{
    return kRtasChunkNotFound;
}

ComponentResult CEffectProcess::SetChunk(OSType, SFicPlugInChunk*)
{
    return kRtasChunkNotFound;
}

ComponentResult CEffectProcessMIDI::sInitializeResult = kRtasNoErr;

CEffectProcessMIDI::CEffectProcessMIDI() = default;
CEffectProcessMIDI::~CEffectProcessMIDI() = default;

ComponentResult CEffectProcessMIDI::InitializeEffect()
{
    // A single static result, shared by every instance, decides what initialization returns.
    return sInitializeResult;
}

ComponentResult CEffectProcessMIDI::GetChunkSize(OSType chunkID, int32_t* size)
{
    // Only the "midi" chunk is handled here; other ids go to the base, which reports them as not
    // found.
    if (chunkID != RtasFourCC("midi"))
        return CEffectProcess::GetChunkSize(chunkID, size);
    if (size == nullptr)
        return -1;
    // A negative cache means not yet computed. Once the size is computed, later calls return the
    // cached value without calling GetMidiChunkSize again.
    if (mCachedMidiChunkSize < 0)
    {
        const ComponentResult result = GetMidiChunkSize(&mCachedMidiChunkSize);
        if (result != kRtasNoErr)
            return result;
    }
    *size = mCachedMidiChunkSize;
    return kRtasNoErr;
}

ComponentResult CEffectProcessMIDI::GetChunk(OSType chunkID, SFicPlugInChunk* chunk)
{
    if (chunkID != RtasFourCC("midi"))
        return CEffectProcess::GetChunk(chunkID, chunk);
    if (chunk == nullptr)
        return -1;
    int32_t size = 0;
    // Also refills the parser with the current node ID, which WriteTo then writes out. fSize
    // includes the header, and fData must have room for the body.
    GetMidiChunkSize(&size);
    chunk->mHeader.fSize = size;
    chunk->mHeader.fChunkID = chunkID;
    mChunkParser.WriteTo(chunk->fData);
    return kRtasNoErr;
}

ComponentResult CEffectProcessMIDI::SetChunk(OSType chunkID, SFicPlugInChunk* chunk)
{
    if (chunkID != RtasFourCC("midi"))
        return CEffectProcess::SetChunk(chunkID, chunk);
    // fSize counts the header, so anything smaller is rejected. The body is fSize minus the header
    // size.
    if (chunk == nullptr || chunk->mHeader.fSize < kPlugInChunkHeaderSize)
        return -1;
    return SetMidiChunk(chunk->fData, static_cast<size_t>(chunk->mHeader.fSize - kPlugInChunkHeaderSize));
}

ComponentResult CEffectProcessMIDI::GetMidiChunkSize(int32_t* size)
{
    // Clears the parser, then adds the single key, so the size and the parser's contents both
    // reflect the current node ID. The 7-character key gives 19 body bytes plus the header.
    mChunkParser.Clear();
    mChunkParser.AddInt32("Node ID", mNodeID);
    *size = static_cast<int32_t>(mChunkParser.GetChunkSize()) + kPlugInChunkHeaderSize;
    return kRtasNoErr;
}

ComponentResult CEffectProcessMIDI::SetMidiChunk(const unsigned char* data, size_t size)
{
    // A malformed chunk and a chunk without "Node ID" return the same code, and mNodeID keeps its
    // old value in both cases.
    if (!mChunkParser.Parse(data, size))
        return kRtasMidiChunkKeyMissing;
    int32_t id = 0;
    if (!mChunkParser.FindInt32("Node ID", &id))
        return kRtasMidiChunkKeyMissing;
    mNodeID = id;
    return kRtasNoErr;
}

void CEffectProcessMIDI::RegisterNode(std::unique_ptr<CEffectMIDIRTASBufferedNode> node)
{
    // Replaces, and so deletes, any node registered before.
    mRegisteredNode = std::move(node);
}

// ------------------------------------------------------------------------------------------------
// Groups

ComponentResult CEffectGroup::Initialize()
{
    // Creates the effect types and reports success; an exception from CreateEffectTypes reaches
    // NewPlugIn.
    CreateEffectTypes();
    return kRtasNoErr;
}

ComponentResult NewPlugIn(CEffectGroup* (*createGroup)(), std::unique_ptr<CEffectGroup>& group)
{
    try
    {
        // A null factory, or a factory that returns null, gives kRtasNoGroup.
        group.reset(createGroup != nullptr ? createGroup() : nullptr);
        if (group == nullptr)
            return kRtasNoGroup;
        // A non-zero result from Initialize is returned and the group is kept.
        return group->Initialize();
    }
    catch (const CDAEError& e)
    {
        // On any exception the half-built group is deleted. A CDAEError returns its own code;
        // every other exception becomes kRtasUnknownException.
        group.reset();
        return e.GetErrorCode();
    }
    catch (...)
    {
        group.reset();
        return kRtasUnknownException;
    }
}
