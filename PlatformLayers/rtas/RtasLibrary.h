#pragma once
// Our stand-in of the Pro Tools plug-in library and of the host services the RTAS adaptor calls.
// Pro Tools and its libraries do not exist on Linux; this layer carries the class names the
// adaptor builds on and only the behaviour it relies on: 1-based controls and their values, the
// chunk registry with the host's 56-byte chunk header, MIDI nodes with 14-byte packets, the effect
// group and type registrations (their attributes recorded for tests), the host extension queries
// (7: port to window, 521: tick count, 7187: type name to a C string) and a window service in
// place of the system's windows. Tests and the host simulator drive it from outside.
#include "PlatformLayers/rtas/DAEError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using OSType = uint32_t;
using ComponentResult = int32_t;

constexpr OSType RtasFourCC(const char (&s)[5])
{
    return (static_cast<OSType>(static_cast<unsigned char>(s[0])) << 24)
           | (static_cast<OSType>(static_cast<unsigned char>(s[1])) << 16)
           | (static_cast<OSType>(static_cast<unsigned char>(s[2])) << 8) | static_cast<OSType>(static_cast<unsigned char>(s[3]));
}

constexpr ComponentResult kRtasNoErr = 0;
constexpr ComponentResult kRtasChunkNotFound = -7008;
constexpr ComponentResult kRtasMidiChunkKeyMissing = -7082;
constexpr ComponentResult kRtasUnknownException = -7401;
constexpr ComponentResult kRtasNoGroup = -7003;

// ------------------------------------------------------------------------------------------------
// Controls

class CPluginControl
{
public:
    CPluginControl(OSType id, const std::string& names) : mId(id), mNames(names) {}
    virtual ~CPluginControl() = default;

    virtual bool IsContinuous() const = 0;
    virtual std::string Kind() const = 0;
    // The library's conversion of a value in 0.0 .. 1.0 into this control's value.
    virtual void SetFromNormalized(double value) = 0;
    virtual double GetNormalized() const = 0;

    OSType GetID() const { return mId; }
    const std::string& GetNames() const { return mNames; }

private:
    OSType mId;
    std::string mNames;
};

// Two states; the discrete value is 0 or 1.
class CPluginControl_OnOff : public CPluginControl
{
public:
    CPluginControl_OnOff(OSType id, const std::string& names, int32_t defaultValue, int32_t flag = 1)
        : CPluginControl(id, names), mDefault(defaultValue != 0 ? 1 : 0), mValue(mDefault), mFlag(flag)
    {
    }
    bool IsContinuous() const override { return false; }
    std::string Kind() const override { return "OnOff"; }
    void SetFromNormalized(double value) override { mValue = value >= 0.5 ? 1 : 0; }
    double GetNormalized() const override { return mValue; }
    int32_t GetDiscrete() const { return mValue; }
    void SetDiscrete(int32_t value) { mValue = value != 0 ? 1 : 0; }
    int32_t GetDefault() const { return mDefault; }

private:
    int32_t mDefault;
    int32_t mValue;
    int32_t mFlag;
};

// A continuous control over a range.
class CPluginControl_Continuous : public CPluginControl
{
public:
    CPluginControl_Continuous(OSType id, const std::string& names, double min, double max, double defaultValue)
        : CPluginControl(id, names), mMin(min), mMax(max), mDefault(defaultValue), mValue(defaultValue)
    {
    }
    bool IsContinuous() const override { return true; }
    void SetFromNormalized(double value) override;
    double GetNormalized() const override;
    double GetContinuous() const { return mValue; }
    void SetContinuous(double value);
    double GetDefault() const { return mDefault; }
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }

private:
    double mMin;
    double mMax;
    double mDefault;
    double mValue;
};

class CPluginControl_Linear : public virtual CPluginControl_Continuous
{
public:
    CPluginControl_Linear(double min, double max, double defaultValue, int32_t flag)
        : CPluginControl_Continuous(0, "", min, max, defaultValue), mLinearFlag(flag)
    {
    }
    int32_t GetLinearFlag() const { return mLinearFlag; }

private:
    int32_t mLinearFlag;
};

class CPluginControl_Level : public virtual CPluginControl_Continuous
{
public:
    CPluginControl_Level(double min, double max, double lowestLevel, double defaultValue)
        : CPluginControl_Continuous(0, "", min, max, defaultValue), mLowestLevel(lowestLevel)
    {
    }
    double GetLowestLevel() const { return mLowestLevel; }

private:
    double mLowestLevel;
};

// ------------------------------------------------------------------------------------------------
// Chunks

// The host's chunk record: a 56-byte header, then the data.
struct SFicPlugInChunkHeader
{
    int32_t fSize; // header and data
    int32_t fVersion;
    OSType fManufacturerID;
    OSType fProductID;
    OSType fPlugInID;
    OSType fChunkID;
    unsigned char fName[32];
};
static_assert(sizeof(SFicPlugInChunkHeader) == 56, "chunk header");
constexpr int32_t kPlugInChunkHeaderSize = 56;

struct SFicPlugInChunk
{
    SFicPlugInChunkHeader mHeader;
    unsigned char fData[1];
};

// A record with room for `dataBytes` bytes of data.
class ChunkRecord
{
public:
    explicit ChunkRecord(size_t dataBytes) : mBytes(kPlugInChunkHeaderSize + dataBytes + 1, 0) {}
    SFicPlugInChunk* Get() { return reinterpret_cast<SFicPlugInChunk*>(mBytes.data()); }
    size_t Capacity() const { return mBytes.size() - 1 - kPlugInChunkHeaderSize; }

private:
    std::vector<unsigned char> mBytes;
};

// The library's keyed chunk format: named integers.
class ChunkDataParser
{
public:
    void Clear() { mValues.clear(); }
    void AddInt32(const std::string& key, int32_t value) { mValues[key] = value; }
    bool FindInt32(const std::string& key, int32_t* value) const;
    size_t GetChunkSize() const;
    void WriteTo(unsigned char* out) const;
    // False for bytes that are not a keyed chunk.
    bool Parse(const unsigned char* bytes, size_t size);

private:
    std::map<std::string, int32_t> mValues;
};

// ------------------------------------------------------------------------------------------------
// MIDI

#pragma pack(push, 1)
// One MIDI packet as the host buffers it: the sample offset at byte 0, the message at byte 8.
struct DirectMidiPacket
{
    uint32_t mTimestamp;
    uint8_t mReserved[4];
    uint8_t mData[3];
    uint8_t mReserved2[3];
};
#pragma pack(pop)
static_assert(sizeof(DirectMidiPacket) == 14, "MIDI packet");

// The host's direct-MIDI interface: tempo and meter of the session.
struct DirectMidiInterface
{
    int32_t mVersion = 6;
    double mTempo = 120.0;
    uint32_t mCountA = 1; // the two count queries
    uint32_t mCountB = 1;
    int32_t mMeterNumerator = 4;
    int32_t mMeterDenominator = 4;
};

struct CMIDIWorld
{
    DirectMidiInterface* directMidiInterface = nullptr;
};

// A MIDI input node; the host fills its buffers before each render call.
class CEffectMIDIRTASBufferedNode
{
public:
    explicit CEffectMIDIRTASBufferedNode(const std::string& name) : mName(name) {}
    const std::string& GetName() const { return mName; }
    // 1: one buffer for all channels; 0: the buffer of the node's channel; other: none.
    int32_t mMode = 1;
    int32_t mChannel = 0;
    std::vector<DirectMidiPacket> mFixedBuffer;
    std::vector<DirectMidiPacket> mChannelBuffers[16];
    bool mHasBuffers = true;

    // The packets of this call, by the rules above; none when there is no buffer.
    const std::vector<DirectMidiPacket>* CurrentBuffer() const;

private:
    std::string mName;
};

// ------------------------------------------------------------------------------------------------
// Host extension services (the host's DigiExt library), settable by tests.

namespace DigiExt
{
// 7: the system window of a host port (none: no window).
extern std::function<void*(intptr_t port)> sPortToWindow;
// 521: the host's tick count.
extern std::function<uint32_t()> sTickCount;
// 7187: converts a type name in place into a C string.
extern std::function<void(char* name)> sTypeNameToCString;
void Reset();
} // namespace DigiExt

// ------------------------------------------------------------------------------------------------
// Window service: the system windows the editor embedding uses.

struct WindowRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class IWindowService
{
public:
    virtual ~IWindowService() = default;
    // Registers a window class; false with the error code through `error` (kClassExists when it
    // exists already).
    virtual bool RegisterClass(const std::string& name, void* instance, int32_t* error) = 0;
    virtual bool UnregisterClass(const std::string& name) = 0;
    virtual void* CreateChildWindow(const std::string& className, const std::string& title, uint32_t style, int32_t x,
                                    int32_t y, int32_t width, int32_t height, void* parent, int32_t* error) = 0;
    virtual void DestroyWindow(void* window) = 0;
    virtual bool GetClientRect(void* window, WindowRect* rect) = 0;
    virtual uint32_t GetStyle(void* window) = 0;
    virtual void SetStyle(void* window, uint32_t style) = 0;
    virtual void SetUserData(void* window, void* data) = 0;
    virtual void Show(void* window) = 0;
    virtual void* GetModuleInstance() = 0;

    static constexpr int32_t kClassExists = 1410;
    static constexpr uint32_t kChild = 0x40000000;
    static constexpr uint32_t kVisible = 0x10000000;
    static constexpr uint32_t kClipChildren = 0x02000000;
};

// An in-memory window system: windows are records; tests and the simulator read them.
class MemoryWindowService final : public IWindowService
{
public:
    struct Window
    {
        std::string mClass;
        std::string mTitle;
        uint32_t mStyle = 0;
        int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
        void* mParent = nullptr;
        void* mUserData = nullptr;
        bool mShown = false;
        WindowRect mClient;
    };

    bool RegisterClass(const std::string& name, void* instance, int32_t* error) override;
    bool UnregisterClass(const std::string& name) override;
    void* CreateChildWindow(const std::string& className, const std::string& title, uint32_t style, int32_t x, int32_t y,
                            int32_t width, int32_t height, void* parent, int32_t* error) override;
    void DestroyWindow(void* window) override;
    bool GetClientRect(void* window, WindowRect* rect) override;
    uint32_t GetStyle(void* window) override;
    void SetStyle(void* window, uint32_t style) override;
    void SetUserData(void* window, void* data) override;
    void Show(void* window) override;
    void* GetModuleInstance() override { return &mModule; }

    // A top-level host window with the given client rectangle.
    void* MakeHostWindow(const WindowRect& client, uint32_t style = 0);
    Window* Find(void* window);
    int WindowCount() const { return static_cast<int>(mWindows.size()); }
    int ClassRegistrations(const std::string& name) const;
    bool IsClassRegistered(const std::string& name) const;

    int32_t mFailCreateWith = 0; // a creation error to report, 0 for none

private:
    std::map<void*, std::unique_ptr<Window>> mWindows;
    std::map<std::string, int> mClasses;        // registered now
    std::map<std::string, int> mRegistrations;  // successful registrations ever
    int mModule = 0;
};

IWindowService& GetWindowService();
IWindowService* SetWindowService(IWindowService* service);

// ------------------------------------------------------------------------------------------------
// Processes, types and groups

class CEffectType;

// One output stem beside the main output.
struct CAOSInfo
{
    CAOSInfo(int32_t a, int32_t n, const std::string& name, int32_t b) : mA(a), mN(n), mName(name), mB(b) {}
    int32_t mA, mN;
    std::string mName;
    int32_t mB;
};

// Stand-in host view rectangle (top, left, bottom, right).
struct Rect
{
    int16_t top, left, bottom, right;
};

// A host key event.
struct EventRecord
{
    uint16_t what;
    uint32_t message;
    uint32_t when;
    int32_t whereV, whereH;
    uint16_t modifiers;
};

class CProcess
{
public:
    virtual ~CProcess() = default;
};

class CEffectProcess : public virtual CProcess
{
public:
    CEffectProcess();
    ~CEffectProcess() override;

    // Controls, numbered from 1.
    int32_t AddControl(CPluginControl* control);
    int16_t GetNumControls() const { return static_cast<int16_t>(mControls.size()); }
    CPluginControl* GetControl(int32_t index) const;

    // The operation that automation and the user use: the value (0 .. 1) goes into the control,
    // then UpdateControlValueInAlgorithm.
    virtual ComponentResult SetControlValue(int32_t control, double normalized);
    virtual ComponentResult GetControlValue(int32_t control, double* normalized);
    virtual ComponentResult GetControlDefaultValue(int32_t control, double* normalized);
    virtual void UpdateControlValueInAlgorithm(int32_t control) {}
    virtual ComponentResult TouchControl(int32_t control);
    virtual ComponentResult ReleaseControl(int32_t control);
    virtual ComponentResult SetControlHighlightInfo(int32_t control, int16_t isHighlighted, int16_t color);

    // Chunks: the process declares them, the host asks by identifier.
    void DefineChunk(OSType id, const std::string& name);
    const std::vector<std::pair<OSType, std::string>>& GetDefinedChunks() const { return mChunks; }
    virtual ComponentResult GetChunkSize(OSType chunkID, int32_t* size);
    virtual ComponentResult GetChunk(OSType chunkID, SFicPlugInChunk* chunk);
    virtual ComponentResult SetChunk(OSType chunkID, SFicPlugInChunk* chunk);

    virtual void SetSampleRate(int32_t rate) { mSampleRate = rate; }
    int32_t GetSampleRate() const { return mSampleRate; }

    virtual void DoIdle() { ++mLibraryIdles; }
    virtual void SetViewPort(intptr_t port) { mPort = port; }
    virtual Rect* GetViewRect(Rect* rect) { return rect; }

    void AddAuxOutputStem(const CAOSInfo& info) { mAuxOutputs.push_back(info); }
    const std::vector<CAOSInfo>& GetAuxOutputs() const { return mAuxOutputs; }
    int32_t GetMainOutputChannels() const { return mMainOutputChannels; }
    void SetProcessSetting16(int16_t value) { mProcessSetting16 = value; }
    CEffectType* GetProcessType() const { return mType; }
    void SetProcessType(CEffectType* type) { mType = type; }

    // Recorded for tests.
    std::vector<int32_t> mTouched;
    std::vector<int32_t> mReleased;
    std::vector<std::vector<int32_t>> mHighlights; // control, highlighted, colour
    int mLibraryIdles = 0;
    intptr_t mPort = 0;
    int16_t mProcessSetting16 = 0;
    int32_t mMainOutputChannels = 2;
    static int sProcessWideSwitch;

protected:
    std::vector<std::unique_ptr<CPluginControl>> mControls;
    std::vector<std::pair<OSType, std::string>> mChunks;
    std::vector<CAOSInfo> mAuxOutputs;
    int32_t mSampleRate = 44100;
    CEffectType* mType = nullptr;
};

class CEffectProcessRTAS : public virtual CEffectProcess
{
public:
    // Renders one block: inputs and outputs per channel.
    virtual void RenderAudio(float** inputs, float** outputs, int32_t frames) = 0;
};

class CEffectProcessMIDI : public virtual CEffectProcess
{
public:
    CEffectProcessMIDI();
    ~CEffectProcessMIDI() override;

    virtual ComponentResult InitializeEffect();
    virtual bool HandleKeyEvent(EventRecord* event) { return false; }

    ComponentResult GetChunkSize(OSType chunkID, int32_t* size) override;
    ComponentResult GetChunk(OSType chunkID, SFicPlugInChunk* chunk) override;
    ComponentResult SetChunk(OSType chunkID, SFicPlugInChunk* chunk) override;

    // The 'midi' chunk: its size (filling mChunkParser) and its restore.
    virtual ComponentResult GetMidiChunkSize(int32_t* size);
    virtual ComponentResult SetMidiChunk(const unsigned char* data, size_t size);

    // The node of the instance's MIDI input.
    void RegisterNode(std::unique_ptr<CEffectMIDIRTASBufferedNode> node);
    CEffectMIDIRTASBufferedNode* GetNode() const { return mRegisteredNode.get(); }
    int32_t GetNodeID() const { return mNodeID; }
    void SetNodeID(int32_t id) { mNodeID = id; }
    bool IsInputConnected() const { return mConnected; }
    void ConnectInput() { mConnected = true; ++mConnects; }
    void DisconnectInput() { mConnected = false; ++mDisconnects; }

    CMIDIWorld* mMIDIWorld = nullptr;
    ChunkDataParser mChunkParser;
    int32_t mCachedMidiChunkSize = -1;
    int32_t mConnects = 0;
    int32_t mDisconnects = 0;
    static ComponentResult sInitializeResult; // what the library's own initialisation answers

private:
    std::unique_ptr<CEffectMIDIRTASBufferedNode> mRegisteredNode;
    int32_t mNodeID = 1;
    bool mConnected = true;
};

using ProcessFactory = CEffectProcess* (*)(void* context);

class CEffectType
{
public:
    CEffectType(OSType typeId, OSType productId) : mTypeId(typeId), mProductId(productId) {}
    virtual ~CEffectType() = default;
    virtual CEffectProcess* CreateProcess() = 0;

    OSType GetTypeID() const { return mTypeId; }
    OSType GetProductID() const { return mProductId; }
    void DefineTypeNames(const std::string& names) { mNames = names; }
    const std::string& GetTypeNames() const { return mNames; }
    void AddHostAttribute(int32_t attribute) { mHostAttributes.push_back(attribute); }
    void SetPageTableName(const std::string& name) { mPageTableName = name; }
    int32_t GetKindValue() const { return mKindValue; }

    std::vector<int32_t> mHostAttributes;
    std::vector<int32_t> mSettingsBeforeAttribute; // the 32-bit setting at each attribute call
    int32_t mSetting = 0;
    int32_t mSettingA = 0, mSettingB = 0, mSettingC = 0;
    int32_t mInputStemChannels = 0, mOutputStemChannels = 0;
    std::string mPageTableName;
    int32_t mKindValue = 3;
    void* mGroupRecord = nullptr;

private:
    OSType mTypeId;
    OSType mProductId;
    std::string mNames;
};

class CEffectTypeRTAS : public CEffectType
{
public:
    using CEffectType::CEffectType;
    // The library's channel count of a stem format (1: stereo).
    static int32_t ChannelsOfStemFormat(int32_t format) { return format == 1 ? 2 : 1; }
};

class CEffectGroup
{
public:
    virtual ~CEffectGroup() = default;
    // The library asks the group for its types once, when the plug-in is opened.
    ComponentResult Initialize();
    virtual void CreateEffectTypes() = 0;

    void DefineManufacturerNamesAndID(const std::string& names, OSType id)
    {
        mManufacturerNames = names;
        mManufacturerID = id;
    }
    void SetGroupName(const std::string& name, int32_t flag)
    {
        mGroupName = name;
        mGroupNameFlag = flag;
    }
    void AddProcessTypeEx(CEffectType* type) { mTypes.emplace_back(type); }
    const std::vector<std::unique_ptr<CEffectType>>& GetTypes() const { return mTypes; }

    std::string mGroupName;
    int32_t mGroupNameFlag = 0;
    std::string mManufacturerNames;
    OSType mManufacturerID = 0;
    std::vector<int32_t> mIntegerSet;
    int32_t mRecord = 0; // the record that types of kind 3 point to

private:
    std::vector<std::unique_ptr<CEffectType>> mTypes;
};

class CEffectGroupMIDI : public CEffectGroup
{
};

// The library's exported entry: makes the group through the plug-in's function and answers the
// host's error code.
ComponentResult NewPlugIn(CEffectGroup* (*createGroup)(), std::unique_ptr<CEffectGroup>& group);
