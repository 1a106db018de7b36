#pragma once
// One parameter value of any of the seven value types. A value owns its heap storage (texts,
// arrays, data); copies are deep.
#include "WrapperLib/src/Preset/UnicodeString.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
enum ParamValueType : int32_t
{
    kFloat = 1,
    kDouble = 2,
    kString32 = 3,
    kString256 = 4,
    kFloatArray128 = 5,
    kUInt = 6,
    kData = 7,
};

class ParamValue
{
public:
    static constexpr uint32_t kString32Bytes = 64;
    static constexpr uint32_t kString256Bytes = 512;
    static constexpr uint32_t kFloatArrayCount = 128;
    static constexpr uint32_t kFloatArrayBytes = 512;

    using String32 = UnicodeString<32>;
    using String256 = UnicodeString<256>;

    ParamValue() : ParamValue(0.0f) {}
    ParamValue(float value);
    ParamValue(const ParamValue& other);
    ParamValue(ParamValue&& other) noexcept;
    ParamValue& operator=(const ParamValue& other);
    ParamValue& operator=(ParamValue&& other) noexcept;
    ~ParamValue();

    static ParamValue FromDouble(double value);
    static ParamValue FromUInt(uint32_t value);
    static ParamValue OfType(int32_t type, uint32_t dataSize = 0);

    int32_t GetType() const { return mType; }

    float GetFloat() const;
    double GetDouble() const;
    uint32_t GetUInt() const;
    const String32* GetString32() const;
    String32* GetString32();
    const String256* GetString256() const;
    String256* GetString256();
    const float* GetFloatArray128() const;
    float* GetFloatArray128();
    const uint8_t* GetData() const;
    uint8_t* GetData();
    uint32_t GetDataSize() const;

    void SetFloat(float value);
    void SetDouble(double value);
    void SetUInt(uint32_t value);
    // Copies text up to its terminator (or length units); the last unit of the capacity always
    // holds a terminator, so at most 255 (long) or 31 units survive.
    void SetString(const char16_t* text, uint32_t length, bool isLong);
    void SetFloatArray(const float* values);
    void SetData(const void* bytes, uint32_t size);

    // Frees the old storage and sets the zero value of the type.
    void Reset(int32_t type, uint32_t size = 0);

    // Takes the value from its serialised form.
    void SetFromRawData(const void* bytes, int32_t type, uint32_t size);

    // Address and byte size of the serialised form; the address points into this value itself
    // (never into shared scratch storage) and stays valid until the value changes.
    const void* GetRawData(uint32_t& outSize) const;
    uint32_t GetRawSize() const;

    // Writes the serialised form into a caller buffer of size bytes; a text is written as its
    // UTF-16 units followed by zero units up to size bytes. Returns the bytes written.
    uint32_t CopyRawDataTo(void* buffer, uint32_t size) const;

    bool operator==(const ParamValue& other) const;
    bool operator!=(const ParamValue& other) const { return !(*this == other); }

private:
    void FreeStorage();
    void CopyFrom(const ParamValue& other);

    union
    {
        float mFloat;
        double mDouble;
        uint32_t mUInt;
        void* mPointer;
    } mValue;
    uint32_t mSize = 0; // byte size, kData only
    int32_t mType = kFloat;
};

// Serialised byte size of a value type (kData: 0, its size is its own).
uint32_t GetSerialisedSize(int32_t type);
} // namespace Sylo
