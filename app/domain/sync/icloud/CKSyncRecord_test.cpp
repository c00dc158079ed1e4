/*
 * Checks how journal entries and file items become CloudKit records and that an entry's record
 * reads back as the same entry. In the first suite a test makes an item with entry(), fileItem()
 * or by hand, passes it to build() or the static calls, and looks at the fields with fieldOf() and
 * at archives with readEntry(). That suite works in a sandbox folder under a fixed clock, so names
 * and dates can be stated exactly. The second suite takes its entries from logic classes that save
 * and delete objects. Model classes are registered once per suite, before its first test.
 */
#include "app/domain/sync/icloud/CKSyncRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CryptoSymmetricManager.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace sync_record_test {

namespace fs = std::filesystem;
namespace keys = icloud_record;

// Serves as both owner and sender of the records built here, so it stands twice in an expected
// sync record name.
constexpr const char* kOwner = "_0a1b2c3d4e5f";
constexpr const char* kDevice = "DEVICE-7";

void registerRecordClasses() {
    registerModelClasses();
    SyncLogic::registerLogic();
    registerAccountLogics();
}

// Null means that the key is missing or that its value has another type, so reading a field also
// pins the stored type, such as double for a date and int64_t for an action. The pointer leads to
// a value held by the record, which must outlive it.
template <typename T>
const T* fieldOf(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    return value ? std::get_if<T>(value) : nullptr;
}

// No path leaves the key out, while an empty path is stored as an empty text. The two are separate
// cases in the test of items without a record name.
fnd::ArchiveValue fileItem(const std::optional<std::string>& path, int64_t action) {
    fnd::Value::Dictionary item;
    if (path) {
        item["path"] = fnd::Value(*path);
    }
    item["action"] = fnd::Value::integer(action);
    return fnd::ArchiveValue(fnd::Value(std::move(item)));
}

// Gives null wherever reading can fail: no bytes under the object key, a seal that does not open,
// an archive that does not decode, or a decoded object that is not a Sync. Tests rely on that null
// to show that a sealed archive cannot be read without its key or under another name.
SyncPtr readEntry(const ck::Record& record, const std::optional<fnd::Data>& key = std::nullopt) {
    const fnd::Data* object = fieldOf<fnd::Data>(record, keys::kObjectKey);
    if (object == nullptr) {
        return nullptr;
    }
    fnd::Data archive = *object;
    if (key) {
        // The associated text is the name of the record in hand, so sealed bytes copied into a
        // record of another name fail to open here.
        auto opened =
            CryptoSymmetricManager::decryptData(archive, key, record.recordID().recordName());
        if (!opened) {
            return nullptr;
        }
        archive = *opened;
    }
    auto read = AnyCoder::unarchiveObjectWithData(archive);
    return read.ok() ? read->objectAs<Sync>() : nullptr;
}

class CKSyncRecordTest : public fnd::testing::SandboxTest {
protected:
    static void SetUpTestSuite() { registerRecordClasses(); }
    void SetUp() override {
        SandboxTest::SetUp();
        // The clock stands at a fraction of a second, so a date taken from now must come out as
        // 1'700'000'123, which shows the cut to whole seconds.
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'123.75));
        fnd::Clock::install(clock);
        profileFolder = *DatabaseProvider::accountPathByAccountPrimaryKey(profileKey);
    }
    // The manual clock is taken out here so that it does not stay installed for the tests that
    // follow.
    void TearDown() override {
        fnd::Clock::install(nullptr);
        SandboxTest::TearDown();
    }

    std::shared_ptr<CKSyncRecord> build(const fnd::ArchiveValue& item,
                                        const std::optional<fnd::Data>& key = std::nullopt) {
        return CKSyncRecord::syncRecordWithItem(item, kOwner, profileKey, kOwner, profileKey, key,
                                                kDevice);
    }
    // Two calls with the same arguments must give entries that isEqualToSync accepts, because a
    // test compares the entry it read back with a newly made one.
    SyncPtr entry(const std::string& itemId, uint64_t action) {
        auto made = std::make_shared<Sync>();
        made->setItemId(itemId);
        made->setTableName("payee");
        made->setSyncCount(12);
        made->setVersionDatabase(80);
        // The .9 is there to be dropped: the record's action date has to read 1'690'000'000.0.
        made->setSystemDate(fnd::Date(1'690'000'000.9));
        made->setAction(action);
        made->setSourceID("APP");
        auto payee = Payee::create();
        payee->setPrimaryKey(itemId);
        payee->setName("Corner shop");
        made->setObject(payee);
        return made;
    }
    // The parent folders come first because an output stream does not create them and would write
    // nothing, without an exception. The temporary stream closes at the end of its statement, so
    // the contents are in the file before the path is returned.
    fs::path writeFile(const std::string& relative, const std::string& contents) {
        const fs::path path = profileFolder / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Spells out the expected name independently of CKSyncRecord. It does not apply the
    // 255-character limit, so it fits short item ids only.
    std::string syncName(const std::string& itemID) const {
        return "OrvaneSync." + profileKey + "." + kOwner + "." + kOwner + "." + itemID;
    }
    static std::string base64(const std::string& text) {
        return fnd::base64EncodedString(fnd::Data::fromString(text));
    }

    // Declared first, so it is constructed before the other members of this class and destroyed
    // after them.
    testing::ScopedModelEnvironment model;
    std::shared_ptr<fnd::ManualClock> clock;
    // GoogleTest makes a new fixture object for each test, so each one gets its own key and,
    // through SetUp, its own profile folder.
    const std::string profileKey = fnd::makeUUIDString();
    fs::path profileFolder;
};

TEST_F(CKSyncRecordTest, AJournalEntryTravelsAsItsArchiveWithTheSendersFields) {
    auto built = build(entry("PAYEE-1", Sync::kActionEdit));
    ASSERT_TRUE(built);
    auto record = built->record();
    ASSERT_TRUE(record);
    EXPECT_FALSE(built->fileRecord());
    EXPECT_TRUE(built->item().objectAs<Sync>());
    EXPECT_EQ(record->recordType(), "OrvaneSync");
    EXPECT_EQ(record->recordID().recordName(), syncName("PAYEE-1"));
    EXPECT_EQ(*fieldOf<std::string>(*record, keys::kProfileIDKey), profileKey + "." + kOwner);
    EXPECT_EQ(*fieldOf<std::string>(*record, keys::kSenderIDKey), kOwner);
    EXPECT_EQ(*fieldOf<std::string>(*record, keys::kDeviceIDKey), kDevice);
    EXPECT_EQ(*fieldOf<int64_t>(*record, keys::kActionKey), 2);
    EXPECT_EQ(*fieldOf<double>(*record, keys::kActionDateKey), 1'690'000'000.0);
    EXPECT_EQ(*fieldOf<std::string>(*record, keys::kDataTypeKey), "Sync");
    EXPECT_EQ(record->objectForKey(keys::kDataKey), nullptr);
    // Comparing the whole key list also catches a field that should not be there; the checks above
    // would miss an extra one.
    EXPECT_EQ(record->allKeys(),
              (std::vector<std::string>{"action", "actionDate", "dataType", "deviceID", "object",
                                        "profileID", "senderID"}));

    auto read = readEntry(*record);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqualToSync(*entry("PAYEE-1", Sync::kActionEdit)));
    EXPECT_EQ(read->sourceID(), "APP");
    // The payee inside the entry must come back as a Payee, not just as some model object, before
    // its name can be compared.
    auto payee = std::dynamic_pointer_cast<Payee>(read->object());
    ASSERT_TRUE(payee);
    EXPECT_EQ(payee->name(), "Corner shop");

    // Without a device identifier the field is left out.
    auto anonymous = CKSyncRecord::syncRecordWithItem(entry("P", 1), kOwner, profileKey, kOwner,
                                                      profileKey, std::nullopt, "");
    ASSERT_TRUE(anonymous && anonymous->record());
    EXPECT_EQ(anonymous->record()->objectForKey(keys::kDeviceIDKey), nullptr);
}

TEST_F(CKSyncRecordTest, FileItemsAreNamedByTheirPathRelativeToTheProfile) {
    const fs::path added = writeFile("ObjectsData/ATT-1", "attachment bytes");
    const fs::path icon = writeFile("CustomGuideImages/Icon 7.png", "png");
    // This file is never written. Action 2 sends only the path, so the file need not exist, and a
    // path outside the profile folder is still named, by climbing out with "..".
    const fs::path outside = BaseProvider::documentsPath() / ".other" / "x.png";
    struct Case {
        const char* what;
        std::string path;
        std::string relative;
    };
    const Case cases[] = {
        {"an attachment", added.string(), "ObjectsData/ATT-1"},
        {"a custom icon", icon.string(), "CustomGuideImages/Icon 7.png"},
        {"a file of another folder", outside.string(), "../.other/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CKSyncRecord::itemIDForItem(fileItem(c.path, 2), profileKey), base64(c.relative));
        auto built = build(fileItem(c.path, 2));
        ASSERT_TRUE(built && built->record());
        EXPECT_EQ(built->record()->recordID().recordName(), syncName(base64(c.relative)));
        // The same relative path travels in two forms: Base64 at the end of the record name and
        // plain bytes in the object field.
        EXPECT_EQ(*fieldOf<fnd::Data>(*built->record(), keys::kObjectKey),
                  fnd::Data::fromString(c.relative));
    }
}

TEST_F(CKSyncRecordTest, AnAddedFileTravelsInAFileRecordThatPointsBack) {
    const fs::path path = writeFile("ObjectsData/ATT-1", "attachment bytes");
    auto attributes = fnd::FileManager::defaultManager().attributesOfItem(path);
    ASSERT_TRUE(attributes.ok());

    auto built = build(fileItem(path.string(), 1));
    ASSERT_TRUE(built);
    auto record = built->record();
    auto file = built->fileRecord();
    ASSERT_TRUE(record && file);
    EXPECT_EQ(*fieldOf<std::string>(*record, keys::kDataTypeKey), "File");
    EXPECT_EQ(*fieldOf<int64_t>(*record, keys::kActionKey), 1);
    // An added file is dated by its own modification time, cut to whole seconds, and not by the
    // manual clock.
    EXPECT_EQ(*fieldOf<double>(*record, keys::kActionDateKey),
              std::floor(attributes->modificationDate.timeIntervalSince1970()));
    EXPECT_EQ(*fieldOf<std::string>(*record, keys::kDeviceIDKey), kDevice);
    // The links differ on purpose. In CloudKit, deleting a record also deletes those that refer to
    // it with DeleteSelf, so removing the sync record takes the file record along, while None
    // keeps the sync record when the file record goes.
    EXPECT_EQ(*fieldOf<ck::Reference>(*record, keys::kDataKey),
              ck::Reference(file->recordID(), ck::Reference::Action::None));

    EXPECT_EQ(file->recordType(), "OrvaneFile");
    EXPECT_EQ(CKRecordIDExtensions::recordType(file->recordID()), "OrvaneFile");
    // "OrvaneFile." is 11 characters long, so the rest of the name must be a UUID. Unlike the sync
    // record's name, it says nothing about the path.
    EXPECT_TRUE(fnd::isUUIDString(file->recordID().recordName().substr(11)));
    EXPECT_EQ(*fieldOf<std::string>(*file, keys::kProfileIDKey), profileKey + "." + kOwner);
    EXPECT_EQ(*fieldOf<std::string>(*file, keys::kSenderIDKey), kOwner);
    EXPECT_EQ(*fieldOf<std::string>(*file, keys::kPathKey), base64("ObjectsData/ATT-1"));
    EXPECT_EQ(*fieldOf<int64_t>(*file, keys::kDataLengthKey), 16);
    // Without a key the asset is the original file itself, not a copy, so it has to stay in place
    // until the record is uploaded.
    EXPECT_EQ(fieldOf<ck::Asset>(*file, keys::kDataKey)->fileURL(), path);
    EXPECT_EQ(*fieldOf<ck::Reference>(*file, keys::kOwnerSyncKey),
              ck::Reference(record->recordID(), ck::Reference::Action::DeleteSelf));
    EXPECT_EQ(file->objectForKey(keys::kDeviceIDKey), nullptr);
}

TEST_F(CKSyncRecordTest, OtherFileActionsCarryThePathAloneDatedNow) {
    const fs::path present = writeFile("ObjectsData/ATT-2", "still here");
    const fs::path gone = profileFolder / "ObjectsData" / "ATT-GONE";
    struct Case {
        const char* what;
        fs::path path;
        int64_t action;
        double actionDate;
    };
    // An added file that is gone has no modification date to give, and its action date is 0. The
    // other two actions take the clock's 1'700'000'123.75 as 1'700'000'123, whether the file
    // exists or not.
    const Case cases[] = {
        {"added, but already gone", gone, 1, 0},
        {"changed", present, 2, 1'700'000'123},
        {"removed", gone, 3, 1'700'000'123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto built = build(fileItem(c.path.string(), c.action));
        ASSERT_TRUE(built);
        auto record = built->record();
        ASSERT_TRUE(record);
        EXPECT_FALSE(built->fileRecord());
        EXPECT_EQ(record->objectForKey(keys::kDataKey), nullptr);
        EXPECT_EQ(*fieldOf<std::string>(*record, keys::kDataTypeKey), "File");
        EXPECT_EQ(*fieldOf<int64_t>(*record, keys::kActionKey), c.action);
        EXPECT_EQ(*fieldOf<double>(*record, keys::kActionDateKey), c.actionDate);
        // fs::relative accepts a path whose last parts do not exist, so it also works for the
        // missing file.
        const std::string relative = fs::relative(c.path, profileFolder).string();
        EXPECT_EQ(*fieldOf<fnd::Data>(*record, keys::kObjectKey), fnd::Data::fromString(relative));
        EXPECT_EQ(record->recordID().recordName(), syncName(base64(relative)));
    }
}

// The file of a journal entry carries the entry's date (whole seconds) as its action date, so
// the receivers journal it as the sender did; the file record goes as for any added file.
TEST_F(CKSyncRecordTest, AFileOfAJournalEntryIsDatedByTheEntry) {
    const fs::path present = writeFile("ObjectsData/ATT-3", "picture");
    const fs::path gone = profileFolder / "ObjectsData" / "ATT-GONE";
    // Both pairs need the same type for the braced list to compile, hence the explicit int64_t.
    for (const auto& [path, action] : {std::pair{present, int64_t{1}}, std::pair{gone, int64_t{3}}}) {
        fnd::Value::Dictionary item;
        item["path"] = fnd::Value(path.string());
        item["action"] = fnd::Value::integer(action);
        // The entry's date wins in both cases: over the modification date of the added file and
        // over now for the removed one. The .7 is cut, not rounded, which gives 1'690'000'042.
        item[CKSyncRecord::kFileItemDateKey] = fnd::Value(1'690'000'042.7);
        auto built = build(fnd::ArchiveValue(fnd::Value(std::move(item))));
        ASSERT_TRUE(built && built->record());
        EXPECT_EQ(*fieldOf<double>(*built->record(), keys::kActionDateKey), 1'690'000'042);
        // Only the added file gets a file record; the entry's date does not change that.
        EXPECT_EQ(built->fileRecord() != nullptr, action == 1);
    }
}

TEST_F(CKSyncRecordTest, ItemsWithoutARecordNameGiveNoRecords) {
    // The file exists, so in the last case nothing but the profile key can be the reason for the
    // refusal.
    const fs::path path = writeFile("ObjectsData/ATT-3", "x");
    // A valid dictionary that is not a file item, as it has no path.
    fnd::Value::Dictionary importRecord;
    importRecord["importDate"] = fnd::Value(1'700'000'000.0);
    importRecord["count"] = fnd::Value::integer(3);
    importRecord["lastItemID"] = fnd::Value(std::string("T-9"));
    struct Case {
        const char* what;
        fnd::ArchiveValue item;
        std::string ownerID = kOwner;
        std::string profile;
    };
    // Members a case leaves out keep their defaults: kOwner as the owner and an empty profile,
    // which the loop replaces with the fixture's key.
    const Case cases[] = {
        {"a file item without a path", fileItem(std::nullopt, 2)},
        {"a file item with an empty path", fileItem("", 1)},
        {"a file item with a path that is not a text",
         fnd::ArchiveValue(fnd::Value(fnd::Value::Dictionary{{"path", fnd::Value::integer(4)},
                                                             {"action", fnd::Value::integer(2)}}))},
        {"an import record", fnd::ArchiveValue(fnd::Value(importRecord))},
        {"an entry without an item id", fnd::ArchiveValue(entry("", 1))},
        {"a text", fnd::ArchiveValue(fnd::Value(std::string("ObjectsData/ATT-3")))},
        {"nothing", fnd::ArchiveValue()},
        {"no owner", fnd::ArchiveValue(entry("P", 1)), ""},
        {"a profile key that names no folder", fileItem(path.string(), 1), kOwner, "../x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string profile = c.profile.empty() ? profileKey : c.profile;
        // Both calls must agree: an item without a record id gives a null result, not a result
        // object that lacks its record.
        EXPECT_FALSE(CKSyncRecord::recordIDWithItem(c.item, c.ownerID, profile, kOwner, profile));
        EXPECT_FALSE(CKSyncRecord::syncRecordWithItem(c.item, c.ownerID, profile, kOwner, profile,
                                                      std::nullopt, kDevice));
    }
}

TEST_F(CKSyncRecordTest, AKeySealsTheArchiveAndTheFileUnderTheRecordName) {
    const fnd::Data key = fnd::Data(std::vector<uint8_t>(32, 0x5A));
    auto sealedEntry = build(entry("PAYEE-2", 1), key);
    ASSERT_TRUE(sealedEntry && sealedEntry->record());
    // The reference does not keep the record alive; sealedEntry does, so it has to stay in scope
    // while the record is used.
    const ck::Record& record = *sealedEntry->record();
    EXPECT_FALSE(readEntry(record));  // not a plain archive
    auto read = readEntry(record, key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->itemId(), "PAYEE-2");
    // Moved under another record's name, the archive no longer opens.
    ck::Record moved("OrvaneSync", ck::RecordID(syncName("PAYEE-3")));
    // Same sealed bytes and same key, with only the record name changed, so the name alone makes
    // opening fail.
    moved.setObject(keys::kObjectKey, *fieldOf<fnd::Data>(record, keys::kObjectKey));
    EXPECT_FALSE(readEntry(moved, key));

    const fs::path path = writeFile("ObjectsData/ATT-4", "secret attachment");
    auto sealedFile = build(fileItem(path.string(), 1), key);
    ASSERT_TRUE(sealedFile && sealedFile->record() && sealedFile->fileRecord());
    const fs::path asset = fieldOf<ck::Asset>(*sealedFile->fileRecord(), keys::kDataKey)->fileURL();
    // With a key the asset is a sealed temporary copy, and the file in the profile folder is not
    // what gets uploaded.
    EXPECT_EQ(asset.parent_path(), BaseProvider::tmpEncryptionPath());
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(asset);
    ASSERT_TRUE(contents.ok());
    // The file is sealed under the sync record's name, not the file record's, so a receiver needs
    // the sync record's name to open it.
    EXPECT_EQ(CryptoSymmetricManager::decryptData(*contents, key,
                                                  sealedFile->record()->recordID().recordName()),
              fnd::Data::fromString("secret attachment"));
    // The length is that of the plain contents, 17 bytes, not of the sealed copy.
    EXPECT_EQ(*fieldOf<int64_t>(*sealedFile->fileRecord(), keys::kDataLengthKey), 17);
    // The temporary copy is filed under the sync record's name too, and this call is what removes
    // it once the upload no longer needs it.
    CryptoSymmetricManager::sharedInstance().clearTemporaryFileByFileId(
        sealedFile->record()->recordID().recordName());
    EXPECT_FALSE(fs::exists(asset));

    // A key that cannot seal leaves the result without its record.
    const fnd::Data shortKey(std::vector<uint8_t>(16, 1));
    auto unsealedEntry = build(entry("PAYEE-5", 1), shortKey);
    // The result object itself is still there, which tells a failed seal from an item that has no
    // record name, where the result is null.
    ASSERT_TRUE(unsealedEntry);
    EXPECT_FALSE(unsealedEntry->record());
    auto unsealedFile = build(fileItem(path.string(), 1), shortKey);
    ASSERT_TRUE(unsealedFile);
    EXPECT_FALSE(unsealedFile->record());
    EXPECT_FALSE(unsealedFile->fileRecord());
}

// Entries the journal of a real profile hands to the iCloud manager read back from their
// records as the same entries.
class CKSyncRecordProfileTest : public testing::LedgerTest {
protected:
    static void SetUpTestSuite() { registerRecordClasses(); }
};

TEST_F(CKSyncRecordProfileTest, RecordsOfRealJournalEntriesReadBackAsTheEntries) {
    auto payees = provider->getLogic<PayeeLogic>();
    auto classes = provider->getLogic<ClassTypeLogic>();
    ASSERT_TRUE(payees && classes);
    auto shop = Payee::create();
    shop->setName("Corner shop");
    shop->setEmail("shop@example.org");
    ASSERT_TRUE(payees->saveObject(nullptr, shop, {.perform = false}).ok());
    // The accented letter and the ampersand make the later comparison cover text beyond plain
    // ASCII.
    shop->setName("Corner shop & café");
    ASSERT_TRUE(payees->saveObject(shop, shop, {.perform = false}).ok());
    auto classType = ClassType::create();
    classType->setName("Business");
    ASSERT_TRUE(classes->addObject(classType).ok());
    ASSERT_TRUE(payees->deleteObject(shop).ok());
    // Lets work waiting on the main queue run before the sent entries are read.
    fnd::testing::drainMainQueue();

    const auto sent = cloud->sentEntries();
    // Two payee saves, one added class and one deletion make at least four entries; more are
    // allowed.
    ASSERT_GE(sent.size(), 4u);
    for (const auto& handed : sent) {
        SCOPED_TRACE(handed.entry->descriptionForLogs());
        auto built = CKSyncRecord::syncRecordWithItem(handed.entry, kOwner, profileKey, kOwner,
                                                      profileKey, std::nullopt, kDevice);
        ASSERT_TRUE(built && built->record());
        const ck::Record& record = *built->record();
        // An entry's item id ends the name as it is, without the Base64 used for file paths.
        EXPECT_EQ(record.recordID().recordName(), "OrvaneSync." + profileKey + "." + kOwner + "." +
                                                      kOwner + "." + handed.entry->itemId());
        EXPECT_EQ(*fieldOf<int64_t>(record, keys::kActionKey),
                  static_cast<int64_t>(handed.entry->action()));
        EXPECT_EQ(*fieldOf<double>(record, keys::kActionDateKey),
                  Sync::wholeSeconds(handed.entry->systemDate()));
        auto read = readEntry(record);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isEqualToSync(*handed.entry));
        EXPECT_EQ(read->sourceID(), handed.entry->sourceID());
        // Everything the entry carries, its record included, comes back.
        AnyCoder coder;
        // Encoding the entry again and comparing dictionaries covers more than isEqualToSync,
        // since any field lost on the way shows up as a difference.
        EXPECT_EQ(fnd::Value(coder.encodeAppObject(read)), fnd::Value(handed.dictionary));
    }
}

}  // namespace sync_record_test
}  // namespace orv
