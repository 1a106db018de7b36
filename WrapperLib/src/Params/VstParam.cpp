/*
 * Joins the SDK parameter the host sees with the controller's BaseParameter object. The SDK's
 * valueNormalized holds the host-visible value, and GetValue copies it into mValue on every read.
 * Normalised/plain conversion is passed on to BaseParameter's NormalizedToPlain and
 * PlainToNormalized. Text goes both ways: discrete parameters use their value names or an index,
 * continuous ones a fixed-format number. The helpers in the unnamed namespace narrow UTF-16 text
 * to ASCII and strip what std::from_chars will not accept before parsing.
 */
#include "WrapperLib/src/Params/VstParam.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace Steinberg;

namespace Sylo
{
namespace
{
// A value that is not a number fails the >= test and becomes 0, so 1.7 gives 1, -0.2 gives 0 and
// NaN gives 0.
double Clamp01(double v)
{
    if (!(v >= 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// A UTF-16 text narrowed to ASCII for number parsing; false when it holds anything else or does
// not fit.
bool ToAscii(const Vst::TChar* text, char* out, size_t size)
{
    // Each character needs room for itself and the terminator, so at most size - 1 characters fit;
    // a longer text is refused rather than cut.
    size_t n = 0;
    for (; text[n] != 0; ++n)
    {
        if (n + 1 >= size || text[n] > 0x7F)
            return false;
        out[n] = static_cast<char>(text[n]);
    }
    out[n] = 0;
    return true;
}

// Skips leading white space and a '+' sign, as the C library's number scanning does.
const char* SkipLeading(const char* p, bool& negativeAllowed)
{
    // std::from_chars accepts neither leading white space nor a '+', so both are removed here; the
    // white space is a space or tab through carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    negativeAllowed = *p == '-';
    // A doubled sign is refused so that "+-5" is not read as -5 once the '+' is stripped.
    if (*p == '+' && (p[1] == '-' || p[1] == '+'))
        return nullptr;
    if (*p == '+')
        ++p;
    return p;
}

bool ParseInteger(const char* text, long long& out)
{
    bool negative = false;
    const char* p = SkipLeading(text, negative);
    if (p == nullptr)
        return false;
    const char* end = p + std::strlen(p);
    const auto result = std::from_chars(p, end, out);
    // Text after the number is allowed, so "12 dB" reads 12; a text that does not start with
    // digits fails because nothing was consumed.
    return result.ec == std::errc() && result.ptr != p;
}

bool ParseDecimal(const char* text, double& out)
{
    bool negative = false;
    const char* p = SkipLeading(text, negative);
    if (p == nullptr)
        return false;
    const char* end = p + std::strlen(p);
    const auto result = std::from_chars(p, end, out, std::chars_format::general);
    // Infinities and NaN, which from_chars can parse, are refused here.
    return result.ec == std::errc() && result.ptr != p && std::isfinite(out);
}

void WidenInto(const char* text, Vst::String128 out)
{
    size_t n = 0;
    // Bytes are widened through unsigned char so values above 0x7F stay positive; 127 characters
    // plus the terminator fill a String128.
    for (; text[n] != 0 && n < 127; ++n)
        out[n] = static_cast<Vst::TChar>(static_cast<unsigned char>(text[n]));
    out[n] = 0;
}

bool SameText(const char16_t* a, const Vst::TChar* b)
{
    size_t i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (a[i] != static_cast<char16_t>(b[i]))
            return false;
    return a[i] == 0 && b[i] == 0;
}
} // namespace

VstParam::VstParam(const HostSetup& host, const Setup& setup)
    : Vst::Parameter(reinterpret_cast<const Vst::TChar*>(host.mTitle), setup.mId,
                     reinterpret_cast<const Vst::TChar*>(host.mUnitLabel), Clamp01(host.mHostDefault),
                     setup.mStepCount, host.mHostFlags, host.mUnit),
      BaseParameter(setup)
{
    // mValue starts from the stored default, which may lie outside 0..1, while the SDK base got
    // the clamped host default.
    mValue = ParamValue(host.mDefault);
}

VstParam* VstParam::FromDescriptor(ParamId id, const ParamDescriptor& d, const PotardMapping* curve)
{
    HostSetup host;
    host.mTitle = d.mTitle;
    host.mUnitLabel = UnitLabels::GetText(d.mUnitLabel);
    host.mDefault = d.mDefault;
    host.mHostDefault = d.GetHostDefaultNormalized();
    host.mHostFlags = d.mHostFlags;
    host.mUnit = d.mUnit;

    Setup setup;
    setup.mId = id;
    setup.mIsDiscrete = d.mIsDiscrete;
    // A discrete parameter with n values has n - 1 steps, so 4 names give 3; 0 marks a continuous
    // one.
    setup.mStepCount = d.mIsDiscrete ? d.mValsNumber - 1 : 0;
    setup.mDisplayMin = d.mDisplayMin;
    setup.mDisplayMax = d.mDisplayMax;
    std::copy(std::begin(d.mGuiMappingKinds), std::end(d.mGuiMappingKinds), setup.mGuiMappingKinds);
    setup.mCurve = curve;

    auto* param = new VstParam(host, setup);
    if (d.mIsDiscrete)
        for (int32_t i = 0; i < d.mValsNumber; ++i)
            param->SetValueName(i, d.GetValueName(i));
    return param;
}

const ParamValue& VstParam::GetValue()
{
    // The value is read fresh on each call, so it also shows changes made directly on
    // valueNormalized; the reference holds only until the next call.
    mValue = ParamValue(static_cast<float>(valueNormalized));
    return mValue;
}

void VstParam::OnValueSet(const ParamValue& value, uint32_t source)
{
    // A host only ever reads a normalised value; one that is not a number reads 0.
    const double v = Clamp01(value.GetDouble());
    if (source == 0 || source == 1)
        valueNormalized = v;
    else
        setNormalized(v);
}

Vst::ParamValue VstParam::toPlain(Vst::ParamValue valueNormalized) const
{
    return NormalizedToPlain(valueNormalized);
}

Vst::ParamValue VstParam::toNormalized(Vst::ParamValue plainValue) const
{
    return PlainToNormalized(plainValue);
}

void VstParam::toString(Vst::ParamValue normalized, Vst::String128 string) const
{
    const double plain = toPlain(normalized);
    if (mIsDiscrete)
    {
        // Clamped at both ends: a value below 0 (or not a number) shows the first name.
        int32_t index = std::isnan(plain) ? 0 : static_cast<int32_t>(std::clamp(plain, 0.0, double(mValsNumber - 1)));
        const char16_t* name = mValueNames != nullptr ? mValueNames[index] : u"";
        size_t n = 0;
        for (; name[n] != 0 && n < 127; ++n)
            string[n] = static_cast<Vst::TChar>(name[n]);
        string[n] = 0;
        return;
    }
    char text[128];
    FormatFixed(text, sizeof(text), plain, kStringPrecision);
    WidenInto(text, string);
}

bool VstParam::fromString(const Vst::TChar* string, Vst::ParamValue& normalized) const
{
    if (string == nullptr)
        return false;
    char text[256];
    if (mIsDiscrete)
    {
        if (mValueNames != nullptr)
        {
            // Exact name matches are tried before numbers, so a name "2" at index 0 is found
            // before the text is read as index 2.
            for (int32_t i = 0; i < mValsNumber; ++i)
            {
                if (SameText(mValueNames[i], string))
                {
                    normalized = toNormalized(i);
                    return true;
                }
            }
        }
        long long index = 0;
        if (!ToAscii(string, text, sizeof(text)) || !ParseInteger(text, index))
            return false;
        // With 4 names, " +3" parses to 3 and is accepted, while "4" or "-1" is refused.
        if (index < 0 || index > GetStepCount())
            return false;
        normalized = toNormalized(static_cast<double>(index));
        return true;
    }
    double plain = 0.0;
    if (!ToAscii(string, text, sizeof(text)) || !ParseDecimal(text, plain))
        return false;
    // A normalised result outside 0..1 is moved to its nearer end instead of being refused, and a
    // result that is not a number becomes 0.
    normalized = Clamp01(toNormalized(plain));
    return true;
}
} // namespace Sylo
