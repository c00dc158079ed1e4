#pragma once

#include <optional>
#include <string>

#include "app/shared/goals/WKGoalsUrlType.h"

namespace orv {

// The goal widgets' links: "<scheme>://<host>", the scheme named by the bundle's
// "WIDGETKIT_URL_SCHEME", the host naming the kind; the widgets add the query items
// ("profileId", "goalId") the kind needs.
class WKGoalsUrlTypeConverter {
public:
    static constexpr const char* kSchemeInfoKey = "WIDGETKIT_URL_SCHEME";
    static constexpr const char* kProfileIdQueryItem = "profileId";
    static constexpr const char* kGoalIdQueryItem = "goalId";

    // The bundle's widget scheme; none when the key is missing or not a string.
    static std::optional<std::string> urlScheme();
    // "addGoal", "grantAccessToData", "showReport"; none for a value that is not a kind.
    static std::optional<std::string> hostForType(WKGoalsUrlType type);
    // The link of the kind without query; none for a value that is not a kind or without a
    // scheme.
    static std::optional<std::string> urlForType(WKGoalsUrlType type);
    // The kind whose host equals the link's host exactly (case-sensitive). The scheme and the
    // query are not looked at.
    static std::optional<WKGoalsUrlType> typeForUrl(const std::string& url);
};

}  // namespace orv
