#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace wk {

// One widget the user placed: its instance, the kind its extension declares, its size and the
// parameters of the intent that configures it, as a JSON object.
struct WidgetConfiguration {
    std::string identifier;
    std::string kind;
    WidgetFamily family = WidgetFamily::systemSmall;
    std::string intentParameters = "{}";

    friend bool operator==(const WidgetConfiguration&, const WidgetConfiguration&) = default;
};

// The placed widgets of a data folder, one file each: "Library/WidgetKit/Configurations/<id>.json"
// ({"identifier", "kind", "family": "systemSmall" | "systemMedium" | "systemLarge", "intent"}),
// private to the user (0600) and written atomically, so another process never reads half a
// placement. Any process may place, change or remove widgets while others read.
class WidgetConfigurationStore {
public:
    static constexpr const char* kErrorDomain = "WidgetConfigurationStore";
    // The instance id is not a plain name (letters, digits, "-", "_", "." not first; at most
    // 128 bytes).
    static constexpr int64_t kErrorBadIdentifier = 1;
    // The kind is empty or the parameters are not a JSON object.
    static constexpr int64_t kErrorBadConfiguration = 2;

    // The store of the current data folder.
    WidgetConfigurationStore();
    explicit WidgetConfigurationStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    static bool isPlainIdentifier(const std::string& identifier);
    static std::optional<WidgetFamily> familyNamed(const std::string& name);
    static const char* nameOfFamily(WidgetFamily family);

    // Places the widget, or replaces the placement of the same instance.
    fnd::Status save(const WidgetConfiguration& configuration) const;
    // Removing a widget that is not placed succeeds.
    fnd::Status remove(const std::string& identifier) const;
    std::optional<WidgetConfiguration> configuration(const std::string& identifier) const;
    // Every placed widget, by instance id. A file that is not a placement (half a copy by
    // hand, another program's) is passed over.
    std::vector<WidgetConfiguration> configurations() const;

private:
    std::filesystem::path folder_;
};

}  // namespace wk
