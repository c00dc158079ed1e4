#pragma once

#include <string>

namespace aws {

// The regions a service configuration names, published ones and the loopback server's "local-1".
enum class RegionType {
    Unknown,
    USEast1,
    USEast2,
    USWest1,
    USWest2,
    AFSouth1,
    APEast1,
    APSouth1,
    APSouth2,
    APNortheast1,
    APNortheast2,
    APNortheast3,
    APSoutheast1,
    APSoutheast2,
    APSoutheast3,
    APSoutheast4,
    CACentral1,
    CNNorth1,
    CNNorthwest1,
    EUCentral1,
    EUCentral2,
    EUNorth1,
    EUSouth1,
    EUSouth2,
    EUWest1,
    EUWest2,
    EUWest3,
    ILCentral1,
    MECentral1,
    MESouth1,
    SAEast1,
    USGovEast1,
    USGovWest1,
    Local1,
};

// "eu-central-1" → EUCentral1; anything not a known region name → Unknown.
RegionType regionTypeFromString(const std::string& name);
// The region's name ("" for Unknown).
std::string regionName(RegionType region);

}  // namespace aws
