#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The default category tree as the profile migration needs it (the step from version 41 gives
// users' categories that match a default one the default's fixed key). The category layer owns
// the tree and registers a source at start-up; with none registered that step fails, so that a
// database is never migrated past it without its categories re-keyed.
class MigrationDefaultCategories {
public:
    // One default category: its fixed key, its name in the interface language, its parent's
    // name (empty for a top-level category) and its flow (1 income, 2 expense).
    struct Entry {
        std::string primaryKey;
        std::string name;
        std::string parentName;
        int32_t flowType = 0;
    };
    using Source = std::function<std::vector<Entry>()>;

    // Registers the source; an empty one removes it.
    static void setSource(Source source);
    // The tree from the registered source, or nothing when none is registered.
    static std::optional<std::vector<Entry>> defaultTree();
};

}  // namespace orv
