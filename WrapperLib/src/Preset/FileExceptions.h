#pragma once
// The exceptions of the preset code. System failures carry the error number of the failing call
// and its system text; file failures add the path. Invalid or unsavable data carries a code that
// tells where the data went wrong.
#include "WrapperLib/src/Preset/UnicodeString.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace Sylo
{
// The system's text for an error number; safe on any thread (strerror is not).
std::string SystemText(int32_t errorCode);

// A failed system call: the error number captured right after it and the system's text for it.
class EWindowsApiError : public std::exception
{
public:
    // errorCode: the error number of the failed call (errno on this platform).
    explicit EWindowsApiError(int32_t errorCode);
    // A failure the system has no text for: the error number that comes closest and our own text.
    EWindowsApiError(int32_t errorCode, std::string systemText)
        : mErrorCode(errorCode), mSystemText(std::move(systemText))
    {
    }
    const char* what() const noexcept override { return mSystemText.c_str(); }

    int32_t GetErrorCode() const { return mErrorCode; }
    const std::string& GetSystemText() const { return mSystemText; }

private:
    int32_t mErrorCode;
    std::string mSystemText;
};

class ESystemApiException : public EWindowsApiError
{
public:
    using EWindowsApiError::EWindowsApiError;
};

class EFileException : public ESystemApiException
{
public:
    // The text of a path longer than a path of the preset code can hold (1,024 UTF-16 units): such
    // a path is refused before anything is opened, never cut or emptied.
    static constexpr const char* kPathTooLongText = "its path is too long";

    EFileException(const UnicodeString<1024>& path, int32_t errorCode)
        : ESystemApiException(errorCode), mPath(path), mPathText(path.ToUtf8())
    {
    }
    EFileException(const UnicodeString<1024>& path, int32_t errorCode, std::string systemText)
        : ESystemApiException(errorCode, std::move(systemText)), mPath(path), mPathText(path.ToUtf8())
    {
    }
    // A path too long for GetPath (which is then empty), as UTF-8 text.
    EFileException(std::string pathText, int32_t errorCode, std::string systemText)
        : ESystemApiException(errorCode, std::move(systemText)), mPathText(std::move(pathText))
    {
    }
    const UnicodeString<1024>& GetPath() const { return mPath; }
    // The whole path as UTF-8 text, for messages.
    const std::string& GetPathText() const { return mPathText; }

private:
    UnicodeString<1024> mPath;
    std::string mPathText;
};

class ECantOpenFile : public EFileException
{
public:
    using EFileException::EFileException;
    const char* what() const noexcept override { return "Error: could not open file"; }
};

class ECantCreateDir : public EFileException
{
public:
    using EFileException::EFileException;
    const char* what() const noexcept override { return "Error: could not create directory"; }
};

class ECantDeleteFile : public EFileException
{
public:
    using EFileException::EFileException;
    const char* what() const noexcept override { return "Error: could not delete file"; }
};

// Codes of ECantLoadInvalidData (chunk tree): 0 pad byte not skipped, 1 no stream, 2 short read of
// a header or a list whose children do not fill it exactly (also a tree nested too deep or a
// compressed list that is not the last child), 4 form type not the product's, 5 a size out of
// range, 6 a short payload or a compressed list whose children do not fill it; 7 a parameter
// block that does not fit its layout.
class ECantLoadInvalidData : public std::exception
{
public:
    // What a code means, for messages (the code alone says nothing to a user).
    static const char* DescribeCode(int32_t code);

    explicit ECantLoadInvalidData(int32_t code) : mCode(code) {}
    const char* what() const noexcept override { return "Error: invalid data"; }
    int32_t GetCode() const { return mCode; }

private:
    int32_t mCode;
};

// Codes: 1 a short write; 2 the bytes did not reach the file (flush or replace failed). A failure
// of a file's writing also names the file and carries the error number and its system text (a
// full disk, a read-only file system).
class ECantSaveData : public std::exception
{
public:
    static constexpr int32_t kShortWrite = 1;
    static constexpr int32_t kNotStored = 2;
    // What a code means, for messages (the code alone says nothing to a user).
    static const char* DescribeCode(int32_t code)
    {
        return code == kShortWrite ? "not every byte could be written" : "the bytes did not reach the file";
    }

    explicit ECantSaveData(int32_t code) : mCode(code) {}
    ECantSaveData(int32_t code, const UnicodeString<1024>& path, int32_t errorCode);
    // A failure without an error number: the code's own words stand for the system text.
    ECantSaveData(int32_t code, const UnicodeString<1024>& path)
        : mCode(code), mPath(path), mSystemText(DescribeCode(code))
    {
    }
    const char* what() const noexcept override { return "Error: can't save data"; }
    int32_t GetCode() const { return mCode; }
    bool HasPath() const { return !mPath.IsEmpty(); }
    const UnicodeString<1024>& GetPath() const { return mPath; }
    int32_t GetErrorCode() const { return mErrorCode; }
    const std::string& GetSystemText() const { return mSystemText; }

private:
    int32_t mCode;
    UnicodeString<1024> mPath;
    int32_t mErrorCode = 0;
    std::string mSystemText;
};

// Codes: 0 a block of values of a version not read here, 1 one that could not be brought to the
// current version; 2 and 3 the same for the block of host values.
class ECantLoadParams : public std::exception
{
public:
    // What a code means, for messages.
    static const char* DescribeCode(int32_t code);

    explicit ECantLoadParams(int32_t code) : mCode(code) {}
    const char* what() const noexcept override { return "Error: unable to load specified params chunk"; }
    int32_t GetCode() const { return mCode; }

private:
    int32_t mCode;
};
} // namespace Sylo
