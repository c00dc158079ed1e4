/*
 * Connects the search index to the database and badge hooks, looking up the shared source at each
 * call instead of holding it.
 */
#include "app/features/lists/spotlight/ListsSpotlight.h"

#include <memory>

#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/spotlight/SearchableIndex.h"

namespace orv {

namespace {

class SearchIndexingServices : public ProfileIndexingServices {
public:
    void cancelAllOperations() override {
        if (auto source = SearchDataSource::sharedInstance()) {
            source->cancelAllOperations();
        }
    }
};

}  // namespace

void ListsSpotlight::registerServices() {
    // A copy of the current hooks is changed and set back, so fields that other code filled in
    // survive.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.indexing = std::make_shared<SearchIndexingServices>();
    ProfileDatabaseHooks::setCurrent(hooks);
    BadgeHooks::shared().searchIndexingAvailable = [] {
        return cs::SearchableIndex::isIndexingAvailable();
    };
}

}  // namespace orv
