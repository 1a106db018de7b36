/*
 * Turns a parameter's plain number into the UTF-16 text the editor shows. GetText is the entry
 * point. It calls the subclass's Convert only when the plain value differs from the one converted
 * last. Convert writes into the shared output value through SetOutputAscii or SetOutputText, which
 * cut the text to 255 units. The number mapping formats in the "C" locale through FormatFixed, and
 * the text-array mapping picks an entry from a name table it does not own.
 */
#include "WrapperLib/src/GuiMappings/GuiMapping.h"

#include "SharedSources/SyloAssert.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Sylo
{
GuiMapping::GuiMapping() : mOutput(ParamValue::OfType(kString256)) {}

GuiMapping::~GuiMapping() = default;

bool GuiMapping::AcceptsType(int32_t valueType) const
{
    return valueType == kFloat || valueType == kDouble;
}

const ParamValue& GuiMapping::GetText(const ParamValue& plainValue)
{
    SYLO_ASSERT(AcceptsType(plainValue.GetType()));
    // The first call always converts. Later calls convert only for a new value, so the returned
    // reference keeps its text until a different value arrives.
    if (!mHasInput || mInput != plainValue)
    {
        Convert(plainValue);
        mInput = plainValue;
        mHasInput = true;
    }
    return mOutput;
}

float GuiMapping::ReadFloat(const ParamValue& plainValue)
{
    return plainValue.GetFloat();
}

void GuiMapping::SetOutputAscii(const char* text)
{
    char16_t wide[kTextCapacity];
    size_t n = 0;
    // Stops at the end of the text or after 255 characters, which leaves room for the terminator.
    // Each byte becomes one unit, so multibyte UTF-8 is not decoded.
    for (; text[n] != 0 && n < kTextCapacity - 1; ++n)
        wide[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    wide[n] = 0;
    mOutput.SetString(wide, static_cast<uint32_t>(n), true);
}

void GuiMapping::SetOutputText(const char16_t* text, size_t maxUnits)
{
    size_t n = 0;
    while (n < maxUnits && n < kTextCapacity - 1 && text[n] != 0)
        ++n;
    mOutput.SetString(text, static_cast<uint32_t>(n), true);
}

void FormatFixed(char* out, size_t size, double value, int32_t decimals)
{
    if (size == 0)
        return;
    if (decimals < 0)
        decimals = 0;
    // to_chars formats as printf does in the "C" locale, independent of setlocale.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    // A formatting error gives an empty string. Longer output is cut at the end, so 12.35 written
    // into a size of 4 gives "12.".
    size_t n = result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0;
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, buffer, n);
    out[n] = 0;
}

void FloatStringGuiMapping::Convert(const ParamValue& plainValue)
{
    const float v = ReadFloat(plainValue);
    int32_t p = mPrecision;
    // Precision 0 picks the decimals by size: 0.5 gives "0.500", 7.25 gives "7.25", 42 gives
    // "42.0" and 250 gives "250". Negative values are below 1, so they get 3 decimals.
    if (p == 0)
    {
        if (v < 1.0f)
            p = 3;
        else if (v < 10.0f)
            p = 2;
        else if (v < 100.0f)
            p = 1;
        else
            p = 0;
    }
    char text[kTextCapacity];
    FormatFixed(text, sizeof(text), static_cast<double>(v), p);
    SetOutputAscii(text);
}

void TextArrayGuiMapping::Convert(const ParamValue& plainValue)
{
    if (!SYLO_ASSERT(mNames != nullptr))
        return;
    const float v = ReadFloat(plainValue);
    // An index outside the table (not a value index of the parameter) shows no text.
    if (!SYLO_ASSERT(v >= 0.0f && v < static_cast<float>(mCount)))
    {
        SetOutputAscii("");
        return;
    }
    // Truncation picks the entry, so 2.7 selects name 2. The check above keeps the index within
    // 0..count - 1.
    const auto index = static_cast<int32_t>(v);
    SetOutputText(mNames[index], sizeof(ValueName) / sizeof(char16_t));
}
} // namespace Sylo
