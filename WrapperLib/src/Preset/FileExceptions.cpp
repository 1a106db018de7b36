#include "WrapperLib/src/Preset/FileExceptions.h"

#include <cstring>

namespace Sylo
{
namespace
{
std::string SystemText(int32_t errorCode)
{
    char buffer[256] = {};
    // The GNU variant returns a pointer that may or may not be the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    return text != nullptr ? std::string(text) : std::string();
#else
    if (strerror_r(errorCode, buffer, sizeof(buffer)) != 0)
        return "Unknown error " + std::to_string(errorCode);
    return std::string(buffer);
#endif
}
} // namespace

EWindowsApiError::EWindowsApiError(int32_t errorCode) : mErrorCode(errorCode), mSystemText(SystemText(errorCode)) {}

ECantSaveData::ECantSaveData(int32_t code, const UnicodeString<1024>& path, int32_t errorCode)
    : mCode(code), mPath(path), mErrorCode(errorCode), mSystemText(SystemText(errorCode))
{
}
} // namespace Sylo
