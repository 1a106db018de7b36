#pragma once
// Root reads and opens every folder whatever its permissions say, so a folder that a user cannot
// open is one only for a user without root's override. While an UnprivilegedUser lives, every
// thread of the process acts on files as the user nobody (65534): glibc changes the effective ids
// of all the process's threads at once, and the kernel clears root's capabilities with them (and
// gives them back when the ids return to root). A process that is not root is such a user already
// and changes nothing.
#include <ftw.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Sylo::TestSupport
{
class UnprivilegedUser
{
public:
    static constexpr uid_t kNobody = 65534;

    UnprivilegedUser()
    {
        if (::geteuid() != 0)
        {
            mReady = true;
            return;
        }
        if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
        {
            mWhy = std::strerror(errno);
            ::setegid(0);
            return;
        }
        mSwitched = mReady = true;
    }
    ~UnprivilegedUser()
    {
        if (mSwitched)
        {
            ::seteuid(0);
            ::setegid(0);
        }
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // Whether the process now acts as a user without root's override; if not, why.
    bool IsReady() const { return mReady; }
    const std::string& Why() const { return mWhy; }

    // Makes everything below a folder, and the folder itself, the user nobody's (links are not
    // followed), so that it can reach and change what a root process prepared there; the folder
    // may be searched and read by anyone. Nothing to do when the process is not root.
    static void GiveFolder(const std::string& folder)
    {
        if (::geteuid() != 0)
            return;
        ::chmod(folder.c_str(), 0755);
        ::nftw(
            folder.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) {
                ::lchown(path, kNobody, kNobody);
                return 0;
            },
            64, FTW_PHYS);
    }

private:
    bool mReady = false;
    bool mSwitched = false;
    std::string mWhy;
};
} // namespace Sylo::TestSupport
