/*
 * Turns plain parameter values into display text for the product's filter-mode, multi-timbral and
 * bipolar-knob mappings. Each Convert reads the value as a float and formats it into a local
 * buffer with FormatFixed and snprintf. It then hands the ASCII result to SetOutputAscii.
 */
#include "src/StaticLib/GuiMappings/SyloGuiMappings.h"

#include "SharedSources/SyloAssert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Sylo
{
namespace
{
// "<sign> <|x| rounded><suffix>", the sign '+' for x >= 0 and '-' otherwise (NaN included).
void FormatSigned(char* out, size_t size, float x, const char* suffix)
{
    char number[64];
    FormatFixed(number, sizeof(number), std::fabs(static_cast<double>(x)), 0);
    std::snprintf(out, size, "%c %s%s", x >= 0.0f ? '+' : '-', number, suffix);
}

// Appends a UTF-16 label to an already NUL-terminated buffer, one code unit per char. It stops at
// the label's end or when only the terminator's byte is left, so a full buffer takes nothing more.
void AppendAscii(char* out, size_t size, const char16_t* label)
{
    size_t n = std::strlen(out);
    for (; *label != 0 && n + 1 < size; ++label, ++n)
        out[n] = static_cast<char>(*label);
    out[n] = 0;
}
} // namespace

void MultiModeFilterModeGuiMapping::Convert(const ParamValue& plainValue)
{
    const float v = ReadFloat(plainValue);
    char text[kTextCapacity];
    // NaN fails every comparison below and reaches the error branch.
    if (v < kBandPassEnd)
    {
        SetOutputAscii("Band-pass");
    }
    else if (v == kBandPassEnd)
    {
        SetOutputAscii("100% Low-pass");
    }
    else if (v < kNotchPoint)
    {
        // Rounds the scaled distance past kBandPassEnd to a whole percent. For example, a scaled
        // distance of 0.25 gives n = 50 and the text "50% Low-pass 50% Notch".
        const float n = std::floor((v - kBandPassEnd) * kScale * 200.0f + 0.5f);
        char a[64], b[64];
        FormatFixed(a, sizeof(a), static_cast<double>(100.0f - n), 0);
        FormatFixed(b, sizeof(b), static_cast<double>(n), 0);
        std::snprintf(text, sizeof(text), "%s%% Low-pass %s%% Notch", a, b);
        SetOutputAscii(text);
    }
    else if (v == kNotchPoint)
    {
        SetOutputAscii("100% Notch");
    }
    else if (v < 1.0f)
    {
        // This is the same scale shifted down by half: a scaled distance of 0.75 gives h = 50 and
        // "50% Notch 50% High-pass".
        const float h = std::floor(((v - kBandPassEnd) * kScale - 0.5f) * 200.0f + 0.5f);
        char a[64], b[64];
        FormatFixed(a, sizeof(a), static_cast<double>(100.0f - h), 0);
        FormatFixed(b, sizeof(b), static_cast<double>(h), 0);
        std::snprintf(text, sizeof(text), "%s%% Notch %s%% High-pass", a, b);
        SetOutputAscii(text);
    }
    else if (v == 1.0f)
    {
        SetOutputAscii("100% High-pass");
    }
    else
    {
        SYLO_ASSERT(0);
        SetOutputAscii("##ERROR##");
    }
}

void MultiTimbralPercentGuiMapping::Convert(const ParamValue& plainValue)
{
    const float x = ReadFloat(plainValue) * 100.0f;
    char text[kTextCapacity];
    FormatSigned(text, sizeof(text), x, "%");
    SetOutputAscii(text);
}

void MultiTimbralCoarseGuiMapping::Convert(const ParamValue& plainValue)
{
    // A plain value of 0.5 gives x = 12 and "+ 12 semitones"; -0.0 passes x >= 0 and gets '+'.
    const float x = ReadFloat(plainValue) * 24.0f;
    char text[kTextCapacity];
    FormatSigned(text, sizeof(text), x, " semitones");
    SetOutputAscii(text);
}

void BipolarKnobGuiMapping::Convert(const ParamValue& plainValue)
{
    const float v = ReadFloat(plainValue);
    char text[kTextCapacity] = {};
    float m = 0.0f;
    const char16_t* label = mLeftLabel;
    // Negative values take the left label and positive ones the right; zero and NaN keep the left
    // label and show 0%.
    if (v < 0.0f)
        m = -v;
    else if (v > 0.0f)
    {
        m = v;
        label = mRightLabel;
    }
    AppendAscii(text, sizeof(text), label);
    if (m == 0.0f) // 0 or not a number
    {
        AppendAscii(text, sizeof(text), u": 0%");
    }
    else
    {
        // The number of decimals falls as the magnitude grows: 0.5 gets two, 5 gets one and 25
        // none. The magnitude is shown as it is, not multiplied by 100.
        const int32_t decimals = m < 1.0f ? 2 : (m < 10.0f ? 1 : 0);
        char number[64];
        FormatFixed(number, sizeof(number), static_cast<double>(m), decimals);
        const size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof(text) - n, ": %s%%", number);
    }
    SetOutputAscii(text);
}
} // namespace Sylo
