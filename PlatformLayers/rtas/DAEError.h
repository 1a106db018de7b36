#pragma once
// Stand-in of the Pro Tools plug-in library's error object: a 32-bit host error code raised toward
// the host. The library's own entry points turn it back into the code.
#include <cstdint>
#include <exception>

class CDAEError : public std::exception
{
public:
    explicit CDAEError(int32_t code) : mCode(code) {}
    int32_t GetErrorCode() const noexcept { return mCode; }
    const char* what() const noexcept override { return "CDAEError"; }

private:
    int32_t mCode;
};
