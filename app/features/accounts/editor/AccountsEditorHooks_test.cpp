#include <gtest/gtest.h>

#include <memory>

#include "app/features/accounts/editor/testing/AccountsEditorTestFixture.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/lists/guides/FilterScreensHooks.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// The reports' account filter titles its sections with the accounts' own header once the
// accounts editor has started.
using testing::AccountsEditorTest;

TEST_F(AccountsEditorTest, AccountFilterSectionsUseTheAccountsHeader) {
    const FilterScreensHooks& hooks = FilterScreensHooks::current();
    ASSERT_EQ(hooks.accountSectionHeaderLayout, BalanceSectionHeader::kClassName);
    ASSERT_TRUE(hooks.setAccountSectionHeaderTitle);
    auto header = ui::Layouts::firstOfClass<BalanceSectionHeader>(hooks.accountSectionHeaderLayout);
    ASSERT_TRUE(header && header->titleLabel());
    hooks.setAccountSectionHeaderTitle(*header, "Credit cards");
    EXPECT_EQ(header->titleLabel()->text(), "Credit cards");
}

}  // namespace
}  // namespace orv
