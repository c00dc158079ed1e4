/*
 * Checks the models behind the purposes' screens: which one the factory makes, the text of the
 * mail requests, and the cloud-sync actions with their error paths. One recorder is both delegate
 * and screen of a model, so a single list shows the order of activity, alerts and hand-overs. The
 * cloud-sync model runs on fake services that log into a second list, steps, and mostly answer
 * from a background queue. Tests of those actions therefore run the main queue until enough calls
 * have arrived before comparing.
 */
#include "app/features/privacy/consent/OVDataProtectionCloudSyncViewModel.h"
#include "app/features/privacy/consent/OVDataProtectionItemsViewModelFactory.h"
#include "app/features/privacy/consent/OVDataProtectionMailItemViewModel.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/features/privacy/consent/GDPRRequestActionMailModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// What the item models ask of their delegate and screen, in order.
class ItemRecorder : public OVDataProtectionItemViewModelDelegate, public BaseViewModelUIDelegate {
public:
    void dataProtectionItemViewModelFinish() override { calls.push_back("finish"); }
    void dataProtectionItemViewModelAccept() override { calls.push_back("accept"); }
    void dataProtectionItemViewModelCancel() override { calls.push_back("cancel"); }
    void dataProtectionItemViewModelShareFileAtURL(const std::filesystem::path& file) override {
        calls.push_back("share " + file.filename().string());
    }
    void dataProtectionItemViewModelRequestActionByMail(
        const std::shared_ptr<GDPRRequestActionMailModel>& mail) override {
        // The list gets only the word, which keeps comparisons simple; the mail itself is stored
        // for a closer look.
        calls.push_back("mail");
        mails.push_back(mail);
    }
    void baseViewModelUIDelegateStartActivity() override { calls.push_back("start"); }
    void baseViewModelUIDelegateStopActivity() override { calls.push_back("stop"); }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override {
        // A missing title or message is logged as empty text, so it shows up in the comparison
        // instead of ending the test.
        calls.push_back("alert " + alert->title().value_or("") + ": " + alert->message().value_or(""));
    }

    // Calls from both interfaces share this list, which lets a test see that "stop" comes before
    // the alert or the share.
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<GDPRRequestActionMailModel>> mails;
};

// Takes expected texts from the localized strings by key, so the checks don't depend on their
// wording.
std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

class ItemModelsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }

    // A cloud-sync model over a switch at `type` and iCloud data actions that answer at once
    // from another thread, as the iCloud manager does.
    std::shared_ptr<OVDataProtectionCloudSyncViewModel> cloudModel() {
        OVDataProtectionCloudSyncViewModel::Services services;
        // Read at each call rather than once, so a test can change the switch, and the model sees
        // its own change.
        services.serviceType = [this] { return serviceType; };
        services.setServiceType = [this](int64_t type, auto completion) {
            steps.push_back("switch to " + std::to_string(type));
            if (switchFails) {
                // Leaves serviceType as it was: a failed switch must look to the model like sync
                // that is still on.
                completion(false, fnd::Error("Test", 1, {{fnd::kLocalizedDescriptionKey, fnd::Value("switch failed")}}));
                return;
            }
            // Set before the answer, so that a deletion started from the completion already logs
            // the new value.
            serviceType = type;
            completion(true, std::nullopt);
        };
        services.downloadAll = [this](auto completion) {
            steps.push_back("download");
            // The outcome is copied on the calling thread, so the background block reads no
            // fixture field, and a test may change copyFile or failure once the call has returned.
            fnd::DispatchQueue::global().async([completion, file = copyFile, error = failure] {
                completion(file, error);
            });
        };
        services.deleteAll = [this](auto completion) {
            // Logs the switch as it stands at this moment, which tells whether sync was off before
            // the deletion began.
            steps.push_back("delete with sync " + std::to_string(serviceType));
            fnd::DispatchQueue::global().async([completion, error = failure] { completion(error); });
        };
        services.restrictDataAccess = [this](bool restrict, auto completion) {
            steps.push_back(restrict ? "restrict" : "unrestrict");
            fnd::DispatchQueue::global().async([completion, error = failure] { completion(error); });
        };
        auto model = std::make_shared<OVDataProtectionCloudSyncViewModel>(services);
        model->setDelegate(recorder);
        model->setUiDelegate(recorder);
        return model;
    }
    // The count includes everything since the list was last cleared. An action gives three calls
    // (start, stop and the outcome), so tests that don't clear it wait for 3, then 6, then 9.
    bool settled(size_t calls) {
        return fnd::testing::runMainUntil([&] { return recorder->calls.size() >= calls; });
    }

    // Type 1 is the one that the model switches off, to 0, before it touches data; other values
    // are left alone.
    int64_t serviceType = 0;
    bool switchFails = false;
    // With no file and no error, the fake download reports that there is nothing to copy.
    std::optional<std::filesystem::path> copyFile;
    std::optional<fnd::Error> failure;
    std::vector<std::string> steps;
    std::shared_ptr<ItemRecorder> recorder = std::make_shared<ItemRecorder>();
};

TEST_F(ItemModelsTest, TheFactoryMakesTheModelOfEachPurposeAndNoneOtherwise) {
    EXPECT_TRUE(std::dynamic_pointer_cast<OVDataProtectionAppAnaliticsViewModel>(
        OVDataProtectionItemsViewModelFactory::viewModelByType(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<OVDataProtectionCloudSyncViewModel>(
        OVDataProtectionItemsViewModelFactory::viewModelByType(1)));
    EXPECT_TRUE(std::dynamic_pointer_cast<OVDataProtectionOnlineBankingViewModel>(
        OVDataProtectionItemsViewModelFactory::viewModelByType(2)));
    // Types run from 0 to 2; just outside that range there is no model, so callers have to expect
    // null.
    EXPECT_EQ(OVDataProtectionItemsViewModelFactory::viewModelByType(3), nullptr);
    EXPECT_EQ(OVDataProtectionItemsViewModelFactory::viewModelByType(-1), nullptr);
    const auto banking = OVDataProtectionItemsViewModelFactory::viewModelByType(2);
    EXPECT_EQ(banking->navigationBarTitle(), text("DataProtectionOnlineBankingNavBarTitle"));
    EXPECT_EQ(banking->smallInfoText(), text("DataProtectionOnlineBankingCellDetails"));
    EXPECT_EQ(banking->supportedURLs().size(), 3u);
    EXPECT_EQ(OVDataProtectionItemsViewModelFactory::viewModelByType(0)->supportedURLs().size(), 2u);
}

TEST_F(ItemModelsTest, MailRequestsCarryTheirLinesAndEndAsEachPurposeDoes) {
    fnd::DateFormatter formatter;
    // The same pattern, a fixed locale and the default time zone rebuild the date line
    // independently of the device's regional format.
    formatter.setDateFormat("dd.MM.yyyy");
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setTimeZone(fnd::TimeZone::defaultTimeZone());
    const std::string today = formatter.stringFromDate(fnd::Date::now());
    // A fixed id passed straight to the constructors keeps these checks apart from the factory's
    // id source.
    const auto device = [] { return std::string("DEV-42"); };
    OVDataProtectionAppAnaliticsViewModel analytics(device);
    OVDataProtectionOnlineBankingViewModel banking(device);
    // The lines that both purposes share. The version is read from the bundle, with empty text if
    // the key is absent, so a new app version doesn't break the test.
    const std::string tail = "Consent_version: 1\nAppName: Orvane iOS\nAppVersion: " +
                             fnd::Bundle::mainBundle()
                                 .objectForInfoDictionaryKey("CFBundleShortVersionString")
                                 .stringOr({}) +
                             "\nDeviceId: DEV-42";
    // Type 6 asks for a copy, 8 raises an objection and 7, below, a restriction. The analytics
    // text ends right after the device id, whereas the banking text ends with one more line break.
    EXPECT_EQ(analytics.requestDataForActionType(6), "Action: copy\nAction_date: " + today +
                                                         "\nConsent_type: app_analytic\n" + tail);
    EXPECT_EQ(banking.requestDataForActionType(8), "Action: objection\nAction_date: " + today +
                                                       "\nConsent_type: online_banking\n" + tail +
                                                       "\n");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with these words.
    EXPECT_EQ(banking.requestDataForActionType(7).rfind("Action: restriction\n", 0), 0u);
    // Type 0 has no action name, so the Action line is left out and the text starts with the date.
    EXPECT_EQ(banking.requestDataForActionType(0).rfind("Action_date: ", 0), 0u);
}

TEST_F(ItemModelsTest, EveryMailActionHandsOverACopyRequest) {
    auto model = std::make_shared<OVDataProtectionOnlineBankingViewModel>([] { return "D"; });
    model->setDelegate(recorder);
    model->getCopy();
    model->restrictProcessing();
    model->deleteData();
    ASSERT_EQ(recorder->mails.size(), 3u);
    // The opening is the copy text for all three requests; only the Action line further down tells
    // them apart.
    const std::string first = text("GDPREmailGetCopyText") + "\n\n";
    const char* actions[] = {"Action: copy\n", "Action: restriction\n", "Action: objection\n"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& mail = recorder->mails[i];
        EXPECT_EQ(mail->messageBody.rfind(first, 0), 0u) << i;
        EXPECT_NE(mail->messageBody.find(actions[i]), std::string::npos) << i;
        ASSERT_TRUE(mail->successCompletionBlock);
        // This is the block that the coordinator runs after a mail was sent, so each request has
        // to bring one that can be called.
        mail->successCompletionBlock();
    }
}

TEST_F(ItemModelsTest, AcceptingRecordsTheConsentAndTellsTheDelegateAtOnce) {
    auto model = OVDataProtectionItemsViewModelFactory::viewModelByType(0);
    model->setDelegate(recorder);
    model->accept();
    // Compared without running the main queue: the delegate is told before accept() returns.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"accept"}));
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().integerForKey(
                  "Flurry App Analytic_Accept_Version"),
              1);
    model->cancel();
    model->close();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"accept", "cancel", "finish"}));
}

TEST_F(ItemModelsTest, RemovalSwitchesiCloudSyncOffFirstOnlyWhenItIsActive) {
    struct Case {
        int64_t service;
        std::vector<std::string> steps;
    };
    // Only service 1 needs the extra step. Its deletion logs "sync 0", which proves that the
    // switch had finished by then; service 2 stays at 2 throughout.
    const std::vector<Case> cases = {
        {1, {"switch to 0", "delete with sync 0"}},
        {0, {"delete with sync 0"}},
        {2, {"delete with sync 2"}},
    };
    for (const auto& c : cases) {
        // Both lists start empty for each case, otherwise settled(3) would be met by the calls of
        // the case before.
        steps.clear();
        recorder->calls.clear();
        serviceType = c.service;
        auto model = cloudModel();
        model->deleteData();
        ASSERT_TRUE(settled(3));
        EXPECT_EQ(steps, c.steps) << c.service;
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop",
                                                             "alert " + text("Success") +
                                                                 ": Removed"}));
    }
}

TEST_F(ItemModelsTest, AFailedSwitchOffStopsBeforeAnyDataIsTouched) {
    serviceType = 1;
    switchFails = true;
    auto model = cloudModel();
    model->restrictProcessing();
    ASSERT_TRUE(settled(3));
    // No "restrict" follows: the data action waits for the switch and is given up when that fails.
    EXPECT_EQ(steps, (std::vector<std::string>{"switch to 0"}));
    // The activity still ends before the error shows, so a failure can't leave the screen busy.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop",
                                                         "alert " + text("ErrorDialogTitle") +
                                                             ": switch failed"}));
    // The flag follows the outcome of the request, not the attempt.
    EXPECT_FALSE(SettingsHandler::isiCloudDataRestricted());
}

TEST_F(ItemModelsTest, RestrictingAndLiftingKeepTheFlagOnlyOnSuccess) {
    auto model = cloudModel();
    model->restrictProcessing();
    ASSERT_TRUE(settled(3));
    EXPECT_TRUE(SettingsHandler::isiCloudDataRestricted());
    EXPECT_EQ(recorder->calls.back(), "alert " + text("Success") + ": Restricted");
    bool reported = false;
    model->requestRestrictionDataAccessWithCompletionHandler(
        [&](bool restricted, const std::string& title) {
            reported = restricted;
            EXPECT_EQ(title, text("GDPRDataRequestDialogTitle"));
        });
    // The handler has run by the time the method returns, which is also why it may capture a local
    // by reference.
    EXPECT_TRUE(reported);

    failure = fnd::Error("Test", 2, {{fnd::kLocalizedDescriptionKey, fnd::Value("offline")}});
    model->unrestrictProcessing();
    ASSERT_TRUE(settled(6));
    // Lifting failed, so the data still counts as restricted; clearing the flag here would
    // disagree with the service.
    EXPECT_TRUE(SettingsHandler::isiCloudDataRestricted());
    EXPECT_EQ(recorder->calls.back(), "alert " + text("ErrorDialogTitle") + ": offline");

    failure.reset();
    model->unrestrictProcessing();
    ASSERT_TRUE(settled(9));
    EXPECT_FALSE(SettingsHandler::isiCloudDataRestricted());
    EXPECT_EQ(recorder->calls.back(), "alert " + text("Success") + ": Unrestricted");
    // The variable is still true from the first query, so a false afterwards proves that the
    // handler ran and wrote it.
    model->requestRestrictionDataAccessWithCompletionHandler(
        [&](bool restricted, const std::string&) { reported = restricted; });
    EXPECT_FALSE(reported);
}

TEST_F(ItemModelsTest, ACopyIsSharedAndNoRecordsSayEmpty) {
    auto model = cloudModel();
    // The model only passes the path on and the recorder logs just its file name, so the test
    // needs no real archive.
    copyFile = std::filesystem::path("/tmp/CloudKitGDPR/iCloud.zip");
    model->getCopy();
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop", "share iCloud.zip"}));
    recorder->calls.clear();
    // Neither file nor error is a success with nothing to share: the user gets an alert under the
    // Success title and no share sheet.
    copyFile.reset();
    model->getCopy();
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop",
                                                         "alert " + text("Success") + ": " +
                                                             text("EmptyTitle")}));
}

TEST_F(ItemModelsTest, AnAnswerAfterTheModelWentIsDropped) {
    auto model = cloudModel();
    model->getCopy();
    // Drops the test's only reference while the answer may still be on its way; the pending
    // completion must not call the recorder through the model.
    model.reset();
    // The condition is never true, so the main queue runs for the full 0.3 and a late answer gets
    // its chance to arrive.
    fnd::testing::runMainUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start"}));
}

}  // namespace
}  // namespace orv
