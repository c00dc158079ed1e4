#include "platform/aws/CognitoIdentityUserPool.h"

#include <map>
#include <mutex>

namespace aws {

namespace user_pool_registry {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CognitoIdentityUserPool>> pools;
};

Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace user_pool_registry

CognitoIdentityUserPool::CognitoIdentityUserPool(RegionType region,
                                                 CognitoIdentityUserPoolConfiguration configuration)
    : region_(region), configuration_(std::move(configuration)) {}

void CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
    RegionType region, const CognitoIdentityUserPoolConfiguration& configuration,
    const std::string& key) {
    auto pool = std::make_shared<CognitoIdentityUserPool>(region, configuration);
    auto& registry = user_pool_registry::registry();
    std::lock_guard lock(registry.mutex);
    registry.pools[key] = std::move(pool);
}

std::shared_ptr<CognitoIdentityUserPool> CognitoIdentityUserPool::CognitoIdentityUserPoolForKey(
    const std::string& key) {
    auto& registry = user_pool_registry::registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.pools.find(key);
    return found == registry.pools.end() ? nullptr : found->second;
}

void CognitoIdentityUserPool::removeCognitoIdentityUserPoolForKey(const std::string& key) {
    auto& registry = user_pool_registry::registry();
    std::lock_guard lock(registry.mutex);
    registry.pools.erase(key);
}

}  // namespace aws
