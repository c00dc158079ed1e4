// Records written as request text and read from answers without a tree: the values a tree
// carried for free (escapes, number extremes, lists) survive a save and a query through the
// service's handler, unknown members are passed over, and unreadable answers fail as before.

#include <cmath>
#include <cstring>
#include <future>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/SqlStore.h"

namespace ck {
namespace record_text_test {

using nlohmann::json;

// The tests share two ways of getting a database. One runs the service's own handler over a SQLite
// file, the other hands back a fixed reply. Both write the account file first and then build the
// client through databaseOver, while save and query turn the client's completion blocks into plain
// return values.
class RecordTextTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Only the path is set here. The file itself is written by whichever database helper the
        // test calls.
        accountFile_ = root() / "Library" / "Preferences" / "iCloudAccount.plist";
    }
    // The service was built on a reference to the store, so it has to go first. The store goes
    // before the base class's teardown because its file lies under root().
    void TearDown() override {
        database_.reset();
        service_.reset();
        store_.reset();
        SandboxTest::TearDown();
    }

    // The container identifier and API token here are the same two values that databaseInProcess
    // gives to ClouddbOptions, so change them together.
    std::shared_ptr<Database> databaseOver(std::shared_ptr<Transport> transport,
                                           const std::string& url) {
        ContainerConfiguration configuration;
        configuration.containerIdentifier = "iCloud.test.text";
        configuration.serverURL = url;
        configuration.apiToken = "api-token";
        configuration.accountFile = accountFile_;
        configuration.assetCacheFolder = root() / "Assets";
        configuration.accountCheckInterval = std::chrono::milliseconds(0);
        return Container::make(configuration, std::move(transport))->privateCloudDatabase();
    }

    // A database served by the handler in process over a SQLite store.
    std::shared_ptr<Database> databaseInProcess() {
        store_ = orvc::SqlStore::open("sqlite:" + (root() / "store.db").string(), root());
        service_ = std::make_unique<orvc::ClouddbService>(
            *store_, orvc::ClouddbOptions{"iCloud.test.text", "api-token", root()});
        // The service issues the token itself and both of its values go into the account file, so
        // the client presents credentials this service knows. The file is written before the
        // container is made, so it is there whenever the container first reads it.
        const auto device = service_->createDeviceToken("text");
        testing::writeAccountFile(accountFile_, device.accountIdentifier, device.webAuthToken);
        auto transport = std::make_shared<testing::InProcessTransport>(*service_);
        return databaseOver(transport, transport->baseURL());
    }

    // A database whose service answers records/query with `body`.
    std::shared_ptr<Database> databaseAnswering(int64_t status, const std::string& body) {
        // The account is made up, as no service is there to check it. The reply ignores the
        // request, so whatever the client sends gets the same status and body. Both are captured
        // by value because the lambda outlives this call.
        testing::writeAccountFile(accountFile_, "alice", "token");
        auto transport = std::make_shared<testing::ScriptedTransport>(
            [status, body](const TransportRequest&) {
                return testing::ScriptedTransport::json(status, body);
            });
        return databaseOver(transport, "https://127.0.0.1:9");
    }

    // The outcome of either a save or a query; `error` is empty on success.
    struct Saved {
        std::vector<std::shared_ptr<Record>> records;
        std::optional<fnd::Error> error;
    };
    // The block captures the promise by reference, which holds because this function waits for the
    // value before it returns. The block must run once only, as a second set_value would throw.
    static Saved save(Database& database, std::vector<std::shared_ptr<Record>> records) {
        auto operation = ModifyRecordsOperation::make(std::move(records));
        std::promise<Saved> done;
        operation->setModifyRecordsCompletionBlock(
            [&](const auto& saved, const auto&, const std::optional<fnd::Error>& error) {
                done.set_value({saved, error});
            });
        database.addOperation(operation);
        // Taking the future after the operation was added is fine even if the block has already
        // run: the promise keeps the value until it is asked for.
        auto future = done.get_future();
        return testing::awaitValue(future);
    }
    // The always-true predicate asks for each record of the type. The cursor is dropped, so only
    // what one operation delivers is returned; the tests here expect one record at most.
    static Saved query(Database& database, const std::string& type) {
        auto operation = std::make_shared<QueryOperation>(
            std::make_shared<Query>(type, Predicate::predicateWithValue(true)));
        // Shared by both blocks: the first appends records as they arrive, the second copies the
        // list into the result at the end.
        auto found = std::make_shared<std::vector<std::shared_ptr<Record>>>();
        operation->setRecordFetchedBlock([found](std::shared_ptr<Record> r) { found->push_back(r); });
        std::promise<Saved> done;
        operation->setQueryCompletionBlock(
            [&, found](std::shared_ptr<QueryCursor>, const std::optional<fnd::Error>& error) {
                done.set_value({*found, error});
            });
        database.addOperation(operation);
        auto future = done.get_future();
        return testing::awaitValue(future);
    }

    std::filesystem::path accountFile_;
    std::unique_ptr<orvc::SqlStore> store_;
    std::unique_ptr<orvc::ClouddbService> service_;
    std::shared_ptr<Database> database_;
};

// With == a lost sign would go unnoticed, since -0.0 == 0.0 is true. Comparing the bytes tells
// them apart.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(RecordTextTest, TextsNumbersAndListsComeBackAsSaved) {
    auto database = databaseInProcess();
    // Holds what JSON must escape (quote, backslash, control characters) and characters of two,
    // three and four UTF-8 bytes. The NUL is added as a char because a literal would end there,
    // and "end" after it shows a text cut at the NUL.
    const std::string odd = std::string("q\" b\\ /\x01\x1f\n\t\x7f é € 𝄞 ") + '\0' + "end";
    const std::vector<double> doubles = {-0.0, 0.1, std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max(), 1700000000.5,
                                         -123456789.123456789};
    auto record = std::make_shared<Record>("Odd \"type\"", RecordID("name \"\\\x02 ü"));
    record->setObject("text", RecordValue(odd));
    // The extremes show a detour through double: 9223372036854775807 would round to
    // 9223372036854775808.
    record->setObject("min", RecordValue(std::numeric_limits<int64_t>::min()));
    record->setObject("max", RecordValue(std::numeric_limits<int64_t>::max()));
    record->setObject("negativeZero", RecordValue(-0.0));
    record->setObject("doubles", RecordValue(doubles));
    record->setObject("texts", RecordValue(std::vector<std::string>{odd, "", "\"", "\\u0041"}));
    record->setObject("ints", RecordValue(std::vector<int64_t>{
                                  std::numeric_limits<int64_t>::min(), -1, 0,
                                  std::numeric_limits<int64_t>::max()}));
    record->setObject("bytes", RecordValue(fnd::Data::fromString(odd)));
    record->setObject("refs",
                      RecordValue(std::vector<Reference>{
                          Reference(RecordID("target \"1\""), Reference::Action::DeleteSelf),
                          Reference(RecordID("target\\2"), Reference::Action::None)}));
    const Saved saved = save(*database, {record});
    ASSERT_FALSE(saved.error) << saved.error->localizedDescription();
    ASSERT_EQ(saved.records.size(), 1u);
    // The tag is checked on the record passed in, so the save has to update that object and not
    // just report a copy.
    EXPECT_FALSE(record->recordChangeTag().empty());

    const Saved read = query(*database, "Odd \"type\"");
    ASSERT_FALSE(read.error) << read.error->localizedDescription();
    ASSERT_EQ(read.records.size(), 1u);
    const Record& back = *read.records[0];
    EXPECT_EQ(back.recordID().recordName(), "name \"\\\x02 ü");
    EXPECT_EQ(back.recordChangeTag(), record->recordChangeTag());
    ASSERT_NE(back.objectForKey("text"), nullptr);
    EXPECT_EQ(std::get<std::string>(*back.objectForKey("text")), odd);
    EXPECT_EQ(std::get<int64_t>(*back.objectForKey("min")), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(std::get<int64_t>(*back.objectForKey("max")), std::numeric_limits<int64_t>::max());
    // std::get also checks the kind: a negative zero that came back as an integer would throw
    // here.
    EXPECT_TRUE(sameBits(std::get<double>(*back.objectForKey("negativeZero")), -0.0));
    const auto& doublesBack = std::get<std::vector<double>>(*back.objectForKey("doubles"));
    ASSERT_EQ(doublesBack.size(), doubles.size());
    for (size_t i = 0; i < doubles.size(); ++i) {
        EXPECT_TRUE(sameBits(doublesBack[i], doubles[i])) << i;
    }
    EXPECT_EQ(*back.objectForKey("texts"), *record->objectForKey("texts"));
    EXPECT_EQ(*back.objectForKey("ints"), *record->objectForKey("ints"));
    EXPECT_EQ(*back.objectForKey("bytes"), *record->objectForKey("bytes"));
    const auto& refs = std::get<std::vector<Reference>>(*back.objectForKey("refs"));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].recordID().recordName(), "target \"1\"");
    EXPECT_EQ(refs[0].referenceAction(), Reference::Action::DeleteSelf);
    EXPECT_EQ(refs[1].recordID().recordName(), "target\\2");
    // The equal count shows that no field was added on the way.
    EXPECT_EQ(back.values().size(), record->values().size());
}

// A text that is no UTF-8 cannot be written as JSON: the service refuses the request and the
// save fails with its error instead of never finishing.
TEST_F(RecordTextTest, ATextThatIsNoUtf8FailsTheSave) {
    auto database = databaseInProcess();
    auto record = std::make_shared<Record>("Odd", RecordID("bad"));
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    record->setObject("text", RecordValue(std::string("\xff\xfe")));
    const Saved saved = save(*database, {record});
    ASSERT_TRUE(saved.error);
    EXPECT_EQ(saved.error->code, kErrorInvalidArguments);
    EXPECT_TRUE(saved.records.empty());
}

TEST_F(RecordTextTest, MembersTheClientDoesNotKnowArePassedOver) {
    const json plain = {
        {"records",
         {{{"recordName", "r1"},
           {"recordType", "T"},
           {"recordChangeTag", "t1"},
           {"fields", {{"n", {{"value", 5}, {"type", "INT64"}}}}},
           {"created", {{"timestamp", 1000}, {"userRecordName", "_u"}}}}}}};
    // A copy with additions only, so any difference between the two results comes from an unknown
    // member.
    json extra = plain;
    // The nested recordName must not be taken for another record.
    extra["unknown"] = {{"deep", json::array({1, {{"recordName", "x"}}})}};
    extra["records"][0]["pluginFields"] = {{"a", {{"value", "b"}}}};
    extra["records"][0]["fields"]["n"]["isEncrypted"] = true;
    // A field of an unknown type is left out while the record is kept: the values must equal those
    // of the plain answer, which has no "odd".
    extra["records"][0]["fields"]["odd"] = {{"value", json::array({json::array()})},
                                            {"type", "NESTED"}};
    extra["records"][0]["created"]["deviceID"] = json::array();
    // Uses EXPECT because the lambda returns a value, and ASSERT works only in functions returning
    // void.
    const auto readOne = [&](const json& body) {
        auto database = databaseAnswering(200, body.dump());
        const Saved read = query(*database, "T");
        EXPECT_FALSE(read.error);
        return read.records;
    };
    const auto expected = readOne(plain);
    const auto withExtra = readOne(extra);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(withExtra.size(), 1u);
    EXPECT_EQ(withExtra[0]->values(), expected[0]->values());
    EXPECT_EQ(withExtra[0]->recordChangeTag(), "t1");
    EXPECT_EQ(withExtra[0]->creationDate(), expected[0]->creationDate());
    EXPECT_EQ(withExtra[0]->creatorUserRecordID(), expected[0]->creatorUserRecordID());
}

TEST_F(RecordTextTest, UnreadableAnswersFailAsTheServiceRejectingTheRequest) {
    // In turn: no text, no JSON, no object, records that are no array, a trailing comma, half a
    // surrogate pair, a byte that is no UTF-8, and text after a complete object. The last would be
    // a valid empty answer if reading stopped at the closing brace.
    const std::vector<std::string> bodies = {
        "",
        "not json",
        "[]",
        "{\"records\":{}}",
        "{\"records\":[1,]}",
        "{\"records\":[{\"recordName\":\"\\ud800\"}]}",
        "{\"records\":[{\"recordName\":\"\xff\"}]}",
        "{\"records\":[]} trailing",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        // The status is 200, so the failure can come from the body alone.
        auto database = databaseAnswering(200, body);
        const Saved read = query(*database, "T");
        ASSERT_TRUE(read.error);
        EXPECT_EQ(read.error->code, kErrorServerRejectedRequest);
        EXPECT_TRUE(read.records.empty());
    }
}

}  // namespace record_text_test
}  // namespace ck
