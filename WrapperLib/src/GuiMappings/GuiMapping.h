#pragma once
// Value-to-text mappings: turn the plain value of a parameter into the text the editor shows.
// Each parameter object owns up to four of them. A mapping remembers the last plain value it
// converted, so asking again for the same value returns the cached text.
#include "WrapperLib/src/Params/ParamValue.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
namespace GuiMappingKinds
{
enum : int32_t
{
    kNone = -1,
    kDefault = 0, // the parameter object replaces it by kTextArray or kFloatString
    kFloatString = 1,
    kTextArray = 2,
    kFirstProductKind = 4096, // the product's factory knows kinds from here
};
} // namespace GuiMappingKinds

class GuiMapping
{
public:
    static constexpr int32_t kTextCapacity = 256; // UTF-16 units, terminator included

    GuiMapping();
    virtual ~GuiMapping();
    GuiMapping(const GuiMapping&) = delete;
    GuiMapping& operator=(const GuiMapping&) = delete;

    virtual int32_t GetKind() const = 0;
    // Makes the text of a plain value and stores it as the output.
    virtual void Convert(const ParamValue& plainValue) = 0;
    // kFloat and kDouble only.
    virtual bool AcceptsType(int32_t valueType) const;

    // The text of a plain value (kString256). Converts only when the value differs from the one
    // converted last.
    const ParamValue& GetText(const ParamValue& plainValue);

    const ParamValue& GetOutput() const { return mOutput; }

protected:
    // The plain value as a float (kDouble narrowed; any other type reports and counts as 0).
    static float ReadFloat(const ParamValue& plainValue);
    // Stores an ASCII text (each byte widened to one UTF-16 unit), at most 255 characters.
    void SetOutputAscii(const char* text);
    // Stores a UTF-16 text up to its terminator, at most 255 units.
    void SetOutputText(const char16_t* text, size_t maxUnits);

private:
    ParamValue mOutput;
    ParamValue mInput;
    bool mHasInput = false;
};

// The number with a fixed count of decimals, as printf's "%.*f" gives it in the "C" locale
// whatever the process's locale. Writes at most size - 1 characters and a terminator.
void FormatFixed(char* out, size_t size, double value, int32_t decimals);

// A plain value as a number: 1 decimal or more as given; 0 picks by size (3 below 1, 2 below 10,
// 1 below 100, none from 100 on).
class FloatStringGuiMapping : public GuiMapping
{
public:
    explicit FloatStringGuiMapping(int32_t precision) : mPrecision(precision) {}
    int32_t GetKind() const override { return GuiMappingKinds::kFloatString; }
    void Convert(const ParamValue& plainValue) override;
    int32_t GetPrecision() const { return mPrecision; }

private:
    int32_t mPrecision;
};

// The value name at the index that the plain value holds (a discrete parameter's value index).
// The table belongs to the parameter object.
class TextArrayGuiMapping : public GuiMapping
{
public:
    using ValueName = char16_t[128];

    TextArrayGuiMapping(const ValueName* names, int32_t count) : mNames(names), mCount(count) {}
    int32_t GetKind() const override { return GuiMappingKinds::kTextArray; }
    void Convert(const ParamValue& plainValue) override;

private:
    const ValueName* mNames;
    int32_t mCount;
};
} // namespace Sylo
