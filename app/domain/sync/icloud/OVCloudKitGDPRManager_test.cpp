/*
 * Drives the data-rights manager through export, deletion and restriction, and checks both what
 * its completions report and what is left on disk, on the server and in the iCloud switch. Most
 * tests seed records for one or two accounts, start a call, wait for an atomic flag set by the
 * completion, and then read the results. Faults are armed after seeding, so that they hit the
 * manager's own requests. The fixture's tests run once per server kind, while the suites without
 * that parameter use plain records or a scripted transport. The settings lookup is shared by the
 * process, so the fixture clears it after each test.
 */
#include "app/domain/sync/icloud/OVCloudKitGDPRManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/sync/icloud/testing/ICloudDataTesting.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ICloudDataTest;

// What one call of the manager completed with.
struct GDPROutcome {
    // The completions set this last, after the other fields. The waiting thread reads those fields
    // once it sees true, so a store placed earlier would let it read them half written. It is not
    // set back to false, so each call needs an outcome of its own.
    std::atomic<bool> done{false};
    std::optional<fs::path> url;
    std::vector<fs::path> urls;
    std::optional<fnd::Error> error;
    // Counted by exportRecords() and run() only. Tests that pass their own completion leave it at
    // 0, so a check for exactly one completion has to go through one of those two helpers.
    int calls = 0;
};

// Puts a manager over the same container as the seeded database, so that what a test seeds is what
// the manager exports or deletes. The helpers turn the asynchronous calls into blocking ones.
class GDPRManagerTest : public ICloudDataTest {
protected:
    void SetUp() override {
        ICloudDataTest::SetUp();
        // A skip or a fatal assertion in the base set-up only returns from that function, so it
        // has to be asked about here before the database is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        gdpr = OVCloudKitGDPRManager::initWithContainer(database->container());
        // The record name under which the service knows the signed-in user. The deletion by type
        // takes it directly, without the manager looking the user up.
        dana = userRecordNameOf(database);
        ASSERT_FALSE(dana.empty());
    }
    void TearDown() override {
        // The lookup is static and would outlive the test. A token left in it would break the test
        // that expects none to be configured.
        ck::CloudSettings::setSettingsLookup(nullptr);
        gdpr.reset();
        ICloudDataTest::TearDown();
    }

    // The web services' token the configuration gives, as the app-wide settings would.
    void configureAPIToken(const std::string& token) {
        // The token is captured by value, since the lookup is called long after this function has
        // returned. Other keys get an empty string.
        ck::CloudSettings::setSettingsLookup([token](const std::string& key) {
            return key == ck::CloudSettings::kAPITokenKey ? token : std::string();
        });
    }
    // The container's own token: the one the server knows.
    std::string serverAPIToken() const { return database->container()->configuration().apiToken; }

    void exportRecords(GDPROutcome& outcome) {
        // The completion keeps a reference to the outcome, so the caller's object has to live
        // until the call has completed.
        gdpr->downloadAllRecordsFromPrivateCloudDatabase(
            [&outcome](const std::optional<fs::path>& url, const std::optional<fnd::Error>& error) {
                outcome.url = url;
                outcome.error = error;
                ++outcome.calls;
                outcome.done = true;
            });
        ASSERT_TRUE(waitFor(outcome.done));
    }
    void run(GDPROutcome& outcome,
             const std::function<void(OVCloudKitGDPRManager::ErrorCompletion)>& call) {
        // The call is handed in as a function, so one helper serves the methods that complete with
        // just an error, whatever their other arguments are.
        call([&outcome](const std::optional<fnd::Error>& error) {
            outcome.error = error;
            ++outcome.calls;
            outcome.done = true;
        });
        ASSERT_TRUE(waitFor(outcome.done));
        // Work that the call posted to the main queue runs here, before the caller checks its
        // effects.
        fnd::testing::drainMainQueue();
    }

    // The archive as python3's zipfile reads it: its entries (name, method, flags) and the
    // objects of "iCloud.json" read one after another with raw_decode, which refuses anything
    // between them.
    json readExport(const fs::path& zip) {
        const fs::path script = root() / "read_export.py";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before python3 starts. An unnamed stream is enough because nothing else
        // is written to it.
        std::ofstream(script) << "import json, sys, zipfile\n"
                                 "archive = zipfile.ZipFile(sys.argv[1])\n"
                                 "entries = [{'name': i.filename, 'method': i.compress_type,\n"
                                 "            'flags': i.flag_bits} for i in archive.infolist()]\n"
                                 "text = archive.read('iCloud.json').decode('utf-8')\n"
                                 "decoder = json.JSONDecoder()\n"
                                 "objects, at = [], 0\n"
                                 "while at < len(text):\n"
                                 "    value, at = decoder.raw_decode(text, at)\n"
                                 "    objects.append(value)\n"
                                 "print(json.dumps({'entries': entries, 'objects': objects,\n"
                                 "                  'bad': archive.testzip()}))\n";
        // Standard error is joined to the output, so a Python traceback ends up in the failure
        // message below. The paths are in single quotes and therefore must not contain one
        // themselves.
        const std::string output = fnd::testing::commandOutput("python3 '" + script.string() +
                                                               "' '" + zip.string() + "' 2>&1");
        // With exceptions turned off, text that is not JSON gives a discarded value, which the
        // next line reports together with the raw output.
        auto parsed = json::parse(output, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << output;
        return parsed;
    }

    std::shared_ptr<OVCloudKitGDPRManager> gdpr;
    std::string dana;
};

// An account with records of several exported types (some of them only keys), one type the
// export does not know, and another account's record.
TEST_P(GDPRManagerTest, AnExportHoldsTheUsersRecordsWithoutTheirKeys) {
    const fs::path attachment = root() / "receipt.jpg";
    std::ofstream(attachment) << "jpeg bytes";

    auto friendship = recordOf("Friendship", "friend-1");
    friendship->setObject("name", std::string("Eli"));
    friendship->setObject("privateCode", std::string("SECRET-CODE"));
    friendship->setObject("userFromKey", fnd::Data::fromString("key bytes"));
    friendship->setObject("since", fnd::Date(1'700'000'000));
    // All three fields are keys that the export skips, so this record should leave no object at
    // all, not even one holding only its system fields.
    auto keysOnly = recordOf("UserPrivateData", "private-1");
    keysOnly->setObject("nameKey", fnd::Data::fromString("n"));
    keysOnly->setObject("privateKey", fnd::Data::fromString("p"));
    keysOnly->setObject("publicKey", fnd::Data::fromString("q"));
    // The same type with one ordinary field beside the key: the record is exported, but only with
    // "label" and the system fields.
    auto labelled = recordOf("UserPrivateData", "private-2");
    labelled->setObject("privateKey", fnd::Data::fromString("p"));
    labelled->setObject("label", std::string("mine"));
    auto first = recordOf("OrvaneSync", "sync-1");
    first->setObject("action", int64_t{2});
    first->setObject("object", fnd::Data::fromString("\x01\x02\x03\x04\x05"));
    first->setObject("amounts", std::vector<double>{1.5, -2.25});
    first->setObject("tags", std::vector<std::string>{"a", "é"});
    auto second = recordOf("OrvaneSync", "sync-2");
    second->setObject("action", int64_t{3});
    second->setObject("data", ck::Reference(ck::RecordID("file-1"), ck::Reference::Action::None));
    auto file = recordOf("OrvaneFile", "file-1");
    file->setObject("data", ck::Asset(attachment));
    auto unknown = recordOf("Note", "note-1");
    unknown->setObject("text", std::string("not ours to export"));
    seed({friendship, keysOnly, labelled, first, second, file, unknown});
    auto others = recordOf("Friendship", "friend-of-eli");
    others->setObject("name", std::string("Dana"));
    // Seeded under a second account, to show that the export is limited to records created by the
    // signed-in user.
    seed({others}, "eli");

    GDPROutcome outcome;
    exportRecords(outcome);
    // The streamed message is evaluated only when the assertion fails, so the error is
    // dereferenced only when there is one.
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    ASSERT_TRUE(outcome.url);
    EXPECT_EQ(*outcome.url, BaseProvider::tmpPath() / "CloudKitGDPR" / "iCloud.zip");
    // The JSON file is removed once it has been put into the archive, so the plain text does not
    // stay behind.
    EXPECT_FALSE(fs::exists(outcome.url->parent_path() / "iCloud.json"));

    const json read = readExport(*outcome.url);
    ASSERT_TRUE(read.is_object());
    EXPECT_TRUE(read["bad"].is_null());
    ASSERT_EQ(read["entries"].size(), 1u);
    EXPECT_EQ(read["entries"][0]["name"], "iCloud.json");
    EXPECT_EQ(read["entries"][0]["method"], 8);  // deflated
    // Bits 1 and 2 of a deflated entry tell its level: 01 is the best compression.
    EXPECT_EQ(read["entries"][0]["flags"].get<int>() & 6, 2);

    const json& objects = read["objects"];
    // Seven records were seeded for this user. The one with only keys and the one of type "Note"
    // drop out, which leaves five: one "Friendship", one "OrvaneFile", two "OrvaneSync" and one
    // "UserPrivateData".
    ASSERT_EQ(objects.size(), 5u) << objects.dump();
    // In the order of the record types, and by name within a type.
    EXPECT_EQ(objects[0]["name"], "Eli");
    EXPECT_FALSE(objects[0].contains("privateCode"));
    EXPECT_FALSE(objects[0].contains("userFromKey"));
    // The field was set to 1,700,000,000 seconds after the start of 1970. Dates are not JSON
    // values, so they are written as text in UTC, to the second.
    EXPECT_EQ(objects[0]["since"], "2023-11-14 22:13:20 +0000");
    for (const auto& object : objects) {
        EXPECT_TRUE(object["creationDate"].is_string()) << object.dump();
        EXPECT_TRUE(object["modificationDate"].is_string()) << object.dump();
        EXPECT_TRUE(object["recordChangeTag"].is_string()) << object.dump();
    }
    EXPECT_TRUE(objects[1]["data"].get<std::string>().starts_with("<CKAsset: ")) << objects[1];
    EXPECT_EQ(objects[2]["action"], 2);
    // Bytes are written as hexadecimal text in groups of four. The five bytes 01 to 05 give one
    // full group and a group of one, which is why the value has five bytes and not four.
    EXPECT_EQ(objects[2]["object"], "<01020304 05>");
    EXPECT_EQ(objects[2]["amounts"], json::array({1.5, -2.25}));
    EXPECT_EQ(objects[2]["tags"], json::array({"a", "é"}));
    EXPECT_EQ(objects[3]["action"], 3);
    // "data" is a reference here and an asset in "OrvaneFile", so the text follows from the
    // value's type and not from the field's name.
    EXPECT_EQ(objects[3]["data"], "<CKReference: file-1:(_defaultZone)>");
    EXPECT_EQ(objects[4]["label"], "mine");
    EXPECT_FALSE(objects[4].contains("privateKey"));
    for (const auto& object : objects) {
        // value() falls back to an empty string, so objects without the field pass and only a
        // leaked record would fail.
        EXPECT_NE(object.value("text", ""), "not ours to export");
        EXPECT_NE(object.value("name", ""), "Dana");
    }
}

TEST_P(GDPRManagerTest, AnAccountWithoutRecordsExportsNothing) {
    // A zip of an earlier export is not left to look like this one's answer.
    fs::create_directories(OVCloudKitGDPRManager::downloadDirectoryPath());
    std::ofstream(OVCloudKitGDPRManager::downloadDirectoryPath() / "iCloud.zip") << "old";
    std::ofstream(OVCloudKitGDPRManager::downloadDirectoryPath() / "iCloud.json") << "{}";
    // The account does hold a record, but its single field is skipped. This covers the case where
    // the fetch succeeds and still nothing is written.
    auto keysOnly = recordOf("PrivateDataKey", "key-1");
    keysOnly->setObject("dataKey", fnd::Data::fromString("k"));
    seed({keysOnly});

    GDPROutcome outcome;
    exportRecords(outcome);
    // Nothing to export is not a failure: both the error and the URL stay empty, and a caller has
    // to tell this from a finished archive by the missing URL.
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.url);
    EXPECT_FALSE(fs::exists(OVCloudKitGDPRManager::downloadDirectoryPath() / "iCloud.zip"));
    EXPECT_FALSE(fs::exists(OVCloudKitGDPRManager::downloadDirectoryPath() / "iCloud.json"));
}

TEST_P(GDPRManagerTest, AFailedFetchGivesNoArchive) {
    auto friendship = recordOf("Friendship", "friend-1");
    friendship->setObject("name", std::string("Eli"));
    auto sync = recordOf("OrvaneSync", "sync-1");
    sync->setObject("action", int64_t{1});
    seed({friendship, sync});
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/query","count":1})"));
    // The fault takes the first query: the export stops at "Friendship".
    GDPROutcome outcome;
    exportRecords(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.url);
    // One failure ends the whole export with one completion, although a record of another type was
    // still waiting to be fetched.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(fs::exists(OVCloudKitGDPRManager::downloadDirectoryPath() / "iCloud.zip"));
}

TEST_P(GDPRManagerTest, TheArrayFormMakesTheFolderAnew) {
    fs::create_directories(OVCloudKitGDPRManager::downloadDirectoryPath());
    // A file the export itself would neither write nor replace, so its absence afterwards shows
    // that the whole folder was made anew.
    std::ofstream(OVCloudKitGDPRManager::downloadDirectoryPath() / "left-over.txt") << "x";
    auto sync = recordOf("OrvaneSync", "sync-1");
    sync->setObject("action", int64_t{1});
    seed({sync});

    GDPROutcome outcome;
    gdpr->downloadAllRecords(
        [&outcome](const std::vector<fs::path>& urls, const std::optional<fnd::Error>& error) {
            outcome.urls = urls;
            outcome.error = error;
            outcome.done = true;
        });
    ASSERT_TRUE(waitFor(outcome.done));
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.urls.size(), 1u);
    EXPECT_EQ(readExport(outcome.urls[0])["objects"].size(), 1u);
    EXPECT_FALSE(fs::exists(OVCloudKitGDPRManager::downloadDirectoryPath() / "left-over.txt"));
}

// Two exports at once would write into one file: the second is refused while the first runs,
// and the archive holds each record once.
TEST_P(GDPRManagerTest, OneExportRunsAtATime) {
    std::vector<std::shared_ptr<ck::Record>> records;
    for (int number = 0; number < 3; ++number) {
        auto record = recordOf("OrvaneSync", "sync-" + std::to_string(number));
        record->setObject("action", int64_t{1});
        records.push_back(record);
    }
    seed(records);
    GDPROutcome first, second, third;
    gdpr->downloadAllRecordsFromPrivateCloudDatabase(
        [&first](const std::optional<fs::path>& url, const std::optional<fnd::Error>& error) {
            first.url = url;
            first.error = error;
            first.done = true;
        });
    // Started without waiting for the first. This is the form that makes the folder anew, so it
    // has to be refused before it touches the folder, or the first export would lose its file.
    gdpr->downloadAllRecords(
        [&second](const std::vector<fs::path>& urls, const std::optional<fnd::Error>& error) {
            second.urls = urls;
            second.error = error;
            second.done = true;
        });
    ASSERT_TRUE(waitFor(first.done));
    ASSERT_TRUE(waitFor(second.done));
    ASSERT_FALSE(first.error) << first.error->localizedDescription();
    ASSERT_TRUE(second.error);
    // The refusal borrows a CloudKit code, which lets a caller tell "busy" from a failed export.
    EXPECT_EQ(second.error->code, ck::kErrorZoneBusy);
    EXPECT_TRUE(second.urls.empty());
    ASSERT_TRUE(first.url);
    // Three objects, not six: the refused export added nothing to the file.
    EXPECT_EQ(readExport(*first.url)["objects"].size(), 3u);

    // Once it has ended, the next one runs.
    exportRecords(third);
    EXPECT_FALSE(third.error);
    ASSERT_TRUE(third.url);
    // Again three, since an export appends to "iCloud.json" and would give more if the first one's
    // objects were still in it.
    EXPECT_EQ(readExport(*third.url)["objects"].size(), 3u);
}

// Fields that are not JSON on their own, records with nothing to write, and a text that no JSON
// writer can carry.
TEST(GDPRManagerRecordObjectTest, EachRecordBecomesOneObjectOrNothing) {
    using Manager = OVCloudKitGDPRManager;
    ck::Record onlyKeys("UserPrivateData", ck::RecordID("u"));
    onlyKeys.setObject("publicKey", fnd::Data::fromString("k"));
    // Shared by the calls below. It stays empty for records with nothing to write and is filled
    // only by the one that cannot be written, which is how a caller tells the two empty results
    // apart.
    std::string failure;
    EXPECT_FALSE(Manager::jsonObjectForRecord(onlyKeys, {"publicKey"}, &failure));
    EXPECT_TRUE(failure.empty());
    EXPECT_FALSE(Manager::jsonObjectForRecord(ck::Record("Note", ck::RecordID("n")), {}, &failure));

    ck::Record badText("Note", ck::RecordID("b"));
    // The bytes 0xFF and 0xFE never occur in UTF-8, so a JSON writer has to reject this string.
    badText.setObject("text", std::string("\xff\xfe not UTF-8"));
    EXPECT_FALSE(Manager::jsonObjectForRecord(badText, {}, &failure));
    EXPECT_FALSE(failure.empty());

    ck::Record mixed("Note", ck::RecordID("m"));
    mixed.setObject("count", int64_t{-7});
    // JSON has no number for infinity, so the value has to come out as the text "inf" instead of
    // making the record fail.
    mixed.setObject("ratio", std::numeric_limits<double>::infinity());
    // 86,400.9 seconds is one day and a fraction. The text shows the second day at midnight, so
    // the fraction is dropped and not rounded up.
    mixed.setObject("days", std::vector<fnd::Date>{fnd::Date(0), fnd::Date(86'400.9)});
    mixed.setObject("links", std::vector<ck::Reference>{ck::Reference(
                                 ck::RecordID("a"), ck::Reference::Action::DeleteSelf)});
    const auto text = Manager::jsonObjectForRecord(mixed, {});
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    // "count" comes first and a comma follows it, as three more fields are written after it. The
    // check is on the raw text, because parsing would hide both spacing and order.
    EXPECT_TRUE(text->starts_with("{\"count\":-7,"));
    const json object = json::parse(*text);
    EXPECT_EQ(object["count"], -7);
    EXPECT_EQ(object["ratio"], "inf");
    EXPECT_EQ(object["days"], "(1970-01-01 00:00:00 +0000, 1970-01-02 00:00:00 +0000)");
    // The delete-self action is added to the text, while a reference without an action, as in the
    // export test, shows only its record and zone.
    EXPECT_EQ(object["links"], "(<CKReference: a:(_defaultZone) deleteSelf>)");
    // A record never answered by the service has no system fields to add.
    EXPECT_FALSE(object.contains("recordChangeTag"));
}

// MARK: Deletion

TEST_P(GDPRManagerTest, DeletionTurnsSyncOffFirstAndLeavesNothing) {
    auto sync = recordOf("OrvaneSync", "sync-1");
    sync->setObject("action", int64_t{1});
    // This type is not among the exported ones. It has to disappear as well, because the deletion
    // takes whole zones and does not go through the record types.
    auto note = recordOf("Note", "note-1");
    note->setObject("text", std::string("any type goes with its zone"));
    seed({sync, note});
    auto others = recordOf("Friendship", "friend-of-eli");
    others->setObject("name", std::string("Dana"));
    seed({others}, "eli");
    setSwitch(true);
    // -1 means that no zone deletion was seen, so the later check for 0 fails both when the switch
    // was still on and when the call never came.
    std::atomic<int> switchWhenZonesWent{-1};
    if (server->transport()) {
        // The hook runs before the service handles the call, so it reads the switch as it stood
        // when the deletion was sent. Checking the switch only at the end would not prove the
        // order.
        server->transport()->setBeforeCall([&](const std::string& call, int) {
            if (call == "zones/modify") {
                switchWhenZonesWent = AppWideSettings::useiCloudFromUserDefaults() ? 1 : 0;
            }
        });
    }

    GDPROutcome outcome;
    run(outcome, [&](auto done) { gdpr->deleteAllRecords(std::move(done)); });
    if (server->transport()) {
        // The hook refers to a local variable of this test, so it is removed before that variable
        // goes out of scope.
        server->transport()->setBeforeCall(nullptr);
    }
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
    if (server->transport()) {
        EXPECT_EQ(switchWhenZonesWent.load(), 0);
    }
    EXPECT_TRUE(serverRecordNames().empty());
    EXPECT_EQ(serverRecordNames("eli")["Friendship"].size(), 1u);
}

TEST_P(GDPRManagerTest, AFailedZoneDeletionLeavesSyncOff) {
    auto sync = recordOf("OrvaneSync", "sync-1");
    sync->setObject("action", int64_t{1});
    seed({sync});
    setSwitch(true);
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"zones/modify","count":1})"));

    GDPROutcome outcome;
    run(outcome,
        [&](auto done) { gdpr->deleteAllRecordsFromPrivateCloudDatabase(std::move(done)); });
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
    // The zone is still there with its record, yet the switch is off: the manager does not turn
    // sync back on when the deletion fails.
    EXPECT_EQ(serverRecordNames()["OrvaneSync"].size(), 1u);
}

TEST_P(GDPRManagerTest, TheTypeByTypeDeletionTakesTheTypesThatHoldKeys) {
    auto friendship = recordOf("Friendship", "friend-1");
    friendship->setObject("name", std::string("Eli"));
    auto key = recordOf("PrivateDataKey", "key-1");
    key->setObject("dataKey", fnd::Data::fromString("k"));
    auto sync = recordOf("OrvaneSync", "sync-1");
    sync->setObject("action", int64_t{1});
    seed({friendship, key, sync});

    GDPROutcome outcome;
    run(outcome, [&](auto done) {
        // "Friendship" and "PrivateDataKey" have fields the export skips, so their records go.
        // "OrvaneSync" has none and stays, which makes this step narrower than the deletion by
        // zone.
        gdpr->deleteAllRecordsOfUser(ck::RecordID(dana), database, std::move(done));
    });
    EXPECT_FALSE(outcome.error);
    const auto left = serverRecordNames();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count("OrvaneSync"), 1u);
}

// A batch the service finds too large comes again half as long, and the later batches keep that
// length: 1,000 ids go in 400, 400, 200 without a refusal, in five of 200 after one, in ten of
// 100 after two; a batch of one that is still too large ends the deletion.
TEST_P(GDPRManagerTest, TheBatchedDeletionHalvesOnLimitExceededAndNeverGrows) {
    if (!server->transport()) {
        GTEST_SKIP() << "counted on the in-process transport";
    }
    struct Case {
        const char* what;
        int records;
        int refusals;
        // Requests expected in all, refused ones included, hence the sums in the table.
        int modifies;
        bool fails;
    };
    // With two refusals, 400 ids are refused, then 200, and the 1,000 ids go in ten batches of
    // 100: 2 + 10 = 12 requests. A single id cannot be halved, so its one refusal is final.
    const Case cases[] = {
        {"no refusal", 1000, 0, 3, false},
        {"the first batch refused", 1000, 1, 1 + 5, false},
        {"two batches refused", 1000, 2, 2 + 10, false},
        {"one id still too many", 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<ck::Record>> records;
        for (int number = 0; number < c.records; ++number) {
            auto record =
                recordOf("SyncRequest", std::string(c.what) + "-" + std::to_string(number));
            record->setObject("n", int64_t{number});
            records.push_back(record);
        }
        seed(records);
        if (c.refusals > 0) {
            ASSERT_TRUE(server->armFault(
                R"({"kind":"ck-error","serverErrorCode":"LIMIT_EXCEEDED","call":"records/modify","count":)" +
                std::to_string(c.refusals) + "}"));
        }
        // Read after seeding, so that requests made before the deletion do not count.
        const int before = server->callsTo("records/modify");
        GDPROutcome outcome;
        run(outcome, [&](auto done) { gdpr->deleteRecords(records, database, std::move(done)); });
        EXPECT_EQ(server->callsTo("records/modify") - before, c.modifies);
        EXPECT_EQ(outcome.error.has_value(), c.fails);
        if (c.fails) {
            EXPECT_EQ(outcome.error->code, ck::kErrorLimitExceeded);
        }
        // The cases share one record type, so an expected 0 also relies on earlier cases having
        // left nothing. The failing case keeps its one record.
        EXPECT_EQ(serverRecordNames()["SyncRequest"].size(), c.fails ? records.size() : 0u);
        // Clears what a failed case left behind, now that its refusals are used up. The result
        // does not matter, but the queues have to settle before the records and the counter are
        // used again.
        gdpr->deleteRecords(records, database, [](const std::optional<fnd::Error>&) {});
        fnd::testing::settleQueues();
    }
}

// MARK: Restriction

TEST_P(GDPRManagerTest, ARestrictionRefusesThePrivateCallsUntilLifted) {
    configureAPIToken(serverAPIToken());
    auto sync = recordOf("OrvaneSync", "sync-1");
    sync->setObject("action", int64_t{1});
    seed({sync});
    // Asks for one private record and gives back the error, or nothing when the service answers.
    // It blocks until the operation has finished, so the completion can write to a local variable.
    const auto lookup = [&] {
        auto fetch = ck::FetchRecordsOperation::make({ck::RecordID("sync-1")});
        std::optional<fnd::Error> failure;
        fetch->setFetchRecordsCompletionBlock(
            [&](const auto&, const std::optional<fnd::Error>& error) { failure = error; });
        database->addOperation(fetch);
        fetch->waitUntilFinished();
        return failure;
    };
    setSwitch(true);

    GDPROutcome restricted;
    run(restricted, [&](auto done) { gdpr->restrictDataAccess(true, std::move(done)); });
    ASSERT_FALSE(restricted.error) << restricted.error->localizedDescription();
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
    const auto refused = lookup();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ck::kErrorPermissionFailure);

    // Lifting leaves the switch as it is: the user turns sync on again when they want it.
    setSwitch(true);
    GDPROutcome lifted;
    run(lifted, [&](auto done) { gdpr->restrictDataAccess(false, std::move(done)); });
    ASSERT_FALSE(lifted.error) << lifted.error->localizedDescription();
    EXPECT_TRUE(AppWideSettings::useiCloudFromUserDefaults());
    // The same lookup that was refused above now succeeds, so the restriction was lifted on the
    // server and not merely reported as lifted.
    EXPECT_FALSE(lookup());
}

TEST_P(GDPRManagerTest, WithoutATokenNothingIsSent) {
    // resources/Info.plist leaves "CLOUDKIT_API_TOKEN" empty; no app-wide setting names one.
    ASSERT_TRUE(OVCloudKitGDPRManager::webServicesAPIToken().empty());
    const int tokens = server->callsTo("webauth/token");
    const int restricts = server->callsTo("users/restrict");
    setSwitch(true);

    GDPROutcome outcome;
    run(outcome, [&](auto done) { gdpr->restrictDataAccess(true, std::move(done)); });
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->localizedDescription().find("not configured"), std::string::npos);
    // Both counts are compared, as the manager has to stop before it even asks for a web-auth
    // token.
    EXPECT_EQ(server->callsTo("webauth/token"), tokens);
    EXPECT_EQ(server->callsTo("users/restrict"), restricts);
    // The user asked that the data no longer be processed: sync is off all the same.
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
}

TEST_P(GDPRManagerTest, ARefusedRestrictionCarriesItsStatus) {
    configureAPIToken(serverAPIToken());
    setSwitch(true);
    // Only the restriction request itself is refused. The token request before it still succeeds,
    // so the status in the error comes from the last step.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"users/restrict","count":1})"));

    GDPROutcome outcome;
    run(outcome, [&](auto done) { gdpr->restrictDataAccess(true, std::move(done)); });
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, "OVErrorDomain");
    EXPECT_EQ(outcome.error->code, 500);
    EXPECT_EQ(outcome.error->localizedDescription(),
              InterfaceLanguage::localizedString("RestrictFailureErrorMessage"));
    // A lookup that merely returned its key would satisfy the comparison above, so this makes sure
    // that a real text exists for it.
    EXPECT_NE(outcome.error->localizedDescription(), "RestrictFailureErrorMessage");
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
}

// Each name is both the parameter that selects the server and the suffix of the test's name, so it
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, GDPRManagerTest,
                         ::testing::Values("sqlite", "postgresql", "process"),
                         [](const auto& info) { return info.param; });

// A database that answers no zone at all (the service always keeps its default one, so a
// scripted service stands in): the deletion has nothing to delete, and sync is off all the same.
class GDPRManagerNoZonesTest : public testing::SyncManagerTest {};

TEST_F(GDPRManagerNoZonesTest, ADatabaseWithoutZonesIsDeletedWithoutError) {
    ck::ContainerConfiguration configuration;
    configuration.containerIdentifier = "iCloud.test.orvane";
    configuration.serverURL = "https://127.0.0.1:4443";
    configuration.accountFile = root() / "Library/Preferences/iCloudAccount.plist";
    configuration.accountCheckInterval = std::chrono::milliseconds(0);
    ck::testing::writeAccountFile(configuration.accountFile, "dana", "device-token");
    // Only the zone list gets a proper answer, an empty one. Other requests get a 500, so a
    // deletion that went on to ask for more would run into a failure.
    auto transport = std::make_shared<ck::testing::ScriptedTransport>(
        [](const ck::TransportRequest& request) -> fnd::Result<ck::TransportResponse> {
            if (request.url.find("/private/zones/list") != std::string::npos) {
                return ck::TransportResponse{200, fnd::Data::fromString(R"({"zones":[]})")};
            }
            return ck::TransportResponse{500, fnd::Data::fromString("{}")};
        });
    auto gdpr =
        OVCloudKitGDPRManager::initWithContainer(ck::Container::make(configuration, transport));
    setSwitch(true);

    std::atomic<bool> done{false};
    std::optional<fnd::Error> outcome;
    gdpr->deleteAllRecordsFromPrivateCloudDatabase([&](const std::optional<fnd::Error>& error) {
        outcome = error;
        done = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 10));
    EXPECT_FALSE(outcome) << outcome->localizedDescription();
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
    // Looks through what was actually sent: with no zones to delete, the manager has to leave out
    // the request and not send an empty one.
    for (const auto& request : transport->requests()) {
        EXPECT_EQ(request.url.find("zones/modify"), std::string::npos);
    }
}

// The address of the request: "+", "/" and "=" of the web-auth token encoded and nothing else;
// a token holding any other character that would change the address is refused.
TEST(GDPRManagerRestrictionURLTest, OnlyThreeCharactersAreEncoded) {
    ck::ContainerConfiguration configuration;
    configuration.containerIdentifier = "iCloud.test.orvane";
    configuration.serverURL = "https://127.0.0.1:4443";
    configuration.accountCheckInterval = std::chrono::milliseconds(0);
    auto container = ck::Container::make(
        configuration, std::make_shared<ck::testing::ScriptedTransport>(
                           [](const ck::TransportRequest&) -> fnd::Result<ck::TransportResponse> {
                               return ck::TransportResponse{404, {}};
                           }));
    auto gdpr = OVCloudKitGDPRManager::initWithContainer(container);

    // "%" and "&" pass through unchanged, because this step only encodes. Refusing such characters
    // is left to restrictionURL(), so the encoder must not be relied on for that.
    EXPECT_EQ(OVCloudKitGDPRManager::encodeToken("ab+c/d=e=_-.~%x&y"), "ab%2Bc%2Fd%3De%3D_-.~%x&y");
    EXPECT_EQ(*gdpr->restrictionURL(true, "f00d", "A+b/C=="),
              "https://127.0.0.1:4443/database/1/iCloud.test.orvane/production/private/users/"
              "restrict/?ckAPIToken=f00d&ckWebAuthToken=A%2Bb%2FC%3D%3D");
    EXPECT_EQ(*gdpr->restrictionURL(false, "f00d", "164__x-y.z~"),
              "https://127.0.0.1:4443/database/1/iCloud.test.orvane/production/private/users/"
              "unrestrict/?ckAPIToken=f00d&ckWebAuthToken=164__x-y.z~");
    // In a query, "&" would start another parameter and "#" would cut the rest off, while "a%2F"
    // would be read as "a/". The first token tries to add a second "ckAPIToken".
    for (const char* token : {"a&ckAPIToken=other", "a#b", "a b", "a%2F", "a?b", "é"}) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(gdpr->restrictionURL(true, "f00d", token));
    }
}

}  // namespace
}  // namespace orv
