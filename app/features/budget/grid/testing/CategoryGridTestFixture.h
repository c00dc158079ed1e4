/*
 * Gives each test its own profile under a temporary folder and a visible grid to work on. The
 * constructor redirects the file system, SetUp installs the hooks and opens and fills the profile,
 * and showHost then builds the screen when a test asks for it. TearDown goes the other way,
 * releasing the screen before the database it reads. Tests call settle() after an action so that
 * loads, main-thread callbacks and layout are done before they look at tiles.
 */
#pragma once

// Test support for the category grid (header only): the kit's test
// environment over a profile made from the application's template and
// opened as the open profile, and a host screen in a navigation controller
// in the key window that embeds the grid as a child filling its view.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/core/OVCategoryLogic.h"
#include "app/core/journal/JournalHooks.h"
#include "app/domain/ledger/budgets/DefaultCategorySource.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/core/model/Categories.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/grid/CategoryCollectionViewCell.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The screen that embeds the grid, as the editor's pickers do.
class GridHostScreen : public ViewController {
public:
    static constexpr const char* kClassName = "GridHostScreen";
    // Created together with the host, so tests and settle() can reach it before the host's view
    // has loaded.
    std::shared_ptr<CategoryCollectionViewController_v2> grid =
        ui::create<CategoryCollectionViewController_v2>();
    std::vector<std::shared_ptr<Categories>> picked;

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        navigationItem()->setTitle("Expense");
        // The grid becomes a child controller before its view is added, so that the view enters a
        // hierarchy whose controllers are already linked.
        addChildViewController(grid);
        grid->view()->setFrame(view()->bounds());
        grid->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
        view()->addSubview(grid->view());
        grid->setFlowType(Categories::kExpense);
        grid->setPickerAction([this](const std::shared_ptr<fnd::Object>& object) {
            // An object that is not a category is recorded as a null entry, so an unexpected pick
            // still shows in the count.
            picked.push_back(std::dynamic_pointer_cast<Categories>(object));
        });
    }
    std::string className() const override { return kClassName; }
};

class CategoryGridTest : public UIKitTest {
protected:
    explicit CategoryGridTest(Measurer measurer = Measurer::FixedWidth,
                              const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        // The root changes first and the defaults are reset after it, so that settings are not
        // carried over from another test's folder.
        fnd::Sandbox::setRoot(folder_.path());
        OVUserDefaults::resetStandardUserDefaults();
    }

    void SetUp() override {
        // The snapshot is taken before the next line can replace any hooks; TearDown puts exactly
        // this set back.
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        storageHooks_ = std::make_unique<ScopedStorageHooks>();
        JournalHooks journalHooks;
        // The fake takes the place of cloud sending, so changes made by a test stay in the
        // process.
        journalHooks.cloud = cloud_;
        JournalHooks::setCurrent(journalHooks);
        ASSERT_TRUE(openTemplateProfile(profileKey));
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        ASSERT_TRUE(provider);
        // The model environment needs the opened provider before the category tree is filled, so
        // that model code finds this test's profile as the open one.
        model_.environment->provider = provider;
        // A new profile's default category tree, from the bundled list.
        OVCategoryLogic::registerAsDefaultCategorySource();
        // Depends on the source registered just above, which supplies the default categories for
        // the new profile.
        CategoryProfileServices().fillNewDatabase(*provider);
        categories = provider->getLogic<CategoryLogic>();
        ASSERT_TRUE(categories);
    }

    void TearDown() override {
        if (window) {
            // Detaching the root controller lets go of the navigation stack, so the resets that
            // follow can really free the host and its grid.
            window->setRootViewController(nullptr);
        }
        host.reset();
        window.reset();
        // With host and window already null, this just drains the main-thread work still pending,
        // before the profile it might use is closed.
        settle();
        closeProfileAndSettle(provider);
        storageHooks_.reset();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
        // The source set up in SetUp is global, so it is cleared for the next test.
        DefaultCategorySource::setShared(nullptr);
    }

    // The host in a navigation controller in the key window, shown, the
    // grid's first load done.
    void showHost() {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        host = ui::create<GridHostScreen>();
        auto navigation = ui::create<ui::NavigationController>(host);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The shell is given the same window, so that code asking it for a window gets the one
        // under test.
        shell().setWindow(window);
        settle();
    }

    // Runs the grid's loads and what they start until quiet.
    void settle() {
        // One pass is not enough: a finished load posts its result to the main thread, and that
        // result can queue another load. The queue is waited on first in each round, then the
        // posted work runs.
        for (int round = 0; round < 4; ++round) {
            if (host) {
                host->grid->loadDataQueue()->waitUntilAllOperationsAreFinished();
            }
            ui::testing::runUntilIdle();
        }
        if (window) {
            // Forces layout at once, so that tile frames and cells match the data just loaded.
            window->layoutIfNeeded();
        }
    }

    std::shared_ptr<ui::CollectionView> collection() const { return host->grid->collectionView(); }

    // The index of the shown category of that name; -1 when none.
    int64_t indexOf(const std::string& name) const {
        // The list is taken once, so size and elements come from the same state. With duplicate
        // names the first match wins.
        const auto items = host->grid->categoryItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->name() == name) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }

    // Null when the collection has no cell for the item or the cell is of another class, so tests
    // must check it before use.
    std::shared_ptr<CategoryCollectionViewCell> tile(int64_t item) const {
        return std::dynamic_pointer_cast<CategoryCollectionViewCell>(
            collection()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
    }

    // The tile's frame in window coordinates.
    fnd::Rect tileFrame(int64_t item) const {
        // The brace form names the section first and the item second, so {0, 3} is the same path
        // as forItem(3, 0).
        auto attributes = collection()->layoutAttributesForItemAtIndexPath({0, item});
        // Without attributes for the item the result is an empty rectangle at the origin, not an
        // error.
        return attributes ? collection()->convertRectToView(attributes->frame, window.get())
                          : fnd::Rect();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& category : host->grid->categoryItems()) {
            list.push_back(category->name());
        }
        return list;
    }

    // A fresh key per test object keeps profiles apart.
    std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<GridHostScreen> host;

private:
    // Declared ahead of the other private members, so it is destroyed after them and the folder
    // outlasts the hooks and the model environment.
    fnd::testing::TemporaryFolder folder_;
    ScopedModelEnvironment model_;
    ProfileDatabaseHooks savedDatabaseHooks_;
    std::unique_ptr<ScopedStorageHooks> storageHooks_;
    std::shared_ptr<FakeCloudSending> cloud_ = std::make_shared<FakeCloudSending>();
};

}  // namespace orv::testing
