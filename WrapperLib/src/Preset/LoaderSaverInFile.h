#pragma once
// Preset files (.qrmp) and the preferences file ("plugin.pref"): capture of the controller's values
// into a chunk tree (GUI thread), writing and reading of the files (preset worker), and the apply
// of a read tree to the parameters (GUI thread). The tree waits between the two steps in
// mTempChunk.
//
// Preset file: "RIFF" <6,868> "VTQM", "PRUI" (version 7, type text and six curve records),
// then "LIST" <4,476> "ZIYP" whose zlib stream holds "VSTP" (version 10, 290 floats) and "PROC"
// (version 7, the processed block). Preferences: "RIFF" <540> "VTQM", "PREF" (version 7, 131 words).
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParamValue.h"
#include "WrapperLib/src/Preset/IFileManager.h"
#include "WrapperLib/src/Preset/PresetRiffChunk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Sylo
{
class ParamManagerInterface;

class LoaderSaverInFile
{
public:
    static constexpr int32_t kVstBlockVersion = 10;
    static constexpr int32_t kInternalBlockVersion = 7;
    static constexpr uint32_t kBlockBufferSize = 100000;
    // Offset of the type text in every preset file, and its size.
    static constexpr uint32_t kPresetTypeOffset = 24;
    static constexpr uint32_t kPresetTypeSize = 64;
    // The largest preset file that is listed, loaded, exported or imported (one written now is
    // about 7 KB). A larger file is none of ours, or padded; reading it whole would cost its size.
    static constexpr int64_t kMaxPresetFileBytes = int64_t(1) << 20;
    // What a load says of a larger file, and the reasons that a listing, an export or an import
    // give for a file or an entry it leaves out.
    static constexpr const char* kFileTooLargeText = "The file is larger than a preset file can be";
    static constexpr const char* kTooLargeReason = "it is larger than a preset file can be";
    static constexpr const char* kNotPresetFileReason = "it is not a preset file of this instrument";
    // A preset followed by more bytes: what a load says of such a file, and the reason the others
    // give. Only a file that holds the preset and nothing else is taken anywhere, so that what one
    // of them accepts the others accept too (a preset padded to the largest size a file may have
    // would make an archive swell a thousandfold).
    static constexpr const char* kFilePaddedText = "The file holds more bytes than the preset in it";
    static constexpr const char* kPaddedReason = "it holds more bytes than the preset in it";

    LoaderSaverInFile(ParamManagerInterface* params, IFileManager* files);
    virtual ~LoaderSaverInFile();
    LoaderSaverInFile(const LoaderSaverInFile&) = delete;
    LoaderSaverInFile& operator=(const LoaderSaverInFile&) = delete;

    virtual void LoadParamBlock(RiffChunk* chunk, int32_t kind);
    virtual void LoadVstParams(RiffChunk* chunk);
    virtual void SaveParamBlock(RiffChunk* parent, int32_t kind);
    virtual void SaveVstParams(RiffChunk* parent);

    void CapturePreset();
    void WritePresetFile(const PathString& path);
    void ReadPresetFile(const PathString& path);
    void ApplyPreset();
    void CapturePreferences();
    void WritePreferencesFile(const PathString& path);
    void ReadPreferencesFile(const PathString& path);
    // Returns the number of MIDI-controller assignments of the file that named no host parameter;
    // those slots are applied empty.
    int32_t ApplyPreferences();
    // The type of a preset file, read from its first block only; false for invalid content. File
    // exceptions reach the caller.
    bool ReadPresetType(const PathString& path, NameString& type);
    // Whether the bytes of a stream are a preset file that a load reads and an import takes whole
    // (its size, everything ReadsAsPresetFile checks, nothing after the preset), and its type;
    // false with the reason otherwise.
    static bool CheckPresetFile(Steinberg::IBStream* stream, NameString& type, std::string& why);

    void AddDelayedParam(ParamId id, const void* bytes, int32_t type, uint32_t size);
    void FlushDelayedParams();
    void ClearDelayedParams() { mDelayedParams.clear(); }
    bool IsDelayedParamsListEmpty() const { return mDelayedParams.empty(); }

    bool HasPendingTree() const { return mTempChunk != nullptr; }
    // Drops a tree that a failed or abandoned job left between its two steps.
    void DeletePendingTree() { mTempChunk.reset(); }

    static const char* GetChunkId(int32_t kind);

    // Whether the stream holds a preset file that a load would read: its header, its blocks and
    // their versions and sizes, as reading and applying check them (nothing is applied).
    // declaredLength: the file's length as its layout declares it (-1 when the stream cannot tell).
    static bool ReadsAsPresetFile(Steinberg::IBStream* stream, int64_t* declaredLength = nullptr);

private:
    struct DelayedParam
    {
        ParamId mId;
        ParamValue mValue;
    };

    void ApplyParamValues(ParamId first, uint32_t count, const uint8_t* bytes);
    std::unique_ptr<PresetRiffChunk> NewRoot() const;
    void WriteTree(const PathString& path);
    // Returns how much longer the file is than its layout declares (0: it holds the tree alone).
    int64_t ReadTree(const PathString& path);

    std::vector<DelayedParam> mDelayedParams;
    ParamManagerInterface* mParams;
    IFileManager* mFiles;
    std::unique_ptr<PresetRiffChunk> mTempChunk;
};

namespace PresetBlocks
{
// The values of a stored internal block of a kind as current-version bytes: the version checked
// (1..7, signed), the value bytes checked against the layout of that version (short: code 7), an
// old block upgraded (failure or a block beyond the work buffer: ECantLoadParams 1, a version out
// of range: ECantLoadParams 0), curve records checked (a bad one becomes the default curve).
std::vector<uint8_t> ReadInternalValues(const RiffChunk& block, int32_t kind);
// The same for "VSTP": 290 floats (versions 1..10; codes 2 and 3 for ECantLoadParams).
std::vector<float> ReadVstValues(const RiffChunk& block);
// Replaces each keyboard-follow record of a current preset-UI block that is not a valid curve
// (2..32 points, coordinates 0..1, finite shapes) by the default curve; the number replaced.
int32_t RepairCurveRecords(uint8_t* presetUiBlock);
// Empties each MIDI-controller assignment of a current preferences block that holds neither a
// host parameter id nor "none"; the number emptied.
int32_t ClearInvalidCcAssignments(uint8_t* prefsBlock);
} // namespace PresetBlocks
} // namespace Sylo
