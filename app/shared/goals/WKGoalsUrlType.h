#pragma once

#include <array>
#include <cstdint>

namespace orv {

// What a goal widget's link asks the application to do.
enum class WKGoalsUrlType : int64_t {
    addGoal = 0,
    grantAccessToData = 1,
    showReport = 2,
};

inline constexpr std::array<WKGoalsUrlType, 3> kAllWKGoalsUrlTypes{
    WKGoalsUrlType::addGoal, WKGoalsUrlType::grantAccessToData, WKGoalsUrlType::showReport};

}  // namespace orv
