/*
 * Gets the database provider of the open profile from the shared account provider; a missing or
 * different provider, or an empty primary key, gives null.
 */
#include "app/domain/exchange/watch/WatchOpenProfile.h"

#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

std::shared_ptr<DatabaseProvider> watchOpenProfile() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider = accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    return provider && !provider->accountPrimaryKey().empty() ? provider : nullptr;
}

}  // namespace orv
