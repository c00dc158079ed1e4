// The Connect page view models of a new connection and of a refresh against the banking relay:
// the page opened once, the callback table, the cancel and success tests against the page's
// start, a connection of another bank refused, and the failure alert.

#include <gtest/gtest.h>

#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/features/banking/saltedge/testing/ConnectPageRelayTest.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
constexpr const char* kThree = "fakebank_three_xf";

// Runs the view models against the relay with recorders in place of the screen and the owner. A
// test drives startConnect and didHandleRequestUrl, then reads the order of requests from screen_
// and the counts from owner_.
class LoginViewModelTest : public testing::ConnectPageRelayTest {
protected:
    // T lets the refresh view model be built the same way. Only source 1 gets the provider;
    // another source gets null, and startConnect then registers no connection delegate.
    template <typename T = OBSaltedgeLoginViewModel>
    std::shared_ptr<T> model(const std::string& code, const std::string& page,
                             OBBankSource source = 1) {
        auto made = std::make_shared<T>(bankOf(code, source), page, manager_,
                                        source == 1 ? direct_ : nullptr, owner_);
        std::shared_ptr<OBSaltedgeBaseLoginViewModel> base = made;
        base->setOpenProfileSource([this] { return profile_; });
        made->setLoginViewModelUIDelegate(screen_);
        return made;
    }

    std::shared_ptr<testing::RecordingLoginScreen> screen_ =
        std::make_shared<testing::RecordingLoginScreen>();
    std::shared_ptr<testing::RecordingOwner> owner_ = std::make_shared<testing::RecordingOwner>();
};

TEST_P(LoginViewModelTest, ThePageOpensOnceAndItsCallbackLeadsToTheAccountList) {
    // The first pass has an owner that does not answer for the finish, so the screen is asked for
    // the account list; in the second the owner gets the message instead. Both passes share the
    // recorders, so they are emptied here.
    for (const bool ownerContinues : {false, true}) {
        SCOPED_TRACE(ownerContinues);
        screen_->calls.clear();
        owner_->responds = ownerContinues;
        owner_->finished = 0;
        const std::string page = pageOf(direct_, kThree);
        ASSERT_FALSE(page.empty());
        auto viewModel = model(kThree, page);
        // Puts the start behind the relay's stamps. With a start at or after the attempt's stamp,
        // the new connection would be judged as cancelled.
        rewindClock();
        viewModel->startConnect();
        const auto firstShown = viewModel->startDate();
        // The clock is moved by hand; without this step both starts could be equal and the strict
        // comparison below would fail.
        clock_->advance(0.5);
        viewModel->startConnect();  // shown again: only the start moves
        EXPECT_EQ(screen_->calls, std::vector<std::string>{"open " + page});
        ASSERT_TRUE(firstShown && viewModel->startDate());
        EXPECT_GT(*viewModel->startDate(), *firstShown);
        EXPECT_EQ(direct_->connectionDelegate(),
                  std::static_pointer_cast<OBConnectionDelegate>(viewModel));

        // The privacy document is read and left, then Continue leads to the callback.
        viewModel->didHandleRequestUrl("https://127.0.0.1/legal/dashboard_privacy_policy?x=1");
        // The address of a privacy document marks a link as opened, and the page's own address
        // clears the mark. A callback arriving while it is set would go back instead of fetching.
        EXPECT_TRUE(viewModel->linkWasClicked());
        viewModel->didHandleRequestUrl(page);
        EXPECT_FALSE(viewModel->linkWasClicked());
        const std::string callback = follow(page);
        // Without an id in the callback the fetch would go by bank, and the "stop" and "activity"
        // requests checked below would not be made.
        ASSERT_NE(callback.find("connection_id="), std::string::npos) << callback;
        viewModel->didHandleRequestUrl(callback);
        // Index 0 still holds the "open" request from the start. The page is put away before the
        // activity shows.
        EXPECT_EQ(screen_->calls.at(1), "stop");
        EXPECT_EQ(screen_->calls.at(2), "activity");
        // The fetch ends later on the run loop. Waiting for the flag and for one of the two
        // continuations lets the same condition serve both passes.
        ASSERT_TRUE(waitFor([&] {
            return viewModel->isSuccessFinished() && (owner_->finished + screen_->saw("accounts"));
        }));
        EXPECT_EQ(owner_->finished, ownerContinues ? 1 : 0);
        EXPECT_EQ(screen_->saw("accounts"), !ownerContinues);
        EXPECT_EQ(owner_->cancels, 0);
        // The view model gives up its registration once the connection is settled.
        EXPECT_FALSE(direct_->connectionDelegate());
        // The bank joined the profile's preferred banks, its connection is cached.
        EXPECT_TRUE(direct_->connectionWithBank(bankOf(kThree)));
        OBLoginsDataManagerV2 logins(OVUserDefaults::standardUserDefaults(), "Saltedge");
        EXPECT_EQ(logins.preferredBankCodes(profile_->primaryKey()),
                  std::vector<std::string>{kThree});
    }
}

// The rows fix the order of the tests: an error closes the page even beside an id; then an id is
// used on whatever host it comes; then the bare scheme, matched by exact case, fetches by bank.
// With a document open, the bare scheme goes back, or closes the page if it cannot.
TEST_P(LoginViewModelTest, CallbackLinks) {
    // A real connection comes first, so that the rows that fetch have something to find.
    const std::string id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    const std::string scheme = direct_->customUrlScheme();
    struct Row {
        const char* name;
        std::string url;
        bool linkOpen;
        bool canGoBack;
        std::vector<std::string> screen;  // what the screen was asked, in order
        int cancels;                      // the owner's close messages
        bool fetches;                     // a connection was fetched and judged
    };
    const std::vector<Row> rows = {
        {"error wins over an id",
         scheme + "://localhost?error_class=Foo&connection_id=" + id,
         false,
         false,
         {},
         1,
         false},
        {"an id on the provider's host",
         "https://127.0.0.1/connect/done?connection_id=" + id,
         false,
         false,
         {"stop", "activity"},
         0,
         true},
        {"an id under the scheme uses the id",
         scheme + "://localhost?connection_id=" + id,
         false,
         false,
         {"stop", "activity"},
         0,
         true},
        {"the bare scheme fetches by bank", scheme + "://localhost", false, false, {}, 0, true},
        {"the scheme while a document is open goes back",
         scheme + "://localhost",
         true,
         true,
         {"back"},
         0,
         false},
        {"nothing to go back to closes", scheme + "://localhost", true, false, {}, 1, false},
        {"a scheme differing in case is no callback",
         "Orvane-Saltedge://localhost",
         false,
         false,
         {},
         0,
         false},
        {"any other page", "https://127.0.0.1/connect/start?token=t", false, false, {}, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        screen_->calls.clear();
        screen_->backAllowed = row.canGoBack;
        owner_->cancels = 0;
        // With an owner that answers, outcomes are sent to it and the screen shows no failure
        // alert.
        owner_->responds = true;
        owner_->finished = 0;
        owner_->failure.reset();
        auto viewModel = model(kThree, "https://127.0.0.1/connect/start?token=unused");
        // Shown long after the connection's attempt was stamped: a judged one counts as cancelled.
        clock_->setNow(behindRealTime().addingTimeInterval(3600));
        viewModel->startConnect();
        // Drops the "open" request of the start, so that the row lists just what the callback
        // caused.
        screen_->calls.clear();
        if (row.linkOpen)
            viewModel->didHandleRequestUrl("https://127.0.0.1/x/terms_of_service_general");
        viewModel->didHandleRequestUrl(row.url);
        // Compared before the run loop turns again, so these are the direct effects of the
        // address. A fetched connection may still add a close message afterwards, which is why
        // rows that fetch expect 0 cancels here.
        EXPECT_EQ(screen_->calls, row.screen);
        EXPECT_EQ(owner_->cancels, row.cancels);
        if (row.fetches) {
            EXPECT_TRUE(waitFor(
                [&] { return owner_->cancels > 0 || owner_->finished > 0 || owner_->failure; }));
        } else {
            // Runs what is pending, so that an unexpected fetch has a chance to show before the
            // count is checked.
            fnd::RunLoop::main().runUntilIdle();
            EXPECT_EQ(owner_->finished, 0);
        }
        // Holds for the fetching rows too, since the start lies an hour ahead of the attempt's
        // stamp.
        EXPECT_FALSE(viewModel->isSuccessFinished());
        // Going back leaves the mark set until the page's address is handled again; closing for
        // want of a page to go back to clears it. Of the two rows with an open document, the first
        // therefore expects true and the second false.
        EXPECT_EQ(viewModel->linkWasClicked(), row.linkOpen && row.canGoBack);
    }
}

// Moves the showing around the stamps of one fetched connection and asks both view models for
// their verdict, without a callback or a new fetch.
TEST_P(LoginViewModelTest, TheCancelAndSuccessTestsCompareWithTheLatestShowing) {
    const std::string id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    const auto connection = fetched(direct_, id);
    ASSERT_TRUE(connection);
    const auto saltedge =
        std::dynamic_pointer_cast<OVSaltedgeConnection>(connection->saltedgeConnection);
    // The optionals are dereferenced right below, so a missing attempt or stamp has to end the
    // test here.
    ASSERT_TRUE(saltedge && saltedge->lastAttempt() && saltedge->lastAttempt()->successAt() &&
                saltedge->lastAttempt()->updatedAt());
    const fnd::Date success = *saltedge->lastAttempt()->successAt();
    const fnd::Date updated = *saltedge->lastAttempt()->updatedAt();
    struct Row {
        const char* name;
        std::optional<fnd::Date> shownAt;  // none: never shown
        bool cancelled;
        bool succeeded;
    };
    // The order of the two stamps is not assumed, hence min and max: with stamps at 10 and 12 the
    // showings are at 9 and 13. The row at the exact update time fixes the boundary, since equal
    // times count as cancelled.
    const std::vector<Row> rows = {
        {"shown before both", std::min(success, updated).addingTimeInterval(-1), false, true},
        {"shown when the attempt was updated", updated, true, false},
        {"shown after", std::max(success, updated).addingTimeInterval(1), true, false},
        {"never shown", std::nullopt, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto viewModel = model(kThree, "https://127.0.0.1/connect/start?token=unused");
        // Without a call to startConnect there is no start date, and a connection then counts as
        // cancelled.
        if (row.shownAt) {
            clock_->setNow(*row.shownAt);
            viewModel->startConnect();
        }
        EXPECT_EQ(viewModel->isCancelDidPress(*connection), row.cancelled);
        EXPECT_EQ(viewModel->isSuccessFinishedConnection(*connection), row.succeeded);
        auto refresh = model<OBSaltedgeRefreshConnectionViewModel>(kThree, "https://127.0.0.1/x");
        if (row.shownAt)
            refresh->startConnect();
        // The refresh verdict is the plain opposite of the cancel test. Its start falls on the
        // same instant, because the clock has not moved since the row set it.
        EXPECT_EQ(refresh->isSuccessFinishedConnection(*connection), !row.cancelled);
    }
}

TEST_P(LoginViewModelTest, AConnectionOfAnotherBankIsRefusedAndNothingIsKept) {
    // The page of one bank comes back with the connection of another.
    const std::string other = connect(direct_, kThree);
    ASSERT_FALSE(other.empty());
    // Clears the first bank's connection from the provider, so that the check for it below tells
    // whether the refused callback stored one.
    direct_->cancelConnectBankWithBank(bankOf(kThree));
    auto viewModel = model("fakebank_oauth_xf", "https://127.0.0.1/connect/start?token=unused");
    viewModel->startConnect();
    screen_->calls.clear();
    // The id belongs to a connection of kThree, while the view model was made for the other bank.
    viewModel->didHandleRequestUrl(direct_->customUrlScheme() +
                                   "://localhost?connection_id=" + other);
    // The refusal comes after the fetch, so the alert has to be waited for. It reaches the screen
    // because the owner here does not answer for failures.
    ASSERT_TRUE(waitFor([&] { return screen_->alert != nullptr; }));
    EXPECT_FALSE(viewModel->isSuccessFinished());
    EXPECT_FALSE(screen_->alert->title());
    EXPECT_EQ(screen_->alert->message(),
              OBPartnersProviderError(Case::connectionNotFound).error().localizedDescription());
    ASSERT_EQ(screen_->alert->actions().size(), 1u);
    EXPECT_EQ(screen_->alert->actions().front()->title(), "Ok");
    EXPECT_FALSE(direct_->connectionWithBank(bankOf("fakebank_oauth_xf")));
    EXPECT_FALSE(direct_->connectionWithBank(bankOf(kThree)));
    OBLoginsDataManagerV2 logins(OVUserDefaults::standardUserDefaults(), "Saltedge");
    // The preferred banks are written on success, so an empty list shows that the refusal came
    // before that step.
    EXPECT_TRUE(logins.preferredBankCodes(profile_->primaryKey()).empty());
    // The activity ends before the alert appears.
    EXPECT_EQ(screen_->calls, (std::vector<std::string>{"stop", "activity", "idle", "alert"}));
    // "Ok" closes the page.
    screen_->alert->actions().front()->handler()(*screen_->alert->actions().front());
    // The failure alone sends no close message; the owner hears of it once the alert is answered.
    EXPECT_EQ(owner_->cancels, 1);
}

TEST_P(LoginViewModelTest, AnOAuthBankOpensOutsideWithTheActivityRunning) {
    // Taken from the provider's list and checked for isOAuth below, as startConnect chooses
    // between the page and the outside application by that flag.
    const auto oauth = listedBank(direct_, "fakebank_oauth_xf");
    ASSERT_TRUE(oauth);
    auto viewModel = std::make_shared<OBSaltedgeLoginViewModel>(
        oauth, "https://127.0.0.1/connect/start?token=t", manager_, direct_, owner_);
    viewModel->setLoginViewModelUIDelegate(screen_);
    EXPECT_TRUE(viewModel->bank()->isOAuth());
    viewModel->startConnect();
    // The whole list is compared, which also shows that the page itself was not asked to open the
    // address.
    EXPECT_EQ(screen_->calls, (std::vector<std::string>{
                                  "activity", "external https://127.0.0.1/connect/start?token=t"}));
}

// The callback is a good one and the start lies behind its stamp, so the absent profile is what
// turns the success into a failure.
TEST_P(LoginViewModelTest, TheBaseSuccessWithoutAnOpenProfileStoresNothing) {
    const std::string page = pageOf(direct_, kThree);
    auto viewModel = model(kThree, page);
    std::shared_ptr<OBSaltedgeBaseLoginViewModel> base = viewModel;
    base->setOpenProfileSource([] { return nullptr; });
    // Sends the failure to the owner, where its code can be read, instead of to an alert on the
    // screen.
    owner_->responds = true;
    rewindClock();
    viewModel->startConnect();
    viewModel->didHandleRequestUrl(follow(page));
    ASSERT_TRUE(waitFor([&] { return owner_->failure.has_value(); }));
    EXPECT_EQ(testing::codeOf(owner_->failure), int64_t(Case::connectionNotFound));
    EXPECT_FALSE(viewModel->isSuccessFinished());
    EXPECT_FALSE(direct_->connectionWithBank(bankOf(kThree)));
}

// Everything from the query or fragment on is dropped, which keeps tokens and connection ids out
// of the logged text. The path comes out percent-decoded, "%20" as a space, so the result is for
// reading and not for opening.
TEST_P(LoginViewModelTest, TheLoggedAddressHasNoQueryOrFragment) {
    EXPECT_EQ(OBSaltedgeBaseLoginViewModel::loggedUrl(
                  "https://h/connect%20x/start?token=secret#connection_id=1"),
              "https://h/connect x/start");
    EXPECT_EQ(
        OBSaltedgeBaseLoginViewModel::loggedUrl("orvane-saltedge://localhost#connection_id=2"),
        "orvane-saltedge://localhost");
}

// Each test above runs twice, once per store name.
INSTANTIATE_TEST_SUITE_P(Stores, LoginViewModelTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
