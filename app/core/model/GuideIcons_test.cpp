#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

cg::ImagePtr plainIcon(int width, int height, cg::Pixel pixel) {
    return cg::Image::imageWithPixels(width, height,
                                      std::vector<cg::Pixel>(size_t(width * height), pixel));
}

// An item of a profile opened in the test's own sandbox, with custom icons written as files
// the way the icon logic writes them.
class GuideIconsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        provider_ = std::make_shared<DatabaseProvider>();
        provider_->setAccountPrimaryKey(fnd::makeUUIDString());
        scope_.environment->provider = provider_;
        icons_ = *provider_->getGuideImagesPath();
    }
    void writeCustomIcon(const std::string& name, const cg::ImagePtr& icon) {
        ASSERT_TRUE(fnd::FileManager::defaultManager()
                        .writeAtomically(icons_ / (name + ".png"), icon->pngData())
                        .ok());
    }
    static std::shared_ptr<BaseGuideObject> itemNamed(const std::string& imageName) {
        auto item = BaseGuideObject::create();
        item->setImageName(imageName);
        return item;
    }

    testing::ScopedModelEnvironment scope_;
    std::shared_ptr<DatabaseProvider> provider_;
    fs::path icons_;
};

const cg::Pixel kCustomRed{220, 20, 20, 255};

// Up to five characters a name is a built-in icon, from six it is a custom icon first and the
// application's picture of that name after.
TEST_F(GuideIconsTest, NamesResolveByTheirLength) {
    const auto application = [](const std::string& name) {
        std::optional<fnd::Data> data = DatabaseProvider::applicationImageNamed(name);
        return data ? cg::Image::imageWithData(*data) : nullptr;
    };
    ASSERT_TRUE(application("CloseIcon")) << "the bundle lacks the picture the test uses";
    ASSERT_TRUE(application("455"));
    writeCustomIcon("12345", plainIcon(8, 8, kCustomRed));
    writeCustomIcon("custom", plainIcon(8, 8, kCustomRed));

    struct Case {
        std::string name;
        bool written;  // CloseIcon: with a custom file of that name shadowing the application's
        enum { None, Custom, Application } resolves;
        bool standard;
    } cases[] = {
        {"", false, Case::None, false},
        {"455", false, Case::Application, true},
        {"12345", false, Case::None, true},  // a custom file never answers a short name
        {"custom", false, Case::Custom, false},
        {"CloseIcon", false, Case::Application, true},
        {"CloseIcon", true, Case::Custom, true},
        {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", false, Case::None, false},
        {"../custom", false, Case::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.written ? " (custom file)" : ""));
        if (c.written) {
            writeCustomIcon(c.name, plainIcon(8, 8, kCustomRed));
        }
        auto item = itemNamed(c.name);
        cg::ImagePtr icon = item->image();
        EXPECT_EQ(item->isStandartImage(), c.standard);
        switch (c.resolves) {
            case Case::None:
                EXPECT_EQ(icon, nullptr);
                EXPECT_EQ(item->arcImage(), nullptr);
                break;
            case Case::Custom:
                ASSERT_TRUE(icon);
                EXPECT_EQ(icon->pixelAt(4, 4), kCustomRed);
                break;
            case Case::Application:
                ASSERT_TRUE(icon);
                EXPECT_EQ(icon->pngData(), application(c.name)->pngData());
                break;
        }
        // Cached until the name is set again.
        EXPECT_EQ(item->image(), icon);
    }
}

// A custom icon is drawn into a circle per size asked for and kept for that size; a built-in
// icon is already round and stays itself.
TEST_F(GuideIconsTest, CircularIconsAreCachedPerSize) {
    writeCustomIcon("custom-icon", plainIcon(40, 30, kCustomRed));
    auto item = itemNamed("custom-icon");

    // Without a size asked for, the circle takes the icon's smaller side.
    cg::ImagePtr whole = item->arcImage();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (fnd::Size{30, 30}));

    cg::ImagePtr twenty = item->arcImageForSize({20, 20});
    ASSERT_TRUE(twenty);
    EXPECT_EQ(twenty->size(), (fnd::Size{20, 20}));
    EXPECT_EQ(item->arcImageForSize({20, 20}), twenty);
    EXPECT_EQ(item->arcImage(), twenty);
    EXPECT_EQ(twenty->pixelAt(0, 0).alpha, 0);  // outside the circle
    EXPECT_EQ(twenty->pixelAt(10, 10), kCustomRed);

    cg::ImagePtr ten = item->arcImageForSize({10, 10});
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->size(), (fnd::Size{10, 10}));
    EXPECT_NE(item->arcImageForSize({20, 20}), twenty);  // only the last size is kept

    // A new name drops the circle with the icon.
    item->setImageName("455");
    cg::ImagePtr builtIn = item->image();
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(item->arcImageForSize({20, 20}), builtIn);
    EXPECT_EQ(item->arcImage(), builtIn);
}

// A reminder attaches a file of the circular icon; without an icon there is no file to attach.
TEST_F(GuideIconsTest, ReminderIconFile) {
    writeCustomIcon("custom-icon", plainIcon(40, 30, kCustomRed));
    auto item = itemNamed("custom-icon");
    std::optional<fs::path> first = item->customImagePath();
    std::optional<fs::path> second = item->customImagePath();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), icons_ / "TmpCustomGuideImages");
    EXPECT_EQ(first->extension(), ".png");
    cg::ImagePtr written = cg::Image::imageWithContentsOfFile(*first);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), (fnd::Size{20, 20}));
    EXPECT_EQ(written->pixelAt(10, 10), kCustomRed);

    fs::remove_all(icons_ / "TmpCustomGuideImages");
    for (const char* name : {"", "missing-icon-key"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(itemNamed(name)->customImagePath(), std::nullopt);
    }
    EXPECT_FALSE(fs::exists(icons_ / "TmpCustomGuideImages"));

    // A file where the folder belongs: nothing can be written, so no path is given.
    ASSERT_TRUE(fnd::FileManager::defaultManager()
                    .writeAtomically(icons_ / "TmpCustomGuideImages", fnd::Data::fromString("x"))
                    .ok());
    EXPECT_EQ(item->customImagePath(), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(icons_ / "TmpCustomGuideImages"));
}

// Custom icons of seven or more characters travel as PNG bytes to nearby devices, read from
// the icon file when not cached, so the receiver shows them before the icon's own record.
TEST_F(GuideIconsTest, CustomIconsTravelToNearbyDevicesAsBytes) {
    writeCustomIcon("sixsix", plainIcon(6, 6, kCustomRed));
    writeCustomIcon("seven-7", plainIcon(7, 5, kCustomRed));
    const std::string imageKey = "04";

    scope_.environment->bluetooth = false;
    EXPECT_FALSE(testing::dictionaryOf(itemNamed("seven-7")).contains(imageKey));

    scope_.environment->bluetooth = true;
    EXPECT_FALSE(testing::dictionaryOf(itemNamed("sixsix")).contains(imageKey));
    EXPECT_FALSE(testing::dictionaryOf(itemNamed("missing-icon")).contains(imageKey));
    auto item = itemNamed("seven-7");
    ASSERT_EQ(item->cachedImage(), nullptr);
    const fnd::Value::Dictionary archived = testing::dictionaryOf(item);
    ASSERT_TRUE(archived.contains(imageKey));
    ASSERT_TRUE(archived.at(imageKey).isData());

    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        auto received = keyed ? testing::throughKeyedArchive<BaseGuideObject>(item)
                              : testing::throughDictionary<BaseGuideObject>(item);
        ASSERT_TRUE(received);
        // The receiving device has no file of that icon yet.
        fs::remove(icons_ / "seven-7.png");
        ASSERT_TRUE(received->cachedImage());
        EXPECT_EQ(received->image()->size(), (fnd::Size{7, 5}));
        EXPECT_EQ(received->image()->pixelAt(3, 2), kCustomRed);
        writeCustomIcon("seven-7", plainIcon(7, 5, kCustomRed));
    }
}

}  // namespace
}  // namespace orv
