#pragma once
// Small conversions between the texts of parameter values, SDK strings and UTF-8 for assertions.
#include "WrapperLib/src/Params/ParamValue.h"

#include <clocale>
#include <string>

namespace Sylo::TestSupport
{
inline std::string ToUtf8(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

inline std::string ToUtf8(const std::u16string& text) { return ToUtf8(text.c_str()); }

inline std::string TextOf(const ParamValue& value)
{
    if (value.GetType() != kString256)
        return "<not a text>";
    return ToUtf8(value.GetString256()->ToU16String());
}

inline std::u16string ToU16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Switches the process to a locale with a decimal comma while it lives, when the machine has one.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        mSaved = previous != nullptr ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name) != nullptr)
            {
                mSwitched = true;
                break;
            }
    }
    ~ScopedCommaLocale() { std::setlocale(LC_ALL, mSaved.c_str()); }
    bool Switched() const { return mSwitched; }

private:
    std::string mSaved;
    bool mSwitched = false;
};
} // namespace Sylo::TestSupport
