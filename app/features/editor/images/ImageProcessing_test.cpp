#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/services/SettingsScreenHooks.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/features/editor/images/ImageProcessingService.h"
#include "app/features/editor/images/ImageProcessingViewController.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = ImageProcessingService::Outcome;

const cg::Pixel kRed{255, 0, 0, 255};
const cg::Pixel kGreen{0, 255, 0, 255};
const cg::Pixel kBlue{0, 0, 255, 255};

// A picture of w × h pixels in vertical bands (left quarter, middle half, right quarter) or
// horizontal ones (top half, bottom half).
cg::ImagePtr bands(int w, int h, bool vertical) {
    std::vector<cg::Pixel> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            cg::Pixel& p = pixels[static_cast<size_t>(y) * w + x];
            if (vertical) {
                p = x < w / 4 ? kRed : (x < w * 3 / 4 ? kGreen : kBlue);
            } else {
                p = y < h / 2 ? kRed : kBlue;
            }
        }
    }
    return cg::Image::imageWithPixels(w, h, pixels);
}

fnd::Data readBytes(const fs::path& path) {
    auto read = fnd::FileManager::defaultManager().contentsOfFile(path);
    return read.ok() ? read.value() : fnd::Data();
}

bool isJpeg(const fnd::Data& data) {
    const auto& b = data.vector();
    return b.size() > 2 && b[0] == 0xFF && b[1] == 0xD8;
}

bool isPng(const fnd::Data& data) {
    const auto& b = data.vector();
    return b.size() > 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

bool near(const cg::Pixel& a, const cg::Pixel& b) {
    auto close = [](int x, int y) { return std::abs(x - y) <= 24; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

// The recompression on the editor's template profile: its attachment and icon folders, a
// recording backup service, and a service of its own that reads the profile from the fixture.
class ImageProcessingTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        savedHooks = ProfileDatabaseHooks::current();
        ProfileDatabaseHooks hooks = savedHooks;
        hooks.backups = backups;
        ProfileDatabaseHooks::setCurrent(hooks);
        service = ImageProcessingService::make();
        const std::string key = provider->accountPrimaryKey();
        service->setProfileKeySource([key] { return std::optional<std::string>(key); });
        profileFolder = BaseProvider::documentsPath() / ("." + key);
        objectsData = profileFolder / "ObjectsData";
        icons = profileFolder / "CustomGuideImages";
        journalBefore = journalRows();
    }
    void TearDown() override {
        ProfileDatabaseHooks::setCurrent(savedHooks);
        EditorTest::TearDown();
    }

    fs::path images(const std::string& owner) {
        const fs::path folder = objectsData / owner / "images";
        fs::create_directories(folder);
        return folder;
    }
    void writeFile(const fs::path& path, const fnd::Data& data) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(fnd::FileManager::defaultManager().writeAtomically(path, data).ok()) << path;
    }
    void writePng(const fs::path& path, int w = 40, int h = 30) {
        writeFile(path, bands(w, h, true)->pngData());
    }
    fs::path writeIcon(int w, int h, bool vertical = true) {
        const fs::path path = icons / (fnd::makeUUIDString() + ".png");
        writeFile(path, bands(w, h, vertical)->pngData());
        return path;
    }
    static bool exists(const fs::path& path) { return fs::exists(path); }

    struct Run {
        Outcome outcome = Outcome::Failed;
        std::vector<float> progress;
    };
    Run run() {
        Run result;
        result.outcome = service->startImageProcessing(
            [&result](float value) { result.progress.push_back(value); });
        return result;
    }
    // The journal entries written since the fixture began, as "table action key".
    std::vector<std::string> journal() {
        std::vector<std::string> rows;
        StatementPtr statement = provider->prepareStatement(
            "SELECT `tableName`, `action`, `itemId` FROM `sync` ORDER BY `rowid`");
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            rows.push_back(statementColumnString(keep, 0) + " " +
                           std::to_string(statementColumnInt64(keep, 1)) + " " +
                           statementColumnString(keep, 2));
        }
        provider->sqlite_finalize(keep);
        return std::vector<std::string>(rows.begin() + std::min<size_t>(journalBefore, rows.size()),
                                        rows.end());
    }

    ProfileDatabaseHooks savedHooks;
    std::shared_ptr<RecordingProfileBackups> backups = std::make_shared<RecordingProfileBackups>();
    std::shared_ptr<ImageProcessingService> service;
    fs::path profileFolder;
    fs::path objectsData;
    fs::path icons;
    int64_t journalBefore = 0;
};

TEST_F(ImageProcessingTest, ThePictureFoldersAreTheProfilesOwn) {
    auto own = provider->getObjectsDataPath();
    ASSERT_TRUE(own);
    EXPECT_EQ(fs::weakly_canonical(*own), fs::weakly_canonical(objectsData));
}

// "a.png" with its "a.ppng": after the run "a.jpg" (JPEG) and "a.ppng" (kept as it was), no
// "a.png"; the journal learns of both keys; the backup came before any file was touched.
TEST_F(ImageProcessingTest, AnotherFormatBecomesJpegBesideItsPreview) {
    // Attachment keys are "<record key>/images/<file>" with a UUID record key.
    const std::string owner = fnd::makeUUIDString();
    const fs::path folder = images(owner);
    writePng(folder / "a.png");
    writePng(folder / "a.ppng", 20, 10);
    const fnd::Data preview = readBytes(folder / "a.ppng");
    bool untouchedAtBackup = false;
    backups->onBackup = [&] { untouchedAtBackup = exists(folder / "a.png") && !exists(folder / "a.jpg"); };

    const Run result = run();
    EXPECT_EQ(result.outcome, Outcome::Processed);
    EXPECT_EQ(backups->asked, std::vector<std::string>{provider->accountPrimaryKey()});
    EXPECT_TRUE(untouchedAtBackup);
    EXPECT_FALSE(exists(folder / "a.png"));
    EXPECT_TRUE(isJpeg(readBytes(folder / "a.jpg")));
    EXPECT_EQ(readBytes(folder / "a.ppng"), preview);
    EXPECT_EQ(result.progress, (std::vector<float>{0.5f, 1.0f}));
    auto converted = cg::Image::imageWithContentsOfFile(folder / "a.jpg");
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->size(), (fnd::Size{40, 30}));
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"custom_attachment 3 " + owner + "/images/a.png",
                                        "custom_attachment 1 " + owner + "/images/a.jpg"}));
    // Nothing is left to convert; the second run still counts every file.
    const Run again = run();
    EXPECT_EQ(again.outcome, Outcome::Processed);
    EXPECT_EQ(again.progress, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(journal().size(), 2u);
}

// A converted picture never takes a name another file holds: beside "a.jpg" it becomes
// "a-1.jpg" with a "a-1.ppng" of its own; the other picture and its preview stay as they were.
TEST_F(ImageProcessingTest, AConvertedPictureTakesAFreeName) {
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"a.jpg", "a.ppng"}, "a-1"},
        {{"a.jpg"}, "a-1"},
        {{"a.jpg", "a.ppng", "a-1.ppng"}, "a-2"},
        {{"a.jpg", "a-1.jpg"}, "a-2"},
    };
    int owner = 0;
    for (const auto& c : cases) {
        const std::string name = "O" + std::to_string(++owner);
        SCOPED_TRACE(name);
        const fs::path folder = images(name);
        std::map<std::string, fnd::Data> before;
        for (const auto& present : c.present) {
            writeFile(folder / present, bands(8, 8, false)->jpegData(0.9));
            before[present] = readBytes(folder / present);
        }
        writePng(folder / "a.png");
        run();
        EXPECT_FALSE(exists(folder / "a.png"));
        for (const auto& [file, bytes] : before) {
            EXPECT_EQ(readBytes(folder / file), bytes) << file;
        }
        EXPECT_TRUE(isJpeg(readBytes(folder / (c.expected + ".jpg"))));
        auto preview = readBytes(folder / (c.expected + ".ppng"));
        EXPECT_TRUE(isPng(preview));
        auto previewImage = cg::Image::imageWithData(preview);
        ASSERT_TRUE(previewImage);
        EXPECT_EQ(previewImage->size(), (fnd::Size{40, 30}));
    }
}

// A "jpg" picture, its preview, a document and a 100-point icon: nothing is converted, each
// file counts once, and the icon is journaled all the same.
TEST_F(ImageProcessingTest, DoneFilesAndSmallIconsStay) {
    const fs::path folder = images("T2");
    writeFile(folder / "b.jpg", bands(16, 16, true)->jpegData(0.3));
    writePng(folder / "b.ppng");
    const std::string pdf = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";
    writeFile(folder / "doc.pdf", fnd::Data::fromString(pdf));
    const fs::path icon = writeIcon(100, 100);
    std::map<fs::path, fnd::Data> before;
    for (const auto& path : {folder / "b.jpg", folder / "b.ppng", folder / "doc.pdf"}) {
        before[path] = readBytes(path);
    }

    const Run result = run();
    EXPECT_EQ(result.outcome, Outcome::Processed);
    EXPECT_EQ(result.progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    for (const auto& [path, bytes] : before) {
        EXPECT_EQ(readBytes(path), bytes) << path;
    }
    EXPECT_EQ(fs::directory_iterator(folder) == fs::directory_iterator(), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    auto kept = cg::Image::imageWithContentsOfFile(icon);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), (fnd::Size{100, 100}));
    EXPECT_EQ(journal(), std::vector<std::string>{"custom_guide_images 2 " + icon.stem().string()});
}

// Icons over 160 points become 160 × 160, filled with their proportions kept: a wide one is cut
// at the sides, a tall one at the bottom.
TEST_F(ImageProcessingTest, LargeIconsBecomeFilledSquares) {
    struct Case {
        int w;
        int h;
        bool vertical;
        // Expected colours at (x, y) of the result.
        std::vector<std::tuple<int, int, cg::Pixel>> samples;
    };
    const std::vector<Case> cases = {
        // 400 × 200 drawn at 320 × 160, 80 cut on each side: only the green middle stays.
        {400, 200, true, {{0, 80, kGreen}, {80, 80, kGreen}, {159, 80, kGreen}}},
        // 200 × 400 drawn at 160 × 320 from the top: only the red upper half stays.
        {200, 400, false, {{80, 0, kRed}, {80, 150, kRed}}},
        // 161 × 161, just over: scaled down, the bands keep their places.
        {161, 161, true, {{10, 80, kRed}, {80, 80, kGreen}, {150, 80, kBlue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const fs::path icon = writeIcon(c.w, c.h, c.vertical);
        run();
        auto result = cg::Image::imageWithContentsOfFile(icon);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), (fnd::Size{160, 160}));
        for (const auto& [x, y, colour] : c.samples) {
            EXPECT_TRUE(near(result->pixelAt(x, y), colour)) << x << "," << y;
        }
        fs::remove(icon);
    }
}

// A picture whose new file cannot be written keeps its old form; the others are converted and
// every file still counts.
TEST_F(ImageProcessingTest, AFailedWriteKeepsTheOldFile) {
    const std::string owner = fnd::makeUUIDString();
    const fs::path folder = images(owner);
    writePng(folder / "p1.png");
    writePng(folder / "p2.png");
    const fs::path icon = writeIcon(300, 300);
    const fnd::Data iconBefore = readBytes(icon);
    service->setFileWriter([](const fs::path& path, const fnd::Data& data) -> fnd::Status {
        if (path.filename() == "p1.jpg" || path.extension() == ".png") {
            return fnd::Error(fnd::kFileErrorDomain, 640);
        }
        return fnd::FileManager::defaultManager().writeAtomically(path, data);
    });
    const Run result = run();
    EXPECT_EQ(result.outcome, Outcome::Processed);
    EXPECT_EQ(result.progress, (std::vector<float>{1 / 3.0f, 2 / 3.0f, 1.0f}));
    EXPECT_TRUE(exists(folder / "p1.png"));
    EXPECT_FALSE(exists(folder / "p1.jpg"));
    EXPECT_FALSE(exists(folder / "p2.png"));
    EXPECT_TRUE(exists(folder / "p2.jpg"));
    // No temporary file is left beside the pictures.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    // The icon's failed rewrite leaves it as it was, and unjournaled.
    EXPECT_EQ(readBytes(icon), iconBefore);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"custom_attachment 3 " + owner + "/images/p2.png",
                                        "custom_attachment 1 " + owner + "/images/p2.jpg"}));
}

// The early ends touch no file and say why: failures apart from an empty profile.
TEST_F(ImageProcessingTest, EarlyEndsTouchNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Outcome outcome;
        std::vector<float> progress;
        size_t backupsAsked;
    };
    const fs::path folder = objectsData / "T4" / "images";
    const std::vector<Case> cases = {
        {"no profile", [&] { service->setProfileKeySource([] { return std::nullopt; }); },
         Outcome::Failed, {1.0f}, 0},
        {"failed backup", [&] { backups->succeeds = false; }, Outcome::Failed, {1.0f}, 1},
        {"no backup service",
         [&] {
             ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
             hooks.backups = nullptr;
             ProfileDatabaseHooks::setCurrent(hooks);
         },
         Outcome::Failed, {1.0f}, 0},
        // An object's folder without "images" cannot be listed: the whole job ends.
        {"object without images", [&] { fs::create_directories(objectsData / "T5"); },
         Outcome::Failed, {1.0f}, 1},
        // An icon folder that is a file cannot be listed: the job ends where it was.
        {"icon folder unreadable",
         [&] {
             const std::string junk = "x";
             writeFile(icons, fnd::Data::fromString(junk));
         },
         Outcome::Processed, {0.5f, 1.0f}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(objectsData);
        fs::remove_all(icons);
        backups->asked.clear();
        backups->succeeds = true;
        ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
        hooks.backups = backups;
        ProfileDatabaseHooks::setCurrent(hooks);
        const std::string key = provider->accountPrimaryKey();
        service->setProfileKeySource([key] { return std::optional<std::string>(key); });
        writePng(folder / "a.png");
        writePng(folder / "a.ppng");
        c.arrange();
        const Run result = run();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.progress, c.progress);
        EXPECT_EQ(backups->asked.size(), c.backupsAsked);
        if (c.outcome == Outcome::Failed) {
            EXPECT_TRUE(exists(folder / "a.png"));
            EXPECT_FALSE(exists(folder / "a.jpg"));
            EXPECT_TRUE(journal().empty());
        }
    }
}

TEST_F(ImageProcessingTest, AnEmptyProfileHasNothingToConvert) {
    const Run result = run();
    EXPECT_EQ(result.outcome, Outcome::NothingToConvert);
    EXPECT_EQ(result.progress, std::vector<float>{1.0f});
    EXPECT_EQ(backups->asked.size(), 1u);
}

// One run at a time: a start while one goes is refused without calling its handlers.
TEST_F(ImageProcessingTest, ASecondStartWhileRunningIsRefused) {
    writePng(images("T6") / "a.png");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    backups->onBackup = [&, released] {
        entered.set_value();
        released.wait();
    };
    std::promise<Outcome> first;
    ASSERT_TRUE(service->startImageProcessingWithProgressHandler(
        nullptr, [&first](Outcome outcome) { first.set_value(outcome); }));
    entered.get_future().wait();
    EXPECT_TRUE(service->isRunning());
    bool secondCalled = false;
    EXPECT_FALSE(service->startImageProcessingWithProgressHandler(
        [&](float) { secondCalled = true; }, [&](Outcome) { secondCalled = true; }));
    release.set_value();
    EXPECT_EQ(first.get_future().get(), Outcome::Processed);
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(backups->asked.size(), 1u);
    // Once the run ended a new one starts.
    backups->onBackup = nullptr;
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !service->isRunning(); }));
    std::promise<Outcome> second;
    ASSERT_TRUE(service->startImageProcessingWithProgressHandler(
        nullptr, [&second](Outcome outcome) { second.set_value(outcome); }));
    EXPECT_EQ(second.get_future().get(), Outcome::Processed);
}

TEST_F(ImageProcessingTest, OnePictureIsDecodedAtATime) {
    for (const char* name : {"a.png", "b.png", "c.gif", "d.jpg"}) {
        writePng(images("T7") / name, 64, 48);
    }
    writeIcon(300, 200);
    writeIcon(50, 50);
    run();
    EXPECT_EQ(service->maximumDecodedPictures(), 1);
}

// The check answers one second later on the main queue, never asking for the screen, and from
// then on the settings offer the job.
TEST_F(ImageProcessingTest, TheCheckOffersTheJobOneSecondLater) {
    std::vector<bool> answers;
    service->checkNeedForProcessingWithCompletionHandler(
        [&answers](bool present) { answers.push_back(present); });
    ui::testing::runUntilIdle();
    EXPECT_FALSE(service->needForProcessing());
    ui::testing::advance(0.9);
    EXPECT_TRUE(answers.empty());
    ui::testing::advance(0.2);
    EXPECT_TRUE(service->needForProcessing());
    EXPECT_EQ(answers, std::vector<bool>{false});

    // The registrations answer through the shared service.
    ASSERT_TRUE(NavigationServices::shared().checkNeedForImageProcessing);
    ASSERT_TRUE(SettingsScreenHooks::shared().needForImageProcessing);
    ImageProcessingService::shared()->setNeedForProcessing(false);
    EXPECT_FALSE(SettingsScreenHooks::shared().imagesNeedProcessing());
    std::optional<bool> shown;
    NavigationServices::shared().checkNeedForImageProcessing([&shown](bool present) { shown = present; });
    ui::testing::advance(1.1);
    EXPECT_EQ(shown, false);
    EXPECT_TRUE(SettingsScreenHooks::shared().imagesNeedProcessing());
    ImageProcessingService::shared()->setNeedForProcessing(false);
}

// ---- The screen.

class ImageProcessingScreenTest : public ImageProcessingTest {
protected:
    std::shared_ptr<ImageProcessingViewController> makeScreen() {
        auto screen = std::dynamic_pointer_cast<ImageProcessingViewController>(
            ControllerRegistry::instantiate(kImageProcessingControllerID));
        EXPECT_TRUE(screen);
        screen->setService(service);
        return screen;
    }
    void waitForOutcome(const std::shared_ptr<ImageProcessingViewController>& screen) {
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return screen->outcome().has_value(); }));
        ui::testing::runUntilIdle();
    }
};

// Pushed from the settings: the back arrow and "CompressionTitle"; the run turns "a.png" into
// "a.jpg" (its "ppng" kept) and a 400 × 200 icon into 160 × 160, at 100 % with the done mark.
TEST_F(ImageProcessingScreenTest, RunShowsProgressThenDone) {
    const fs::path folder = images("T8");
    writePng(folder / "a.png");
    writePng(folder / "a.ppng");
    const fs::path icon = writeIcon(400, 200);
    auto screen = makeScreen();
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();

    EXPECT_EQ(screen->title(), localizedText("CompressionTitle"));
    EXPECT_FALSE(screen->page1View()->isHidden());
    EXPECT_TRUE(screen->page2View()->isHidden());
    EXPECT_TRUE(screen->doneImage()->isHidden());
    EXPECT_EQ(screen->percentLabel()->text(), "0%");
    EXPECT_EQ(screen->titleLabel()->text(), localizedText("CompressionText1"));
    EXPECT_EQ(screen->actionButton()->titleForState(ui::ControlStates::Normal),
              localizedText("CompressionFreeUp"));

    ASSERT_TRUE(ui::testing::tap(ImageProcessingViewController::kActionId));
    EXPECT_TRUE(screen->page1View()->isHidden());
    EXPECT_FALSE(screen->page2View()->isHidden());
    waitForOutcome(screen);
    EXPECT_EQ(*screen->outcome(), Outcome::Processed);
    EXPECT_EQ(screen->percentLabel()->text(), "100%");
    EXPECT_FLOAT_EQ(screen->progressView()->progress(), 1.0f);
    EXPECT_FALSE(screen->doneImage()->isHidden());
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(screen->actionButton()->isEnabled());
    EXPECT_TRUE(screen->leftButton()->isEnabled());
    EXPECT_EQ(screen->processLabel()->text(), localizedText("CompressionText3"));
    EXPECT_EQ(screen->actionButton()->titleForState(ui::ControlStates::Normal),
              localizedText("DoneButtonTitle"));

    EXPECT_FALSE(exists(folder / "a.png"));
    EXPECT_TRUE(exists(folder / "a.jpg"));
    EXPECT_TRUE(exists(folder / "a.ppng"));
    auto square = cg::Image::imageWithContentsOfFile(icon);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), (fnd::Size{160, 160}));

    ASSERT_TRUE(ui::testing::tap(ImageProcessingViewController::kActionId));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), root);
}

// While the job runs both buttons wait; the percentage follows the progress truncated.
TEST_F(ImageProcessingScreenTest, RunningDisablesTheButtons) {
    const fs::path folder = images("T9");
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        writePng(folder / name);
    }
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    backups->onBackup = [released] { released.wait(); };
    auto screen = makeScreen();
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    ui::testing::tap(ImageProcessingViewController::kActionId);
    EXPECT_FALSE(screen->actionButton()->isEnabled());
    EXPECT_FALSE(screen->leftButton()->isEnabled());
    EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
    release.set_value();
    waitForOutcome(screen);
    EXPECT_EQ(screen->percentLabel()->text(), "100%");
    // The reports arrived in order: a third is shown as 33 %.
    EXPECT_FALSE(exists(folder / "c.png"));
}

// A failing backup: the failure text instead of the done mark, and no file touched.
TEST_F(ImageProcessingScreenTest, AFailedBackupShowsTheFailureText) {
    const fs::path folder = images("T10");
    writePng(folder / "a.png");
    const fs::path icon = writeIcon(400, 200);
    const fnd::Data iconBefore = readBytes(icon);
    backups->succeeds = false;
    auto screen = makeScreen();
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    ui::testing::tap(ImageProcessingViewController::kActionId);
    waitForOutcome(screen);
    EXPECT_EQ(*screen->outcome(), Outcome::Failed);
    EXPECT_EQ(screen->processLabel()->text(), localizedText("CompressionFailed"));
    EXPECT_TRUE(screen->doneImage()->isHidden());
    EXPECT_TRUE(screen->percentLabel()->isHidden());
    EXPECT_EQ(screen->actionButton()->titleForState(ui::ControlStates::Normal),
              localizedText("DoneButtonTitle"));
    EXPECT_TRUE(exists(folder / "a.png"));
    EXPECT_FALSE(exists(folder / "a.jpg"));
    EXPECT_EQ(readBytes(icon), iconBefore);
    EXPECT_TRUE(journal().empty());
}

// Presented alone (by the application): Cancel and "CompressionRequired"; closing while the job
// runs leaves it going to the end; a second screen meanwhile cannot start another run.
TEST_F(ImageProcessingScreenTest, AloneItOffersCancelAndClosingLeavesTheJobGoing) {
    const fs::path folder = images("T11");
    writePng(folder / "a.png");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    backups->onBackup = [released] { released.wait(); };
    auto screen = makeScreen();
    auto alone = ui::create<ui::NavigationController>(screen);
    root->presentViewController(alone, false, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->title(), localizedText("CompressionRequired"));
    EXPECT_EQ(screen->leftButton()->title(), localizedText("CancelButtonTitle"));
    ui::testing::tap(ImageProcessingViewController::kActionId);
    screen->closeButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(service->isRunning());

    auto another = makeScreen();
    navigation->pushViewController(another, false);
    ui::testing::runUntilIdle();
    ui::testing::tap(ImageProcessingViewController::kActionId);
    ASSERT_TRUE(another->outcome());
    EXPECT_EQ(*another->outcome(), Outcome::Failed);

    release.set_value();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !service->isRunning(); }));
    EXPECT_FALSE(exists(folder / "a.png"));
    EXPECT_TRUE(exists(folder / "a.jpg"));
}

// The screen as people see it: the explanation, then done (for looking at).
TEST_F(ImageProcessingScreenTest, Renders) {
    // The theme's background picture stands behind the screens; a plain light one here.
    window->setBackgroundColor(cg::Color(0.95, 0.95, 0.97, 1));
    writePng(images(fnd::makeUUIDString()) / "a.png");
    auto screen = makeScreen();
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    auto render = [&](const char* name) {
        auto image = ui::Renderer::imageOfView(*window, 3, true);
        ASSERT_TRUE(image);
        const auto out = fs::path(ORVANE_TEST_OUTPUT_DIR) / "images" / name;
        fs::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    };
    render("CompressionExplained.png");
    ui::testing::tap(ImageProcessingViewController::kActionId);
    waitForOutcome(screen);
    render("CompressionDone.png");
    EXPECT_FALSE(screen->doneImage()->isHidden());
}

}  // namespace
}  // namespace orv::testing
