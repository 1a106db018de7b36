/*
 * Implements a tagged value: a float, double or unsigned word lives inline in the union, while
 * texts, 128-float arrays and byte data live on the heap behind mValue.mPointer, and mType tells
 * which union member is live. Every setter goes through FreeStorage or Reset, which release the
 * old heap block before the new type is stored. Copies go through CopyFrom, which allocates a
 * fresh block, so two values never share storage. SetFromRawData reads the serialised form and
 * GetRawData and CopyRawDataTo produce it, using the byte sizes of GetSerialisedSize; kData
 * carries its own size in mSize.
 */
#include "WrapperLib/src/Params/ParamValue.h"

#include "SharedSources/SyloAssert.h"

#include <algorithm>
#include <cstring>

namespace Sylo
{
namespace
{
// Relies on the enum being contiguous from kFloat (1) to kData (7); 0, 8 or a negative type is
// rejected, and Reset and SetFromRawData then leave the value unchanged.
bool IsValidType(int32_t type)
{
    return type >= kFloat && type <= kData;
}

// Counts units until the first terminator, until length, or until capacity - 1, whichever comes
// first; a null text gives n = 0, an empty string. Example: capacity 32, length 40 and no
// terminator give n = 31.
template <typename StringType>
void StoreText(StringType& target, const char16_t* text, uint32_t length)
{
    // Up to the terminator, at most capacity - 1 units; the rest of the buffer is zero.
    constexpr uint32_t kCapacity = StringType::kCapacity;
    uint32_t n = 0;
    while (text != nullptr && n < length && n < kCapacity - 1 && text[n] != 0)
        ++n;
    char16_t* buffer = target.GetBuffer();
    // Zeroing the whole buffer first leaves every unit after n at zero, so the full-buffer raw
    // form returned by GetRawData holds no units of an earlier text.
    std::fill(buffer, buffer + kCapacity, char16_t(0));
    target.Set(text, n);
}
} // namespace

// kData and any unknown type give 0; the size of a data value is its mSize, as GetRawSize uses.
uint32_t GetSerialisedSize(int32_t type)
{
    switch (type)
    {
    case kFloat:
    case kUInt:
        return 4;
    case kDouble:
        return 8;
    case kString32:
        return ParamValue::kString32Bytes;
    case kString256:
        return ParamValue::kString256Bytes;
    case kFloatArray128:
        return ParamValue::kFloatArrayBytes;
    default:
        return 0;
    }
}

ParamValue::ParamValue(float value)
{
    mValue.mPointer = nullptr;
    mValue.mFloat = value;
}

ParamValue::ParamValue(const ParamValue& other)
{
    mValue.mPointer = nullptr;
    CopyFrom(other);
}

// The heap block moves by copying the union; the source is left as a kFloat with a null pointer
// and size 0, so its destructor frees nothing.
ParamValue::ParamValue(ParamValue&& other) noexcept
    : mValue(other.mValue), mSize(other.mSize), mType(other.mType)
{
    other.mValue.mPointer = nullptr;
    other.mType = kFloat;
    other.mSize = 0;
}

ParamValue& ParamValue::operator=(const ParamValue& other)
{
    // Without this guard, FreeStorage would delete the very block that CopyFrom then reads.
    if (this != &other)
    {
        FreeStorage();
        CopyFrom(other);
    }
    return *this;
}

ParamValue& ParamValue::operator=(ParamValue&& other) noexcept
{
    if (this != &other)
    {
        FreeStorage();
        mValue = other.mValue;
        mSize = other.mSize;
        mType = other.mType;
        other.mValue.mPointer = nullptr;
        other.mType = kFloat;
        other.mSize = 0;
    }
    return *this;
}

ParamValue::~ParamValue()
{
    FreeStorage();
}

ParamValue ParamValue::FromDouble(double value)
{
    ParamValue v;
    v.SetDouble(value);
    return v;
}

ParamValue ParamValue::FromUInt(uint32_t value)
{
    ParamValue v;
    v.SetUInt(value);
    return v;
}

ParamValue ParamValue::OfType(int32_t type, uint32_t dataSize)
{
    ParamValue v;
    v.Reset(type, dataSize);
    return v;
}

// The delete form matches each allocation: single objects for the two string types, arrays for
// floats and data. It always leaves an empty kFloat with mSize 0, and SetFloat relies on that to
// set no type itself.
void ParamValue::FreeStorage()
{
    switch (mType)
    {
    case kString32:
        delete static_cast<String32*>(mValue.mPointer);
        break;
    case kString256:
        delete static_cast<String256*>(mValue.mPointer);
        break;
    case kFloatArray128:
        delete[] static_cast<float*>(mValue.mPointer);
        break;
    case kData:
        delete[] static_cast<uint8_t*>(mValue.mPointer);
        break;
    default:
        break;
    }
    mValue.mPointer = nullptr;
    mSize = 0;
    mType = kFloat;
}

// Call only when this value holds no heap block (freshly constructed or just after FreeStorage):
// mPointer is overwritten without being freed.
void ParamValue::CopyFrom(const ParamValue& other)
{
    mType = other.mType;
    mSize = other.mSize;
    switch (other.mType)
    {
    case kString32:
        mValue.mPointer = new String32(*static_cast<const String32*>(other.mValue.mPointer));
        break;
    case kString256:
        mValue.mPointer = new String256(*static_cast<const String256*>(other.mValue.mPointer));
        break;
    case kFloatArray128:
    {
        auto* values = new float[kFloatArrayCount];
        std::memcpy(values, other.mValue.mPointer, kFloatArrayBytes);
        mValue.mPointer = values;
        break;
    }
    case kData:
    {
        // At least one byte is allocated, so a zero-size data value still has a non-null pointer;
        // the copy is skipped for size 0.
        auto* bytes = new uint8_t[std::max<uint32_t>(other.mSize, 1)];
        if (other.mSize > 0)
            std::memcpy(bytes, other.mValue.mPointer, other.mSize);
        mValue.mPointer = bytes;
        break;
    }
    // Float, double and unsigned values are copied as the union itself.
    default:
        mValue = other.mValue;
        break;
    }
}

// A double is accepted and narrowed to float; any other type asserts and gives 0.
float ParamValue::GetFloat() const
{
    if (mType == kFloat)
        return mValue.mFloat;
    if (mType == kDouble)
        return static_cast<float>(mValue.mDouble);
    SYLO_ASSERT(0);
    return 0.0f;
}

double ParamValue::GetDouble() const
{
    if (mType == kFloat)
        return mValue.mFloat;
    if (mType == kDouble)
        return mValue.mDouble;
    SYLO_ASSERT(0);
    return 0.0;
}

uint32_t ParamValue::GetUInt() const
{
    // On a type mismatch the getters return 0 or null instead of reading the wrong union member.
    if (!SYLO_ASSERT(mType==kUInt))
        return 0;
    return mValue.mUInt;
}

const ParamValue::String32* ParamValue::GetString32() const
{
    if (!SYLO_ASSERT(mType==kString32))
        return nullptr;
    return static_cast<const String32*>(mValue.mPointer);
}

ParamValue::String32* ParamValue::GetString32()
{
    // The non-const getters forward to the const ones and cast away const, so the type check lives
    // in one place; they also give null on a mismatch.
    return const_cast<String32*>(static_cast<const ParamValue*>(this)->GetString32());
}

const ParamValue::String256* ParamValue::GetString256() const
{
    if (!SYLO_ASSERT(mType==kString256))
        return nullptr;
    return static_cast<const String256*>(mValue.mPointer);
}

ParamValue::String256* ParamValue::GetString256()
{
    return const_cast<String256*>(static_cast<const ParamValue*>(this)->GetString256());
}

const float* ParamValue::GetFloatArray128() const
{
    if (!SYLO_ASSERT(mType==kFloatArray128))
        return nullptr;
    return static_cast<const float*>(mValue.mPointer);
}

float* ParamValue::GetFloatArray128()
{
    return const_cast<float*>(static_cast<const ParamValue*>(this)->GetFloatArray128());
}

const uint8_t* ParamValue::GetData() const
{
    if (!SYLO_ASSERT(mType==kData))
        return nullptr;
    return static_cast<const uint8_t*>(mValue.mPointer);
}

uint8_t* ParamValue::GetData()
{
    return const_cast<uint8_t*>(static_cast<const ParamValue*>(this)->GetData());
}

uint32_t ParamValue::GetDataSize() const
{
    if (!SYLO_ASSERT(mType==kData))
        return 0;
    return mSize;
}

void ParamValue::SetFloat(float value)
{
    FreeStorage();
    mValue.mFloat = value;
}

void ParamValue::SetDouble(double value)
{
    FreeStorage();
    mType = kDouble;
    mValue.mDouble = value;
}

void ParamValue::SetUInt(uint32_t value)
{
    FreeStorage();
    mType = kUInt;
    mValue.mUInt = value;
}

// Reset allocates a fresh zeroed string before StoreText fills it; the assertion checks only
// length, and StoreText cuts longer text to capacity - 1 units.
void ParamValue::SetString(const char16_t* text, uint32_t length, bool isLong)
{
    if (isLong)
    {
        SYLO_ASSERT(length<=256);
        Reset(kString256);
        StoreText(*static_cast<String256*>(mValue.mPointer), text, length);
    }
    else
    {
        SYLO_ASSERT(length<=32);
        Reset(kString32);
        StoreText(*static_cast<String32*>(mValue.mPointer), text, length);
    }
}

void ParamValue::SetFloatArray(const float* values)
{
    Reset(kFloatArray128);
    std::memcpy(mValue.mPointer, values, kFloatArrayBytes);
}

void ParamValue::SetData(const void* bytes, uint32_t size)
{
    // Reset allocates size zeroed bytes, so null bytes or size 0 leave the data all zero.
    Reset(kData, size);
    if (size > 0 && bytes != nullptr)
        std::memcpy(mValue.mPointer, bytes, size);
}

void ParamValue::Reset(int32_t type, uint32_t size)
{
    if (!IsValidType(type))
    {
        SYLO_ASSERT(0);
        return;
    }
    FreeStorage();
    mType = type;
    switch (type)
    {
    case kFloat:
        mValue.mFloat = 0.0f;
        break;
    case kDouble:
        mValue.mDouble = 0.0;
        break;
    case kUInt:
        mValue.mUInt = 0;
        break;
    case kString32:
        mValue.mPointer = new String32();
        break;
    case kString256:
        mValue.mPointer = new String256();
        break;
    case kFloatArray128:
        // The trailing () value-initialises the array, so all 128 floats start at 0.
        mValue.mPointer = new float[kFloatArrayCount]();
        break;
    case kData:
        mValue.mPointer = new uint8_t[std::max<uint32_t>(size, 1)]();
        mSize = size;
        break;
    default:
        break;
    }
}

// For every type but kData this reads exactly GetSerialisedSize(type) bytes from bytes, and size
// is ignored; the caller must supply that many bytes.
void ParamValue::SetFromRawData(const void* bytes, int32_t type, uint32_t size)
{
    if (!IsValidType(type))
    {
        SYLO_ASSERT(0);
        return;
    }
    switch (type)
    {
    case kFloat:
    {
        float f;
        std::memcpy(&f, bytes, 4);
        SetFloat(f);
        break;
    }
    case kUInt:
    {
        uint32_t u;
        std::memcpy(&u, bytes, 4);
        SetUInt(u);
        break;
    }
    case kDouble:
    {
        double d;
        std::memcpy(&d, bytes, 8);
        SetDouble(d);
        break;
    }
    case kString32:
    {
        char16_t units[32];
        std::memcpy(units, bytes, sizeof(units));
        // All 32 units are passed; StoreText stops at the first zero unit and keeps at most 31.
        SetString(units, 32, false);
        break;
    }
    case kString256:
    {
        // The whole serialised text: 256 units (512 bytes).
        char16_t units[256];
        std::memcpy(units, bytes, sizeof(units));
        SetString(units, 256, true);
        break;
    }
    case kFloatArray128:
    {
        float values[kFloatArrayCount];
        std::memcpy(values, bytes, kFloatArrayBytes);
        SetFloatArray(values);
        break;
    }
    case kData:
        SetData(bytes, size);
        break;
    default:
        break;
    }
}

uint32_t ParamValue::GetRawSize() const
{
    return mType == kData ? mSize : GetSerialisedSize(mType);
}

// For texts the address is the whole fixed buffer, so outSize is 64 or 512 bytes whatever the text
// length, and it includes the zero units after the text.
const void* ParamValue::GetRawData(uint32_t& outSize) const
{
    outSize = GetRawSize();
    switch (mType)
    {
    case kFloat:
        return &mValue.mFloat;
    case kDouble:
        return &mValue.mDouble;
    case kUInt:
        return &mValue.mUInt;
    case kString32:
        return static_cast<const String32*>(mValue.mPointer)->GetBuffer();
    case kString256:
        return static_cast<const String256*>(mValue.mPointer)->GetBuffer();
    default:
        return mValue.mPointer;
    }
}

// A text copies GetLength units, limited to size rounded down to an even byte count, then
// zero-fills the rest and returns size. Example: 5 units into 64 bytes gives 10 text bytes, 54
// zero bytes and a return of 64. Other types copy min(raw size, size) bytes and return that count,
// so a small buffer truncates them.
uint32_t ParamValue::CopyRawDataTo(void* buffer, uint32_t size) const
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (mType == kString32 || mType == kString256)
    {
        const BaseUnicodeString* text = mType == kString32
                                            ? static_cast<const BaseUnicodeString*>(GetString32())
                                            : static_cast<const BaseUnicodeString*>(GetString256());
        const uint32_t textBytes = std::min<uint32_t>(text->GetLength() * 2u, size & ~1u);
        std::memcpy(out, text->GetBuffer(), textBytes);
        std::memset(out + textBytes, 0, size - textBytes);
        return size;
    }
    uint32_t rawSize = 0;
    const void* raw = GetRawData(rawSize);
    const uint32_t n = std::min(rawSize, size);
    if (n > 0)
        std::memcpy(out, raw, n);
    return n;
}

// Float and double compare by value, so a NaN never equals itself. Arrays compare bitwise, and
// data compares size first and then bytes, with two empty data values equal.
bool ParamValue::operator==(const ParamValue& other) const
{
    if (mType != other.mType)
        return false;
    switch (mType)
    {
    case kFloat:
        return mValue.mFloat == other.mValue.mFloat;
    case kDouble:
        return mValue.mDouble == other.mValue.mDouble;
    case kUInt:
        return mValue.mUInt == other.mValue.mUInt;
    case kString32:
        return GetString32()->Equals(*other.GetString32());
    case kString256:
        return GetString256()->Equals(*other.GetString256());
    case kFloatArray128:
        return std::memcmp(mValue.mPointer, other.mValue.mPointer, kFloatArrayBytes) == 0;
    case kData:
        return mSize == other.mSize
               && (mSize == 0 || std::memcmp(mValue.mPointer, other.mValue.mPointer, mSize) == 0);
    default:
        return false;
    }
}
} // namespace Sylo
