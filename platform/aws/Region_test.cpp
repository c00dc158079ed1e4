/*
 * Checks that known names convert to their region and back, and that near misses do not.
 */
#include "platform/aws/Region.h"

#include <gtest/gtest.h>

namespace aws {
namespace {

TEST(Region, NamesReadBackAndOthersAreUnknown) {
    // The misses differ from real names by case, a trailing space or one digit, which rules out
    // loose matching.
    const std::pair<const char*, RegionType> cases[] = {
        {"us-east-1", RegionType::USEast1},       {"eu-central-1", RegionType::EUCentral1},
        {"ap-southeast-2", RegionType::APSoutheast2}, {"local-1", RegionType::Local1},
        {"us-gov-west-1", RegionType::USGovWest1}, {"", RegionType::Unknown},
        {"EU-CENTRAL-1", RegionType::Unknown},    {"eu-central-1 ", RegionType::Unknown},
        {"local-2", RegionType::Unknown},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(regionTypeFromString(name), type) << name;
        // Unknown stands for many inputs, so it cannot be turned back into the name.
        if (type != RegionType::Unknown) {
            EXPECT_EQ(regionName(type), name);
        }
    }
    EXPECT_EQ(regionName(RegionType::Unknown), "");
}

}  // namespace
}  // namespace aws
