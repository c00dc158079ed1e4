#pragma once

// Test support for the reference-list screens (header only): the kit's test environment over a
// profile made from the application's template and opened as the open profile, and an opener
// screen in a navigation controller in the key window from which the lists are pushed as the
// transaction editor pushes them.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/core/model/Payee.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/lists/guides/GuideListViewController.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The screen the lists are opened from.
class OpenerScreen : public ViewController {
public:
    static constexpr const char* kClassName = "OpenerScreen";
    std::string className() const override { return kClassName; }
    // Runs on the segue about to be performed, as the opener's prepareForSegue would.
    std::function<void(ui::StoryboardSegue&)> prepare;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override {
        ViewController::prepareForSegue(segue, sender);
        if (prepare) {
            prepare(segue);
        }
    }
};

class GuidesTest : public UIKitTest {
protected:
    explicit GuidesTest(Measurer measurer = Measurer::FixedWidth,
                        const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        fnd::Sandbox::setRoot(folder_.path());
        OVUserDefaults::resetStandardUserDefaults();
    }

    void SetUp() override {
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        storageHooks_ = std::make_unique<ScopedStorageHooks>();
        JournalHooks journalHooks;
        journalHooks.cloud = cloud_;
        JournalHooks::setCurrent(journalHooks);
        ASSERT_TRUE(openTemplateProfile(profileKey));
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        ASSERT_TRUE(provider);
        model_.environment->provider = provider;
        payees = provider->getLogic<PayeeLogic>();
        classes = provider->getLogic<ClassTypeLogic>();
        ASSERT_TRUE(payees);
        ASSERT_TRUE(classes);
    }

    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        navigation.reset();
        opener.reset();
        window.reset();
        ui::testing::runUntilIdle();
        closeProfileAndSettle(provider);
        storageHooks_.reset();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    void showOpener() {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        opener = ui::create<OpenerScreen>();
        navigation = ui::create<ui::NavigationController>(opener);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        ui::testing::runUntilIdle();
    }

    // Legible colours for the drawn tests.
    void useDrawingColors() {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["placeholderColor"] = cg::Color(0.93, 0.94, 0.96, 1);
        current.colors["neutralValueColor"] = cg::Color(0.88, 0.91, 0.96, 1);
        current.colors["neutralSumTextColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.colors["popoverColor"] = cg::Color::white();
    }

    // Renders the key window and compares it with the golden of that name.
    void render(const std::string& name) {
        // The screens are clear over the theme's background picture, which the tab bar's
        // container draws in the program; white stands in for it here.
        window->setBackgroundColor(cg::Color::white());
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 1, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "guides" / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, std::filesystem::path(ORVANE_GUIDES_GOLDEN_DIR) / (name + ".png")));
    }

    // Stores a payee of that name through the logic; its key.
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        EXPECT_TRUE(payees->addObject(payee).ok());
        return payee;
    }

    // The list pushed by the segue, as the transaction editor opens it, loaded and shown.
    std::shared_ptr<GuideListViewController> openList(
        const std::string& segue,
        const std::function<void(GuideListViewController&)>& configure = nullptr) {
        if (!window) {
            showOpener();
        }
        opener->prepare = [&](ui::StoryboardSegue& performed) {
            auto list = std::dynamic_pointer_cast<GuideListViewController>(
                performed.destinationViewController());
            if (list && configure) {
                configure(*list);
            }
        };
        EXPECT_TRUE(opener->performSegueWithIdentifier(segue, nullptr));
        opener->prepare = nullptr;
        auto list =
            std::dynamic_pointer_cast<GuideListViewController>(navigation->topViewController());
        settle(list);
        return list;
    }

    // Runs the list's loads and what they start until quiet.
    void settle(const std::shared_ptr<GuideListViewController>& list) {
        for (int round = 0; round < 3; ++round) {
            if (list) {
                list->waitForLoads();
            }
            ui::testing::runUntilIdle();
        }
        if (window) {
            window->layoutIfNeeded();
        }
    }

    // The names the list shows, in order.
    static std::vector<std::string> rows(const GuideListViewController& list) {
        std::vector<std::string> names;
        for (const auto& item : list.itemsArray()) {
            names.push_back(item->name());
        }
        return names;
    }

    // The payees of the table, live or deleted, as "name key deleted".
    std::vector<std::string> storedPayees() {
        std::vector<std::string> stored;
        for (const auto& item : payees->getItems(true)) {
            stored.push_back(item->name() + (item->isDeleted() ? " deleted" : ""));
        }
        return stored;
    }

    std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<PayeeLogic> payees;
    std::shared_ptr<ClassTypeLogic> classes;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OpenerScreen> opener;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    fnd::testing::TemporaryFolder folder_;
    ScopedModelEnvironment model_;
    ProfileDatabaseHooks savedDatabaseHooks_;
    std::unique_ptr<ScopedStorageHooks> storageHooks_;
    std::shared_ptr<FakeCloudSending> cloud_ = std::make_shared<FakeCloudSending>();
};

}  // namespace orv::testing
