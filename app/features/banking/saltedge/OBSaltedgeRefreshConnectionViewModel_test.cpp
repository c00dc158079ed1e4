// The refresh page's view model always ends the router's stalled load: continued after a
// connection updated since the page was shown, cancelled without an error after one that was
// not, cancelled with the error after a failure (with the "Ok" alert). The connection is the
// relay's; the stalled load is held by a scripted provider.

#include <gtest/gtest.h>

#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/features/banking/saltedge/testing/ConnectPageRelayTest.h"

namespace orv {
namespace {

constexpr const char* kRefreshedBank = "fakebank_three_xf";

class RefreshViewModelTest : public testing::ConnectPageRelayTest {};

TEST_P(RefreshViewModelTest, TheStalledLoadIsContinuedOrCancelled) {
    const std::string id = connect(direct_, kRefreshedBank);
    ASSERT_FALSE(id.empty());
    const auto connection = fetched(direct_, id);
    ASSERT_TRUE(connection);
    const auto attempt =
        std::dynamic_pointer_cast<OVSaltedgeConnection>(connection->saltedgeConnection)
            ->lastAttempt();
    ASSERT_TRUE(attempt && attempt->updatedAt());
    const fnd::Date updated = *attempt->updatedAt();
    const auto failure =
        OBPartnersProviderError(OBPartnersProviderError::Case::connectionInactive).error();

    struct Row {
        const char* name;
        std::optional<fnd::Date> shownAt;
        bool fails;
        bool continued;
        int64_t endedWith;  // the accounts' error code when ended, -1: none, -2: not ended
    };
    const std::vector<Row> rows = {
        {"updated after the page was shown", updated.addingTimeInterval(-1), false, true, -2},
        {"not updated since", updated, false, false, -1},
        {"a failure", updated.addingTimeInterval(-1), true, false, failure.code},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto scripted = std::make_shared<testing::ScriptedBankProvider>(1);
        auto statuses = std::make_shared<testing::StatusLog>();
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{scripted};
        auto router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers), nullptr, statuses);
        auto manager = std::make_shared<OBConfigurationManager>(nullptr);
        manager->setObProvidersLogic(router);
        const auto balance = boundTo(std::string("refresh-") + row.name, kRefreshedBank, 1,
                                     "Everyday checking", "account", "r1");
        router->loadTransactionsForBalances({balance}, profile_, false, false, nullptr);
        ASSERT_TRUE(scripted->waitFor("loadTransactions", 1, 30));
        ASSERT_TRUE(router->currentLoadTransactionsData());

        auto screen = std::make_shared<testing::RecordingLoginScreen>();
        auto owner = std::make_shared<testing::RecordingOwner>();
        owner->responds = true;  // never asked: the refresh page always ends in the alert
        auto viewModel = std::make_shared<OBSaltedgeRefreshConnectionViewModel>(
            bankOf(kRefreshedBank), "https://127.0.0.1/connect/start?token=r", manager, scripted,
            owner);
        viewModel->setLoginViewModelUIDelegate(screen);
        clock_->setNow(*row.shownAt);
        viewModel->startConnect();
        if (row.fails)
            viewModel->failedCreateConnectionWithError(failure);
        else
            viewModel->successCreateConnectionWithConnection(connection);
        ASSERT_TRUE(waitFor([&] { return !router->currentLoadTransactionsData(); }));

        EXPECT_EQ(scripted->count("continueLoadTransactions"), row.continued ? 1u : 0u);
        EXPECT_EQ(scripted->count("cancelConnectBank"), 0u);
        const auto seen = statuses->of(balance->primaryKey());
        const bool ended = !seen.empty() && seen.back() == OBLoadTransactionsStatus::ended;
        EXPECT_EQ(ended, row.endedWith != -2);
        EXPECT_FALSE(viewModel->isSuccessFinished());
        EXPECT_FALSE(scripted->connectionDelegate());
        EXPECT_EQ(owner->cancels, row.fails ? 0 : 1);
        EXPECT_FALSE(owner->failure);
        EXPECT_EQ(screen->alert != nullptr, row.fails);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, RefreshViewModelTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
