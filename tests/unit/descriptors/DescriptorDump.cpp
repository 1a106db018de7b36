/*
 * Builds a plain-text dump of the whole parameter descriptor table, so tests can compare it with a
 * stored text in one string comparison. DumpParameterDescriptors walks the host-visible ids from
 * zero, then the internal ids formed by OR-ing an index onto the first internal id. For each id,
 * DumpOne appends one line of fields, then optional indented lines for value names and default
 * data. Quote and FormatFloat make the text the same on every run: floats are locale-free and
 * round-trip, and non-ASCII characters become escapes.
 */
#include "tests/unit/descriptors/DescriptorDump.h"

#include "WrapperLib/src/Params/ParameterDescriptors.h"

#include <charconv>
#include <cstdio>

namespace Sylo::TestSupport
{
// With no format given, std::to_chars writes the shortest text that reads back to the same float
// and ignores the locale, e.g. 0.5f becomes "0.5". 64 chars is more than any float needs, so
// result.ptr marks the end of the written text.
std::string FormatFloat(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

namespace
{
std::string Quote(const char16_t* text)
{
    std::string out = "\"";
    for (; *text != 0; ++text)
    {
        const char16_t c = *text;
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\')
        {
            out += static_cast<char>(c);
        }
        else
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "\"";
}

void DumpOne(std::string& out, ParamId id)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
    char head[32];
    // Host ids print in decimal and internal ids as eight hex digits, so the two halves of the
    // table are easy to tell apart in the dump.
    if (VstParamIds::IsVst(id))
        std::snprintf(head, sizeof(head), "%u", static_cast<unsigned>(id));
    else
        std::snprintf(head, sizeof(head), "0x%08X", static_cast<unsigned>(id));
    out += head;
    out += " " + Quote(d.mTitle);
    out += " type=" + std::to_string(d.mDataType);
    char flags[16];
    std::snprintf(flags, sizeof(flags), "0x%X", static_cast<unsigned>(d.mHostFlags));
    out += std::string(" flags=") + flags;
    out += " unit=" + std::to_string(d.mUnit);
    out += " label=" + Quote(UnitLabels::GetText(d.mUnitLabel));
    out += " curve=" + std::to_string(d.mCurveKind);
    out += " gui=";
    for (int32_t i = 0; i < ParamDescriptor::kNumGuiMappings; ++i)
        out += (i ? "," : "") + std::to_string(d.mGuiMappingKinds[i]);
    // A continuous row prints vals only when its count differs from 1, so an unexpected count
    // still shows up as a difference in the text.
    out += d.mIsDiscrete ? " discrete=" + std::to_string(d.mValsNumber) : std::string(" continuous");
    if (!d.mIsDiscrete && d.mValsNumber != 1)
        out += " vals=" + std::to_string(d.mValsNumber);
    out += " display=" + FormatFloat(d.mDisplayMin) + ".." + FormatFloat(d.mDisplayMax);
    out += " engine=" + FormatFloat(d.mEngineMin) + ".." + FormatFloat(d.mEngineMax);
    out += " default=" + FormatFloat(d.mDefault);
    out += " reset=" + FormatFloat(d.mResetValue);
    if (d.mDoubleClickReset)
        out += " dblclick";
    if (d.mResetOnLoad)
        out += " resetonload";
    if (!d.mMidiLearnable)
        out += " notlearnable";
    if (d.mApplyLast)
        out += " applylast";
    if (d.mNoModify)
        out += " nomodify";
    out += "\n";

    // Names are read for mValsNumber entries, so a non-null name table must hold at least that
    // many.
    if (d.mValueNames != nullptr)
    {
        out += "  names:";
        for (int32_t i = 0; i < d.mValsNumber; ++i)
            out += " " + Quote(d.mValueNames[i]);
        out += "\n";
    }
    if (d.mDefaultData != nullptr)
    {
        out += "  data " + std::to_string(d.mDefaultDataSize) + " bytes:\n";
        // Default data is printed 32 bytes per line, with a space before every fourth byte. For
        // example, 64 bytes give two lines of eight 4-byte groups.
        for (uint32_t i = 0; i < d.mDefaultDataSize; i += 32)
        {
            out += "   ";
            for (uint32_t j = i; j < i + 32 && j < d.mDefaultDataSize; ++j)
            {
                char byte[4];
                std::snprintf(byte, sizeof(byte), "%02x", d.mDefaultData[j]);
                out += ((j - i) % 4 == 0 ? " " : "") + std::string(byte);
            }
            out += "\n";
        }
    }
}
} // namespace

std::string DumpParameterDescriptors()
{
    std::string out;
    for (ParamId id = 0; id < ParameterDescriptors::kNumVstDescriptors; ++id)
        DumpOne(out, id);
    for (uint32_t index = 0; index < ParameterDescriptors::kNumInternalDescriptors; ++index)
        DumpOne(out, InternalParamIds::kFirstInternalParamId | index);
    return out;
}
} // namespace Sylo::TestSupport
