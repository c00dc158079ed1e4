/*
 * Runs the cloud-data flow through its screens: rows are tapped by identifier, alerts are
 * answered, and the tests check which screen is on top and what was asked of the services and the
 * network. The fixture holds the coordinator, its navigation and the recorded services; a test
 * sets up replies and the sign-in or password hooks before the flow reaches them. Steps that
 * depend on a reply are waited for with settle on a condition, the others with runUntilIdle. Later
 * tests read back a shared zip, fetch files from a loopback server and check how bytes become
 * text.
 */
#include "app/features/privacy/dsr/OVSyncGDPRCoordinator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/features/privacy/dsr/OVSDataSubjectRightsActivityItemProvider.h"
#include "app/features/privacy/dsr/OVSyncGDPRScreens.h"
#include "app/features/privacy/dsr/testing/CloudDataTesting.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Work's key sorts before Home's, as 0 comes before 6. The copy test relies on this when it
// expects Work in row 0, although Home comes first in the reply.
constexpr const char* kFlowHomeKey = "6B29FC40-CA47-1067-B31D-00DD010662DA";
constexpr const char* kFlowWorkKey = "0F8FAD5B-D9CB-469F-A165-70867728950E";

std::string localized(const char* key) { return InterfaceLanguage::localizedString(key); }

class CloudDataCoordinatorTest : public testing::CloudDataFlowTest {
protected:
    // Starts the flow and taps through to the cloud screen. The result is null when the tap led
    // elsewhere, for example to the sign-in alert, so callers assert it before use.
    std::shared_ptr<OVSyncGDPRProfilesDataViewController> openCloudScreen() {
        coordinator->start();
        ui::testing::runUntilIdle();
        EXPECT_TRUE(ui::testing::tap("cloudData.orvane"));
        ui::testing::runUntilIdle();
        return std::dynamic_pointer_cast<OVSyncGDPRProfilesDataViewController>(navigation->topViewController());
    }
    // No alert and an alert without a message both read as none.
    std::optional<std::string> alertMessage() const {
        const auto alert = ui::testing::presentedAlert();
        return alert ? alert->message() : std::nullopt;
    }
    // The requests' actions in the order they were sent, so a test can compare count, kind and
    // order at once.
    std::vector<std::string> sentActions() const {
        std::vector<std::string> actions;
        for (const auto& parameters : recorded.client->sent()) {
            actions.push_back(parameters.at("Action").stringOr(""));
        }
        return actions;
    }
};

TEST_F(CloudDataCoordinatorTest, ASignedOutUserSignsInFirstAndTheCloudScreenOpensAfterIt) {
    recorded.signedIn = false;
    auto signIn = std::make_shared<testing::RecordingSignIn>();
    // Set before the tap on the login button, because the coordinator looks the flow up at that
    // moment and only logs when there is none.
    OVSyncGDPRSignIn::setShared(signIn);
    coordinator->start();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<OVSyncGDPRDataViewController>(navigation->topViewController()));
    ASSERT_TRUE(ui::testing::tap("cloudData.orvane"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(alertMessage(), localized("AWSNeedAuthorization"));
    ASSERT_TRUE(ui::testing::tapAlertButton(localized("LoginButtonTitle")));
    EXPECT_EQ(signIn->shown, 1);
    // Asking for sign-in pushes nothing by itself; the data screen stays on top until the success
    // callback runs.
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSyncGDPRDataViewController>(navigation->topViewController()));
    // Changed before the callback, so the cloud screen opens for a user who is already signed in.
    recorded.signedIn = true;
    ASSERT_TRUE(signIn->succeed);
    // This is the callback the coordinator passed in, and it pushes the cloud screen.
    signIn->succeed();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSyncGDPRProfilesDataViewController>(navigation->topViewController()));
    EXPECT_TRUE(recorded.client->sent().empty()) << "opening the screen asks nothing yet";
}

TEST_F(CloudDataCoordinatorTest, TheCopyListsItsProfilesAndAProtectedOneOpensAfterItsLocalPassword) {
    auto local = UserAccount::create();
    ASSERT_TRUE(local->setPassword("1234"));
    auto services = recorded.services();
    // Home is the one key with a profile on this device, and that profile has a password. Work
    // finds none, so its row is unprotected and opens at once.
    services.localProfiles = [local](const std::string& key) {
        return key == kFlowHomeKey ? local : nullptr;
    };
    OVSyncGDPRServices::setShared(services);
    auto check = std::make_shared<testing::RecordingPasswordCheck>();
    ProfilePasswordCheck::setShared(check);
    const auto screen = openCloudScreen();
    ASSERT_TRUE(screen);

    // A failed request, then an empty copy, each back at the hint; the second without an alert.
    ASSERT_TRUE(ui::testing::tap("cloudData.copyLink"));
    // No reply has been set yet, so this first request fails: the model returns to state 0 and an
    // alert is up.
    ASSERT_TRUE(settle([&] { return screen->viewModel()->state() == 0 && alertMessage(); }));
    ASSERT_TRUE(ui::testing::tapAlertButton(localized("OkButtonTitle")));
    recorded.client->answer(testing::copyReplyWithProfiles({}));
    ASSERT_TRUE(ui::testing::tap("cloudData.copyLink"));
    // State 0 also holds before the second request goes out, so the count of two is what shows it
    // was made.
    ASSERT_TRUE(settle([&] { return recorded.client->sent().size() == 2 && screen->viewModel()->state() == 0; }));
    EXPECT_FALSE(alertMessage());
    // The link row is still there after an empty copy, which is what lets the third tap ask again.
    EXPECT_TRUE(screen->pathOfRow("cloudData.copyLink"));

    recorded.client->answer(testing::copyReplyWithProfiles({{kFlowHomeKey, "Home"}, {kFlowWorkKey, "Work"}}));
    ASSERT_TRUE(ui::testing::tap("cloudData.copyLink"));
    ASSERT_TRUE(settle([&] { return screen->viewModel()->state() == 2; }));
    EXPECT_EQ(sentActions(), (std::vector<std::string>{"Copy", "Copy", "Copy"}));
    const auto rows = screen->viewModel()->profileRows();
    ASSERT_EQ(rows.size(), 2u);
    // Groups in the order of the keys.
    EXPECT_EQ(rows[0].title, "Work");
    EXPECT_FALSE(rows[0].isProtected);
    EXPECT_EQ(rows[1].title, "Home");
    EXPECT_TRUE(rows[1].isProtected);
    // With profiles listed, state 2, their rows take the place of the link to ask for a copy.
    EXPECT_FALSE(screen->pathOfRow("cloudData.copyLink"));

    ASSERT_TRUE(ui::testing::tap("cloudData.profile.0"));
    ui::testing::runUntilIdle();
    auto files = std::dynamic_pointer_cast<OVGDPRFilesListViewController>(navigation->topViewController());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->viewModel()->title(), "Work");
    // Popped without animation so that the cloud screen is back on top for the next tap.
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    ASSERT_TRUE(ui::testing::tap("cloudData.profile.1"));
    ui::testing::runUntilIdle();
    ASSERT_EQ(check->asked.size(), 1u);
    EXPECT_EQ(check->asked[0], local) << "this device's profile, whose password it holds";
    // The check was asked, yet the files are still closed: presentDetatilsForGroup waits for the
    // success callback below.
    EXPECT_EQ(navigation->topViewController(), screen);
    check->succeed();
    ui::testing::runUntilIdle();
    files = std::dynamic_pointer_cast<OVGDPRFilesListViewController>(navigation->topViewController());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->viewModel()->title(), "Home");
}

TEST_F(CloudDataCoordinatorTest, DeletionSwitchesTheActiveSyncOffFirstThenSignsOutAndReturnsToTheOpener) {
    // A service other than 0 stands for a sync that is switched on, which adds the second question
    // about disabling it. The failed deletion below starts from 0 and goes from the first alert
    // straight to the request.
    recorded.service = 2;
    const auto screen = openCloudScreen();
    ASSERT_TRUE(screen);
    // Walks through both alerts up to the disable question and leaves it open, so that one pass
    // can cancel it and the next confirm it.
    const auto remove = [&] {
        EXPECT_TRUE(ui::testing::tap("cloudData.request"));
        ui::testing::runUntilIdle();
        EXPECT_EQ(alertMessage(), localized("GDPRDataRequestDialogTitle"));
        EXPECT_TRUE(ui::testing::tapAlertButton(localized("RemoveButtonTitle")));
        EXPECT_EQ(alertMessage(), localized("GDPRDisableSyncMessage"));
    };
    // Cancelling keeps everything.
    remove();
    ASSERT_TRUE(ui::testing::tapAlertButton(localized("CancelButtonTitle")));
    EXPECT_TRUE(recorded.calls.empty());
    EXPECT_TRUE(recorded.client->sent().empty());

    // The cancelled pass sent nothing, so this reply goes to the one deletion request that
    // follows.
    recorded.client->answer(R"({"Status": 0, "Error": null, "Response": {}})");
    remove();
    ASSERT_TRUE(ui::testing::tapAlertButton(localized("GDPRDisableSyncButton")));
    ASSERT_TRUE(settle([&] { return navigation->topViewController() == opener; }));
    // The order is part of the check: the service goes to 0 before the sign-out. Service calls and
    // network requests are recorded in separate lists, so the Delete is compared on its own.
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"service 0", "signOut"}));
    EXPECT_EQ(sentActions(), (std::vector<std::string>{"Delete"}));
    EXPECT_FALSE(recorded.signedIn);
}

TEST_F(CloudDataCoordinatorTest, AFailedDeletionKeepsTheUserSignedInAndShowsTheHintAgain) {
    recorded.service = 0;
    const auto screen = openCloudScreen();
    ASSERT_TRUE(screen);
    // The request itself gets through and the reply reports the failure: Status 1 with an Error,
    // against Status 0 with a Response in the successful deletion.
    recorded.client->answer(R"({"Status": 1, "Response": null, "Error": {"ErrorType": "Sync/UserNotFound", "Message": "gone"}})");
    ASSERT_TRUE(ui::testing::tap("cloudData.request"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton(localized("RemoveButtonTitle")));
    ASSERT_TRUE(settle([&] { return alertMessage().has_value(); }));
    EXPECT_TRUE(recorded.calls.empty()) << "neither a switch nor a sign-out";
    EXPECT_TRUE(recorded.signedIn);
    // From here on the screen must look as it did before the request: state 0, no progress text,
    // the request button back in the bar and the copy link listed, so the user can try again.
    EXPECT_EQ(screen->viewModel()->state(), 0);
    EXPECT_TRUE(screen->progressLabel()->isHidden());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->requestButton());
    EXPECT_TRUE(screen->pathOfRow("cloudData.copyLink"));
}

TEST_F(CloudDataCoordinatorTest, AProfileSharesAsAZipOfItsFilesAnchoredAtTheBarOnAPad) {
    // Set before sharing, because shareWithItem reads the environment to choose the popover.
    setEnvironment(ui::Environment::pad());
    OVDataSubjectRightsAPIData api;
    api.initWithJSON(*OVJSON::jsonWithJSONString(
        std::string(R"({")") + kFlowHomeKey + R"(": {"Name": "Home", "EncryptedFiles": [{"FileUID": "u/a.csv"}]}})").value());
    const auto copy = std::make_shared<OVSDataSubjectRightsData>(api, BaseProvider::tmpPath() / "copy", nullptr);
    const auto home = copy->groups().at(0);
    std::filesystem::create_directories(home->groupDirectoryURL());
    std::ofstream(home->groupDirectoryURL() / "a.csv") << "date;amount\n";
    // The record carries no URL, so the file is written by hand and set as the item's local copy;
    // the archive then has something to pack without a fetch.
    home->items()[0]->setLocalURL(home->groupDirectoryURL() / "a.csv");

    coordinator->start();
    ui::testing::runUntilIdle();
    const auto sheet = coordinator->shareWithItem(home);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->placeholderItems().size(), 1u);
    // At this point the sheet holds just the name; the archive does not have to exist yet.
    EXPECT_NE(sheet->placeholderItems()[0].value.find("Home.zip"), std::string::npos);
    const auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), navigation->navigationBar());
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Down);

    // Performing an activity makes the sheet ask the provider for the real item, and that is when
    // the zip is built.
    const auto delivered = sheet->performActivity(ui::kActivityTypeSaveToFiles);
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->items.size(), 1u);
    ASSERT_EQ(delivered->items[0].kind, ui::ActivityItem::Kind::FileURL);
    std::string path = delivered->items[0].value.substr(std::string("file://").size());
    const auto entries = testing::zipEntriesByPython(path);
    ASSERT_TRUE(entries) << path;
    // The profile's name is the folder inside the zip, so a.csv of Home is stored as Home/a.csv.
    // Comparing whole maps also rules out extra entries.
    EXPECT_EQ(*entries, (std::map<std::string, std::string>{{"Home/a.csv", "date;amount\n"}}));
}

TEST_F(CloudDataCoordinatorTest, TheICloudRowsSheetFollowsTheRestriction) {
    coordinator->start();
    ui::testing::runUntilIdle();
    // While restricted, the sheet offers lifting the restriction or cancelling; otherwise it
    // offers removal, restriction and a copy. The lists are compared in order, so moving a button
    // fails the test too.
    struct Case {
        bool restricted;
        std::vector<std::string> buttons;
    } cases[] = {
        {true, {localized("Unrestrict"), localized("CancelButtonTitle")}},
        {false,
         {localized("CancelButtonTitle"), localized("RemoveButtonTitle"),
          localized("DataProtectionRestrictProcessingButtonTitle"), localized("GetCopyButtonTitle")}},
    };
    for (const auto& c : cases) {
        // Changed between taps with the same screen open, so the sheet has to follow the setting
        // as it is at the tap.
        SettingsHandler::setiCloudDataRestricted(c.restricted);
        ASSERT_TRUE(ui::testing::tap("cloudData.icloud"));
        ui::testing::runUntilIdle();
        const auto sheet = ui::testing::presentedAlert();
        ASSERT_TRUE(sheet) << c.restricted;
        EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
        EXPECT_EQ(sheet->message(), localized("GDPRDataRequestDialogTitle"));
        std::vector<std::string> buttons;
        for (const auto& action : sheet->actions()) buttons.push_back(action->title());
        EXPECT_EQ(buttons, c.buttons) << c.restricted;
        // Cancel is in both lists, so this closes either sheet and leaves the row free for the
        // next tap.
        ASSERT_TRUE(ui::testing::tapAlertButton(localized("CancelButtonTitle")));
    }
    // The setting is static and not held by this test's objects, so it is put back for whatever
    // runs next.
    SettingsHandler::setiCloudDataRestricted(false);
}

TEST_F(CloudDataCoordinatorTest, AFileNotHereIsFetchedBeforeItsPreviewAndAFailedFetchShowsItsError) {
    // Serves a.csv and answers 404 to every other path, which makes b.csv the fetch that fails.
    fnd::testing::LoopbackHTTPServer server([](const std::string& target) {
        if (target == "/a.csv") return fnd::testing::LoopbackHTTPServer::Reply{200, "date;amount\n2026-01-02;5\n"};
        return fnd::testing::LoopbackHTTPServer::Reply{404, "<Error><Code>NoSuchKey</Code></Error>"};
    });
    OVDataSubjectRightsAPIData api;
    api.initWithJSON(*OVJSON::jsonWithJSONString(
        std::string(R"({")") + kFlowHomeKey + R"(": {"Name": "Home", "EncryptedFiles": [{"FileUID": "u/a.csv", "URL": ")" +
        server.baseURL() + R"(/a.csv"}, {"FileUID": "u/b.csv", "URL": ")" + server.baseURL() + R"(/b.csv"}]}})").value());
    const auto copy = std::make_shared<OVSDataSubjectRightsData>(api, BaseProvider::tmpPath() / "copy", nullptr);
    coordinator->start();
    // Goes straight to the list of files, past the cloud screen and its request for a copy.
    coordinator->presentDetatilsForGroup(copy->groups().at(0));
    ui::testing::runUntilIdle();
    const auto files = std::dynamic_pointer_cast<OVGDPRFilesListViewController>(navigation->topViewController());
    ASSERT_TRUE(files);

    ASSERT_TRUE(ui::testing::tap("files.row.0"));
    // The preview is pushed after the fetch has ended, so the test waits for the top screen to
    // change.
    ASSERT_TRUE(settle([&] {
        return std::dynamic_pointer_cast<OVGDPRFilePreviewViewController>(navigation->topViewController()) != nullptr;
    }));
    const auto preview = std::dynamic_pointer_cast<OVGDPRFilePreviewViewController>(navigation->topViewController());
    // The text may be filled in after the screen appears, so it is waited for separately.
    ASSERT_TRUE(settle([&] { return !preview->textView()->text().empty(); }));
    EXPECT_EQ(preview->textView()->text(), "date;amount\n2026-01-02;5\n");
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    ASSERT_TRUE(ui::testing::tap("files.row.1"));
    ASSERT_TRUE(settle([&] { return alertMessage().has_value(); }));
    // A failed fetch leaves the list on top with its activity stopped, and pushes no preview.
    EXPECT_EQ(navigation->topViewController(), files);
    EXPECT_FALSE(files->activityIndicator()->isAnimating());
    // One request for each tapped file, in the order of the taps; opening the list fetched
    // nothing.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/a.csv", "/b.csv"}));
}

TEST(CloudDataPreviewTest, AFileReadsAsUTF8ASCIIOrWindows1251AndOtherwiseAsNoText) {
    // This test has no flow fixture, so it sets up the folder behind tmpPath itself and removes it
    // at the end.
    fnd::testing::SandboxFolder sandbox;
    sandbox.setUpFolder();
    // The Windows-1251 case cannot pass as UTF-8: CF opens a two-byte sequence, but the F0 after
    // it is not a continuation byte, so the bytes fall to the single-byte reading and give Привет.
    // The binary case needs its explicit length of 19. Without it the string would stop at the
    // first NUL, after 15 characters, and be plain ASCII text instead of a file holding a NUL. An
    // empty file gives no text, as opposed to an empty string.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"ascii", "date;amount\n2026-01-02;12.50\n", "date;amount\n2026-01-02;12.50\n"},
        {"utf-8", "Привет, 日本\n", "Привет, 日本\n"},
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2;100\n", "Привет;100\n"},
        {"empty", "", std::nullopt},
        {"binary", std::string("SQLite format 3\0\x10\x00", 19), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = BaseProvider::tmpPath() / (std::string(c.what) + ".txt");
        // Binary mode keeps the bytes as listed, with no newline translation. The temporary stream
        // closes at the end of the statement, so the file is complete before it is read.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(OVGDPRFilePreviewViewModel::textOfFile(file), c.text) << c.what;
    }
    // A file not fetched has no text either.
    auto item = std::make_shared<OVSDataSubjectRightsItem>("a.csv", nullptr);
    EXPECT_FALSE(OVGDPRFilePreviewViewModel(item).fileContent());
    sandbox.tearDownFolder();
}

}  // namespace
}  // namespace orv
