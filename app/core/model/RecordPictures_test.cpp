/*
 * Covers the path of a record's pictures from key to file and back. RecordKeys decides which keys
 * may form a path, and a record then writes attachments to its images folder, lists them with
 * thumbnails and passes them on in a keyed archive. The picture tests work on real files in a
 * sandbox folder and need openProfile() first, since the folder belongs to the open profile. One
 * test swaps the sandbox root to play a second device.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/core/model/BaseModelObject.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

cg::ImagePtr solidPicture(int width, int height, cg::Pixel pixel) {
    return cg::Image::imageWithPixels(width, height,
                                      std::vector<cg::Pixel>(size_t(width * height), pixel));
}

TEST(RecordKeysTest, OnlyKeysOfTheShapesThisDeviceMakesBecomePaths) {
    const std::string uuid = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    // The three answers are independent. A plain UUID is both a record key and a file name, while
    // an attachment key is neither, because of its slashes.
    struct Case {
        std::string key;
        bool record, fileName, attachment;
    } cases[] = {
        {uuid, true, true, false},
        {uuid + ".20240131", true, true, false},
        {uuid + ".2024013", false, true, false},
        {uuid + ".2024013x", false, true, false},
        {"../" + uuid, false, false, false},
        {"..", false, false, false},
        {"", false, false, false},
        {"icon-key", false, true, false},
        {uuid + "/images/20240131_184502.jpg", false, false, true},
        {uuid + "/images/../x.jpg", false, false, false},
        {uuid + "/images/a/b.jpg", false, false, false},
        {uuid + "/images/", false, false, false},
        {"x/images/20240131_184502.jpg", false, false, false},
        {uuid + "/thumbs/20240131_184502.jpg", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(RecordKeys::isRecordKey(c.key), c.record);
        EXPECT_EQ(RecordKeys::isFileNameKey(c.key), c.fileName);
        EXPECT_EQ(RecordKeys::isAttachmentKey(c.key), c.attachment);
    }
    EXPECT_FALSE(RecordKeys::attachmentKey("../x", "a.jpg"));
    EXPECT_FALSE(RecordKeys::attachmentKey(uuid, "a/b.jpg"));
}

class RecordPicturesTest : public fnd::testing::SandboxTest {
protected:
    // Each call opens a profile with a new key and makes it the environment's provider, so calling
    // it again leaves the earlier profile's files out of reach.
    void openProfile() {
        auto provider = std::make_shared<DatabaseProvider>();
        provider->setAccountPrimaryKey(fnd::makeUUIDString());
        scope_.environment->provider = provider;
        provider_ = provider;
    }
    std::shared_ptr<testing::TestRecord> newRecord() {
        auto record = testing::TestRecord::create();
        // The key has to be a UUID, or RecordKeys would refuse it and the record could store no
        // picture.
        record->setPrimaryKey(fnd::makeUUIDString());
        return record;
    }

    testing::ScopedModelEnvironment scope_;
    std::shared_ptr<DatabaseProvider> provider_;
};

TEST_F(RecordPicturesTest, ScalingFillsTheBoxAndTurnsItForLandscapeUnlessCropping) {
    auto landscape = solidPicture(400, 300, {200, 10, 10, 255});
    // 400 x 300 is wider than high, so the 36 x 48 box is turned to 48 x 36, which has the same
    // 4:3 shape. Cropping keeps the box as given. The 30 x 40 picture below is enlarged to fill
    // it.
    EXPECT_EQ(BaseModelObject::scale(landscape, {36, 48})->size(), (fnd::Size{48, 36}));
    EXPECT_EQ(BaseModelObject::scaleAndCrop(landscape, {36, 48})->size(), (fnd::Size{36, 48}));
    auto portrait = solidPicture(30, 40, {0, 0, 0, 255});
    EXPECT_EQ(BaseModelObject::scale(portrait, {36, 48})->size(), (fnd::Size{36, 48}));
    // Only the last extension changes; the folder named "a.jpg" keeps its name.
    EXPECT_EQ(BaseModelObject::thumbnailPath("/a.jpg/b/20240131_184502.jpg"),
              std::filesystem::path("/a.jpg/b/20240131_184502.ppng"));
}

// Two pictures taken in one second are both kept and both travel to a nearby device.
TEST_F(RecordPicturesTest, TwoPicturesOfOneSecondAreBothListedAndBothTravel) {
    openProfile();
    auto record = newRecord();
    // Both pictures get this one date, so a file name made from the date alone would let the
    // second replace the first.
    const fnd::Date second(1706723102);
    for (auto colour : {cg::Pixel{255, 0, 0, 255}, cg::Pixel{0, 0, 255, 255}}) {
        auto picture = ImageAttachment::create();
        picture->setDate(second);
        picture->setImage(solidPicture(40, 30, colour));
        ASSERT_TRUE(record->addAttachmentImage(picture));
    }
    // Drops the list held in memory, so the listing below has to come from the files.
    record->setImageArray(std::nullopt);
    auto listed = record->imageAttachments();
    ASSERT_EQ(listed.size(), 2u);
    std::set<std::string> names;
    for (const auto& element : listed) {
        auto picture = std::dynamic_pointer_cast<ImageAttachment>(element);
        ASSERT_TRUE(picture);
        names.insert(picture->name());
        ASSERT_TRUE(picture->picture());
        EXPECT_EQ(picture->picture()->size(), (fnd::Size{65, 65}));
    }
    EXPECT_EQ(names.size(), 2u);

    // Must be set before the archive is made, since the pictures are expected to travel in it.
    scope_.environment->bluetooth = true;
    auto received = testing::throughKeyedArchive<testing::TestRecord>(record);
    ASSERT_TRUE(received);
    ASSERT_TRUE(received->imageArrayDecoded());

    // The second device: another sandbox and profile.
    fnd::testing::TemporaryFolder other;
    // With another root and a new profile, the pictures read below can only come from the archive,
    // not from the first device's files.
    fnd::Sandbox::setRoot(other.path());
    openProfile();
    // A copy of the array, so the loop does not depend on the record's own list while the record
    // writes files.
    std::vector<fnd::ObjectPtr> decoded = *received->imageArray();
    for (const auto& element : decoded) {
        ASSERT_TRUE(received->writeImageAttachmentData(
            std::dynamic_pointer_cast<ImageAttachment>(element)));
    }
    // Reads the list again from the folder, replacing the decoded pictures with the written ones.
    received->loadImageArray();
    auto written = received->imageAttachments();
    ASSERT_EQ(written.size(), 2u);
    std::vector<cg::Pixel> colours;
    for (const auto& element : written) {
        auto picture = std::dynamic_pointer_cast<ImageAttachment>(element);
        ASSERT_TRUE(picture->image());
        colours.push_back(picture->image()->pixelAt(10, 10));
    }
    // JPEG keeps the colours apart: one reddish, one bluish.
    EXPECT_NE(colours[0].red > colours[0].blue, colours[1].red > colours[1].blue);
    // Goes back to the fixture's folder before `other` leaves scope.
    fnd::Sandbox::setRoot(root());
}

// Listing takes the accepted extensions as written, skips thumbnails and anything else, sorts
// by the date in the name, and makes a missing thumbnail in memory only.
TEST_F(RecordPicturesTest, ListingReadsTheFolderAsWritten) {
    openProfile();
    auto record = newRecord();
    const std::filesystem::path folder = *record->imagesFolder();
    auto& files = fnd::FileManager::defaultManager();
    ASSERT_TRUE(files.createDirectory(folder, true).ok());
    const auto write = [&](const std::string& name, const fnd::Data& data) {
        // A fatal assertion returns only from this lambda; the test itself goes on.
        ASSERT_TRUE(files.writeAtomically(folder / name, data).ok());
    };
    // The stored thumbnail is green while its picture is black, so a green pixel proves that the
    // file was used and no new thumbnail was made. PNG is lossless, which allows the exact
    // comparison.
    const cg::Pixel green{0, 200, 0, 255};
    write("20240131_184510.jpg", solidPicture(40, 30, {200, 10, 10, 255})->jpegData(0.9));
    write("20240131_184502.png", solidPicture(8, 8, {0, 0, 0, 255})->pngData());
    write("20240131_184502.ppng", solidPicture(65, 65, green)->pngData());
    write("20240131_184503.JPG", solidPicture(8, 8, {0, 0, 0, 255})->jpegData(0.9));
    write("notes.txt", fnd::Data::fromString("not a picture"));

    std::vector<fnd::ObjectPtr> listed = record->imageAttachments();
    // Of five files two remain: the ".ppng" is a thumbnail, ".JPG" does not match in upper case
    // and ".txt" is no picture.
    ASSERT_EQ(listed.size(), 2u);
    auto first = std::dynamic_pointer_cast<ImageAttachment>(listed[0]);
    auto second = std::dynamic_pointer_cast<ImageAttachment>(listed[1]);
    ASSERT_TRUE(first && second);
    // The later picture was written first, so this order comes from sorting and not from the order
    // of writing.
    EXPECT_EQ(first->name(), "20240131_184502");
    EXPECT_EQ(second->name(), "20240131_184510");
    ASSERT_TRUE(first->picture());
    EXPECT_EQ(first->picture()->pixelAt(30, 30), green);  // the kept thumbnail
    ASSERT_TRUE(second->picture());
    EXPECT_EQ(second->picture()->size(), (fnd::Size{65, 65}));
    EXPECT_FALSE(files.fileExists(folder / "20240131_184510.ppng"));
}

TEST_F(RecordPicturesTest, ARefusedKeyTouchesNoFile) {
    openProfile();
    auto record = newRecord();
    // Replaces the valid key from newRecord(); the profile is open, so the key alone causes the
    // refusals below.
    record->setPrimaryKey("../../escape");
    auto picture = ImageAttachment::create();
    picture->setDate(fnd::Date(1706723102));
    picture->setImage(solidPicture(4, 4, {1, 1, 1, 255}));
    EXPECT_FALSE(record->addAttachmentImage(picture));
    EXPECT_FALSE(record->writeImageAttachmentData(picture));
    EXPECT_TRUE(record->imageAttachments().empty());
    // Not even the profile's data folder may appear, so the key has to be refused before any
    // folder is created.
    EXPECT_FALSE(fnd::FileManager::defaultManager().fileExists(*provider_->getObjectsDataPath()));
}

}  // namespace
}  // namespace orv
