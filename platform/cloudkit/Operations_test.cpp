/*
 * Checks what containers, databases and their operations send to the service and what they make of
 * its answers, with a transport scripted inside the process in place of a network. The usual path
 * is to build a container over a handler, start an asynchronous call or operation, wait on a
 * promise that its completion fills, and then compare both the outcome and the requests the
 * transport recorded. Handlers tell calls apart by URL or body, so a test can follow several steps
 * such as upload then save, or one page after another. Completions write to locals captured by
 * reference, so a test has to wait for them before it reads the results or returns.
 */
#include "platform/cloudkit/Operations.h"

#include <atomic>
#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace ck {
namespace {

using nlohmann::json;
using testing::ScriptedTransport;
using testing::awaitValue;
using testing::callOf;

// Each test starts signed in: the account file exists before any container is made, so a test that
// wants no account has to remove it. transport_ is empty until containerWith has run, so calls()
// and transport_->requests() need a container first.
class OperationsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        accountFile_ = root() / "Library" / "Preferences" / "iCloudAccount.plist";
        // The token holds "+", "/" and "=", the characters that would change the meaning of a
        // query string if they were sent as they are. The URL test depends on this exact text.
        testing::writeAccountFile(accountFile_, "alice", "dev+tok/en=");
    }
    void TearDown() override {
        // The source is static state of Container, so it outlives the test that set it. Left in
        // place, a lambda that refers to one test's locals could be asked by a container of the
        // next test.
        Container::setPushTokenSource(nullptr);
        SandboxTest::TearDown();
    }

    // A container over a transport answering with `handler`.
    std::shared_ptr<Container> containerWith(ScriptedTransport::Handler handler) {
        // Each call replaces transport_, so calls() and requests() then cover the newest container
        // only. Table tests rely on this: every case starts again with an empty request list.
        transport_ = std::make_shared<ScriptedTransport>(std::move(handler));
        ContainerConfiguration configuration;
        configuration.containerIdentifier = "iCloud.test";
        configuration.serverURL = "https://127.0.0.1:9";
        configuration.apiToken = "api-token";
        configuration.accountFile = accountFile_;
        configuration.assetCacheFolder = root() / "Library/Caches/CloudKit/iCloud.test/Assets";
        // With an interval of zero the tests decide when the account file is looked at, which
        // keeps counts of requests and notifications exact. The one test of the watcher sets 10 ms
        // instead.
        configuration.accountCheckInterval = std::chrono::milliseconds(0);
        return Container::make(configuration, transport_);
    }

    // Requests sent so far as (call, body JSON).
    std::vector<std::pair<std::string, json>> calls() const {
        std::vector<std::pair<std::string, json>> out;
        for (const auto& request : transport_->requests()) {
            // A GET has an empty body and is listed as a null JSON value. Parsing is told not to
            // throw, so a body that is not JSON becomes a discarded value and does not end the
            // test with an exception.
            const auto text = request.body.toString();
            out.emplace_back(callOf(request.url),
                             text.empty() ? json() : json::parse(text, nullptr, false));
        }
        return out;
    }

    // A container whose service answers every call with the user's record name.
    std::shared_ptr<Container> containerAnsweringTheUser() {
        return containerWith([](const TransportRequest&) {
            // This is the same text as kUser, which the tests compare with. Change both together.
            return ScriptedTransport::json(
                200, json{{"userRecordName", "_0123456789abcdef0123456789abcdef"}}.dump());
        });
    }

    std::filesystem::path accountFile_;
    std::shared_ptr<ScriptedTransport> transport_;
};

// Wraps a JSON body as a transport answer. Passing {} gives a null value, which is sent as the
// four characters null and not as an empty object.
fnd::Result<TransportResponse> reply(int64_t status, const json& body) {
    return ScriptedTransport::json(status, body.dump());
}

constexpr const char* kUser = "_0123456789abcdef0123456789abcdef";

// The user's record name as the container fetches it ("" for none).
std::string userRecordNameOf(Container& container) {
    // An error is dropped here and also gives "", so a caller that compares with kUser sees a
    // failed fetch as a mismatch. The promise is captured by reference and stays alive because
    // awaitValue blocks below.
    std::promise<std::string> done;
    container.fetchUserRecordIDWithCompletionHandler(
        [&](const std::optional<RecordID>& id, const std::optional<fnd::Error>&) {
            done.set_value(id ? id->recordName() : "");
        });
    // The future may be taken after the call: if the completion has already run, the promise's
    // shared state keeps the value.
    auto future = done.get_future();
    return awaitValue(future);
}

// Compares the whole URL, so the order of the path parts and of the two query parameters is fixed
// here as well as their values.
TEST_F(OperationsTest, CallsNameTheContainerEnvironmentAndBothTokens) {
    auto container = containerAnsweringTheUser();
    EXPECT_EQ(userRecordNameOf(*container), kUser);
    const auto requests = transport_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The device token's "+", "/" and "=" are encoded so the query keeps its meaning.
    EXPECT_EQ(requests[0].url,
              "https://127.0.0.1:9/database/1/iCloud.test/development/private/users/caller"
              "?ckAPIToken=api-token&ckWebAuthToken=dev%2Btok%2Fen%3D");

    // The answer is kept for the account: a second ask makes no call.
    std::promise<void> again;
    container->fetchUserRecordIDWithCompletionHandler(
        [&](const std::optional<RecordID>&, const std::optional<fnd::Error>&) { again.set_value(); });
    // This wait has no time limit. A completion that is never called shows up as a hanging test
    // and not as a failed one.
    again.get_future().wait();
    EXPECT_EQ(transport_->requests().size(), 1u);
}

// The program signs a data folder in with the device's token sealed in its keychain, not in
// the account file: the calls carry that token.
TEST_F(OperationsTest, ADataFoldersSealedTokenIsTheOneSent) {
    // SetUp has already written an account file for alice with a different token. Finding the
    // sealed one in the URL therefore shows which of the two wins.
    ASSERT_TRUE(
        fnd::UbiquitousKeyValueStore::setAccountOfDataFolder(root(), "alice", "sealed+token").ok());
    auto container = containerAnsweringTheUser();
    EXPECT_EQ(userRecordNameOf(*container), kUser);
    const auto requests = transport_->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The search text starts at "&" and includes the encoded "+", so it matches only a complete
    // parameter name followed by the encoded token. The URL is printed on failure because a bare
    // position would say little.
    EXPECT_NE(requests[0].url.find("&ckWebAuthToken=sealed%2Btoken"), std::string::npos)
        << requests[0].url;
}

// Separates three kinds of outcome. A missing file or a refused token means no account and is no
// error; a service or network failure leaves the status undetermined and does give an error;
// otherwise the number in the answer decides, 1 for available and 2 for restricted.
TEST_F(OperationsTest, AccountStatusFollowsTheFileAndTheService) {
    struct Case {
        const char* name;
        bool accountFile;
        int status;  // 0: the transfer fails
        json body;
        AccountStatus expected;
        std::optional<int64_t> errorCode;
    };
    // A braced list of pairs whose first parts are strings becomes a JSON object, so
    // {{"accountStatus", 1}} is {"accountStatus":1}. In the rows with {} the body plays no part:
    // one sends no request, the other fails in transfer.
    const Case cases[] = {
        {"no account file", false, 200, {}, AccountStatus::NoAccount, std::nullopt},
        {"available", true, 200, {{"accountStatus", 1}}, AccountStatus::Available, std::nullopt},
        {"restricted", true, 200, {{"accountStatus", 2}}, AccountStatus::Restricted, std::nullopt},
        {"token revoked", true, 401, {{"serverErrorCode", "AUTHENTICATION_REQUIRED"}},
         AccountStatus::NoAccount, std::nullopt},
        {"service down", true, 503, {{"serverErrorCode", "TRY_AGAIN_LATER"}},
         AccountStatus::CouldNotDetermine, kErrorServiceUnavailable},
        {"no network", true, 0, {}, AccountStatus::CouldNotDetermine, kErrorNetworkUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file left by the case before must go first, or "no account file" would depend on its
        // place in the table.
        std::filesystem::remove(accountFile_);
        if (c.accountFile) {
            testing::writeAccountFile(accountFile_, "alice", "token");
        }
        // The return type is spelled out because one branch returns an Error and the other a
        // Result, and a lambda cannot deduce one type from both. Capturing the case by reference
        // is fine, as the completion is awaited inside the same pass.
        auto container = containerWith([&](const TransportRequest&) -> fnd::Result<TransportResponse> {
            if (c.status == 0) {
                return fnd::Error("NSURLErrorDomain", -1004);
            }
            return reply(c.status, c.body);
        });
        std::promise<std::pair<AccountStatus, std::optional<fnd::Error>>> done;
        container->accountStatusWithCompletionHandler(
            [&](AccountStatus status, const std::optional<fnd::Error>& error) {
                done.set_value({status, error});
            });
        auto future = done.get_future();
        auto [status, error] = awaitValue(future);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(error.has_value(), c.errorCode.has_value());
        // The check above does not stop the test, so both sides are tested again before they are
        // dereferenced.
        if (error && c.errorCode) {
            EXPECT_EQ(error->domain, kErrorDomain);
            EXPECT_EQ(error->code, *c.errorCode);
        }
        // Without an account file the status must be settled locally, with no request at all. The
        // other cases need exactly one, which also shows that a 503 or a failed transfer is not
        // tried again here.
        EXPECT_EQ(transport_->requests().size(), c.accountFile ? 1u : 0u);
    }
}

// The web auth token operation serves only as a carrier: every case fails, and what matters is how
// status and body become an error code and a retry delay.
TEST_F(OperationsTest, ServerErrorsMapToTheirCodes) {
    struct Case {
        int status;
        json body;
        int64_t code;
        std::optional<double> retryAfter;
    };
    // The service's own code outranks the HTTP status: both 400 rows share a status, yet
    // BAD_REQUEST gives invalid arguments and CHANGE_TOKEN_EXPIRED gives an expired token. A row
    // without retryAfter expects no delay at all, not a delay of zero.
    const Case cases[] = {
        {429, {{"serverErrorCode", "THROTTLED"}, {"retryAfter", 12}}, kErrorRequestRateLimited, 12},
        {503, {{"serverErrorCode", "TRY_AGAIN_LATER"}, {"retryAfter", 3}},
         kErrorServiceUnavailable, 3},
        {401, {{"serverErrorCode", "AUTHENTICATION_FAILED"}}, kErrorNotAuthenticated, {}},
        {403, {{"serverErrorCode", "ACCESS_DENIED"}}, kErrorPermissionFailure, {}},
        {400, {{"serverErrorCode", "BAD_REQUEST"}}, kErrorInvalidArguments, {}},
        {400, {{"serverErrorCode", "CHANGE_TOKEN_EXPIRED"}}, kErrorChangeTokenExpired, {}},
        {413, {{"serverErrorCode", "LIMIT_EXCEEDED"}}, kErrorLimitExceeded, {}},
        {421, {{"serverErrorCode", "ZONE_NOT_FOUND"}}, kErrorZoneNotFound, {}},
        {507, {{"serverErrorCode", "QUOTA_EXCEEDED"}}, kErrorQuotaExceeded, {}},
        // A body that is not the service's: the status decides.
        {429, "<html>", kErrorRequestRateLimited, {}},
        {502, {}, kErrorServerRejectedRequest, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump() + " " + std::to_string(c.status));
        auto container = containerWith([&](const TransportRequest&) {
            // A string body goes out as its raw text. Dumping it would add quotes, and "<html>"
            // would then be valid JSON instead of the unreadable page this row needs.
            return ScriptedTransport::json(c.status, c.body.is_string() ? c.body.get<std::string>()
                                                                         : c.body.dump());
        });
        auto operation = std::make_shared<FetchWebAuthTokenOperation>();
        std::promise<std::optional<fnd::Error>> done;
        operation->setFetchWebAuthTokenCompletionBlock(
            [&](const std::optional<std::string>& token, const std::optional<fnd::Error>& error) {
                // EXPECT and not ASSERT: a failing ASSERT returns from the lambda, the promise
                // would stay empty and the test would wait for a value that never comes.
                EXPECT_FALSE(token);
                done.set_value(error);
            });
        container->privateCloudDatabase()->addOperation(operation);
        auto future = done.get_future();
        auto error = awaitValue(future);
        // A failing ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, kErrorDomain);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(retryAfter(*error), c.retryAfter);
    }
}

// One lookup asks for three records and the service knows only "b". The found record must still be
// delivered, while "a" and "c" are reported one by one inside a single partial failure.
TEST_F(OperationsTest, FetchReportsUnknownRecordsAsItemsOfAPartialFailure) {
    auto container = containerWith([](const TransportRequest&) {
        // Answers come per record inside a reply with status 200, so a missing record is an entry
        // with a serverErrorCode and not a failed request.
        return reply(200, {{"records",
                            {{{"recordName", "a"}, {"serverErrorCode", "NOT_FOUND"}},
                             {{"recordName", "b"},
                              {"recordType", "OrvaneSync"},
                              {"recordChangeTag", "t1"},
                              {"fields", {{"action", {{"value", 2}, {"type", "INT64"}}}}},
                              {"created", {{"timestamp", 1700000000500}, {"userRecordName", "_u"}}}},
                             {{"recordName", "c"}, {"serverErrorCode", "NOT_FOUND"}}}}});
    });
    auto operation = FetchRecordsOperation::make({RecordID("a"), RecordID("b"), RecordID("c")});
    operation->setDesiredKeys(std::vector<std::string>{"action"});
    // Atomic, because the block need not run on the test's thread.
    std::atomic<int> perRecord{0};
    operation->setPerRecordCompletionBlock(
        [&](std::shared_ptr<Record>, const RecordID&, const std::optional<fnd::Error>&) {
            ++perRecord;
        });
    std::promise<std::pair<std::map<RecordID, std::shared_ptr<Record>>, std::optional<fnd::Error>>>
        done;
    operation->setFetchRecordsCompletionBlock(
        [&](const std::map<RecordID, std::shared_ptr<Record>>& records,
            const std::optional<fnd::Error>& error) { done.set_value({records, error}); });
    container->privateCloudDatabase()->addOperation(operation);
    auto future = done.get_future();
    auto [records, error] = awaitValue(future);
    // Missing records are left out of the map rather than stored as null pointers. The ASSERT also
    // protects the at() below, which throws for an absent key.
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records.at(RecordID("b"));
    EXPECT_EQ(record->recordType(), "OrvaneSync");
    EXPECT_EQ(record->recordChangeTag(), "t1");
    EXPECT_EQ(std::get<int64_t>(*record->objectForKey("action")), 2);
    // The service counts in milliseconds and the date in seconds: 1700000000500 becomes
    // 1700000000.5. The half second shows that the fraction is kept.
    EXPECT_EQ(record->creationDate()->timeIntervalSince1970(), 1700000000.5);
    EXPECT_EQ(record->creatorUserRecordID()->recordName(), "_u");
    // Fields filled from an answer do not count as edits. Otherwise a later save that sends
    // changed keys would send back everything that was fetched.
    EXPECT_TRUE(record->changedKeys().empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorPartialFailure);
    // The partial errors are keyed by record name, so the outer error gives only the general code
    // and the cause has to be read per item.
    const auto items = partialErrors(*error);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at("a").code, kErrorUnknownItem);
    EXPECT_EQ(items.at("c").code, kErrorUnknownItem);
    // The block runs once for each requested ID, for the two failures as well as for the record
    // that was found.
    EXPECT_EQ(perRecord.load(), 3);
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "records/lookup");
    EXPECT_EQ(sent[0].second["desiredKeys"], json::array({"action"}));
    EXPECT_EQ(sent[0].second["records"].size(), 3u);
}

// The policy and the presence of a change tag together pick the operation type. The default-like
// policy creates when there is no tag and updates when there is one; the other two force the
// write, with the changed fields or with all of them.
TEST_F(OperationsTest, SavePoliciesChooseTheOperationAndTheFieldsSent) {
    struct Case {
        RecordSavePolicy policy;
        bool fetched;  // the record carries a change tag and one changed field
        const char* operationType;
        std::vector<std::string> fields;
        bool sendsTag;
    };
    const Case cases[] = {
        {RecordSavePolicy::IfServerRecordUnchanged, false, "create", {"a", "b"}, false},
        {RecordSavePolicy::IfServerRecordUnchanged, true, "update", {"b"}, true},
        {RecordSavePolicy::ChangedKeys, true, "forceUpdate", {"b"}, true},
        {RecordSavePolicy::AllKeys, true, "forceReplace", {"a", "b"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operationType);
        // The handler plays a service that accepts everything: it sends each record back with a
        // new tag, so the same code serves all four policies.
        auto container = containerWith([](const TransportRequest& request) {
            auto body = json::parse(request.body.toString());
            json records = json::array();
            for (const auto& operation : body["operations"]) {
                json saved = operation["record"];
                saved["recordChangeTag"] = "new-tag";
                saved["modified"] = {{"timestamp", 1000}, {"userRecordName", "_u"}};
                records.push_back(saved);
            }
            return reply(200, {{"records", records}});
        });
        auto record = std::make_shared<Record>("T", RecordID("r1"));
        record->setObject("a", RecordValue(std::string("x")));
        record->setObject("b", RecordValue(int64_t{1}));
        if (c.fetched) {
            // The order matters. Fields set before the system fields no longer count as changed,
            // so "a" and the first "b" are settled here, and only the "b" set on the next line
            // remains an edit. With the two lines swapped, "update" would have nothing to send.
            record->setSystemFields({"old-tag", {}, {}, {}, {}});
            record->setObject("b", RecordValue(int64_t{2}));
        }
        auto operation = ModifyRecordsOperation::make({record});
        operation->setSavePolicy(c.policy);
        std::promise<std::optional<fnd::Error>> done;
        operation->setModifyRecordsCompletionBlock(
            [&](const std::vector<std::shared_ptr<Record>>& saved, const std::vector<RecordID>&,
                const std::optional<fnd::Error>& error) {
                EXPECT_EQ(saved.size(), 1u);
                done.set_value(error);
            });
        container->privateCloudDatabase()->addOperation(operation);
        auto future = done.get_future();
        EXPECT_FALSE(awaitValue(future));
        const auto sent = calls();
        ASSERT_EQ(sent.size(), 1u);
        // These are reads from a const JSON value, where operator[] needs the key to exist. The
        // size check before it makes sure there is a request to look into.
        const auto& operationSent = sent[0].second["operations"][0];
        EXPECT_EQ(operationSent["operationType"], c.operationType);
        std::vector<std::string> fields;
        // JSON objects keep their keys sorted, so the names come out alphabetically and can be
        // compared with the table as a plain list.
        for (const auto& [key, value] : operationSent["record"]["fields"].items()) {
            fields.push_back(key);
        }
        EXPECT_EQ(fields, c.fields);
        // Asked with contains() because the "create" case has no such key, and reading an absent
        // key of a const value is not allowed.
        EXPECT_EQ(operationSent["record"].contains("recordChangeTag"), c.sendsTag);
        // The saved record now holds the service's tag and nothing changed.
        EXPECT_EQ(record->recordChangeTag(), "new-tag");
        EXPECT_TRUE(record->changedKeys().empty());
    }
}

// Mixes four outcomes in one operation: a save that works, a save that meets a newer version on
// the service, a save that fails before sending, and a deletion. None of them may hide another.
TEST_F(OperationsTest, ModifyKeepsEachItemsOutcome) {
    auto container = containerWith([](const TransportRequest&) {
        // The answer has three entries for four items, since "nofile" never reaches the service.
        // The conflict entry carries the service's version with tag t9, which the operation keeps
        // for the caller.
        return reply(
            200,
            {{"records",
              {{{"recordName", "ok"}, {"recordType", "T"}, {"recordChangeTag", "t2"}},
               {{"recordName", "stale"},
                {"serverErrorCode", "CONFLICT"},
                {"reason", "changed"},
                {"serverRecord",
                 {{"recordName", "stale"}, {"recordType", "T"}, {"recordChangeTag", "t9"}}}},
               {{"recordName", "gone"}, {"deleted", true}}}}});
    });
    auto ok = std::make_shared<Record>("T", RecordID("ok"));
    auto stale = std::make_shared<Record>("T", RecordID("stale"));
    // The tag comes before the edit, so "f" still counts as changed and the record is sent as a
    // change to version t1.
    stale->setSystemFields({"t1", {}, {}, {}, {}});
    stale->setObject("f", RecordValue(std::string("mine")));
    // Its asset file is missing: it fails here and is never sent.
    auto noFile = std::make_shared<Record>("T", RecordID("nofile"));
    noFile->setObject("data", RecordValue(Asset(root() / "missing.bin")));
    auto operation = ModifyRecordsOperation::make({ok, stale, noFile}, {RecordID("gone")});
    std::map<std::string, std::optional<int64_t>> perRecord;
    std::mutex mutex;
    operation->setPerRecordCompletionBlock(
        [&](std::shared_ptr<Record> record, const std::optional<fnd::Error>& error) {
            // The lock covers writes from whatever thread runs the block. The checks further down
            // read without it, since by then the completion has been awaited.
            std::lock_guard lock(mutex);
            perRecord[record->recordID().recordName()] =
                error ? std::optional(error->code) : std::nullopt;
        });
    std::promise<std::tuple<size_t, std::vector<RecordID>, std::optional<fnd::Error>>> done;
    operation->setModifyRecordsCompletionBlock(
        [&](const std::vector<std::shared_ptr<Record>>& saved, const std::vector<RecordID>& deleted,
            const std::optional<fnd::Error>& error) { done.set_value({saved.size(), deleted, error}); });
    container->privateCloudDatabase()->addOperation(operation);
    auto future = done.get_future();
    auto [savedCount, deleted, error] = awaitValue(future);
    // Only "ok" counts as saved. The deletion is reported in its own list, so it appears neither
    // here nor among the errors.
    EXPECT_EQ(savedCount, 1u);
    EXPECT_EQ(deleted, std::vector<RecordID>{RecordID("gone")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorPartialFailure);
    const auto items = partialErrors(*error);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at("stale").code, kErrorServerRecordChanged);
    EXPECT_EQ(items.at("nofile").code, kErrorAssetFileNotFound);
    EXPECT_EQ(perRecord["ok"], std::nullopt);
    EXPECT_EQ(perRecord["stale"], kErrorServerRecordChanged);
    EXPECT_EQ(perRecord["nofile"], kErrorAssetFileNotFound);
    // The service's version is handed out separately and not merged into the caller's record, so
    // both sides of the conflict, t9 and t1, remain available.
    ASSERT_TRUE(operation->serverRecordForRecordID(RecordID("stale")));
    EXPECT_EQ(operation->serverRecordForRecordID(RecordID("stale"))->recordChangeTag(), "t9");
    // The failed record keeps its own state for the caller to resolve.
    EXPECT_EQ(stale->recordChangeTag(), "t1");
    EXPECT_EQ(stale->changedKeys(), std::vector<std::string>{"f"});
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    // Three operations go out: "ok", "stale" and the deletion. Saves come before deletions, which
    // puts the deletion at index 2 once "nofile" has dropped out.
    EXPECT_EQ(sent[0].second["operations"].size(), 3u);
    EXPECT_EQ(sent[0].second["operations"][2]["operationType"], "forceDelete");
}

// Follows one file through the whole round: ask for an upload URL, send the bytes, save the record
// with the receipt, look the record up, download into the cache, and then fetch again from the
// cache.
TEST_F(OperationsTest, AssetsAreUploadedBeforeTheirRecordAndFetchedIntoTheCache) {
    const auto file = root() / "note.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the upload reads it.
    std::ofstream(file) << "attachment bytes";
    auto container = containerWith([](const TransportRequest& request) {
        const auto call = callOf(request.url);
        if (call == "assets/upload") {
            return reply(200, {{"tokens",
                                {{{"recordName", "f1"},
                                  {"fieldName", "data"},
                                  {"url", "https://127.0.0.1:9/upload/x?sig=1"}}}}});
        }
        // Upload and download go to URLs taken from earlier answers, so they are matched by the
        // full text, query included. The body here is the file's bare content: 16 characters, the
        // size reported back.
        if (request.url == "https://127.0.0.1:9/upload/x?sig=1") {
            EXPECT_EQ(request.body.toString(), "attachment bytes");
            return reply(200, {{"singleFile",
                                {{"fileChecksum", "ab+c/d="},
                                 {"size", 16},
                                 {"receipt", "r1"},
                                 {"wrappingKey", "w"},
                                 {"referenceChecksum", "rc"}}}});
        }
        if (call == "records/modify") {
            const auto body = json::parse(request.body.toString());
            const auto& field = body["operations"][0]["record"]["fields"]["data"];
            EXPECT_EQ(field["type"], "ASSETID");
            // The receipt exists only in the answer to the upload. Finding it in the saved field
            // proves that the upload came first and that its result was carried over.
            EXPECT_EQ(field["value"]["receipt"], "r1");
            return reply(200, {{"records",
                                {{{"recordName", "f1"},
                                  {"recordType", "OrvaneFile"},
                                  {"recordChangeTag", "t"},
                                  {"fields",
                                   {{"data",
                                     {{"type", "ASSETID"},
                                      {"value", {{"fileChecksum", "ab+c/d="}, {"size", 16}}}}}}}}}}});
        }
        if (call == "records/lookup") {
            return reply(200, {{"records",
                                {{{"recordName", "f1"},
                                  {"recordType", "OrvaneFile"},
                                  {"fields",
                                   {{"data",
                                     {{"type", "ASSETID"},
                                      {"value",
                                       {{"fileChecksum", "ab+c/d="},
                                        {"size", 16},
                                        {"downloadURL", "https://127.0.0.1:9/dl/1?sig=2"}}}}}}}}}}});
        }
        if (request.url == "https://127.0.0.1:9/dl/1?sig=2") {
            return ScriptedTransport::json(200, "attachment bytes");
        }
        // A failure is recorded but an answer is still returned, so the operation can end and the
        // test does not wait for ever.
        ADD_FAILURE() << "unexpected " << request.url;
        return reply(404, {});
    });
    auto record = std::make_shared<Record>("OrvaneFile", RecordID("f1"));
    record->setObject("data", RecordValue(Asset(file)));
    std::promise<std::optional<fnd::Error>> saved;
    container->privateCloudDatabase()->saveRecord(
        record, [&](std::shared_ptr<Record>, const std::optional<fnd::Error>& error) {
            saved.set_value(error);
        });
    auto savedFuture = saved.get_future();
    EXPECT_FALSE(awaitValue(savedFuture));
    // The caller's own record takes the checksum from the save's answer; the Asset was made from a
    // file path alone.
    EXPECT_EQ(std::get<Asset>(*record->objectForKey("data")).fileChecksum(), "ab+c/d=");

    std::promise<std::shared_ptr<Record>> fetched;
    container->privateCloudDatabase()->fetchRecordWithID(
        RecordID("f1"),
        [&](std::shared_ptr<Record> found, const std::optional<fnd::Error>&) {
            fetched.set_value(found);
        });
    auto fetchedFuture = fetched.get_future();
    auto found = awaitValue(fetchedFuture);
    ASSERT_TRUE(found);
    const auto& asset = std::get<Asset>(*found->objectForKey("data"));
    // The file has to sit directly in the cache folder. The checksum in use holds a "/", which
    // would lead into a subfolder if it became a file name unchanged.
    EXPECT_EQ(asset.fileURL().parent_path(), root() / "Library/Caches/CloudKit/iCloud.test/Assets");
    std::ifstream in(asset.fileURL());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "attachment bytes");

    // The cached file serves the next fetch without a download.
    const size_t before = transport_->requests().size();
    std::promise<void> again;
    container->privateCloudDatabase()->fetchRecordWithID(
        RecordID("f1"),
        [&](std::shared_ptr<Record>, const std::optional<fnd::Error>&) { again.set_value(); });
    again.get_future().wait();
    // The one extra request is the record lookup, which is still needed to learn the current
    // version. A second download would make it two.
    EXPECT_EQ(transport_->requests().size(), before + 1);
}

// Two files belong to one record and the second upload fails. The save must stop there, because a
// record naming a file that never arrived would be broken for every reader.
TEST_F(OperationsTest, AnUploadCutHalfwaySavesNoRecord) {
    const auto first = root() / "a.bin";
    const auto second = root() / "b.bin";
    std::ofstream(first) << "first";
    std::ofstream(second) << "second";
    auto container = containerWith([](const TransportRequest& request) {
        if (callOf(request.url) == "assets/upload") {
            return reply(200, {{"tokens",
                                {{{"recordName", "r"}, {"fieldName", "a"}, {"url", "https://h/u/1"}},
                                 {{"recordName", "r"}, {"fieldName", "b"}, {"url", "https://h/u/2"}}}}});
        }
        if (request.url == "https://h/u/1") {
            return reply(200, {{"singleFile", {{"receipt", "r1"}, {"fileChecksum", "c1"}}}});
        }
        if (request.url == "https://h/u/2") {
            // The connection drops during the second file.
            return fnd::Result<TransportResponse>(fnd::Error("NSURLErrorDomain", -1005));
        }
        ADD_FAILURE() << "no record may be saved: " << request.url;
        return reply(500, {});
    });
    auto record = std::make_shared<Record>("OrvaneFile", RecordID("r"));
    record->setObject("a", RecordValue(Asset(first)));
    record->setObject("b", RecordValue(Asset(second)));
    std::promise<std::optional<fnd::Error>> done;
    container->privateCloudDatabase()->saveRecord(
        record, [&](std::shared_ptr<Record> saved, const std::optional<fnd::Error>& error) {
            EXPECT_FALSE(saved);
            done.set_value(error);
        });
    auto future = done.get_future();
    const auto error = awaitValue(future);
    ASSERT_TRUE(error);
    // The code here differs from the account status test: -1005 gives a network failure, while
    // -1004 gave network unavailable. The transport's own error stays reachable as the underlying
    // one.
    EXPECT_EQ(error->code, kErrorNetworkFailure);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code, -1005);
    // The record is as it was: unsaved, both fields still to send.
    EXPECT_TRUE(record->recordChangeTag().empty());
    EXPECT_EQ(record->changedKeys(), (std::vector<std::string>{"a", "b"}));
    // One call for the upload URLs and one for each of the two files: 3 in all, with no retry of
    // the second file and no call to save the record.
    EXPECT_EQ(transport_->requests().size(), 3u);
}

// Covers two things at once: how a predicate and a sort order are written into the request, and
// how a cursor leads from the first page to the second.
TEST_F(OperationsTest, QueriesSendTheirFiltersAndPageThroughCursors) {
    auto container = containerWith([](const TransportRequest& request) {
        const auto body = json::parse(request.body.toString());
        // The marker in the request is the handler's only state. Without it comes r1 with marker
        // m1; with it comes r2 and no marker, which ends the paging.
        if (!body.contains("continuationMarker")) {
            return reply(200, {{"records", {{{"recordName", "r1"}, {"recordType", "OrvaneSync"}}}},
                               {"continuationMarker", "m1"}});
        }
        return reply(200, {{"records", {{{"recordName", "r2"}, {"recordType", "OrvaneSync"}}}}});
    });
    // The arguments are taken in the order of the placeholders, so each %K consumes a field name
    // and the %@ after it a value. String, date and reference values cover three field types in
    // one request.
    auto predicate = *Predicate::predicateWithFormat(
        "%K == %@ AND %K >= %@ AND %K == %@",
        {std::string("profileID"), std::string("7._u"), std::string("modificationDate"),
         fnd::Date(1700000000), std::string("creatorUserRecordID"),
         Reference(RecordID("_u"), Reference::Action::None)});
    auto query = std::make_shared<Query>("OrvaneSync", predicate);
    query->setSortDescriptors({{"modificationDate", true}});
    std::vector<std::string> names;
    std::function<void(std::shared_ptr<QueryOperation>)> run;
    std::promise<void> done;
    // run calls itself from the completion, so it has to be declared before it is assigned, and it
    // is captured by reference. It must stay alive until the last page is in, which the wait on
    // done provides.
    run = [&](std::shared_ptr<QueryOperation> operation) {
        operation->setRecordFetchedBlock(
            [&](std::shared_ptr<Record> record) { names.push_back(record->recordID().recordName()); });
        operation->setQueryCompletionBlock(
            [&](std::shared_ptr<QueryCursor> cursor, const std::optional<fnd::Error>& error) {
                EXPECT_FALSE(error);
                // A missing cursor means the last page. An error also arrives here without a
                // cursor as far as this test goes, so the failed check is recorded and the wait
                // still ends.
                if (cursor) {
                    run(std::make_shared<QueryOperation>(cursor));
                } else {
                    done.set_value();
                }
            });
        container->privateCloudDatabase()->addOperation(operation);
    };
    run(std::make_shared<QueryOperation>(query));
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2"}));
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 2u);
    // Property names change on the way out: modificationDate becomes ___modTime and
    // creatorUserRecordID becomes ___createdBy, while profileID stays as it is. The date
    // 1700000000 in seconds is sent as 1700000000000 milliseconds.
    const json expectedFilters = json::parse(R"([
        {"comparator":"EQUALS","fieldName":"profileID","fieldValue":{"type":"STRING","value":"7._u"}},
        {"comparator":"GREATER_THAN_OR_EQUALS","fieldName":"___modTime",
         "fieldValue":{"type":"TIMESTAMP","value":1700000000000}},
        {"comparator":"EQUALS","fieldName":"___createdBy",
         "fieldValue":{"type":"REFERENCE","value":{"recordName":"_u"}}}])");
    EXPECT_EQ(sent[0].second["query"]["filterBy"], expectedFilters);
    EXPECT_EQ(sent[0].second["query"]["sortBy"],
              json::parse(R"([{"fieldName":"___modTime","ascending":true}])"));
    // No limit was set on the operation, so this is the value it sends by default.
    EXPECT_EQ(sent[0].second["resultsLimit"], kQueryOperationMaximumResults);
    // The cursor repeats the query with the marker.
    EXPECT_EQ(sent[1].second["continuationMarker"], "m1");
    EXPECT_EQ(sent[1].second["query"], sent[0].second["query"]);
}

// Runs the same two pages twice. With fetchAll the operation follows moreComing to the end by
// itself; without it, it stops after one page and tells the caller that more is waiting.
TEST_F(OperationsTest, DatabaseChangesFollowMoreComingUnlessAskedForOnePage) {
    for (const bool fetchAll : {true, false}) {
        SCOPED_TRACE(fetchAll);
        auto container = containerWith([](const TransportRequest& request) {
            const auto body = json::parse(request.body.toString());
            if (!body.contains("syncToken")) {
                return reply(200, {{"zones", {{{"zoneID", {{"zoneName", "_defaultZone"}}}}}},
                                   {"syncToken", "s1"},
                                   {"moreComing", true}});
            }
            if (body["syncToken"] == "s1") {
                return reply(200, {{"zones", {{{"zoneID", {{"zoneName", "z2"}}}, {"deleted", true}}}},
                                   {"syncToken", "s2"},
                                   {"moreComing", false}});
            }
            // Only a third request, carrying s2, gets here. An operation that ignored moreComing
            // being false would therefore fail instead of looping.
            return reply(400, {{"serverErrorCode", "CHANGE_TOKEN_EXPIRED"}});
        });
        auto operation = std::make_shared<FetchDatabaseChangesOperation>();
        operation->setFetchAllChanges(fetchAll);
        std::vector<std::string> changed, deleted, tokens;
        operation->setRecordZoneWithIDChangedBlock(
            [&](const RecordZoneID& id) { changed.push_back(id.zoneName()); });
        operation->setRecordZoneWithIDWasDeletedBlock(
            [&](const RecordZoneID& id) { deleted.push_back(id.zoneName()); });
        operation->setChangeTokenUpdatedBlock(
            [&](std::shared_ptr<ServerChangeToken> token) { tokens.push_back(token->tokenText()); });
        std::promise<std::pair<std::string, bool>> done;
        operation->setFetchDatabaseChangesCompletionBlock(
            [&](std::shared_ptr<ServerChangeToken> token, bool moreComing,
                const std::optional<fnd::Error>& error) {
                EXPECT_FALSE(error);
                done.set_value({token ? token->tokenText() : "", moreComing});
            });
        container->privateCloudDatabase()->addOperation(operation);
        auto future = done.get_future();
        const auto [token, moreComing] = awaitValue(future);
        // With fetchAll: no token gives s1 with more to come, then s1 gives s2 and the end. A
        // single page stops at s1, and the caller can continue from there later.
        EXPECT_EQ(token, fetchAll ? "s2" : "s1");
        EXPECT_EQ(moreComing, !fetchAll);
        EXPECT_EQ(changed, std::vector<std::string>{"_defaultZone"});
        EXPECT_EQ(deleted, fetchAll ? std::vector<std::string>{"z2"} : std::vector<std::string>{});
        // The token block reports only the steps between pages. The last token goes to the
        // completion alone, so the list is s1 for two pages and empty for one.
        EXPECT_EQ(tokens, fetchAll ? std::vector<std::string>{"s1"} : std::vector<std::string>{});
    }

    // A token the service no longer keeps.
    auto container = containerWith(
        [](const TransportRequest&) { return reply(400, {{"serverErrorCode", "CHANGE_TOKEN_EXPIRED"}}); });
    auto operation = std::make_shared<FetchDatabaseChangesOperation>(ServerChangeToken::make("old"));
    std::promise<std::optional<fnd::Error>> done;
    operation->setFetchDatabaseChangesCompletionBlock(
        [&](std::shared_ptr<ServerChangeToken> token, bool, const std::optional<fnd::Error>& error) {
            // No token is handed out with this error, so a caller cannot go on from the expired
            // one by mistake.
            EXPECT_FALSE(token);
            done.set_value(error);
        });
    container->privateCloudDatabase()->addOperation(operation);
    auto future = done.get_future();
    auto error = awaitValue(future);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorChangeTokenExpired);
}

// An operation has to call its completion exactly once, whether it is cancelled before it starts
// or while its request is on the way. Both cases share one container whose transport holds every
// answer until the test releases it.
TEST_F(OperationsTest, CompletionsRunOnceAlsoWhenCancelled) {
    std::promise<void> release;
    auto released = release.get_future().share();
    auto container = containerWith([released](const TransportRequest&) {
        released.wait();
        return reply(200, {{"records", json::array()}});
    });
    // Cancelled while queued: it never runs, yet its completion reports the cancellation.
    {
        auto queue = fnd::OperationQueue::make();
        // Suspending the queue is what makes this case certain: otherwise the operation could
        // start between being added and being cancelled.
        queue->setSuspended(true);
        auto operation = FetchRecordsOperation::make({RecordID("x")});
        // The operation goes into a separate queue and not through the database's addOperation, so
        // its database has to be set by hand.
        operation->setDatabase(container->privateCloudDatabase());
        std::atomic<int> calls{0};
        std::optional<fnd::Error> seen;
        operation->setFetchRecordsCompletionBlock(
            [&](const std::map<RecordID, std::shared_ptr<Record>>&, const std::optional<fnd::Error>& e) {
                ++calls;
                seen = e;
            });
        queue->addOperation(operation);
        operation->cancel();
        queue->setSuspended(false);
        // If the cancelled operation did run, its request would block on the unreleased promise
        // and this wait would never end.
        operation->waitUntilFinished();
        EXPECT_EQ(calls.load(), 1);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->code, kErrorOperationCancelled);
        EXPECT_TRUE(transport_->requests().empty());
    }
    // Cancelled while its request is out: the late reply is not taken.
    auto operation = std::make_shared<QueryOperation>(
        std::make_shared<Query>("T", Predicate()));
    std::atomic<int> calls{0}, fetched{0};
    std::promise<std::optional<fnd::Error>> done;
    operation->setRecordFetchedBlock([&](std::shared_ptr<Record>) { ++fetched; });
    operation->setQueryCompletionBlock(
        [&](std::shared_ptr<QueryCursor>, const std::optional<fnd::Error>& error) {
            // A second set_value on the same promise throws. Guarding it lets a repeated
            // completion show up as a count of 2 in the check below.
            if (++calls == 1) {
                done.set_value(error);
            }
        });
    container->privateCloudDatabase()->addOperation(operation);
    // The transport has to record a request before it runs the handler, since the handler is
    // blocked at this point. The loop ends once the request is really out, so the cancellation
    // below cannot come too early.
    while (transport_->requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Cancel before release: in the other order the answer might be handled first and the
    // operation could end normally.
    operation->cancel();
    release.set_value();
    auto future = done.get_future();
    auto error = awaitValue(future);
    // The completion may run before the operation has fully ended. Waiting here gives a late
    // second call the time to appear before the counts are read.
    operation->waitUntilFinished();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorOperationCancelled);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(fetched.load(), 0);
}

// Registration depends on the pair of account sign-in and push token. It is done again when either
// changes and skipped when both are the same as last time.
TEST_F(OperationsTest, ThePushTokenIsRegisteredOncePerAccountAndToken) {
    std::atomic<int> tokenAsks{0};
    std::string pushToken = "";
    std::mutex tokenMutex;
    // The token is read under a lock because the container may ask from another thread while the
    // test changes it. An empty string stands for no push token so far.
    Container::setPushTokenSource([&] {
        ++tokenAsks;
        std::lock_guard lock(tokenMutex);
        return pushToken;
    });
    // One body answers both calls in this test: the status call reads accountStatus, and the
    // registration needs only a successful reply.
    auto container = containerWith([](const TransportRequest&) {
        return reply(200, {{"accountStatus", 1}, {"apnsToken", "x"}});
    });
    auto status = [&] {
        std::promise<void> done;
        container->accountStatusWithCompletionHandler(
            [&](AccountStatus, const std::optional<fnd::Error>&) { done.set_value(); });
        done.get_future().wait();
    };
    status();  // no push token yet: nothing to register
    {
        std::lock_guard lock(tokenMutex);
        pushToken = std::string(64, 'a');
    }
    status();
    status();
    // Another device token (the account file changed): registered again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The account name stays alice and only the device token differs, yet that alone calls for a
    // new registration. The pause before it sets this write apart in time from the one in SetUp.
    testing::writeAccountFile(accountFile_, "alice", "second-token-longer");
    status();
    // A new push token for the same account (the push service forgot the device).
    {
        std::lock_guard lock(tokenMutex);
        pushToken = std::string(64, 'b');
    }
    status();
    std::vector<std::string> sequence;
    std::vector<std::string> registered;
    // Five status calls give eight requests. Each sends account/status, and the second, fourth and
    // fifth put tokens/register in front of it. The push tokens sent are "a", "a" again for the
    // new device token, and then "b".
    for (const auto& [call, body] : calls()) {
        sequence.push_back(call);
        if (call == "tokens/register") {
            registered.push_back(body["apnsToken"].get<std::string>());
            EXPECT_EQ(body["apnsEnvironment"], "development");
        }
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"account/status", "tokens/register",
                                                  "account/status", "account/status",
                                                  "tokens/register", "account/status",
                                                  "tokens/register", "account/status"}));
    EXPECT_EQ(registered, (std::vector<std::string>{std::string(64, 'a'), std::string(64, 'a'),
                                                    std::string(64, 'b')}));
}

// A change of the account file is announced when it is checked, either by an explicit call or by
// the timed watcher. Signing out by removing the file counts as a change too.
TEST_F(OperationsTest, AChangedAccountFileIsAnnounced) {
    auto container = containerWith([](const TransportRequest&) { return reply(200, {}); });
    std::atomic<int> accountChanged{0}, identityChanged{0};
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto a = center.addObserver(kAccountChangedNotification, [&](const fnd::Notification& n) {
        // The notification carries the container it concerns, which lets observers tell several
        // containers apart.
        EXPECT_EQ(n.object.get(), container.get());
        ++accountChanged;
    });
    auto b = center.addObserver(kUbiquityIdentityDidChangeNotification,
                                [&](const fnd::Notification&) { ++identityChanged; });
    // A check with nothing changed must stay silent; the container already knows the file it was
    // made with.
    container->checkAccountFile();  // unchanged
    EXPECT_EQ(accountChanged.load(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    testing::writeAccountFile(accountFile_, "bob", "token-of-bob");
    container->checkAccountFile();
    EXPECT_EQ(accountChanged.load(), 1);
    EXPECT_EQ(identityChanged.load(), 1);
    std::filesystem::remove(accountFile_);  // signed out
    container->checkAccountFile();
    EXPECT_EQ(accountChanged.load(), 2);
    // The centre is shared by the whole process and the lambdas refer to locals, so each observer
    // has to be removed before the test returns.
    center.removeObserver(a);
    center.removeObserver(b);

    // The watcher finds a change without any call.
    ContainerConfiguration configuration = container->configuration();
    configuration.accountCheckInterval = std::chrono::milliseconds(10);
    // This second container starts while the account file is absent, so writing it below is a
    // change from signed out to signed in.
    auto watched = Container::make(configuration, transport_);
    std::atomic<int> seen{0};
    auto c = center.addObserver(kAccountChangedNotification, [&](const fnd::Notification& n) {
        // Other containers post the same notification to the same centre, so only those from the
        // watched one are counted.
        if (n.object.get() == watched.get()) {
            ++seen;
        }
    });
    testing::writeAccountFile(accountFile_, "carol", "token-of-carol");
    // Waits at most 500 times 10 ms, about five seconds, and leaves as soon as the change is seen.
    // The check after it asks for exactly one: a single write must not be announced on every round
    // of the watcher.
    for (int i = 0; i < 500 && seen.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.load(), 1);
    center.removeObserver(c);
}

// The service refuses to create a subscription that exists already. The operation answers by
// sending that one again as an update, and the caller sees an ordinary success.
TEST_F(OperationsTest, SavingAnExistingSubscriptionReplacesIt) {
    auto container = containerWith([](const TransportRequest& request) {
        const auto body = json::parse(request.body.toString());
        json answers = json::array();
        for (const auto& operation : body["operations"]) {
            const auto& s = operation["subscription"];
            // Only a "create" of "old" is refused. The second attempt is an "update" for the same
            // ID, so it takes the other branch and is echoed back as saved.
            if (operation["operationType"] == "create" && s["subscriptionID"] == "old") {
                answers.push_back({{"subscriptionID", "old"}, {"serverErrorCode", "EXISTS"}});
            } else {
                answers.push_back(s);
            }
        }
        return reply(200, {{"subscriptions", answers}});
    });
    NotificationInfo info;
    info.setShouldSendContentAvailable(true);
    // The number 3 combines two of the firing flags; the request below shows them written out as
    // "create" and "update".
    auto fresh = std::make_shared<QuerySubscription>("OrvaneSync", Predicate(), "new", 3);
    auto existing = std::make_shared<QuerySubscription>("OrvaneUserAccount", Predicate(), "old",
                                                        QuerySubscription::kFiresOnRecordCreation |
                                                            QuerySubscription::kFiresOnRecordDeletion);
    fresh->setNotificationInfo(info);
    auto operation = std::make_shared<ModifySubscriptionsOperation>(
        std::vector<std::shared_ptr<Subscription>>{fresh, existing},
        std::vector<std::string>{"gone"});
    std::promise<std::tuple<size_t, std::vector<std::string>, std::optional<fnd::Error>>> done;
    operation->setModifySubscriptionsCompletionBlock(
        [&](const std::vector<std::shared_ptr<Subscription>>& saved,
            const std::vector<std::string>& deleted, const std::optional<fnd::Error>& error) {
            done.set_value({saved.size(), deleted, error});
        });
    container->privateCloudDatabase()->addOperation(operation);
    auto future = done.get_future();
    auto [saved, deleted, error] = awaitValue(future);
    // The refusal in the first answer must not reach the caller: both subscriptions count as saved
    // and the deletion is reported as usual.
    EXPECT_FALSE(error);
    EXPECT_EQ(saved, 2u);
    EXPECT_EQ(deleted, std::vector<std::string>{"gone"});
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 2u);
    const auto& first = sent[0].second["operations"];
    // Compares the complete subscription, so defaults show as well: an empty predicate is sent as
    // an empty filterBy, the zone is the default one, and shouldBadge is sent as false although it
    // was never set.
    EXPECT_EQ(first[0]["subscription"], json::parse(R"({"subscriptionID":"new",
        "subscriptionType":"query","query":{"recordType":"OrvaneSync","filterBy":[]},
        "firesOn":["create","update"],"zoneID":{"zoneName":"_defaultZone"},
        "notificationInfo":{"shouldSendContentAvailable":true,"shouldBadge":false}})"));
    EXPECT_EQ(first[1]["subscription"]["firesOn"], json::parse(R"(["create","delete"])"));
    EXPECT_EQ(first[2]["operationType"], "delete");
    // The second request holds only the refused subscription. The one already saved and the
    // deletion are not sent again.
    EXPECT_EQ(sent[1].second["operations"].size(), 1u);
    EXPECT_EQ(sent[1].second["operations"][0]["operationType"], "update");
}

}  // namespace
}  // namespace ck
