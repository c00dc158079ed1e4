/*
 * Checks the three named actions, their neighbours 0 and 4, and the largest uint64_t, which would
 * show a code cut to a narrower type.
 */
#include "app/core/model/SyncActionName.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

TEST(SyncActionNameTest, NamesTheThreeActionsAndNothingElse) {
    struct ActionNameCase {
        uint64_t action;
        const char* name;
    };
    for (const auto& row : std::vector<ActionNameCase>{
             {1, "ADD"}, {2, "EDIT"}, {3, "DELETE"}, {0, "NONE"}, {4, "NONE"}, {UINT64_MAX, "NONE"}}) {
        EXPECT_EQ(syncActionName(row.action), row.name) << row.action;
    }
}

}  // namespace
}  // namespace orv
