// The generated identity holds the values that hosts and users already have: hosts keep the class
// ids, the VST 2.4 id and version in their projects, and the names are the folders of the user's
// files. A change in the CMake values that make the header fails here.
#include "SharedSources/SyloIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace Sylo
{
namespace
{
TEST(Identity, KeepsTheValuesHostsAndUsersHave)
{
    EXPECT_STREQ(Identity::kProductName, "Vantorin Qorm V");
    EXPECT_STREQ(Identity::kVendorName, "Melvora");
    EXPECT_STREQ(Identity::kVendorCode, "Melv");
    EXPECT_STREQ(Identity::kVersion, "1.1.0");
    EXPECT_STREQ(Identity::kBuildNumber, "33093");
    EXPECT_STREQ(Identity::kVersionAndBuild, "1.1.0 build 33093");
    const uint32_t processor[4] = {0xA2762140, 0x0BE28E14, 0x5E904242, 0x020CE550};
    const uint32_t controller[4] = {0xA2762140, 0x0BE28E14, 0x5E904242, 0xC047201E};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Identity::kProcessorClassId[i], processor[i]) << i;
        EXPECT_EQ(Identity::kControllerClassId[i], controller[i]) << i;
    }
    EXPECT_EQ(Identity::kVst2UniqueId, 0x5674516D); // 'VtQm'
    EXPECT_EQ(Identity::kVst2Version, 1100);
    EXPECT_EQ(std::string(SYLO_VENDOR_NAME "/" SYLO_PRODUCT_NAME), "Melvora/Vantorin Qorm V");
}
} // namespace
} // namespace Sylo
