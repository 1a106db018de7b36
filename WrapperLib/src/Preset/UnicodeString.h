#pragma once
// Fixed-capacity UTF-16 text with an explicit length and no terminator. Records that hold names
// and paths (jobs, list entries, exceptions) keep a fixed size and copy without heap allocation.
#include "SharedSources/SyloAssert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Sylo
{
class BaseUnicodeString
{
public:
    BaseUnicodeString(uint16_t capacity) : mCapacity(capacity) {}
    virtual ~BaseUnicodeString() = default;

    virtual const char16_t* GetBuffer() const = 0;
    virtual char16_t* GetBuffer() = 0;

    uint16_t GetCapacity() const { return mCapacity; }
    uint16_t GetLength() const { return mLength; }
    bool IsEmpty() const { return mLength == 0; }

    // Copies count units; a count above the capacity reports and keeps the old text.
    bool Set(const char16_t* units, size_t count)
    {
        if (count > mCapacity)
        {
            SYLO_ASSERT(0);
            return false;
        }
        if (count > 0)
            std::memmove(GetBuffer(), units, count * sizeof(char16_t));
        mLength = static_cast<uint16_t>(count);
        return true;
    }

    // Takes the units before the first zero unit, at most maxCount of them.
    bool SetFromBuffer(const char16_t* units, size_t maxCount)
    {
        size_t n = 0;
        while (n < maxCount && units[n] != 0)
            ++n;
        return Set(units, n);
    }

    // Appends another text; false (text unchanged, no report) when the result would not fit.
    bool Append(const BaseUnicodeString& other)
    {
        const size_t total = size_t(mLength) + other.mLength;
        if (total > mCapacity)
            return false;
        if (other.mLength > 0)
            std::memmove(GetBuffer() + mLength, other.GetBuffer(), other.mLength * sizeof(char16_t));
        mLength = static_cast<uint16_t>(total);
        return true;
    }

    bool Append(const char16_t* units, size_t count)
    {
        const size_t total = size_t(mLength) + count;
        if (total > mCapacity)
            return false;
        if (count > 0)
            std::memmove(GetBuffer() + mLength, units, count * sizeof(char16_t));
        mLength = static_cast<uint16_t>(total);
        return true;
    }

    void Clear() { mLength = 0; }

    std::u16string ToU16String() const { return std::u16string(GetBuffer(), mLength); }
    // The text as UTF-8 (a unit of half a pair is taken as it stands).
    std::string ToUtf8() const
    {
        std::string out;
        const char16_t* units = GetBuffer();
        const size_t n = mLength;
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t c = units[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            if (c < 0x80)
                out += char(c);
            else if (c < 0x800)
                out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            else if (c < 0x10000)
                out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            else
                out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                        char(0x80 | (c & 0x3F))};
        }
        return out;
    }

    // Exact comparison: same length and same units (case matters).
    bool Equals(const BaseUnicodeString& other) const
    {
        return mLength == other.mLength
               && std::equal(GetBuffer(), GetBuffer() + mLength, other.GetBuffer());
    }

protected:
    BaseUnicodeString(const BaseUnicodeString&) = default;
    BaseUnicodeString& operator=(const BaseUnicodeString&) = default;

private:
    uint16_t mCapacity;
    uint16_t mLength = 0;
};

template <uint16_t N>
class UnicodeString final : public BaseUnicodeString
{
public:
    static constexpr uint16_t kCapacity = N;

    UnicodeString() : BaseUnicodeString(N) { std::memset(mBuffer, 0, sizeof(mBuffer)); }
    UnicodeString(const char16_t* text) : UnicodeString() { SetFromBuffer(text, N + size_t(1)); }
    UnicodeString(const std::u16string& text) : UnicodeString()
    {
        if (!Set(text.data(), text.size()))
            Clear();
    }
    UnicodeString(const UnicodeString& other) : BaseUnicodeString(other)
    {
        std::memcpy(mBuffer, other.mBuffer, sizeof(mBuffer));
    }
    UnicodeString& operator=(const UnicodeString& other)
    {
        if (this != &other)
        {
            Set(other.mBuffer, other.GetLength());
            std::memcpy(mBuffer, other.mBuffer, sizeof(mBuffer));
        }
        return *this;
    }

    const char16_t* GetBuffer() const override { return mBuffer; }
    char16_t* GetBuffer() override { return mBuffer; }

    bool operator==(const BaseUnicodeString& other) const { return Equals(other); }
    bool operator!=(const BaseUnicodeString& other) const { return !Equals(other); }

private:
    char16_t mBuffer[N];
};
} // namespace Sylo
