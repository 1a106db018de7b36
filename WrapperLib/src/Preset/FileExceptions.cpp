/*
 * Builds the texts carried by the preset exceptions. It gets a system text for an error number
 * through strerror_r rather than strerror. It also holds fixed descriptions of the load-failure
 * codes for messages. Constructors that take an error number fetch its text at once, so the
 * exception carries the text with it.
 */
#include "WrapperLib/src/Preset/FileExceptions.h"

#include <cstring>

namespace Sylo
{
std::string SystemText(int32_t errorCode)
{
    // The buffer is zero-filled, so it is terminated even if the call writes nothing.
    char buffer[256] = {};
    // The GNU variant returns a pointer that may or may not be the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    return text != nullptr ? std::string(text) : std::string();
#else
    // The XSI variant returns nonzero on failure. The text is then built from the number, so code
    // 123 gives "Unknown error 123".
    if (strerror_r(errorCode, buffer, sizeof(buffer)) != 0)
        return "Unknown error " + std::to_string(errorCode);
    return std::string(buffer);
#endif
}

EWindowsApiError::EWindowsApiError(int32_t errorCode) : mErrorCode(errorCode), mSystemText(SystemText(errorCode)) {}

const char* ECantLoadInvalidData::DescribeCode(int32_t code)
{
    switch (code)
    {
    case 0: return "the file ends in the middle of a block";
    case 1: return "there was nothing to read it from";
    case 2: return "its blocks do not fit together as a preset file's do";
    case 4: return "it is not a file of this instrument";
    case 5: return "a block declares a size out of range";
    case 6: return "a block is cut short or its compressed data is damaged";
    case 7: return "a block of values does not have the layout of its version";
    // Code 3 and any unlisted code fall here.
    default: return "its content is damaged";
    }
}

const char* ECantLoadParams::DescribeCode(int32_t code)
{
    switch (code)
    {
    // Codes 0 and 2 both mean a version that is not read: 0 for the block of values, 2 for the
    // block of host values. Codes 1, 3 and any other code share the conversion text.
    case 0:
    case 2: return "its values are of a version this program does not read";
    default: return "its values could not be brought to this version";
    }
}

ECantSaveData::ECantSaveData(int32_t code, const UnicodeString<1024>& path, int32_t errorCode)
    : mCode(code), mPath(path), mErrorCode(errorCode), mSystemText(SystemText(errorCode))
{
}
} // namespace Sylo
