/*
 * Checks the model's flag handling for signed-out and signed-in users against a scripted client,
 * with no screen involved. Each test builds a model through makeModel(), sets the reply on the
 * client, and starts a request through run(), which waits on the main queue until the completion
 * comes. The results are then read from four places: the client's sent requests, the recorder's
 * calls, the saved flags, and the settings or the user itself.
 */
#include "app/features/privacy/mailing/MaillistSettingsViewModel.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/DispatchQueue.h"
#include "app/features/privacy/mailing/testing/MailingTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::MailingRecorder;
using testing::ScriptedMailingClient;

// The defaults are reset inside the sandbox's lifetime, after its set-up and before its tear-down,
// so one test's settings don't reach the next.
class MaillistModelTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }
    // A null user makes a signed-out model, because the function is set and its answer is final.
    // The save function notes the flags as they are at that moment, so later changes to the user
    // don't alter the record.
    std::shared_ptr<MaillistSettingsViewModel> makeModel(std::shared_ptr<OVCUser> user) {
        MaillistSettingsViewModel::Dependencies dependencies;
        dependencies.signedInUser = [user] { return user; };
        dependencies.saveUser = [this](const std::shared_ptr<OVCUser>& saved) {
            savedFlags.push_back({saved->tipsAndRecommendations(), saved->salesAndPromotions()});
        };
        dependencies.client = [this] { return client; };
        auto model = std::make_shared<MaillistSettingsViewModel>(dependencies);
        model->setUiDelegate(recorder);
        return model;
    }
    // Works for a completion that is called at once as well as for one that comes from the main
    // queue.
    void run(const std::function<void(std::function<void()>)>& call) {
        bool done = false;
        call([&done] { done = true; });
        ASSERT_TRUE(fnd::testing::runMainUntil([&done] { return done; }));
    }
    // The form in which the client records a request's flags; an empty dictionary stands for a
    // request without any.
    static fnd::Value::Dictionary flags(bool tips, bool sales) {
        return {{"TipsAndRecommendations", fnd::Value(tips)}, {"SalesAndPromotions", fnd::Value(sales)}};
    }

    std::shared_ptr<ScriptedMailingClient> client = std::make_shared<ScriptedMailingClient>();
    std::shared_ptr<MailingRecorder> recorder = std::make_shared<MailingRecorder>();
    std::vector<std::pair<bool, bool>> savedFlags;
};

TEST_F(MaillistModelTest, SignedOutTheSettingsHoldTheFlagsAndNothingIsSentOnAChange) {
    auto model = makeModel(nullptr);
    EXPECT_TRUE(model->isTipsAndRecommendationsEnabled());
    EXPECT_FALSE(model->isSalesAndPromotionsEnabled());
    // Both flags are moved away from their unset values, tips on and sales off, so each setter's
    // effect is visible.
    model->setIsSalesAndPromotionsEnabled(true);
    model->setIsTipsAndRecommendationsEnabled(false);
    EXPECT_TRUE(SettingsHandler::isSalesAndPromotionsEnabled());
    EXPECT_FALSE(SettingsHandler::isTipsAndRecommendationsEnabled());
    run([&](auto done) { model->updateUserIfNeeded(done); });
    EXPECT_TRUE(client->sent.empty());
    EXPECT_TRUE(savedFlags.empty());
}

TEST_F(MaillistModelTest, SignedOutOpeningReadsTheServersFlagsIntoTheSettings) {
    auto model = makeModel(nullptr);
    // The reply is the reverse of the unset settings, so the expectations below can hold only if
    // both flags were written.
    client->tips = false;
    client->sales = true;
    run([&](auto done) { model->checkParameters(done); });
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_TRUE(client->sent[0].empty()) << "the check asks without flags";
    EXPECT_FALSE(SettingsHandler::isTipsAndRecommendationsEnabled());
    EXPECT_TRUE(SettingsHandler::isSalesAndPromotionsEnabled());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(MaillistModelTest, SignedInAToggleIsSentWhenLeavingAndTheUserStored) {
    auto user = std::make_shared<OVCUser>();
    user->setTipsAndRecommendations(true);
    user->setSalesAndPromotions(false);
    auto model = makeModel(user);
    model->setIsSalesAndPromotionsEnabled(true);
    EXPECT_TRUE(client->sent.empty()) << "nothing is sent before leaving";
    EXPECT_FALSE(SettingsHandler::isSalesAndPromotionsEnabled());
    // The reply differs from the request on purpose: (true, true) is sent, (false, true) comes
    // back, and it is the second pair that must be in the user and in the save record.
    client->tips = false;
    client->sales = true;
    run([&](auto done) { model->updateUserIfNeeded(done); });
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0], flags(true, true));
    EXPECT_FALSE(user->tipsAndRecommendations()) << "the reply's flags are taken over";
    EXPECT_EQ(savedFlags, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

TEST_F(MaillistModelTest, SignedInTheCheckMarksTheUserSoLeavingSendsTheServersFlagsBack) {
    auto user = std::make_shared<OVCUser>();
    auto model = makeModel(user);
    client->tips = false;
    client->sales = true;
    run([&](auto done) { model->checkParameters(done); });
    EXPECT_TRUE(model->needUpdateUser());
    run([&](auto done) { model->updateUserIfNeeded(done); });
    // The first request is the check, the second the update carrying the flags that the check
    // brought. Only the update saves the user, hence one record.
    ASSERT_EQ(client->sent.size(), 2u);
    EXPECT_EQ(client->sent[1], flags(false, true));
    EXPECT_EQ(savedFlags.size(), 1u);
}

TEST_F(MaillistModelTest, AFailureShowsItsAlertAndKeepsTheLocalValues) {
    auto user = std::make_shared<OVCUser>();
    user->setTipsAndRecommendations(true);
    user->setSalesAndPromotions(false);
    auto model = makeModel(user);
    // While this error is set the replies fail, and its description is the text expected in the
    // alert.
    client->error = fnd::Error("Test", 1, {{fnd::kLocalizedDescriptionKey, fnd::Value("offline")}});
    run([&](auto done) { model->checkParameters(done); });
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop", "alert offline"}));
    EXPECT_TRUE(model->isTipsAndRecommendationsEnabled());
    EXPECT_FALSE(model->isSalesAndPromotionsEnabled());
    EXPECT_FALSE(model->needUpdateUser());
    model->setIsTipsAndRecommendationsEnabled(false);
    run([&](auto done) { model->updateUserIfNeeded(done); });
    EXPECT_TRUE(savedFlags.empty()) << "a failed update leaves the user unsaved";
    // The failed update left the user marked as changed, so calling again without a new toggle
    // still sends. The local flags are now both off, which gives (false, false).
    client->error.reset();
    client->tips = false;
    run([&](auto done) { model->updateUserIfNeeded(done); });
    EXPECT_EQ(client->sent.back(), flags(false, false));
    EXPECT_EQ(savedFlags.size(), 1u);
}

}  // namespace
}  // namespace orv
