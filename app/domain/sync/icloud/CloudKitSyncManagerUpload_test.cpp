#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace sync_upload_test {

namespace fs = std::filesystem;
namespace fields = icloud_record;

constexpr const char* kUploadAccount = "dana";

class UploadTestCurrency : public CurrencyRecord {
public:
    explicit UploadTestCurrency(std::string key) : key_(std::move(key)) {}
    std::string key() const override { return key_; }
    double rate() const override { return 1; }

private:
    std::string key_;
};

// What a reader of a profile record's "object" finds in it.
struct ReadProfileArchive {
    std::shared_ptr<UserAccount> profile;
    bool hasSettings = false;
    // None when "settings" holds no "defaultCurrencyKey".
    std::optional<std::string> defaultCurrencyKey;
};

ReadProfileArchive readProfileArchive(const fnd::Data& data) {
    ReadProfileArchive read;
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(data);
    EXPECT_TRUE(unarchiver.ok());
    if (!unarchiver.ok()) {
        return read;
    }
    read.profile = unarchiver->decodeObject("profile").objectAs<UserAccount>();
    read.hasSettings = unarchiver->containsValue("settings");
    const auto settings = unarchiver->decodeObject("settings").entries();
    if (auto found = settings.find("defaultCurrencyKey"); found != settings.end()) {
        read.defaultCurrencyKey = found->second.value().stringOr("<not a text>");
    }
    return read;
}

// The decoded "path" of a file record as the server holds it ("" when it is not Base64).
std::string uploadDecodedPath(const fnd::Value& recordFields) {
    const auto decoded =
        fnd::dataWithBase64EncodedString(recordFields["path"]["value"].stringOr("<none>"));
    return decoded ? std::string(decoded->vector().begin(), decoded->vector().end()) : "";
}

void writeUploadFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// The test's profile, open and current, on an active manager whose profile pass never starts
// (no profile load is announced): each test runs the upload itself.
class UploadTest : public testing::SyncManagerTest {
protected:
    void SetUp() override {
        SyncManagerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        setSwitch(true);
        makeManager();
        ASSERT_TRUE(becomeAvailable());
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return manager->isActive(); }, 10));
        fnd::testing::settleQueues();
        profileID = manager->profileIDForProfilePrimaryKey(profileKey);
        profileRecordName = std::string(fields::kUserAccountRecordType) + "." + profileID;
        folder = profile->accountPath();
    }

    // Runs the upload of `uploaded` to its end, as a pass would: the completion is queued after
    // the call. Answers the pass's context.
    CloudKitSyncManager::OperationContext upload(const std::shared_ptr<UserAccount>& uploaded) {
        auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
        auto completion = fnd::BlockOperation::make([] {});
        manager->addCloudProfile(uploaded, completion, context);
        manager->profilesOperationQueue()->addOperation(completion);
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completion->isFinished(); }, 20));
        fnd::testing::settleQueues();
        return context;
    }

    // The server's records of a type, each by name with its "fields" (the control's list).
    std::map<std::string, fnd::Value> serverRecords(const std::string& type) {
        std::map<std::string, fnd::Value> found;
        auto body = fnd::valueFromJSONText(server->recordList(kUploadAccount));
        EXPECT_TRUE(body);
        if (!body || !(*body)["records"].array()) {
            return found;
        }
        for (const auto& record : *(*body)["records"].array()) {
            if (record["recordType"].stringOr("") == type) {
                found[record["recordName"].stringOr("")] = record["fields"];
            }
        }
        return found;
    }

    void saveOnServer(const std::vector<std::shared_ptr<ck::Record>>& records) {
        auto write = ModifyRecordsOperation::make(records);
        database->addOperation(write);
        write->waitUntilFinished();
        ASSERT_FALSE(write->modifyCompletionError());
    }

    // A profile record as another device left it.
    std::shared_ptr<ck::Record> seededProfileRecord(int64_t action, fnd::Date changeDate,
                                                    fnd::Date restoreDate) {
        auto record =
            CKRecordOrvane::recordWithRecordType(fields::kUserAccountRecordType, profileID);
        record->setObject(fields::kActionKey, action);
        record->setObject(fields::kChangeDateKey, changeDate);
        record->setObject(fields::kRestoreDateKey, restoreDate);
        record->setObject(fields::kProfilePKKey, std::string("seeded"));
        return record;
    }

    int32_t storedType() { return store->getAccount(profileKey)->typeDownloadDatabase(); }

    // The upload's folders left in the temporary folder.
    static size_t temporaryFolders() {
        std::error_code ec;
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(BaseProvider::tmpPath(), ec)) {
            count += entry.is_directory() ? 1 : 0;
        }
        return count;
    }

    std::string profileID;
    std::string profileRecordName;
    fs::path folder;
};

TEST_F(UploadTest, TheProfileArchiveCarriesTheProfileAndOnlyOnRequestTheDefaultCurrency) {
    struct Case {
        const char* name;
        std::optional<std::string> openCurrency;
        bool withSettings;
        std::optional<std::string> expectedCurrencyKey;
    };
    const Case cases[] = {
        {"current profile with a default currency", "CHF", true, "CHF"},
        {"current profile without a default currency", std::nullopt, true, ""},
        {"another profile", "CHF", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->setDefaultCurrency(
            c.openCurrency ? std::make_shared<UploadTestCurrency>(*c.openCurrency) : nullptr);
        profile->setDateLastChangeAccount(fnd::Date(1'700'000'123));
        profile->setAction(2);
        const auto read = readProfileArchive(manager->profileArchiveData(profile, c.withSettings));
        ASSERT_TRUE(read.profile);
        EXPECT_EQ(read.profile->primaryKey(), profile->primaryKey());
        EXPECT_EQ(read.profile->name(), "Household");
        EXPECT_EQ(read.profile->action(), 2u);
        EXPECT_EQ(CloudKitSyncManager::wholeSeconds(read.profile->dateLastChangeAccount()),
                  1'700'000'123);
        EXPECT_EQ(read.hasSettings, c.withSettings);
        EXPECT_EQ(read.defaultCurrencyKey, c.expectedCurrencyKey);
    }
}

}  // namespace sync_upload_test
}  // namespace orv
