#pragma once

#include <map>
#include <optional>
#include <string>

namespace orv {

// Reading and changing the query of web links (absolute URL texts).
class OVURLQuery {
public:
    // The query items as a dictionary: a later item overwrites an earlier one
    // of the same name, and an item without a value removes the name. None
    // when the text is not a link or has no query; empty for a bare "?".
    static std::optional<std::map<std::string, std::string>> queryParameters(
        const std::string& url);

    // A copy of the link whose query holds the item `name` = `value` at its end
    // (replacing the first item of that name). A link without a query comes
    // back unchanged; none when the text is not a link.
    static std::optional<std::string> settingQueryItem(const std::string& url,
                                                       const std::optional<std::string>& value,
                                                       const std::string& name);
};

}  // namespace orv
