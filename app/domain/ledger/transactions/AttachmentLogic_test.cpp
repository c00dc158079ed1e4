/*
 * Follows a transaction's attachments from picking to storing, listing, receiving and deleting, on
 * real files and the sync journal. The fixture fixes the clock and the time zone so that file
 * names can be foretold, and keeps an owner whose key names the folder under ObjectsData. Pictures
 * go through addImage into the staging folder on a background queue, so a test must wait before it
 * looks at staged files; addAttachmentsAtObject then stores and journals them. Records received
 * with a key and a file skip staging and go straight to OVAttachmentLogic, which checks the key.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <latch>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/OVAttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// 2 May 2024 14:03:07 at GMT+3.
constexpr double kPicked = 1714647787;
// 1714647787 is 11:03:07 UTC, and three hours more give the 140307 of the name, so it depends on
// the zone set in SetUp.
constexpr const char* kPickedName = "20240502_140307";
const cg::Pixel kRed{220, 20, 20, 255};
const cg::Pixel kBlue{20, 20, 220, 255};

cg::ImagePtr solid(int width, int height, cg::Pixel pixel) {
    return cg::Image::imageWithPixels(width, height,
                                      std::vector<cg::Pixel>(size_t(width * height), pixel));
}

// A picture that compresses badly, so that its files are large.
cg::ImagePtr noise(int width, int height) {
    // A fixed seed gives the same pixels in each run, so the size of the encoded files does not
    // vary by chance.
    std::mt19937 random(7);
    std::vector<cg::Pixel> pixels(size_t(width * height));
    for (auto& pixel : pixels) {
        pixel = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
    }
    return cg::Image::imageWithPixels(width, height, pixels);
}

// JPEG changes colours slightly, so each channel may be off by up to 39. Red and blue differ by
// 200 in two channels and cannot be taken for each other; alpha is not compared.
bool near(cg::Pixel a, cg::Pixel b) {
    return std::abs(a.red - b.red) < 40 && std::abs(a.green - b.green) < 40 &&
           std::abs(a.blue - b.blue) < 40;
}

std::string contents(const fs::path& path) {
    auto read = fnd::FileManager::defaultManager().contentsOfFile(path);
    return read.ok() ? std::string(reinterpret_cast<const char*>(read.value().bytes()),
                                   read.value().length())
                     : std::string("<missing>");
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(
        fnd::FileManager::defaultManager().writeAtomically(path, fnd::Data::fromString(text)));
}

// Sorted because a directory listing has no fixed order; a folder that does not exist counts as
// empty.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A received attachment record of the key whose file lies at `path`.
std::shared_ptr<BaseObject> received(const std::string& key, const std::string& path) {
    return OVAttachment::attachmentWithPrimaryKey(key, path);
}

class AttachmentsTest : public testing::LedgerTest {
protected:
    // Zone and clock are set before the first attachment is made, since its name is derived from
    // both. The owner is not stored in the table here: its key is enough to name a folder, and the
    // test that deletes the transaction adds it itself.
    void SetUp() override {
        LedgerTest::SetUp();
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(3 * 3600));
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(kPicked));
        fnd::Clock::install(clock);
        addAttachmentWriteHooks();
        records = provider->getLogic<OVAttachmentLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(records && transactions);
        objectsData = *provider->getObjectsDataPath();
        account = *provider->accountPath();
        owner = Transaction::create();
    }
    // Background writes have to end before the base class takes the profile down. Clock and zone
    // are process-wide and would otherwise carry over into the next test.
    void TearDown() override {
        AttachmentLogic::waitUntilImagesStaged();
        fnd::Clock::install(nullptr);
        fnd::TimeZone::resetDefaultTimeZone();
        LedgerTest::TearDown();
    }

    fs::path stored(const std::string& name) const {
        return objectsData / owner->primaryKey() / "images" / name;
    }
    // The journal names an attachment by its path below ObjectsData, so objectsData / keyOf(name)
    // and stored(name) are the same file.
    std::string keyOf(const std::string& name) const {
        return owner->primaryKey() + "/images/" + name;
    }
    // The tests expect 1 after an addition, 2 after an edit, 3 after a deletion and -1 when the
    // journal has no row for the item.
    int64_t journalAction(const std::string& itemId) {
        return count("SELECT `action` FROM `sync` WHERE `itemId` = '" + itemId + "'");
    }
    std::shared_ptr<ImageAttachment> staged(const cg::ImagePtr& picture) {
        auto attachment = AttachmentLogic::addImage(picture);
        AttachmentLogic::waitUntilImagesStaged();
        return attachment;
    }
    std::vector<std::string> listedPaths() const {
        std::vector<std::string> paths;
        for (const auto& element : owner->imageArray().value_or(std::vector<fnd::ObjectPtr>())) {
            paths.push_back(*std::dynamic_pointer_cast<Attachment>(element)->path());
        }
        return paths;
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<OVAttachmentLogic> records;
    std::shared_ptr<TransactionLogic> transactions;
    fs::path objectsData, account;
    std::shared_ptr<Transaction> owner;
};

// One attachment object is followed through both stages: its path first lies under tmpData and
// after saving outside it, which turns checkIsExistingAttachment from false to true.
TEST_F(AttachmentsTest, APickedPictureIsStagedThenStoredUnderItsDateWithItsThumbnail) {
    auto attachment = AttachmentLogic::addImage(solid(400, 300, kRed));
    const fs::path stagedPath =
        account / "tmpData" / "images" / (std::string(kPickedName) + ".jpg");
    ASSERT_TRUE(attachment->path());
    EXPECT_EQ(fs::path(*attachment->path()), stagedPath);
    ASSERT_TRUE(attachment->picture());
    EXPECT_EQ(attachment->picture()->size(), (fnd::Size{65, 65}));
    EXPECT_FALSE(AttachmentLogic::checkIsExistingAttachment(*attachment));

    AttachmentLogic::waitUntilImagesStaged();
    auto jpeg = cg::Image::imageWithContentsOfFile(stagedPath);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), (fnd::Size{400, 300}));
    EXPECT_TRUE(near(jpeg->pixelAt(200, 150), kRed));
    auto thumbnail = cg::Image::imageWithContentsOfFile(stagedPath.parent_path() /
                                                        (std::string(kPickedName) + ".ppng"));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), (fnd::Size{65, 65}));

    AttachmentLogic::addAttachmentsAtObject(owner, {attachment});
    const std::string name = std::string(kPickedName) + ".jpg";
    EXPECT_TRUE(fs::exists(stored(name)));
    EXPECT_TRUE(fs::exists(stored(std::string(kPickedName) + ".ppng")));
    EXPECT_FALSE(fs::exists(account / "tmpData"));
    EXPECT_EQ(listedPaths(), std::vector<std::string>{stored(name).string()});
    EXPECT_FALSE(owner->loadImages());
    EXPECT_TRUE(owner->tmpImageArray().empty());
    EXPECT_TRUE(AttachmentLogic::checkIsExistingAttachment(*attachment));
    EXPECT_EQ(text("SELECT `tableName` FROM `sync` WHERE `itemId` = '" + keyOf(name) + "'"),
              "custom_attachment");
    EXPECT_EQ(journalAction(keyOf(name)), 1);
}

// The clock stands still, so the names would collide: the first picture takes 14:03:07 and the
// second is moved on to 14:03:08.
TEST_F(AttachmentsTest, PicturesStagedInOneSecondKeepTheirOwnFiles) {
    auto red = AttachmentLogic::addImage(solid(40, 30, kRed));
    auto blue = AttachmentLogic::addImage(solid(40, 30, kBlue));
    // Several pickers at once never share a name either.
    std::vector<std::shared_ptr<ImageAttachment>> together(6);
    // Holds the six threads back until the last one has arrived, so that they compete for names at
    // the same time.
    std::latch start(static_cast<ptrdiff_t>(together.size()));
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the vector needs no lock as long as it is not
    // resized.
    for (auto& slot : together) {
        threads.emplace_back([&start, &slot] {
            start.arrive_and_wait();
            slot = AttachmentLogic::addImage(solid(8, 8, kBlue));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    AttachmentLogic::waitUntilImagesStaged();
    EXPECT_EQ(fs::path(*red->path()).stem(), "20240502_140307");
    EXPECT_EQ(fs::path(*blue->path()).stem(), "20240502_140308");
    std::set<std::string> paths = {*red->path(), *blue->path()};
    for (const auto& each : together) {
        paths.insert(*each->path());
    }
    EXPECT_EQ(paths.size(), together.size() + 2);

    // The colours in the stored files show that each picture ended up under its own name, not just
    // that the names differ.
    AttachmentLogic::addAttachmentsAtObject(owner, {red, blue});
    auto storedRed = cg::Image::imageWithContentsOfFile(stored("20240502_140307.jpg"));
    auto storedBlue = cg::Image::imageWithContentsOfFile(stored("20240502_140308.jpg"));
    ASSERT_TRUE(storedRed && storedBlue);
    EXPECT_TRUE(near(storedRed->pixelAt(10, 10), kRed));
    EXPECT_TRUE(near(storedBlue->pixelAt(10, 10), kBlue));
}

// The staged files are written on a queue; a save that comes first stores the picture from
// memory, one that comes later moves the files. Either way the stored picture is whole and
// nothing is left staged.
TEST_F(AttachmentsTest, SavingRightAfterPickingStoresAWholePicture) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // A minute apart, the rounds get different names. Ten pictures are expected at the end
        // although each save passes a list of one, because the owner's list is read from its
        // folder again.
        clock->advance(60);
        auto attachment = AttachmentLogic::addImage(solid(400, 300, kRed));
        AttachmentLogic::addAttachmentsAtObject(owner, {attachment});
        AttachmentLogic::waitUntilImagesStaged();
        // Saving has changed the attachment's path, so this reads the stored file and not the
        // staged one.
        auto saved = cg::Image::imageWithContentsOfFile(*attachment->path());
        ASSERT_TRUE(saved);
        EXPECT_TRUE(near(saved->pixelAt(100, 100), kRed));
        EXPECT_TRUE(fs::exists(BaseModelObject::thumbnailPath(*attachment->path())));
        EXPECT_FALSE(fs::exists(account / "tmpData"));
    }
    EXPECT_EQ(owner->imageArray()->size(), 10u);
}

TEST_F(AttachmentsTest, SavingAMixedListRecordsOnlyTheStagedPictures) {
    AttachmentLogic::addAttachmentsAtObject(owner, {staged(solid(40, 30, kRed))});
    const fs::path first = stored("20240502_140307.jpg");
    // An unchanged write time shows later that the stored picture was left alone rather than
    // written a second time.
    const auto firstWritten = fs::last_write_time(first);
    ASSERT_EQ(owner->imageArray()->size(), 1u);
    const int64_t entriesBefore = journalRows();

    // Sixty seconds on, 14:03:07 becomes 14:04:07, hence the 140407 below.
    clock->advance(60);
    std::vector<fnd::ObjectPtr> list = *owner->imageArray();
    list.push_back(staged(solid(40, 30, kBlue)));
    AttachmentLogic::addAttachmentsAtObject(owner, list);
    EXPECT_EQ(journalRows(), entriesBefore + 1);
    EXPECT_EQ(journalAction(keyOf("20240502_140407.jpg")), 1);
    EXPECT_EQ(fs::last_write_time(first), firstWritten);
    EXPECT_EQ(listedPaths(),
              (std::vector<std::string>{first.string(), stored("20240502_140407.jpg").string()}));
}

TEST_F(AttachmentsTest, DeletingRemovesStoredPicturesWithThumbnailsAndNothingElse) {
    AttachmentLogic::addAttachmentsAtObject(owner, {staged(solid(40, 30, kRed))});
    clock->advance(1);
    AttachmentLogic::addAttachmentsAtObject(owner, {staged(solid(40, 30, kBlue))});
    auto list = *owner->imageArray();
    ASSERT_EQ(list.size(), 2u);
    auto pending = staged(solid(10, 10, kRed));
    // A picture elsewhere on the device is never the profile's to remove.
    const fs::path outside = fnd::Sandbox::documents() / "20240502_140307.jpg";
    write(outside, "not ours");
    // Lying outside the staging folder, this path counts as stored for checkIsExistingAttachment;
    // it is passed over because no record is made for a file outside ObjectsData.
    auto stray = ImageAttachment::create();
    stray->setPath(outside.string());

    // One stored, one staged and one foreign attachment: just the first may go, and the owner's
    // list is read again afterwards.
    AttachmentLogic::deleteAttachmentsAtObject(owner, {list[0], pending, stray});
    EXPECT_FALSE(fs::exists(stored("20240502_140307.jpg")));
    EXPECT_FALSE(fs::exists(stored("20240502_140307.ppng")));
    EXPECT_EQ(journalAction(keyOf("20240502_140307.jpg")), 3);
    EXPECT_TRUE(fs::exists(stored("20240502_140308.jpg")));
    EXPECT_TRUE(fs::exists(*pending->path()));
    EXPECT_EQ(contents(outside), "not ours");
    EXPECT_EQ(listedPaths(), std::vector<std::string>{stored("20240502_140308.jpg").string()});
}

// The owner is stored first so that there is a row to delete. No attachment function is called for
// the removal: deleting the transaction has to take the picture and its thumbnail along and
// journal it.
TEST_F(AttachmentsTest, DeletingATransactionTakesItsPictures) {
    owner->setSum(10);
    ASSERT_TRUE(transactions->addObject(owner).ok());
    AttachmentLogic::addAttachmentsAtObject(owner, {staged(solid(40, 30, kRed))});
    ASSERT_TRUE(fs::exists(stored("20240502_140307.jpg")));
    ASSERT_TRUE(transactions->deleteObject(owner).ok());
    EXPECT_FALSE(fs::exists(stored("20240502_140307.jpg")));
    EXPECT_FALSE(fs::exists(stored("20240502_140307.ppng")));
    EXPECT_EQ(journalAction(keyOf("20240502_140307.jpg")), 3);
}

TEST_F(AttachmentsTest, AStagedWriteFailingHalfwayLeavesNoPartialFile) {
    auto picture = noise(300, 300);
    // The limit set below cuts a file off only if it is larger than 4096 bytes, so twice that size
    // is asserted first.
    ASSERT_GT(picture->jpegData(0.3).length(), 8192u);
    // Files may not grow beyond 4 KiB while the picture is staged: its writes fail part way.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Crossing the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write fails with an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // The hard limit stays as it was, because an unprivileged process could not raise it again
    // after lowering it.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto attachment = AttachmentLogic::addImage(picture);
    // The limit holds for the whole process, so it has to stay in force until the background write
    // has been tried.
    AttachmentLogic::waitUntilImagesStaged();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    // Neither a cut-off picture nor a temporary file is left behind.
    for (const std::string& name : entries(account / "tmpData" / "images")) {
        // The small thumbnail may or may not fit under the limit, so its file is tolerated while
        // another name fails the test.
        EXPECT_EQ(name, std::string(kPickedName) + ".ppng") << "left behind";
    }
    EXPECT_FALSE(fs::exists(*attachment->path()));

    // Saving writes the picture from memory.
    AttachmentLogic::addAttachmentsAtObject(owner, {attachment});
    auto saved = cg::Image::imageWithContentsOfFile(stored(std::string(kPickedName) + ".jpg"));
    ASSERT_TRUE(saved);
    // A moved staged file would keep its 300 × 300; the picture written from memory comes out at
    // 360 × 480.
    EXPECT_EQ(saved->size(), (fnd::Size{360, 480}));
}

TEST_F(AttachmentsTest, ReceivedKeysBecomeFilesOnlyInTheShapeThisDeviceMakes) {
    const std::string uuid = owner->primaryKey();
    struct Case {
        std::string key;
        bool accepted;
    };
    // An accepted key is a UUID, optionally with a date suffix such as ".20240131", then "images",
    // then one file name with a known extension. Case matters in extensions: "BMPf" passes and
    // "JPG" does not. Parent steps, absolute paths, extra folders and backslashes are refused.
    const std::vector<Case> cases = {
        {uuid + "/images/20240502_140307.jpg", true},
        {uuid + "/images/scan.pdf", true},
        {uuid + "/images/shot.png", true},
        {uuid + "/images/old.BMPf", true},
        {uuid + ".20240131/images/occurrence.jpeg", true},
        {"../escaped.jpg", false},
        {uuid + "/images/../../escaped.jpg", false},
        {uuid + "/images/../escaped.jpg", false},
        {"/tmp/escaped.jpg", false},
        {"/" + uuid + "/images/escaped.jpg", false},
        {uuid + "/images/a/escaped.jpg", false},
        {uuid + "/images/escaped.exe", false},
        {uuid + "/images/escaped.ppng", false},
        {uuid + "/images/escaped.JPG", false},
        {uuid + "/images/escaped", false},
        {uuid + "/images/.jpg", false},
        {"owner/images/escaped.jpg", false},
        {uuid + "\\images\\escaped.jpg", false},
        {uuid + "/thumbs/escaped.jpg", false},
        {"", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const fs::path source = fnd::Sandbox::documents() / ("incoming-" + std::to_string(++n));
        write(source, "picture " + std::to_string(n));
        const fnd::Status added = records->addObject(received(c.key, source.string()));
        EXPECT_EQ(OVAttachmentLogic::isAcceptedKey(c.key), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(added.ok());
            EXPECT_EQ(contents(objectsData / c.key), "picture " + std::to_string(n));
            EXPECT_FALSE(fs::exists(source));
            EXPECT_EQ(journalAction(c.key), 1);
        } else {
            // A refused record leaves its file where it was and gets no journal row. The fatal
            // check comes first because the error is read right after it.
            ASSERT_FALSE(added.ok());
            EXPECT_EQ(added.error().code, OVAttachmentLogic::kErrorRefusedKey);
            EXPECT_TRUE(fs::exists(source));
            EXPECT_EQ(journalAction(c.key), -1);
            EXPECT_FALSE(records->editObject(received(c.key, source.string())).ok());
            // Reading a refused key still gives a record, but with an empty file path, so it
            // points to no file.
            EXPECT_EQ(std::dynamic_pointer_cast<OVAttachment>(records->getObject(c.key, true))
                          ->filePath(),
                      "");
        }
    }
    // Places that some refused keys would reach if joined to ObjectsData: for example, the owner's
    // key followed by /images/../../escaped.jpg comes down to ObjectsData/escaped.jpg.
    for (const fs::path& escaped :
         {account / "escaped.jpg", objectsData / "escaped.jpg", fs::path("/tmp/escaped.jpg"),
          objectsData / uuid / "escaped.jpg", objectsData / uuid / "images" / "escaped.exe"}) {
        EXPECT_FALSE(fs::exists(escaped)) << escaped;
    }
    // A deletion under a refused key removes nothing either.
    const fs::path victim = account / "victim.jpg";
    write(victim, "keep");
    EXPECT_FALSE(records->deleteObject(received(uuid + "/images/../../victim.jpg", "")).ok());
    EXPECT_EQ(contents(victim), "keep");
}

// Both calls succeed although the file in place is kept: the record is journaled, and the received
// file stays at its source. The edit comes second, which leaves 2 as the journaled action.
TEST_F(AttachmentsTest, AReceivedFileNeverReplacesOneInPlace) {
    const std::string key = keyOf("20240502_140307.jpg");
    write(objectsData / key, "mine");
    const fs::path source = fnd::Sandbox::documents() / "incoming";
    write(source, "theirs");
    ASSERT_TRUE(records->addObject(received(key, source.string())).ok());
    ASSERT_TRUE(records->editObject(received(key, source.string())).ok());
    EXPECT_EQ(contents(objectsData / key), "mine");
    EXPECT_EQ(contents(source), "theirs");
    EXPECT_EQ(journalAction(key), 2);

    // The record reads with the file's place, or none when no file is there.
    auto found = std::dynamic_pointer_cast<OVAttachment>(records->getObject(key, true));
    EXPECT_EQ(found->filePath(), (objectsData / key).string());
    auto missing =
        std::dynamic_pointer_cast<OVAttachment>(records->getObject(keyOf("other.jpg"), true));
    EXPECT_EQ(missing->primaryKey(), keyOf("other.jpg"));
    EXPECT_EQ(missing->filePath(), "");
}

TEST_F(AttachmentsTest, TwoReceiversOfOneNameLeaveOneWholeFile) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string key = keyOf("race" + std::to_string(round) + ".jpg");
        const fs::path first = fnd::Sandbox::documents() / ("first-" + std::to_string(round));
        const fs::path second = fnd::Sandbox::documents() / ("second-" + std::to_string(round));
        // Different lengths and letters make a mixed or cut-off file visible: the result has to be
        // 50000 times a or 70000 times b.
        write(first, std::string(50000, 'a'));
        write(second, std::string(70000, 'b'));
        std::latch start(2);
        auto receive = [&](const fs::path& source) {
            start.arrive_and_wait();
            EXPECT_TRUE(records->addObject(received(key, source.string())).ok());
        };
        std::thread one(receive, first);
        std::thread two(receive, second);
        one.join();
        two.join();
        const std::string placed = contents(objectsData / key);
        EXPECT_TRUE(placed == std::string(50000, 'a') || placed == std::string(70000, 'b'));
        // The file that lost stays where it was received.
        EXPECT_NE(fs::exists(first), fs::exists(second));
    }
}

// The second deletion finds no file, which is not an error: it succeeds, and the capture, started
// before both calls, holds nothing from OVAttachmentLogic.
TEST_F(AttachmentsTest, RemovingARecordWhoseFileIsGoneLogsNothingAndStillJournals) {
    const std::string key = keyOf("20240502_140307.jpg");
    write(objectsData / key, "picture");
    testing::LogCapture logs;
    ASSERT_TRUE(records->deleteObject(received(key, "")).ok());
    EXPECT_FALSE(fs::exists(objectsData / key));
    ASSERT_TRUE(records->deleteObject(received(key, "")).ok());
    EXPECT_EQ(journalAction(key), 3);
    EXPECT_FALSE(logs.contains("OVAttachmentLogic"));
}

TEST_F(AttachmentsTest, ReceivedPicturesAreWrittenUnderFreeNamesAndListedAgain) {
    AttachmentLogic::addAttachmentsAtObject(owner, {staged(solid(40, 30, kRed))});
    const std::string mine = contents(stored("20240502_140307.jpg"));
    std::vector<fnd::ObjectPtr> received;
    // Both pictures carry the date of the one already stored, so 140307 is taken and they move on
    // to 140308 and 140309.
    for (const cg::Pixel& pixel : {kBlue, kBlue}) {
        auto picture = ImageAttachment::create();
        picture->setDate(fnd::Date(kPicked));
        picture->setImageData(solid(20, 20, pixel)->jpegData(0.3));
        received.push_back(picture);
    }
    // The list now holds the received pictures alone; the three paths expected afterwards show
    // that the folder is read again.
    owner->setImageArray(received);
    transactions->writeAttachment(owner);
    EXPECT_EQ(contents(stored("20240502_140307.jpg")), mine);
    EXPECT_EQ(listedPaths(), (std::vector<std::string>{stored("20240502_140307.jpg").string(),
                                                       stored("20240502_140308.jpg").string(),
                                                       stored("20240502_140309.jpg").string()}));
    EXPECT_NE(journalAction(keyOf("20240502_140308.jpg")), -1);
    EXPECT_NE(journalAction(keyOf("20240502_140309.jpg")), -1);
}

TEST_F(AttachmentsTest, ListingsTakeOnlyTheAcceptedPictureTypes) {
    EXPECT_EQ(AttachmentLogic::allowedType(),
              (std::vector<std::string>{"tiff", "tif", "jpg", "jpeg", "gif", "png", "bmp", "BMPf",
                                        "ico", "cur", "xbm"}));
    // Neither extension is among the allowed types, so a thumbnail or a PDF in the images folder
    // must not be listed as a picture.
    write(stored("20240502_140307.ppng"), "thumbnail");
    write(stored("20240502_140308.pdf"), "%PDF");
    owner->loadImageArray();
    EXPECT_TRUE(listedPaths().empty());

    // Clearing the staging folder twice is harmless.
    staged(solid(10, 10, kRed));
    AttachmentLogic::clearTempAttachmentDirectory();
    EXPECT_FALSE(fs::exists(account / "tmpData"));
    AttachmentLogic::clearTempAttachmentDirectory();
}

}  // namespace
}  // namespace orv
