/*
 * Builds the byte chunks that a new processor and a new controller read as their starting state.
 * Append and its int and float helpers copy raw native-order bytes onto a growing vector.
 * MakeProcessorState fills a 290-value table from the parameter descriptors and overlays
 * kSoundValues. It then folds that table into a 287-value version-7 host block and follows it with
 * a version-5 processed block, while MakeControllerState writes one version-5 preset-UI block. The
 * public getters keep each result in a function-local static, so the work runs on the first call
 * only.
 */
#include "src/StaticLib/SyloDefaultStates.h"

#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <cstring>

namespace Sylo::SyloDefaultStates
{
namespace
{
// Copies size bytes exactly as they lie in memory, so ints and floats land in the machine's native
// byte order.
void Append(std::vector<uint8_t>& chunk, const void* bytes, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    chunk.insert(chunk.end(), b, b + size);
}

void AppendInt(std::vector<uint8_t>& chunk, int32_t v)
{
    Append(chunk, &v, 4);
}

void AppendFloat(std::vector<uint8_t>& chunk, float v)
{
    Append(chunk, &v, 4);
}

// The sound's host values where they differ from the descriptors' defaults (current ids).
struct IdValue
{
    uint32_t mId;
    float mValue;
};
// Each mId indexes current[] in MakeProcessorState and must stay below 290; an id listed twice
// would keep its later value.
constexpr IdValue kSoundValues[] = {
    {0, 0.796f},     {3, 0.51f},     {4, 0.496f},    {5, 0.512f},  {6, 0.856667f}, {7, 0.356667f}, {8, 0.496f},
    {9, 0.248f},     {11, 0.104f},   {12, 0.072f},   {13, 0.884f}, {14, 0.276f},   {15, 0.272f},   {16, 0.764f},
    {17, 0.452f},    {19, 0.336f},   {20, 0.932f},   {22, 0.0f},   {23, 0.516f},   {24, 0.748f},   {27, 1.0f},
    {31, 0.5f},      {32, 1.0f},     {33, 0.128f},   {39, 0.049005f}, {46, 0.38f}, {49, 0.66f},    {50, 0.0625f},
    {52, 0.0f},      {53, 0.74f},    {54, 0.196f},   {55, 1.0f},   {57, 0.274f},   {59, 0.278f},   {61, 0.284f},
    {63, 0.404f},    {64, 0.388f},   {67, 0.396f},   {69, 0.178f}, {70, 1.0f},     {127, 0.0f},    {128, 0.0f},
    {129, 0.0f},     {130, 0.0f},    {131, 0.0f},    {134, 0.0f},  {135, 0.0f},    {136, 0.0f},    {137, 0.0f},
    {138, 0.0f},     {140, 0.0f},    {142, 1.0f},    {144, 0.52f}, {145, 1.0f},    {146, 0.62f},   {147, 0.88f},
    {152, 0.344f},   {154, 0.448f},
};

// Keyboard-follow row 0 for notes 64..127 (notes 0..63 and the other rows are 0.5).
constexpr float kRow0Upper[64] = {
    0.4997f, 0.4986f, 0.4982f, 0.4976f, 0.4970f, 0.4964f, 0.4956f, 0.4953f, 0.4944f, 0.4939f, 0.4933f, 0.4927f, 0.4922f,
    0.4912f, 0.4907f, 0.4901f, 0.4895f, 0.4889f, 0.4881f, 0.4878f, 0.4869f, 0.4865f, 0.4859f, 0.4853f, 0.4848f, 0.4837f,
    0.4833f, 0.4827f, 0.4821f, 0.4815f, 0.4807f, 0.4804f, 0.4795f, 0.4790f, 0.4784f, 0.4778f, 0.4773f, 0.4763f, 0.4758f,
    0.4752f, 0.4746f, 0.4740f, 0.4732f, 0.4729f, 0.4720f, 0.4716f, 0.4710f, 0.4704f, 0.4699f, 0.4688f, 0.4684f, 0.4678f,
    0.4672f, 0.4666f, 0.4658f, 0.4655f, 0.4646f, 0.4641f, 0.4635f, 0.4629f, 0.4624f, 0.4614f, 0.4609f, 0.4603f,
};

std::vector<uint8_t> MakeProcessorState()
{
    ParameterDescriptors::FillDescriptors();
    // The sound in the current host list.
    float current[290];
    for (uint32_t id = 0; id < 290; ++id)
        current[id] = ParameterDescriptors::GetDescriptor(id).mDefault;
    for (const IdValue& v : kSoundValues)
        current[v.mId] = v.mValue;

    // The same sound in list version 7: ids 0..157 as now (Playing Modes in a list of four), 158..285
    // the forwarding parameters, 286 Bypass. Pitch-bend and the controllers that reset on load are 0.
    float old[287] = {};
    // Only ids 0..154 are copied; old[155] onward keep the zero from the brace initialiser.
    for (uint32_t id = 0; id < 155; ++id)
        old[id] = current[id];
    // Playing Modes is read as an index among six and written back as one among four, clamped:
    // indexes 4 and 5 both become 3, while 0..3 pass unchanged.
    const int32_t playingMode = NormalizedToIndex(current[139], 6);
    old[139] = IndexToNormalized(playingMode < 4 ? playingMode : 3, 4);

    std::vector<uint8_t> chunk;
    chunk.reserve(kProcessorStateSize);
    // Header of the host block: list version 7, then its byte count, 287 × 4 = 1148.
    AppendInt(chunk, 7);
    AppendInt(chunk, static_cast<int32_t>(sizeof(old)));
    Append(chunk, old, sizeof(old));

    // Processed block of version 5, without its last value (Mono/Poly).
    AppendInt(chunk, 5);
    // 3,280 bytes are 820 floats: 6 × 6 per-row values, 6 × 128 keyboard-follow points and 8 + 8
    // matrix entries. With the 1,156-byte host block and this 8-byte header, the chunk totals
    // 4,444 bytes (kProcessorStateSize), so the reserve is never exceeded.
    AppendInt(chunk, 3280);
    for (int32_t index : {7, 8, 9, 0, 14, 23})
        AppendFloat(chunk, IndexToNormalized(index, 24)); // voice-programmer destinations
    for (int k = 0; k < 6; ++k)
        AppendFloat(chunk, 0.0f);
    for (int k = 0; k < 6; ++k)
        AppendFloat(chunk, 1.0f);
    for (int32_t index : {5, 8, 17, 16, 5, 19})
        AppendFloat(chunk, IndexToNormalized(index, 24)); // keyboard-follow destinations
    for (int k = 0; k < 6; ++k)
        AppendFloat(chunk, 0.0f);
    for (int k = 0; k < 6; ++k)
        AppendFloat(chunk, 1.0f);
    for (int row = 0; row < 6; ++row)
        for (int note = 0; note < 128; ++note)
            AppendFloat(chunk, row == 0 && note >= 64 ? kRow0Upper[note - 64] : 0.5f);
    for (float source : {0.125f, 0.0f, 0.375f, 0.375f, 0.0f, 0.0f, 0.0f, 0.0f})
        AppendFloat(chunk, source);
    for (float destination : {1.0f, 0.0f, 4.0f / 13.0f, 12.0f / 13.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        AppendFloat(chunk, destination);
    return chunk;
}

std::vector<uint8_t> MakeControllerState()
{
    std::vector<uint8_t> chunk;
    chunk.reserve(kControllerStateSize);
    // The 2,116 is 64 bytes of type name, two empty 64-byte names, one float and five curve
    // records, which adds up only if each record is 384 bytes. With the 8-byte header this gives
    // kControllerStateSize, 2,124.
    AppendInt(chunk, 5);
    AppendInt(chunk, 2116);
    char16_t type[32] = u"Brass";
    Append(chunk, type, sizeof(type));
    const char16_t empty[32] = {};
    Append(chunk, empty, sizeof(empty)); // last loaded preset name
    Append(chunk, empty, sizeof(empty)); // last loaded preset bank
    AppendFloat(chunk, 0.0f);            // not modified
    const CurveGuiSaveStruct record = MakeDefaultCurveGuiSaveStruct();
    for (int k = 0; k < 5; ++k)
        Append(chunk, &record, sizeof(record));
    return chunk;
}
} // namespace

const std::vector<uint8_t>& GetProcessorState()
{
    // Built on the first call only; the language makes concurrent first calls wait for a single
    // initialisation.
    static const std::vector<uint8_t> sState = MakeProcessorState();
    return sState;
}

const std::vector<uint8_t>& GetControllerState()
{
    static const std::vector<uint8_t> sState = MakeControllerState();
    return sState;
}
} // namespace Sylo::SyloDefaultStates
