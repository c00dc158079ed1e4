/*
 * Tests the icon picker from the icon set file up to the drawn screen. The first tests feed
 * hand-made dictionaries to the static parsers; the fixture tests push the real screen, drive it
 * with taps and long presses, and compare its sections with the grid, the image files and the
 * journal table. Rendering runs on the loader's queue and answers on the main queue, so a test has
 * to settle both before it looks at a cell. Separate fixtures repeat the setup for a tablet and
 * for a drawn reference picture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/AccountProfileServices.h"
#include "app/features/lists/guides/IconManagerLoader.h"
#include "app/features/lists/guides/IconManagerSectionHeader.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/features/lists/guides/SimpleImageCollectionViewCell.h"
#include "app/features/lists/guides/testing/GuidesTestFixture.h"
#include "app/core/storage/Statement.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Wraps plain integers as entries, so that a list can be compared directly with what
// iconsOfSection returns.
std::vector<IconEntry> numbers(std::initializer_list<int64_t> list) {
    return {list.begin(), list.end()};
}

// A section dictionary of the icon set with the given integer keys.
fnd::Value sectionWith(std::initializer_list<std::pair<const char*, int64_t>> keys) {
    // Sets just the keys it is given, which lets a case leave out one end of a range. The title
    // key is fixed, and a later test looks up its translation.
    fnd::Value section = fnd::Value::dictionary({});
    section["title"] = fnd::Value(std::string("GuideImagesMoney"));
    for (const auto& [key, value] : keys) {
        section[key] = fnd::Value::integer(value);
    }
    return section;
}

// A square picture of one colour.
cg::ImagePtr iconPicture(const cg::Color& color, double side = 160) {
    // At 160 a side the picture is larger than the 30-point icon, so rendering it has to scale it
    // down.
    auto context = cg::Context::createBitmap({side, side}, 1, true);
    context->setFillColor(color);
    context->fillRect({0, 0, side, side});
    return context->makeImage();
}

// MARK: - the icon set file

TEST(IconSetTest, ASectionsIconsAreItsValidRangesInKeyOrder) {
    struct Case {
        const char* name;
        fnd::Value section;
        std::vector<IconEntry> icons;
    };
    // The case with four ranges shows that they are joined as they come, neither sorted nor
    // merged: 7 to 8, 2 to 2, 20 to 21 and 5 to 5 give 7, 8, 2, 20, 21, 5.
    const std::vector<Case> cases = {
        {"second range reversed", sectionWith({{"startNumber", 1}, {"endNumber", 3},
                                               {"startNumber1", 10}, {"endNumber1", 9}}),
         numbers({1, 2, 3})},
        {"all four in order",
         sectionWith({{"startNumber", 7}, {"endNumber", 8}, {"startNumber1", 2}, {"endNumber1", 2},
                      {"startNumber2", 20}, {"endNumber2", 21}, {"startNumber3", 5},
                      {"endNumber3", 5}}),
         numbers({7, 8, 2, 20, 21, 5})},
        {"missing first range", sectionWith({{"startNumber2", 4}, {"endNumber2", 5}}),
         numbers({4, 5})},
        {"missing end", sectionWith({{"startNumber", 4}}), {}},
        {"start 0", sectionWith({{"startNumber", 0}, {"endNumber", 3}}), {}},
        {"negative start", sectionWith({{"startNumber", -2}, {"endNumber", 1}}), {}},
        {"one icon", sectionWith({{"startNumber", 455}, {"endNumber", 455}}), numbers({455})},
        {"a fifth suffix is not read", sectionWith({{"startNumber4", 1}, {"endNumber4", 2}}), {}},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure, which otherwise would not tell which row of the table
        // it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IconManagerViewController::iconsOfSection(c.section), c.icons);
    }
}

TEST(IconSetTest, OnlyAnArrayOfDictionariesGivesSections) {
    // A dictionary at the root is a valid value of the wrong shape and gives no sections.
    EXPECT_TRUE(IconManagerViewController::sectionsOfIconSet(fnd::Value::dictionary({})).empty());
    // The string stands between two dictionaries, so the test also shows that the walk goes on
    // after it: three elements, two sections.
    fnd::Value root = fnd::Value::array(
        {sectionWith({{"startNumber", 1}, {"endNumber", 2}}), fnd::Value(std::string("stray")),
         sectionWith({{"startNumber", 9}, {"endNumber", 9}})});
    const auto sections = IconManagerViewController::sectionsOfIconSet(root);
    // Fatal on a mismatch, because the lines below index the list.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, localizedText("GuideImagesMoney"));
    EXPECT_EQ(sections[0].icons, numbers({1, 2}));
    EXPECT_EQ(sections[1].icons, numbers({9}));
    EXPECT_FALSE(sections[0].isCustom);
}

// MARK: - the screen

class IconManagerTest : public testing::GuidesTest {
protected:
    using testing::GuidesTest::GuidesTest;

    // The base setup comes first, as the steps after it build on the fixture. Photo access is
    // scripted as granted, so the Add tests do not depend on a permission answer.
    void SetUp() override {
        testing::GuidesTest::SetUp();
        AccountProfileServices::registerWithProfileDatabases();
        ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
        showOpener();
    }

    std::shared_ptr<IconManagerViewController> openIcons() {
        auto made = ControllerRegistry::instantiate(kIconManagerControllerIdentifier);
        auto icons = std::dynamic_pointer_cast<IconManagerViewController>(made);
        // A fatal assertion needs a function that returns void, so the failure is recorded here
        // and null is returned for the caller to check.
        EXPECT_TRUE(icons);
        if (!icons) {
            return nullptr;
        }
        icons->setPresentViewController(opener);
        // The recorder is attached before the push, so a pick made on the shown screen is caught.
        icons->setPickerAction([this](const std::string& name) { picked.push_back(name); });
        navigation->pushViewController(icons, false);
        // The navigation buttons are set on a later turn of the main queue; without this wait
        // addButton() would still be null.
        settle();
        return icons;
    }

    // Runs the loader and the main queue until both are quiet.
    void settle() {
        // One round finishes the queued renderings and then delivers their answers on the main
        // queue. The further rounds take up requests which that main queue work made in turn.
        for (int round = 0; round < 3; ++round) {
            IconManagerLoader::sharedInstance()->waitUntilIdle();
            ui::testing::runUntilIdle();
        }
        // Layout comes last, so that cells asked for afterwards reflect the changes made in the
        // rounds.
        window->layoutIfNeeded();
    }

    // Adds a picture through the Add button and the photo library.
    void addThroughPicker(const std::shared_ptr<IconManagerViewController>& icons,
                          const cg::ImagePtr& picture) {
        // A fatal failure in this helper ends the helper alone, not the test that called it.
        ASSERT_TRUE(icons->addButton());
        ui::testing::tap(icons->addButton());
        ui::testing::runUntilIdle();
        ui::ImagePickerMediaInfo info;
        info.originalImage = picture;
        // The pick goes to the picker the tap has opened; if none took it, the test has nothing to
        // wait for.
        ASSERT_TRUE(ui::testing::pickImage(info));
        settle();
    }

    // Marks the custom section with " *", so that a comparison of titles also notices a change of
    // kind.
    static std::vector<std::string> titles(const IconManagerViewController& icons) {
        std::vector<std::string> out;
        for (const auto& section : icons.sections()) {
            out.push_back(section.title + (section.isCustom ? " *" : ""));
        }
        return out;
    }

    std::shared_ptr<SimpleImageCollectionViewCell> cellAt(
        const std::shared_ptr<IconManagerViewController>& icons, const ui::IndexPath& path) {
        // Null when the grid has no cell of this class at the path.
        return std::dynamic_pointer_cast<SimpleImageCollectionViewCell>(
            icons->collectionView()->cellForItemAtIndexPath(path));
    }

    // An image is stored under its key with the extension added, so a key is enough to check the
    // file.
    fs::path iconFile(const std::string& key) {
        return *provider->getGuideImagesPath() / (key + ".png");
    }

    // The journal's actions for a record key, oldest first.
    std::vector<std::string> journalActions(const std::string& key) {
        std::vector<std::string> actions;
        auto statement = provider->prepareStatement(
            "SELECT `action` FROM `sync` WHERE `itemId` = '" + key + "' ORDER BY rowid");
        // The loop tests and steps statement, while the column reads and the final release go
        // through this second handle.
        const auto keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            actions.push_back(statementColumnText(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return actions;
    }

    // Collects across screens: each one opened with openIcons in the same test adds its picks to
    // this list.
    std::vector<std::string> picked;
};

// The shipped icon set offers every icon the default categories use and the two default
// category icons, each drawn in the bundle; its titles are translated.
TEST_F(IconManagerTest, TheShippedIconSetCoversTheDefaultCategoriesWithDrawnPictures) {
    const auto& bundle = fnd::Bundle::mainBundle();
    auto path = bundle.pathForResource(IconManagerViewController::kIconSetResource, "plist");
    ASSERT_TRUE(path);
    auto root = fnd::PropertyList::readFile(*path);
    ASSERT_TRUE(root.ok());
    // A set, because insert reports a number that is already there; that is how an icon offered
    // twice is found, even across sections.
    std::set<int64_t> offered;
    for (const auto& section : IconManagerViewController::sectionsOfIconSet(root.value())) {
        EXPECT_NE(section.title, "") << "untitled section";
        // Searching backwards from position 0 tests for a prefix. The title keys begin with
        // "GuideImages", so a title that still does was not translated.
        EXPECT_EQ(section.title.rfind("GuideImages", 0), std::string::npos)
            << section.title << " has no text";
        for (const auto& icon : section.icons) {
            EXPECT_TRUE(offered.insert(std::get<int64_t>(icon)).second)
                << std::get<int64_t>(icon) << " offered twice";
        }
    }
    auto categories = bundle.pathForResource("OVCategories", "json");
    ASSERT_TRUE(categories);
    auto data = fnd::FileManager::defaultManager().contentsOfFile(*categories);
    ASSERT_TRUE(data.ok());
    auto tree = OVJSONSerialization::JSONObjectWithData(data.value());
    ASSERT_TRUE(tree.ok() && tree.value().array());
    // Starts with the two default category icons; the loop below adds the numbers named in the
    // category file.
    std::set<int64_t> needed = {455, 482};
    for (const auto& category : *tree.value().array()) {
        const std::string icon = category["iconName"].stringOr({});
        // A category without an icon is left out, as std::stoll throws on an empty string.
        if (!icon.empty()) {
            needed.insert(std::stoll(icon));
        }
    }
    for (int64_t number : needed) {
        EXPECT_TRUE(offered.count(number)) << number << " is not offered";
    }
    for (int64_t number : offered) {
        auto picture = cg::Image::imageNamed(std::to_string(number));
        // Fatal, since the next line reads through the pointer. The expected size equals the 30
        // points at which custom images are rendered.
        ASSERT_TRUE(picture) << number << " has no picture";
        EXPECT_EQ(picture->size(), fnd::Size(30, 30)) << number;
    }
}

// Without images of the user's own the grid shows the icon set's sections; a tap picks the
// icon's number as text and pops the screen.
TEST_F(IconManagerTest, ABuiltInIconIsPickedAsItsNumberAndTheScreenPops) {
    auto icons = openIcons();
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->title(), localizedText("ICONMANAGER"));
    // The full list in order, with no " *" in it, also shows that no custom section was made.
    EXPECT_EQ(titles(*icons),
              (std::vector<std::string>{"Money and work", "Home and food", "Transport and travel",
                                        "Health and family", "Leisure and shopping", "General"}));
    // Section 1 is the second one, so a header that took its title from the wrong index would show
    // up here.
    auto header = std::dynamic_pointer_cast<IconManagerSectionHeader>(
        icons->collectionView()->supplementaryViewForElementKind(
            ui::kCollectionElementKindSectionHeader, {1, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "Home and food");
    // Checked before the tap, so that the true value further down is known to come from the pick.
    EXPECT_FALSE(IconManagerViewController::hasPickedValue(*icons));

    // "Home and food" begins with 107.
    ui::testing::tapItem(icons->collectionView(), {1, 0});
    settle();
    EXPECT_EQ(picked, (std::vector<std::string>{"107"}));
    EXPECT_EQ(icons->pickedValue(), "107");
    EXPECT_TRUE(IconManagerViewController::hasPickedValue(*icons));
    // The fixture runs as a phone with the opener beneath the picker, so a pick takes the stack
    // back to the opener.
    EXPECT_EQ(navigation->topViewController(), opener);
}

// The first picture makes the custom section at the top; it is not picked. A second joins it;
// the stored names come back when the screen opens again, and a custom image is picked by its
// key. Removing them through their menus takes the files, journals the removals and drops the
// section with the last one.
TEST_F(IconManagerTest, CustomImagesAreAddedPickedAndRemoved) {
    auto icons = openIcons();
    ASSERT_TRUE(icons);
    // Counted before the first image is added; the later checks are relative to it and do not
    // depend on how many sections the icon set has.
    const size_t builtIn = icons->sections().size();
    addThroughPicker(icons, iconPicture(cg::Color(0.9, 0.3, 0.2)));
    ASSERT_EQ(icons->sections().size(), builtIn + 1);
    ASSERT_TRUE(icons->sections()[0].isCustom);
    EXPECT_EQ(icons->sections()[0].title, localizedText("UsersGuideImages"));
    ASSERT_EQ(icons->sections()[0].icons.size(), 1u);
    const std::string first = std::get<std::string>(icons->sections()[0].icons[0]);
    EXPECT_TRUE(fs::exists(iconFile(first)));
    // Storing the picture leaves one journal row for its key, with action 1.
    EXPECT_EQ(journalActions(first), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(picked.empty());
    // The grid must agree with the list after the insert, not just the list with itself.
    EXPECT_EQ(icons->collectionView()->numberOfSections(), static_cast<int64_t>(builtIn + 1));
    auto shown = cellAt(icons, {0, 0});
    ASSERT_TRUE(shown);
    // The cell got its picture through the loader: the image is there at its rendered size and the
    // spinner has stopped.
    ASSERT_TRUE(shown->imageView()->image());
    EXPECT_EQ(shown->imageView()->image()->size(), fnd::Size(30, 30));
    EXPECT_FALSE(shown->activityIndicatorView()->isAnimating());

    addThroughPicker(icons, iconPicture(cg::Color(0.2, 0.5, 0.9)));
    ASSERT_EQ(icons->sections()[0].icons.size(), 2u);
    // The second image takes the other path of addImageWithName, which inserts an item into the
    // section that is already there.
    EXPECT_EQ(icons->collectionView()->numberOfItemsInSection(0), 2);
    const std::string second = std::get<std::string>(icons->sections()[0].icons[1]);

    // Opened again, the grid reads the folder (names sorted) and a tap picks a key.
    navigation->popViewControllerAnimated(false);
    settle();
    icons = openIcons();
    std::vector<std::string> sorted = {first, second};
    // Within one screen images stand in the order they were added, but after opening they stand
    // sorted by name. The expectation is sorted because the keys may come in either order.
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(icons->sections()[0].icons.size(), 2u);
    EXPECT_EQ(std::get<std::string>(icons->sections()[0].icons[0]), sorted[0]);
    ui::testing::tapItem(icons->collectionView(), {0, 1});
    settle();
    // The single pick is the key in row 1; neither adding the images nor opening the screen again
    // has picked anything.
    EXPECT_EQ(picked, (std::vector<std::string>{sorted[1]}));

    // The pick has closed the screen, so it is opened once more for the removals.
    icons = openIcons();
    // Removes the first image twice. With left at 2 one image remains and the section stays,
    // builtIn + 1; with left at 1 the section goes too, leaving builtIn.
    for (size_t left = 2; left > 0; --left) {
        auto cell = cellAt(icons, {0, 0});
        ASSERT_TRUE(cell);
        // Copied before the menu is used, because the cell may be reused or gone after the
        // removal.
        const std::string key = std::get<std::string>(*cell->itemObject());
        ui::testing::longPress(cell);
        settle();
        auto menu = ui::testing::presentedAlert();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("RemoveButtonTitle")));
        settle();
        EXPECT_FALSE(fs::exists(iconFile(key)));
        // Looks at the newest row, as the row from adding the image is still in the journal before
        // it.
        EXPECT_EQ(journalActions(key).back(), "3") << "the removal is journalled";
        EXPECT_EQ(icons->sections().size(), builtIn + (left > 1 ? 1 : 0));
        EXPECT_EQ(icons->collectionView()->numberOfSections(),
                  static_cast<int64_t>(icons->sections().size()));
    }
    // Index 0 belongs to a built-in section again.
    EXPECT_FALSE(icons->sections()[0].isCustom);
    EXPECT_EQ(picked.size(), 1u) << "removing picks nothing";
}

// Built-in icons have no menu.
TEST_F(IconManagerTest, ABuiltInIconHasNoMenu) {
    auto icons = openIcons();
    ASSERT_TRUE(icons);
    // No custom image has been added, so section 0 is built in.
    auto cell = cellAt(icons, {0, 0});
    ASSERT_TRUE(cell);
    ui::testing::longPress(cell);
    settle();
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_TRUE(picked.empty());
}

// A picture that cannot be written (a file stands where the image folder should be) is not
// given a grid entry or a journal entry: the screen says so and stays as it was.
TEST_F(IconManagerTest, AFailedWriteShowsTheErrorAndAddsNothing) {
    auto icons = openIcons();
    ASSERT_TRUE(icons);
    // Kept by value, to be compared with the titles after the failed attempt.
    const auto before = titles(*icons);
    const fs::path folder = *provider->getGuideImagesPath();
    // The folder has to go before a file can take its name. The stream below lives in its own
    // braces, so the file is written and closed before the image is added.
    fs::remove_all(folder);
    { std::ofstream(folder) << "not a folder"; }
    // Counts the journal rows before the attempt; the same count afterwards shows that the failure
    // left no row.
    const int64_t journal = [&] {
        auto statement = provider->prepareStatement("SELECT COUNT(*) FROM `sync`");
        const auto keep = statement;
        int64_t rows = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            rows = statementColumnInt(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return rows;
    }();
    // Picking the picture itself succeeds; it is the store that gives no key and leads to the
    // alert.
    addThroughPicker(icons, iconPicture(cg::Color(0.9, 0.3, 0.2)));
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), localizedText("ErrorDialogTitle"));
    // The alert is closed first, then the sections are compared with those from before.
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    EXPECT_EQ(titles(*icons), before);
    EXPECT_EQ(icons->collectionView()->numberOfSections(),
              static_cast<int64_t>(before.size()));
    auto statement = provider->prepareStatement("SELECT COUNT(*) FROM `sync`");
    const auto keep = statement;
    // Fatal, because without a row there is no count to read.
    ASSERT_TRUE(statement && provider->sqlite3_step(statement) == SQLITE_ROW);
    EXPECT_EQ(statementColumnInt(keep, 0), journal);
    provider->sqlite_finalize(keep);
    fs::remove(folder);
}

// Cancelling the photo library adds nothing.
TEST_F(IconManagerTest, ACancelledPickerAddsNothing) {
    auto icons = openIcons();
    ASSERT_TRUE(icons);
    const auto before = titles(*icons);
    ui::testing::tap(icons->addButton());
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    settle();
    EXPECT_EQ(titles(*icons), before);
    // Asks the storage itself, since an image could have been stored without showing up in the
    // grid.
    EXPECT_TRUE(provider->getGuideImageNameArray().empty());
}

// MARK: - the loader and the cell

// A cell reused for another entry before the first entry's picture arrives keeps showing the
// second entry's answer (here: no picture at all).
TEST_F(IconManagerTest, ALateImageForAReusedCellIsDropped) {
    // The cell is made from its layout and stands outside a grid, so the test decides when it gets
    // a new entry.
    auto cell = ui::Layouts::firstOfClass<SimpleImageCollectionViewCell>(
        SimpleImageCollectionViewCell::kClassName);
    ASSERT_TRUE(cell);
    cell->setImageItem(IconEntry(int64_t{107}), 0);
    // Set before anything has settled, so the answer for 107 arrives while the cell already stands
    // for 99999.
    cell->setImageItem(IconEntry(int64_t{99999}), 0);  // no such icon
    settle();
    EXPECT_EQ(cell->imageView()->image(), nullptr);
    EXPECT_FALSE(cell->activityIndicatorView()->isAnimating());

    cell->setImageItem(IconEntry(int64_t{107}), 0);
    // The spinner starts with the request itself, before the queues have run.
    EXPECT_TRUE(cell->activityIndicatorView()->isAnimating());
    settle();
    ASSERT_TRUE(cell->imageView()->image());
    // The template mode tells the built-in icon apart from the plain picture that is offered next
    // under another entry.
    EXPECT_EQ(cell->imageView()->image()->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    // An answer for an entry the cell does not show changes nothing.
    cell->applyLoadedImage(iconPicture(cg::Color::black(), 30), IconEntry(std::string("other")));
    EXPECT_EQ(cell->imageView()->image()->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
}

// Each entry is rendered once and kept until a memory warning empties the cache; answers come
// on the main queue with the entry asked for.
TEST_F(IconManagerTest, TheLoaderKeepsRenderedIconsUntilAMemoryWarning) {
    // A loader of its own starts with an empty cache, so the counts below are not mixed with what
    // the shared one holds.
    auto loader = std::make_shared<IconManagerLoader>();
    std::vector<std::pair<std::string, cg::ImagePtr>> answers;
    auto record = [&](cg::ImagePtr image, const IconEntry& entry) {
        // Checked inside the callback, where the thread that delivers the answer can be seen.
        EXPECT_TRUE(fnd::isMainThread());
        answers.emplace_back(iconNameOfEntry(entry), image);
    };
    loader->loadImageFrom(IconEntry(int64_t{115}), record);
    // Asked again before the first answer is out. The queue is serial, so this request runs after
    // the first has filled the cache.
    loader->loadImageFrom(IconEntry(int64_t{115}), record);
    loader->loadImageFrom(IconEntry(int64_t{99999}), record);
    // Finishes the renderings but does not run the main queue, so the answers are posted and not
    // yet delivered.
    loader->waitUntilIdle();
    EXPECT_TRUE(answers.empty()) << "answers wait for the main queue";
    ui::testing::runUntilIdle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].first, "115");
    // Compares pointers: the same image object means that it was not rendered a second time.
    EXPECT_EQ(answers[0].second, answers[1].second) << "the second request is served from the cache";
    EXPECT_EQ(answers[2].first, "99999");
    EXPECT_EQ(answers[2].second, nullptr);
    // Three requests leave one entry: 115 was kept once, and 99999 gave no picture to keep.
    EXPECT_EQ(loader->cachedCount(), 1u) << "nothing is kept for a missing picture";

    ui::Application::sharedApplication()->simulateMemoryWarning();
    // Needs no wait after the warning: the clearing is queued first, and the count runs on the
    // same queue behind it.
    EXPECT_EQ(loader->cachedCount(), 0u);
    loader->loadImageFrom(IconEntry(int64_t{115}), record);
    loader->waitUntilIdle();
    ui::testing::runUntilIdle();
    ASSERT_EQ(answers.size(), 4u);
    // The old image is still held in answers, so the new one cannot have the same address by
    // chance.
    EXPECT_NE(answers[3].second, answers[0].second) << "rendered again after the purge";
}

// A custom image is drawn as a 30-point circle over the placeholder colour: the corners stay
// clear, the middle shows the picture.
TEST_F(IconManagerTest, ACustomImageIsRenderedAsACircle) {
    auto key = provider->addGuideImage(iconPicture(cg::Color(1, 0, 0))->pngData());
    ASSERT_TRUE(key);
    auto image = IconManagerLoader::makeImageFromItem(IconEntry(*key));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), fnd::Size(30, 30));
    // The corner of a 30-point square lies about 21 points from the middle, well outside a circle
    // of radius 15. The bound leaves some room for soft edges.
    EXPECT_LT(image->pixelAt(0, 0).alpha, 25);
    // Taken from the pixel width, which can differ from the 30 points with the image's scale.
    const int middle = image->pixelWidth() / 2;
    const cg::Pixel centre = image->pixelAt(middle, middle);
    EXPECT_GT(centre.red, 230);
    EXPECT_LT(centre.green, 25);
    // A key with no stored picture gives null, not an empty circle.
    EXPECT_EQ(IconManagerLoader::makeImageFromItem(IconEntry(std::string("missing-key-0000"))),
              nullptr);
}

// MARK: - tablet

class IconManagerPadTest : public IconManagerTest {
protected:
    // Gives the inherited tests' setup the tablet environment, which dismissPicker and viewDidLoad
    // ask about.
    IconManagerPadTest() : IconManagerTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

// Alone on its stack (a tablet's popover), the picker hands the icon over and stays.
TEST_F(IconManagerPadTest, AloneOnItsStackThePickerStaysAfterAPick) {
    // Built directly and not through openIcons, which would push it above the opener; here it has
    // to be the root of its own stack.
    auto icons = ui::create<IconManagerViewController>();
    icons->setPickerAction([this](const std::string& name) { picked.push_back(name); });
    auto own = ui::create<ui::NavigationController>(icons);
    window->setRootViewController(own);
    settle();
    EXPECT_EQ(icons->preferredContentSize(), fnd::Size(375, 562));
    // Row 1 is the second icon of the first section, which is number 102.
    ui::testing::tapItem(icons->collectionView(), {0, 1});
    settle();
    EXPECT_EQ(picked, (std::vector<std::string>{"102"}));
    // The pick was handed over, yet the stack of one still shows the picker.
    EXPECT_EQ(own->topViewController(), icons);
    // Puts the fixture's own navigation back as the window's root before the test ends.
    window->setRootViewController(navigation);
}

// MARK: - drawn

class IconManagerGoldenTest : public IconManagerTest {
protected:
    // Sets up real drawing and a fixed locale, so that the rendered texts do not depend on the
    // settings of the machine.
    IconManagerGoldenTest() : IconManagerTest(Measurer::Drawing) {
        useDrawingColors();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared by the whole process, so the fixed service is taken out again
    // for the tests that follow.
    ~IconManagerGoldenTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

// The user's image in a circle at the top, then the first built-in sections in the tint.
TEST_F(IconManagerGoldenTest, OneCustomImage) {
    auto icons = openIcons();
    ASSERT_TRUE(icons);
    auto picture = iconPicture(cg::Color(0.95, 0.55, 0.15));
    // Stored directly and shown by its key, which leaves the photo picker out of the picture.
    auto key = provider->addGuideImage(picture->pngData());
    ASSERT_TRUE(key);
    icons->addImageWithName(*key);
    // The circle is drawn by the loader; rendering the screen earlier could catch the cell still
    // waiting for it.
    settle();
    render("icon_manager_custom_image");
}

}  // namespace
}  // namespace orv
