#include "platform/aws/CognitoIdentityUserPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace aws {
namespace {

TEST(CognitoIdentityUserPool, RegisteringAKeyAgainReplacesItsPoolOnly) {
    CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        RegionType::Local1, {"client-1", "", "local-1_pool"}, "PoolTest");
    CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        RegionType::EUWest1, {"other", "s", "eu-west-1_other"}, "PoolTestOther");
    const auto first = CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTest");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->configuration().clientId, "client-1");
    EXPECT_FALSE(first->isSignedIn());

    CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        RegionType::Local1, {"client-2", "", "local-1_pool"}, "PoolTest");
    const auto second = CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTest");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->configuration().clientId, "client-2");
    // The earlier holder keeps its pool; the other key is untouched.
    EXPECT_EQ(first->configuration().clientId, "client-1");
    EXPECT_EQ(CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTestOther")
                  ->regionType(),
              RegionType::EUWest1);

    CognitoIdentityUserPool::removeCognitoIdentityUserPoolForKey("PoolTest");
    EXPECT_FALSE(CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTest"));
    EXPECT_FALSE(CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("never"));
}

TEST(CognitoIdentityUserPool, ConcurrentRegistrationsLeaveOneWholePool) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i] {
            for (int j = 0; j < 200; ++j) {
                const std::string id = std::to_string(i);
                CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
                    RegionType::Local1, {"client-" + id, "", "pool-" + id}, "PoolRace");
                const auto pool = CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolRace");
                ASSERT_TRUE(pool);
                // Client id and pool id always come from one registration.
                EXPECT_EQ(pool->configuration().clientId.substr(7),
                          pool->configuration().poolId.substr(5));
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace aws
