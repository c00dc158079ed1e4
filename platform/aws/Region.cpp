/*
 * Translates between region names and RegionType values by searching one constant table in either
 * direction. Since both functions read the same rows, a name and its value cannot drift apart, and
 * a new region needs one enumerator and one row.
 */
#include "platform/aws/Region.h"

#include <array>
#include <utility>

namespace aws {

namespace region_names {

// The size must equal the number of rows. A larger one would leave pairs of Unknown and a null
// pointer, which the string comparison in regionTypeFromString must not meet.
constexpr std::array<std::pair<RegionType, const char*>, 33> kNames{{
    {RegionType::USEast1, "us-east-1"},           {RegionType::USEast2, "us-east-2"},
    {RegionType::USWest1, "us-west-1"},           {RegionType::USWest2, "us-west-2"},
    {RegionType::AFSouth1, "af-south-1"},         {RegionType::APEast1, "ap-east-1"},
    {RegionType::APSouth1, "ap-south-1"},         {RegionType::APSouth2, "ap-south-2"},
    {RegionType::APNortheast1, "ap-northeast-1"}, {RegionType::APNortheast2, "ap-northeast-2"},
    {RegionType::APNortheast3, "ap-northeast-3"}, {RegionType::APSoutheast1, "ap-southeast-1"},
    {RegionType::APSoutheast2, "ap-southeast-2"}, {RegionType::APSoutheast3, "ap-southeast-3"},
    {RegionType::APSoutheast4, "ap-southeast-4"}, {RegionType::CACentral1, "ca-central-1"},
    {RegionType::CNNorth1, "cn-north-1"},         {RegionType::CNNorthwest1, "cn-northwest-1"},
    {RegionType::EUCentral1, "eu-central-1"},     {RegionType::EUCentral2, "eu-central-2"},
    {RegionType::EUNorth1, "eu-north-1"},         {RegionType::EUSouth1, "eu-south-1"},
    {RegionType::EUSouth2, "eu-south-2"},         {RegionType::EUWest1, "eu-west-1"},
    {RegionType::EUWest2, "eu-west-2"},           {RegionType::EUWest3, "eu-west-3"},
    {RegionType::ILCentral1, "il-central-1"},     {RegionType::MECentral1, "me-central-1"},
    {RegionType::MESouth1, "me-south-1"},         {RegionType::SAEast1, "sa-east-1"},
    {RegionType::USGovEast1, "us-gov-east-1"},    {RegionType::USGovWest1, "us-gov-west-1"},
    {RegionType::Local1, "local-1"},
}};

}  // namespace region_names

// Compares the whole name exactly, so other letter case or a trailing space gives Unknown.
RegionType regionTypeFromString(const std::string& name) {
    for (const auto& [type, text] : region_names::kNames) {
        if (name == text) {
            return type;
        }
    }
    return RegionType::Unknown;
}

// Unknown has no row, so it falls through the loop to the empty string.
std::string regionName(RegionType region) {
    for (const auto& [type, text] : region_names::kNames) {
        if (type == region) {
            return text;
        }
    }
    return {};
}

}  // namespace aws
