/*
 * Turns parameter values into the chunk tree of a preset or preferences file, and turns such a
 * tree back into values. Saving captures a tree into mTempChunk with CapturePreset or
 * CapturePreferences, and WriteTree then consumes it. Loading reads a tree into mTempChunk with
 * ReadPresetFile or ReadPreferencesFile, and ApplyPreset or ApplyPreferences then consumes it.
 * Each capture or read must therefore be followed by its write or apply before the next one
 * starts. Every block is a version word followed by values. PresetBlocks checks each block's size
 * against the layout of its version, converts it to the current layout and repairs what it can.
 * Apply-last parameters wait in mDelayedParams and are set after all the others.
 */
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParamListVersions.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/VST3/ParamManagerInterface.h"
#include "WrapperLib/src/Params/BaseParameter.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace Sylo
{
namespace
{
int32_t ReadInt32(const uint8_t* bytes)
{
    // Copying rather than casting lets an unaligned payload address be read. The value is taken in
    // the machine's own byte order.
    int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The payload of a block chunk: at least its version word (else code 7).
void CheckBlockChunk(const RiffChunk* block)
{
    // A missing chunk, a list instead of a data chunk, a chunk with no payload, or a payload under
    // 4 bytes all throw code 7 before the version word is touched.
    if (block == nullptr || block->IsList() || block->GetData() == nullptr || block->GetDataSize() < 4)
        throw ECantLoadInvalidData(7);
}

uint32_t ParamSize(ParamId id)
{
    // An internal parameter may have a size of its own, such as a whole curve record. Every other
    // id takes 4 bytes.
    return InternalParamIds::IsInternal(id) ? uint32_t(InternalParamIds::GetParamSize(id)) : 4u;
}

// Closes the stream when it goes out of scope.
class InputGuard
{
public:
    InputGuard(IFileManager* files, Steinberg::IBStream* stream) : mFiles(files), mStream(stream) {}
    ~InputGuard()
    {
        // A null stream is skipped, so a guard over a failed open closes nothing.
        if (mStream != nullptr)
            mFiles->CloseInputStream(mStream);
    }

private:
    IFileManager* mFiles;
    Steinberg::IBStream* mStream;
};

// The size of the stream's file, which is left at its start; -1 when the stream cannot tell.
int64_t StreamLength(Steinberg::IBStream* stream)
{
    Steinberg::int64 end = -1;
    // Seeks to the end to learn the size, then back to the start. If either seek fails the result
    // is -1, which the size limits below never reject.
    if (stream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end) != Steinberg::kResultOk
        || stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk)
        return -1;
    return end;
}

// The type text of a stream's "PRUI" block, read from the top-level chunks only.
bool ReadTypeBlock(Steinberg::IBStream* stream, NameString& type)
{
    PresetRiffChunk root;
    try
    {
        root.LoadTopLevel(stream, 1);
        RiffChunk* block =
            root.FindSubChunk<PresetRiffChunk>(LoaderSaverInFile::GetChunkId(ParamBlockKinds::kPresetUiParam));
        if (block == nullptr)
            return false;
        const std::vector<uint8_t> values = PresetBlocks::ReadInternalValues(*block, ParamBlockKinds::kPresetUiParam);
        // The type is the first kPresetTypeSize bytes of the PRUI values, read as UTF-16 units. A
        // size of 64 bytes, for example, gives 32 units.
        char16_t units[LoaderSaverInFile::kPresetTypeSize / 2];
        std::memcpy(units, values.data(), sizeof(units));
        type.SetFromBuffer(units, LoaderSaverInFile::kPresetTypeSize / 2);
        return true;
    }
    catch (const ECantLoadInvalidData&)
    {
        return false;
    }
    catch (const ECantLoadParams&)
    {
        return false;
    }
}

// A float value of a file is a normalised value, as in the state chunks: one that is not a number
// (or infinite) takes the parameter's default, others are clamped to 0..1.
void SanitizeNormalizedFloat(ParamValue& value, const ParamDescriptor& descriptor)
{
    // Values that are not floats pass untouched.
    if (value.GetType() != kFloat)
        return;
    const float v = value.GetFloat();
    // For example, NaN takes the descriptor's default, 1.5 becomes 1 and -0.2 becomes 0.
    if (!std::isfinite(v))
        value = ParamValue(descriptor.mDefault);
    else if (v < 0.0f || v > 1.0f)
        value = ParamValue(v < 0.0f ? 0.0f : 1.0f);
}

bool CurveRecordOk(const uint8_t* record)
{
    CurveGuiSaveStruct curve;
    // Copying into a local struct means the record's fields are read aligned, whatever the offset
    // in the block.
    std::memcpy(&curve, record, sizeof(curve));
    if (curve.mNbOfPoints < 2 || curve.mNbOfPoints > kAdvKbdFollow_MaxPointNb)
        return false;
    // The test is written as "not in range", so a NaN coordinate, which fails every comparison,
    // rejects the record.
    for (int32_t i = 0; i < curve.mNbOfPoints; ++i)
        if (!(curve.mX[i] >= 0.0f && curve.mX[i] <= 1.0f && curve.mY[i] >= 0.0f && curve.mY[i] <= 1.0f))
            return false;
    // There is one shape per segment between neighbouring points, so a 3-point curve checks
    // mShape[0] and mShape[1].
    for (int32_t i = 0; i + 1 < curve.mNbOfPoints; ++i)
        if (!std::isfinite(curve.mShape[i]))
            return false;
    return true;
}
} // namespace

int32_t PresetBlocks::RepairCurveRecords(uint8_t* block)
{
    // Walks the PRUI layout in id order and adds each id's size to the offset, so the offsets
    // match the current layout the block was converted to. Each record of curve size that fails
    // the checks is replaced whole by the default curve. Returns how many were replaced.
    int32_t repaired = 0;
    uint32_t offset = 0;
    for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kPresetUiParam);
         id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kPresetUiParam); ++id)
    {
        const uint32_t size = ParamSize(id);
        if (size == sizeof(CurveGuiSaveStruct) && !CurveRecordOk(block + offset))
        {
            static constexpr CurveGuiSaveStruct kDefault = MakeDefaultCurveGuiSaveStruct();
            std::memcpy(block + offset, &kDefault, sizeof(kDefault));
            ++repaired;
        }
        offset += size;
    }
    return repaired;
}

int32_t PresetBlocks::ClearInvalidCcAssignments(uint8_t* block)
{
    // All bits set marks an empty slot, which is left alone.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    constexpr ParamId kFirst = InternalParamIds::kFirstMidiCcAssignment;
    constexpr ParamId kLast = kFirst + InternalParamIds::kNumMidiCcAssignments - 1;
    int32_t cleared = 0;
    uint32_t offset = 0;
    for (ParamId id = InternalParamIds::GetFirstParamId(ParamBlockKinds::kPrefsUiParam);
         id <= InternalParamIds::GetLastParamId(ParamBlockKinds::kPrefsUiParam); ++id)
    {
        const uint32_t size = ParamSize(id);
        // Only the MIDI CC ids with 4-byte slots are checked, but the offset advances past every
        // id of the layout.
        if (id >= kFirst && id <= kLast && size == 4)
        {
            uint32_t assigned;
            std::memcpy(&assigned, block + offset, 4);
            // A slot that names an id at or past the host parameter count is emptied. If that
            // count were 500, a slot holding 500 would be cleared and one holding 499 kept.
            if (assigned != kNone && assigned >= VstParamIds::kNumParams)
            {
                std::memcpy(block + offset, &kNone, 4);
                ++cleared;
            }
        }
        offset += size;
    }
    return cleared;
}

std::vector<uint8_t> PresetBlocks::ReadInternalValues(const RiffChunk& block, int32_t kind)
{
    CheckBlockChunk(&block);
    const int32_t version = ReadInt32(block.GetData());
    const uint8_t* values = block.GetData() + 4;
    const uint32_t count = uint32_t(block.GetDataSize() - 4);
    // A version outside 1..current is one that is not read (ECantLoadParams code 0).
    if (version < 1 || version > InternalParamIds::kCurrentVersion)
        throw ECantLoadParams(0);
    // The value bytes must hold the whole layout of their version before anything is read.
    const uint32_t layout = InternalParamIds::GetBlockSizeOfVersion(version, kind);
    // A layout size of 0 means the version has no layout for this kind, so it cannot be converted.
    if (layout == 0)
        throw ECantLoadParams(1);
    // An older version may carry bytes beyond its layout, but the current version must match
    // exactly. With a 400-byte layout, 396 bytes throw code 7, and 404 bytes pass for an older
    // version but throw for the current one.
    if (count < layout || (version == InternalParamIds::kCurrentVersion && count != layout))
        throw ECantLoadInvalidData(7);
    // A payload larger than the conversion buffer cannot be converted.
    if (count > kConversionBufferSize)
        throw ECantLoadParams(1);
    // The result always has the current layout's size, so callers can walk it with ParamSize of
    // the current ids.
    std::vector<uint8_t> current(InternalParamIds::GetBlockSizeOfVersion(InternalParamIds::kCurrentVersion, kind));
    ConversionHandOver handOver;
    if (!ParamBlocks::ReadInternalBlock(values, count, version, kind, current.data(), handOver))
        throw ECantLoadParams(1);
    if (kind == ParamBlockKinds::kPresetUiParam)
        RepairCurveRecords(current.data());
    return current;
}

std::vector<float> PresetBlocks::ReadVstValues(const RiffChunk& block)
{
    CheckBlockChunk(&block);
    const int32_t version = ReadInt32(block.GetData());
    const uint8_t* values = block.GetData() + 4;
    const uint32_t count = uint32_t(block.GetDataSize() - 4);
    // Codes 2 and 3 mirror codes 0 and 1 for the block of host values.
    if (version < 1 || version > VstParamIds::kCurrentVersion)
        throw ECantLoadParams(2);
    // Host values take 4 bytes each, so a version with 100 values needs 400 bytes.
    const uint32_t layout = VstParamIds::GetValueCount(version) * 4;
    if (count < layout || (version == VstParamIds::kCurrentVersion && count != layout))
        throw ECantLoadInvalidData(7);
    if (count > kConversionBufferSize)
        throw ECantLoadParams(3);
    std::vector<float> current(VstParamIds::kNumParams);
    if (!ParamBlocks::ReadVstBlock(values, count, version, current.data()))
        throw ECantLoadParams(3);
    return current;
}

// ---------------------------------------------------------------------------------------------
LoaderSaverInFile::LoaderSaverInFile(ParamManagerInterface* params, IFileManager* files)
    : mParams(params), mFiles(files)
{
}

LoaderSaverInFile::~LoaderSaverInFile()
{
    mDelayedParams.clear();
}

const char* LoaderSaverInFile::GetChunkId(int32_t kind)
{
    // kShared and kTransientUiParam both give "####". An unknown kind fires the assertion and
    // gives "ERR0".
    switch (kind)
    {
    case ParamBlockKinds::kVst: return "VSTP";
    case ParamBlockKinds::kProcessed: return "PROC";
    case ParamBlockKinds::kPresetUiParam: return "PRUI";
    case ParamBlockKinds::kStateUiParam: return "STUI";
    case ParamBlockKinds::kPrefsUiParam: return "PREF";
    case ParamBlockKinds::kShared:
    case ParamBlockKinds::kTransientUiParam: return "####";
    default: SYLO_ASSERT(0); return "ERR0";
    }
}

void LoaderSaverInFile::SaveParamBlock(RiffChunk* parent, int32_t kind)
{
    // Host values have a layout of their own and are saved by SaveVstParams.
    if (!SYLO_ASSERT(parent != 0) || !SYLO_ASSERT(kind != ParamBlockKinds::kVst))
        return;
    const ParamId first = InternalParamIds::GetFirstParamId(kind);
    const ParamId last = InternalParamIds::GetLastParamId(kind);
    // The buffer is zero-filled, so a parameter that GetParameter does not return leaves zeros in
    // its slot.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlockBufferSize]());
    const int32_t version = kInternalBlockVersion;
    std::memcpy(buffer.get(), &version, 4);
    uint32_t at = 4;
    for (ParamId id = first; id <= last; ++id)
    {
        const uint32_t size = ParamSize(id);
        // Stops at the end of the buffer rather than writing past it, which leaves a shorter
        // block.
        if (!SYLO_ASSERT(at + size <= kBlockBufferSize))
            break;
        if (BaseParameter* param = mParams->GetParameter(id))
            param->GetValue().CopyRawDataTo(buffer.get() + at, size);
        at += size;
    }
    // release() hands the buffer to AddDataChunk, and the unique_ptr no longer frees it. at is the
    // payload size, version word included.
    parent->AddDataChunk(GetChunkId(kind), buffer.release(), int32_t(at));
}

void LoaderSaverInFile::SaveVstParams(RiffChunk* parent)
{
    if (!SYLO_ASSERT(parent != 0))
        return;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlockBufferSize]());
    const int32_t version = kVstBlockVersion;
    std::memcpy(buffer.get(), &version, 4);
    uint32_t at = 4;
    // One 4-byte slot per host id from 0, so 3 ids would give a payload of 4 + 12 = 16 bytes.
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
    {
        if (BaseParameter* param = mParams->GetParameter(id))
            param->GetValue().CopyRawDataTo(buffer.get() + at, 4);
        at += 4;
    }
    parent->AddDataChunk(GetChunkId(ParamBlockKinds::kVst), buffer.release(), int32_t(at));
}

std::unique_ptr<PresetRiffChunk> LoaderSaverInFile::NewRoot() const
{
    auto root = std::make_unique<PresetRiffChunk>();
    root->SetListKind(true, false);
    root->SetId(PresetRiffChunk::kFormType);
    root->SetOwnsContent(true);
    // A freshly made list root has no payload of its own.
    SYLO_ASSERT(root->GetDataSize() == -1);
    SYLO_ASSERT(root->GetData() == 0);
    return root;
}

void LoaderSaverInFile::CapturePreset()
{
    SYLO_ASSERT(mTempChunk == 0);
    // PRUI goes at top level, so ReadTypeBlock finds the type without opening the compressed list.
    // The host values and the processed block go inside the list, where ApplyPreset and
    // ReadsAsPresetFile look for them.
    auto root = NewRoot();
    SaveParamBlock(root.get(), ParamBlockKinds::kPresetUiParam);
    PresetRiffChunk* list = PresetRiffChunk::AddCompressedList(root.get());
    SaveVstParams(list);
    SaveParamBlock(list, ParamBlockKinds::kProcessed);
    mTempChunk = std::move(root);
}

void LoaderSaverInFile::CapturePreferences()
{
    SYLO_ASSERT(mTempChunk == 0);
    // A preferences file holds only the PREF block, at top level.
    auto root = NewRoot();
    SaveParamBlock(root.get(), ParamBlockKinds::kPrefsUiParam);
    mTempChunk = std::move(root);
}

void LoaderSaverInFile::WriteTree(const PathString& path)
{
    SYLO_ASSERT(mTempChunk);
    // Moving the tree out first consumes the capture whether or not the write succeeds, so the
    // next capture starts empty.
    std::unique_ptr<PresetRiffChunk> tree = std::move(mTempChunk);
    if (tree == nullptr)
        throw ECantSaveData(ECantSaveData::kShortWrite);
    // An exception from opening passes on before the try, when there is no stream to abandon.
    Steinberg::IBStream* stream = mFiles->OpenOutputStream(path, true);
    try
    {
        tree->Save(stream);
    }
    catch (const ECantSaveData& e)
    {
        // Abandoning keeps the old file. An error raised without a path is raised again naming
        // this file.
        mFiles->AbandonOutputStream(stream);
        if (e.HasPath())
            throw;
        // Said with the file it was meant for.
        throw ECantSaveData(e.GetCode(), path);
    }
    catch (...)
    {
        mFiles->AbandonOutputStream(stream);
        throw;
    }
    // Called outside the try: if it raises ECantSaveData, the file manager has already disposed of
    // the stream.
    mFiles->CloseOutputStream(stream);
}

int64_t LoaderSaverInFile::ReadTree(const PathString& path)
{
    SYLO_ASSERT(mTempChunk == 0);
    mTempChunk.reset();
    Steinberg::IBStream* stream = mFiles->OpenInputStream(path);
    // The guard closes the stream on every exit, including each throw below.
    InputGuard guard(mFiles, stream);
    const int64_t length = StreamLength(stream);
    if (length > kMaxPresetFileBytes)
        throw ECantOpenFile(path, EFBIG, kFileTooLargeText);
    auto tree = std::make_unique<PresetRiffChunk>();
    // The tree is stored only after a complete load, so a throw leaves mTempChunk empty.
    const int64_t declared = tree->LoadTopLevel(stream, -1);
    mTempChunk = std::move(tree);
    // The result is the bytes past the declared end. A 1000-byte file declaring 992 gives 8, and
    // an unknown length or declared size gives 0.
    return declared >= 0 && length > declared ? length - declared : 0;
}

void LoaderSaverInFile::WritePresetFile(const PathString& path) { WriteTree(path); }
void LoaderSaverInFile::WritePreferencesFile(const PathString& path) { WriteTree(path); }

void LoaderSaverInFile::ReadPresetFile(const PathString& path)
{
    // A preset file is taken only as the library's listing, export and import take it.
    if (ReadTree(path) > 0)
    {
        // Bytes past the declared end reject a preset file and drop its tree. Preferences files
        // accept them.
        mTempChunk.reset();
        throw ECantOpenFile(path, EINVAL, kFilePaddedText);
    }
}

void LoaderSaverInFile::ReadPreferencesFile(const PathString& path) { ReadTree(path); }

void LoaderSaverInFile::ApplyParamValues(ParamId first, uint32_t count, const uint8_t* bytes)
{
    // bytes holds count values in id order, each ParamSize(id) bytes long.
    uint32_t offset = 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        const ParamId id = first + k;
        const uint32_t size = ParamSize(id);
        const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(id);
        // Three routes: apply-last values are queued, reset-on-load ids take their reset value
        // whatever the file holds, and the rest are set at once. The offset advances in every
        // case.
        if (descriptor.mApplyLast)
        {
            AddDelayedParam(id, bytes + offset, descriptor.mDataType, size);
            // The queued copy is sanitised in place.
            SanitizeNormalizedFloat(mDelayedParams.back().mValue, descriptor);
        }
        else if (descriptor.mResetOnLoad)
        {
            mParams->SetParamValue(ChangeSources::kPresetLoad, id, ParamValue(descriptor.mResetValue));
        }
        else
        {
            ParamValue value;
            value.SetFromRawData(bytes + offset, descriptor.mDataType, size);
            SanitizeNormalizedFloat(value, descriptor);
            mParams->SetParamValue(ChangeSources::kPresetLoad, id, value);
        }
        offset += size;
    }
}

void LoaderSaverInFile::LoadParamBlock(RiffChunk* chunk, int32_t kind)
{
    RiffChunk* block = chunk != nullptr ? chunk->FindSubChunk<PresetRiffChunk>(GetChunkId(kind)) : nullptr;
    if (block == nullptr)
        throw ECantLoadInvalidData(7);
    const std::vector<uint8_t> values = PresetBlocks::ReadInternalValues(*block, kind);
    const ParamId first = InternalParamIds::GetFirstParamId(kind);
    // The count is last - first + 1, so ids 10..14 give 5.
    ApplyParamValues(first, InternalParamIds::GetLastParamId(kind) - first + 1, values.data());
}

void LoaderSaverInFile::LoadVstParams(RiffChunk* chunk)
{
    RiffChunk* block = chunk != nullptr ? chunk->FindSubChunk<PresetRiffChunk>(GetChunkId(ParamBlockKinds::kVst)) : nullptr;
    if (block == nullptr)
        throw ECantLoadInvalidData(7);
    const std::vector<float> values = PresetBlocks::ReadVstValues(*block);
    // The floats are read back as bytes, and each host id whose ParamSize is 4 takes one float.
    ApplyParamValues(0, VstParamIds::kNumParams, reinterpret_cast<const uint8_t*>(values.data()));
}

void LoaderSaverInFile::ApplyPreset()
{
    SYLO_ASSERT(mTempChunk);
    SYLO_ASSERT(IsDelayedParamsListEmpty());
    std::unique_ptr<PresetRiffChunk> tree = std::move(mTempChunk);
    if (tree == nullptr)
        throw ECantLoadInvalidData(7);
    bool grouped = false;
    try
    {
        // PRUI values are set before the group edit and outside it.
        LoadParamBlock(tree.get(), ParamBlockKinds::kPresetUiParam);
        PresetRiffChunk* list = tree->GetDataList();
        if (list == nullptr)
            throw ECantLoadInvalidData(7);
        // Processed and host values are set within one group edit.
        mParams->StartGroupEdit();
        grouped = true;
        LoadParamBlock(list, ParamBlockKinds::kProcessed);
        LoadVstParams(list);
        // The flag is cleared before FinishGroupEdit, so a throw from that call does not finish
        // the group a second time.
        grouped = false;
        mParams->FinishGroupEdit();
        // Apply-last values are set only after the group has ended, so they follow every other
        // value.
        FlushDelayedParams();
    }
    catch (...)
    {
        // On failure the group is closed once and the queued values are dropped. Values already
        // set stay set.
        if (grouped)
            mParams->FinishGroupEdit();
        ClearDelayedParams();
        throw;
    }
}

int32_t LoaderSaverInFile::ApplyPreferences()
{
    SYLO_ASSERT(mTempChunk);
    std::unique_ptr<PresetRiffChunk> tree = std::move(mTempChunk);
    if (tree == nullptr)
        throw ECantLoadInvalidData(7);
    constexpr int32_t kKind = ParamBlockKinds::kPrefsUiParam;
    RiffChunk* block = tree->FindSubChunk<PresetRiffChunk>(GetChunkId(kKind));
    if (block == nullptr)
        throw ECantLoadInvalidData(7);
    std::vector<uint8_t> values = PresetBlocks::ReadInternalValues(*block, kKind);
    // A damaged or hand-edited file may name a parameter that does not exist: such a slot is
    // applied empty, and the caller tells the user once.
    const int32_t cleared = PresetBlocks::ClearInvalidCcAssignments(values.data());
    const ParamId first = InternalParamIds::GetFirstParamId(kKind);
    ApplyParamValues(first, InternalParamIds::GetLastParamId(kKind) - first + 1, values.data());
    // Apply-last values of the preferences (none today) are set at once.
    FlushDelayedParams();
    // The number of emptied CC slots, for the caller's single message.
    return cleared;
}

bool LoaderSaverInFile::ReadPresetType(const PathString& path, NameString& type)
{
    Steinberg::IBStream* stream = mFiles->OpenInputStream(path);
    InputGuard guard(mFiles, stream);
    // Reads only the type; the guard closes the stream even if ReadTypeBlock throws.
    return ReadTypeBlock(stream, type);
}

bool LoaderSaverInFile::CheckPresetFile(Steinberg::IBStream* stream, NameString& type, std::string& why)
{
    const int64_t length = StreamLength(stream);
    // An unknown length (-1) passes this check.
    if (length > kMaxPresetFileBytes)
    {
        why = kTooLargeReason;
        return false;
    }
    int64_t declared = -1;
    // Validates the whole tree, rewinds, then reads the top level again for the type.
    if (!ReadsAsPresetFile(stream, &declared)
        || stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk
        || !ReadTypeBlock(stream, type))
    {
        why = kNotPresetFileReason;
        return false;
    }
    // When both sizes are known they must match. Declaring 992 bytes in a 1000-byte file is
    // refused as padded.
    if (declared >= 0 && length >= 0 && declared != length)
    {
        why = kPaddedReason;
        return false;
    }
    return true;
}

bool LoaderSaverInFile::ReadsAsPresetFile(Steinberg::IBStream* stream, int64_t* declaredLength)
{
    try
    {
        PresetRiffChunk root;
        const int64_t declared = root.LoadTopLevel(stream, -1);
        const RiffChunk* type = root.FindSubChunk<PresetRiffChunk>(GetChunkId(ParamBlockKinds::kPresetUiParam));
        const PresetRiffChunk* list = root.GetDataList();
        if (type == nullptr || list == nullptr)
            return false;
        const RiffChunk* processed = list->FindSubChunk<PresetRiffChunk>(GetChunkId(ParamBlockKinds::kProcessed));
        const RiffChunk* host = list->FindSubChunk<PresetRiffChunk>(GetChunkId(ParamBlockKinds::kVst));
        if (processed == nullptr || host == nullptr)
            return false;
        // Each block goes through the same conversion that loading uses, so an unreadable version
        // or a layout mismatch fails the check here.
        PresetBlocks::ReadInternalValues(*type, ParamBlockKinds::kPresetUiParam);
        PresetBlocks::ReadInternalValues(*processed, ParamBlockKinds::kProcessed);
        PresetBlocks::ReadVstValues(*host);
        // declaredLength is written only when every check passed.
        if (declaredLength != nullptr)
            *declaredLength = declared;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void LoaderSaverInFile::AddDelayedParam(ParamId id, const void* bytes, int32_t type, uint32_t size)
{
    DelayedParam entry{id, ParamValue()};
    entry.mValue.SetFromRawData(bytes, type, size);
    mDelayedParams.push_back(std::move(entry));
}

void LoaderSaverInFile::FlushDelayedParams()
{
    std::vector<DelayedParam> list;
    // Swapping first leaves mDelayedParams empty before any value is set. If SetParamValue throws,
    // the remaining entries are dropped with the local list.
    list.swap(mDelayedParams);
    for (const DelayedParam& entry : list)
        mParams->SetParamValue(ChangeSources::kPresetLoad, entry.mId, entry.mValue);
}
} // namespace Sylo
