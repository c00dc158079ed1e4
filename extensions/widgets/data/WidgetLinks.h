#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "extensions/widgets/data/InfoType.h"

namespace orv::widgets {

// The links a goal widget opens the application with: "<scheme>://<host>", the scheme from the
// bundle's "WIDGETKIT_URL_SCHEME", with at most one query item.
class WidgetLinks {
public:
    // The link of a link type as the widget views number them: 0 "addGoal",
    // 2 "grantAccessToData", 3 "showReport"; none for any other value or without a scheme.
    static std::optional<std::string> urlForType(int64_t type);
    // `url` with its whole query replaced by the one item "profileId" (respectively "goalId")
    // holding `value`, percent-encoded; `url` unchanged when there is no value; none when `url`
    // is no URL.
    static std::optional<std::string> withProfileId(const std::string& url,
                                                    const std::optional<std::string>& value);
    static std::optional<std::string> withGoalId(const std::string& url,
                                                 const std::optional<std::string>& value);

    // The link of a goal's view: its report.
    static std::optional<std::string> linkForGoal(const std::string& goalIdentifier);
    // The link of an information view: adding a goal or granting access, for the current
    // profile when one is stored; none for choosing a goal, which the widget's editing does.
    static std::optional<std::string> linkForInfoType(
        InfoType type, const std::optional<std::string>& currentProfileId);
};

}  // namespace orv::widgets
