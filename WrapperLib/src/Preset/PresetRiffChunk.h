#pragma once
// The chunk tree of preset and preferences files: lists of the types "ZIYP", "ZIPP" and "CRYP"
// keep their children as a zlib stream made through GzipStreamFactory; "PLAI" lists are plain.
// A compressed list must be the root's last child: the decompressor reads ahead.
#include "WrapperLib/src/Preset/RiffChunk.h"

namespace Sylo
{
class PresetRiffChunk : public RiffChunk
{
public:
    static constexpr const char* kFormType = "VTQM";
    static constexpr const char* kCompressedListType = "ZIYP";

    RiffChunk* CreateChunk() override;
    bool ParseSubChunks() const override;
    bool IsCompressedList() const override;

    // Reads a whole preset or preferences file: no stream raises code 1, a first chunk that is
    // not "RIFF" code 2, a form type other than the product's code 4. Returns where the file's
    // bytes end as its layout declares them (see LoadRoot; meaningful when the whole tree is read,
    // depth -1).
    int64_t LoadTopLevel(Steinberg::IBStream* stream, int32_t depth);
    // Appends a new owned "LIST" of type "ZIYP" to parent and returns it.
    static PresetRiffChunk* AddCompressedList(RiffChunk* parent);
    // The root's data list: the first list of type "PLAI", else "CRYP", "ZIPP", "ZIYP"; none when
    // there is none (data chunks with these ids do not count).
    PresetRiffChunk* GetDataList() const;

protected:
    void LoadCompressedList(Steinberg::IBStream* stream, int32_t depth, int64_t bytesLeft, LoadContext& context,
                            int32_t level) override;
    void SaveCompressedList(Steinberg::IBStream* stream) override;
};
} // namespace Sylo
