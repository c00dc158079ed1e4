/*
 * Drives the service in process with JSON calls and checks the replies, the stored rows and the
 * pushes, once on SQLite and once on PostgreSQL. The first suite works with two devices of the
 * account dana and one of eli, so a write from one device can be read back from the other or
 * looked for in the wrong account. Its tests move a shared clock to pass expiry limits and drain a
 * push sink between steps, so the order of steps inside a test matters. The second suite first
 * writes a store by plain SQL in an older table layout and then constructs the service, whose
 * constructor migrates it. Several tests open a second connection to the same store to set two
 * services or two transactions against each other.
 */
#include "server/clouddb/ClouddbService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "server/clouddb/testing/ClouddbFixture.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::CkReply;
using testing::ClouddbTest;

// Adds nothing of its own: the devices, the clock, the push sink and the call helpers come from
// ClouddbTest. The class gives the suite the name that the test and instantiation macros below
// refer to.
class ClouddbCalls : public ClouddbTest {};

// Every test of the suite runs once per value, so its expectations and any SQL it sends itself
// must hold in both dialects.
INSTANTIATE_TEST_SUITE_P(Backends, ClouddbCalls, ::testing::Values("sqlite", "postgresql"));

// Goes through the refusals of the entry checks and then the identity a good token gives. Missing
// or wrong container tokens answer AUTHENTICATION_FAILED, while missing, unknown or revoked device
// tokens answer AUTHENTICATION_REQUIRED. A client can therefore tell a bad configuration from a
// need to sign in again, although both come as 401.
TEST_P(ClouddbCalls, EveryCallNeedsTheContainersTokenAndALiveDeviceToken) {
    const std::string base = std::string("/database/1/") + kContainer + "/development/private/";
    const std::string device = "&ckWebAuthToken=" + danaPhone_.webAuthToken;
    // Revoked before the table is built, because the fifth case sends this token: it was good once
    // and must now answer the same as a token nobody ever made.
    control("POST", "/revoke", {{"WebAuthToken", eli_.webAuthToken}});
    struct Case {
        std::string path;
        int status;
        std::string code;
    } cases[] = {
        {base + "users/caller?ckWebAuthToken=" + danaPhone_.webAuthToken, 401,
         "AUTHENTICATION_FAILED"},
        {base + "users/caller?ckAPIToken=wrong" + device, 401, "AUTHENTICATION_FAILED"},
        {base + "users/caller?ckAPIToken=" + kApiToken, 401, "AUTHENTICATION_REQUIRED"},
        {base + "users/caller?ckAPIToken=" + kApiToken + "&ckWebAuthToken=unknown", 401,
         "AUTHENTICATION_REQUIRED"},
        {base + "users/caller?ckAPIToken=" + kApiToken + "&ckWebAuthToken=" + eli_.webAuthToken,
         401, "AUTHENTICATION_REQUIRED"},
        {"/database/1/iCloud.other/development/private/users/caller?ckAPIToken=" +
             std::string(kApiToken) + device,
         404, "NOT_FOUND"},
        {std::string("/database/1/") + kContainer +
             "/staging/private/users/caller?ckAPIToken=" + kApiToken + device,
         404, "NOT_FOUND"},
        {base + "users/unknown?ckAPIToken=" + kApiToken + device, 404, "NOT_FOUND"},
    };
    // A wrong container, a wrong environment and an unknown call name answer 404 even though both
    // tokens in them are good. Every refusal also has to carry a uuid in its body, which is why
    // that is checked beside the code.
    for (const auto& c : cases) {
        CkReply reply = raw(*service_, "GET", c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(reply.body.value("serverErrorCode", ""), c.code) << c.path;
        EXPECT_TRUE(reply.body.contains("uuid")) << c.path;
    }
    // The user record name is the account's, the same from each of its devices.
    CkReply phone = ck(danaPhone_, "users/caller");
    ASSERT_EQ(phone.status, 200) << phone.body;
    const std::string name = phone.body["userRecordName"];
    // The name is an underscore followed by 32 lowercase hex digits, 33 characters in all. The
    // pattern has to match the whole string, so a longer or uppercase name fails.
    EXPECT_TRUE(std::regex_match(name, std::regex("_[0-9a-f]{32}"))) << name;
    EXPECT_EQ(ck(danaPad_, "users/caller").body["userRecordName"], name);
    EXPECT_EQ(danaPhone_.accountIdentifier, danaPad_.accountIdentifier);
    // The fixture's token for eli was revoked above, so a new one is made for the same account
    // name before its user record name is compared with dana's.
    const auto again = service_->createDeviceToken("eli");
    EXPECT_NE(ck(again, "users/caller").body["userRecordName"], name);
    // Both environments, and the trailing "/" before the query.
    EXPECT_EQ(raw(*service_, "GET",
                  std::string("/database/1/") + kContainer +
                      "/production/private/users/caller/?ckAPIToken=" + kApiToken + device)
                  .status,
              200);
}

// A lookup gives one entry per name asked for, at the same index, so a missing record takes up its
// place with an error instead of shortening the list. The helper lookupNames turns each entry into
// its record name or its error code, which lets one comparison check both order and outcome.
TEST_P(ClouddbCalls, LookupAnswersEachNameInOrderWithNotFoundForUnknownOnes) {
    save(danaPhone_, "known", "Txn", {{"amount", {{"value", 12}, {"type", "INT64"}}}});
    EXPECT_EQ(lookupNames(danaPhone_, {"missing-1", "known", "missing-2"}),
              (std::vector<std::string>{"NOT_FOUND", "known", "NOT_FOUND"}));
    // An empty desiredKeys list differs from leaving it out: the record still comes back with its
    // type, zone, creator and tag, but with no fields. The read is made from the pad to show that
    // a record saved by the phone belongs to the account and not to the device.
    CkReply reply = ck(danaPad_, "records/lookup",
                       {{"records", {{{"recordName", "known"}}}}, {"desiredKeys", json::array()}});
    json found = reply.body["records"][0];
    EXPECT_EQ(found["recordType"], "Txn");
    EXPECT_TRUE(found["fields"].empty()) << "desiredKeys keeps only the keys asked for";
    EXPECT_EQ(found["zoneID"]["zoneName"], "_defaultZone");
    EXPECT_EQ(found["created"]["userRecordName"],
              ck(danaPhone_, "users/caller").body["userRecordName"]);
    EXPECT_FALSE(found["recordChangeTag"].get<std::string>().empty());
}

// The forms of a modify, in the order a device meets them.
TEST_P(ClouddbCalls, ModifyFormsCheckTagsMergeReplaceAndDelete) {
    // Two fields are needed so that a merge and a replacement can be told apart: after an update
    // of one key the other must survive, after a replace it must be gone.
    const json fields = {{"note", {{"value", "rent"}, {"type", "STRING"}}},
                         {"amount", {{"value", 900}, {"type", "INT64"}}}};
    CkReply created = modify(danaPhone_, {op("create", record("r1", "Txn", fields))});
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string tag1 = created.body["records"][0]["recordChangeTag"];

    // The rows form one story and cannot be reordered, since each starts from what the one before
    // left. The third row sends note as null and a new memo: null removes the key, memo is added
    // and the unsent amount stays, giving amount and memo. The later replace keeps just the key it
    // sends. The forced forms succeed with a stale tag or with none, and a refused row lists the
    // same keys as the row above it.
    struct Step {
        std::string operation;
        json fields;
        std::string tag;  // "" none, "*" the current one, else as given
        std::string error;
        std::set<std::string> keys;  // the stored record's keys after the step
    } steps[] = {
        {"create", fields, "", "EXISTS", {"note", "amount"}},
        {"update", {{"note", {{"value", "x"}}}}, "stale", "CONFLICT", {"note", "amount"}},
        {"update",
         {{"note", {{"value", nullptr}}}, {"memo", {{"value", "m"}, {"type", "STRING"}}}},
         "*",
         "",
         {"amount", "memo"}},
        {"replace",
         {{"cat", {{"value", 3}, {"type", "INT64"}}}},
         "stale",
         "CONFLICT",
         {"amount", "memo"}},
        {"replace", {{"cat", {{"value", 3}, {"type", "INT64"}}}}, "*", "", {"cat"}},
        {"forceUpdate",
         {{"note", {{"value", "forced"}, {"type", "STRING"}}}},
         "stale",
         "",
         {"cat", "note"}},
        {"forceReplace", {{"only", {{"value", 1.5}, {"type", "DOUBLE"}}}}, "", "", {"only"}},
        {"update", {{"bad", {{"value", "text"}, {"type", "INT64"}}}}, "*", "BAD_REQUEST", {"only"}},
        // A form the service does not know fails that record alone.
        {"rename", json::object(), "*", "BAD_REQUEST", {"only"}},
        {"delete", json::object(), "stale", "CONFLICT", {"only"}},
    };
    // Follows the tag the stored record has now. It moves on after a successful step only, so that
    // after a refused one the comparison at the end of the loop proves that the tag did not
    // change.
    std::string tag = tag1;
    for (const auto& step : steps) {
        // The star is replaced at the time of the step because the current tag is not known when
        // the table is written; any other value goes out as it stands.
        json sent = record("r1", "Txn", step.fields, step.tag == "*" ? tag : step.tag);
        CkReply reply = modify(danaPhone_, {op(step.operation, sent)});
        // The request as a whole answers 200 even where the step is expected to fail: a refusal of
        // one record is reported inside that record's entry.
        ASSERT_EQ(reply.status, 200) << reply.body;
        json result = reply.body["records"][0];
        // The record is read again after every step, refused ones included, so a step that reports
        // an error and still writes something is caught.
        json stored = ck(danaPhone_, "records/lookup", {{"records", {{{"recordName", "r1"}}}}})
                          .body["records"][0];
        if (step.error.empty()) {
            EXPECT_FALSE(result.contains("serverErrorCode")) << step.operation << result;
            // Compared before tag is overwritten on the next line; the other way round the new tag
            // would be compared with itself.
            EXPECT_NE(result["recordChangeTag"], tag) << "a change gives a new tag";
            tag = result["recordChangeTag"];
        } else {
            EXPECT_EQ(result.value("serverErrorCode", ""), step.error) << step.operation;
            if (step.error == "CONFLICT" || step.error == "EXISTS") {
                // A refused writer gets the stored record with its present tag in the same reply,
                // so it can merge and try again without a lookup in between.
                EXPECT_EQ(result["serverRecord"]["recordChangeTag"], tag) << step.operation;
            }
        }
        std::set<std::string> keys;
        for (const auto& [key, value] : stored["fields"].items())
            keys.insert(key);
        EXPECT_EQ(keys, step.keys) << step.operation << " " << step.tag;
        EXPECT_EQ(stored["recordChangeTag"], tag);
    }
    // The loop ended with a delete refused for its stale tag, so the record still exists here and
    // the same form with the current tag removes it.
    CkReply deleted = modify(danaPhone_, {op("delete", record("r1", "Txn", {}, tag))});
    EXPECT_EQ(deleted.body["records"][0]["deleted"], true) << deleted.body;
    EXPECT_EQ(lookupNames(danaPhone_, {"r1"}), std::vector<std::string>{"NOT_FOUND"});
    // These four forms need a stored record, and once it is gone they answer NOT_FOUND instead of
    // making a new one. That holds for forceDelete too: being forced lifts the tag check, not the
    // need for something to delete.
    for (const char* form : {"update", "replace", "delete", "forceDelete"}) {
        EXPECT_EQ(modify(danaPhone_, {op(form, record("r1", "Txn", {}, tag))})
                      .body["records"][0]
                      .value("serverErrorCode", ""),
                  "NOT_FOUND")
            << form;
    }
}

TEST_P(ClouddbCalls, APartialFaultFailsOnlyTheRecordsItNamesAndALargeRequestIsRefusedWhole) {
    // The pattern bad-* covers bad-1 and not good-1. The fault must strike one entry of the
    // request while the other is saved as usual, so the reply stays 200 and the lookup afterwards
    // finds good-1 alone.
    ASSERT_EQ(control("POST", "/fault",
                      {{"kind", "ck-partial"},
                       {"serverErrorCode", "QUOTA_EXCEEDED"},
                       {"recordName", "bad-*"}})
                  .status,
              200);
    CkReply reply = modify(danaPhone_, {op("create", record("good-1", "Txn", json::object())),
                                        op("create", record("bad-1", "Txn", json::object()))});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["records"][0]["recordName"], "good-1");
    EXPECT_EQ(reply.body["records"][1]["serverErrorCode"], "QUOTA_EXCEEDED");
    EXPECT_EQ(lookupNames(danaPhone_, {"good-1", "bad-1"}),
              (std::vector<std::string>{"good-1", "NOT_FOUND"}));

    std::vector<json> operations;
    // 401 operations are one more than kMaxOperations. The loop names them many-0 to many-400, so
    // that the check on many-0 shows that not even the first was saved before the request was
    // refused.
    for (int i = 0; i < 401; ++i) {
        operations.push_back(
            op("create", record("many-" + std::to_string(i), "Txn", json::object())));
    }
    CkReply tooMany = modify(danaPhone_, operations);
    EXPECT_EQ(tooMany.status, 413);
    EXPECT_EQ(tooMany.body["serverErrorCode"], "LIMIT_EXCEEDED");
    EXPECT_EQ(lookupNames(danaPhone_, {"many-0"}), std::vector<std::string>{"NOT_FOUND"});
    // Without its last entry the list holds many-0 to many-399, exactly 400 operations, and is
    // accepted: the limit itself is still allowed. The forms are plain creates, so their success
    // also shows that the refused request left no record behind that would answer EXISTS at the
    // front of the list.
    operations.erase(operations.end() - 1);
    EXPECT_EQ(modify(danaPhone_, operations).status, 200);
    EXPECT_EQ(lookupNames(danaPhone_, {"many-399"}), std::vector<std::string>{"many-399"});
}

// A malformed operation late in a request refuses the whole request: the records saved before
// it in the same request are not kept.
TEST_P(ClouddbCalls, AModifyFailingHalfwayLeavesNothing) {
    // The second operation has no record at all, so there is no name an error entry could be given
    // under. That makes it a fault of the request, answered with 400, unlike an unknown operation
    // type on a named record, which fails that record alone.
    CkReply reply = modify(danaPhone_, {op("create", record("first", "Txn", json::object())),
                                        {{"operationType", "create"}}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(lookupNames(danaPhone_, {"first"}), std::vector<std::string>{"NOT_FOUND"});
    // The change feed is looked at as well as the record. A change counter that moved on although
    // the record was rolled back would make other devices fetch a zone in which nothing changed.
    EXPECT_EQ(ck(danaPhone_, "changes/database", json::object()).body["zones"].size(), 0u)
        << "no change was counted";
}

TEST_P(ClouddbCalls, DeletingARecordDeletesItsDeleteSelfChainInOneGo) {
    // Builds a reference value. With DELETE_SELF the record holding the reference goes when its
    // target goes; with NONE the holder stays and its reference points at nothing.
    const auto ref = [](const std::string& name, const std::string& action) {
        return json{{"recordName", name}, {"action", action}};
    };
    save(danaPhone_, "account", "Account", json::object());
    save(danaPhone_, "txn", "Txn",
         {{"account", {{"value", ref("account", "DELETE_SELF")}, {"type", "REFERENCE"}}}});
    // One DELETE_SELF entry in a list is enough to tie the record to its target, here txn,
    // whatever the other entries say. The NONE entry names a record that is never saved, which a
    // save accepts.
    save(danaPhone_, "split", "Split",
         {{"parents",
           {{"value", {ref("other", "NONE"), ref("txn", "DELETE_SELF")}},
            {"type", "REFERENCE_LIST"}}}});
    save(danaPhone_, "note", "Note",
         {{"about", {{"value", ref("account", "NONE")}, {"type", "REFERENCE"}}}});
    // A cycle ends too.
    save(danaPhone_, "x", "Loop",
         {{"next", {{"value", ref("y", "DELETE_SELF")}, {"type", "REFERENCE"}}}});
    // Closes the loop of x to y to x. The save of x came first and named a y that did not exist
    // yet, so references are not checked against stored records. Deleting x must take y along and
    // then stop, though y leads back to x.
    save(danaPhone_, "y", "Loop",
         {{"next", {{"value", ref("x", "DELETE_SELF")}, {"type", "REFERENCE"}}}});

    // Both roots go in one request. From account the deletion reaches txn and from there split,
    // two steps away; note refers to account with NONE and is expected to remain. The reply lists
    // the two records asked for and leaves the devices to learn of the others in another way.
    CkReply reply = modify(danaPhone_, {op("forceDelete", record("account", "Account", {})),
                                        op("forceDelete", record("x", "Loop", {}))});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body["records"].size(), 2u) << "cascaded deletions are not listed";
    EXPECT_EQ(lookupNames(danaPhone_, {"account", "txn", "split", "note", "x", "y"}),
              (std::vector<std::string>{"NOT_FOUND", "NOT_FOUND", "NOT_FOUND", "note", "NOT_FOUND",
                                        "NOT_FOUND"}));
}

TEST_P(ClouddbCalls, QueryPagesThroughMarkersFiltersAndSorts) {
    std::vector<json> operations;
    // The names are padded to three digits so that name order equals number order; without the
    // padding t10 would sort before t2. The records go out in two requests, 400 when the batch is
    // full and the last 50 at i = 449, because one request may not hold more than 400 operations.
    for (int i = 0; i < 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03d", i);
        operations.push_back(
            op("create",
               record(name, "Txn",
                      {{"amount", {{"value", i % 7}, {"type", "INT64"}}},
                       {"payee", {{"value", i % 2 ? "odd" : "even"}, {"type", "STRING"}}}})));
        if (operations.size() == 400 || i == 449) {
            ASSERT_EQ(modify(danaPhone_, operations).status, 200);
            operations.clear();
        }
    }
    // Carries amount 1 like many of the others but has another type, so it would disturb the
    // counts below if a query did not keep to its record type.
    save(danaPhone_, "other-type", "Account", {{"amount", {{"value", 1}, {"type", "INT64"}}}});

    // Three pages by name; a record written between pages neither repeats nor shifts them.
    std::vector<std::string> names;
    // No resultsLimit is sent, so pages have the default size: 450 records come as 200, 200 and
    // 50. The body is reused, and just the marker changes from page to page.
    json body = {{"query", {{"recordType", "Txn"}}}};
    for (int page = 0; page < 3; ++page) {
        CkReply reply = ck(danaPhone_, "records/query", body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.body["records"].size(), page < 2 ? 200u : 50u) << page;
        for (json r : reply.body["records"])
            names.push_back(r["recordName"]);
        EXPECT_EQ(reply.body.contains("continuationMarker"), page < 2);
        // The name t000a sorts right after t000, so it falls inside the page already read. Pages
        // that continued at row number 200 would now give t199 a second time; a marker that
        // continues after the last name read gives t200 next, and the last page keeps its 50
        // records.
        if (page == 0)
            save(danaPhone_, "t000a", "Txn", json::object());
        if (reply.body.contains("continuationMarker")) {
            body["continuationMarker"] = reply.body["continuationMarker"];
        }
    }
    // The three checks together say that no name came twice, that the order held across the page
    // borders and that the last record was reached.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.back(), "t449");

    const std::string me = ck(danaPhone_, "users/caller").body["userRecordName"];
    // Every record the filters let through, read page by page.
    const auto count = [&](const json& filters) {
        json asked = {{"query", {{"recordType", "Txn"}, {"filterBy", filters}}}};
        size_t total = 0;
        // The cap ends the loop if a marker were handed out for ever. It leaves ample room, since
        // the largest answer counted here, 451 records, needs three pages of 200.
        for (int page = 0; page < 10; ++page) {
            CkReply reply = ck(danaPhone_, "records/query", asked);
            EXPECT_EQ(reply.status, 200) << reply.body;
            total += reply.body["records"].size();
            if (!reply.body.contains("continuationMarker"))
                break;
            asked["continuationMarker"] = reply.body["continuationMarker"];
        }
        return total;
    };
    // Builds one filter. Several filters in a list must all hold, as the cases with two of them
    // show.
    const auto f = [](const std::string& comparator, const std::string& field, const json& value) {
        return json{
            {"comparator", comparator}, {"fieldName", field}, {"fieldValue", {{"value", value}}}};
    };
    // 451 Txn records: amounts 0..6 over t000..t449 (65 of 0, 64 of 3...), t000a without fields.
    struct Case {
        // The counts follow from 450 = 64 * 7 + 2: amounts 0 and 1 occur 65 times, 2 to 6 occur 64
        // times. Amount 3 means i = 7k + 3, which is odd for even k, hence 32 of the 64.
        // NOT_EQUALS 0 gives 386 and includes t000a, which has no amount, while LESS_THAN 2 gives
        // 130 and leaves it out: a missing field differs from any value but is not smaller than
        // one.
        json filters;
        size_t expected;
    } cases[] = {
        {json::array({f("EQUALS", "amount", 3)}), 64},
        {json::array({f("EQUALS", "amount", 3), f("EQUALS", "payee", "odd")}), 32},
        {json::array({f("NOT_EQUALS", "amount", 0)}), 451 - 65},
        {json::array({f("LESS_THAN", "amount", 2)}), 65 + 65},
        {json::array({f("GREATER_THAN_OR_EQUALS", "amount", 6)}), 64},
        {json::array({f("GREATER_THAN_OR_EQUALS", "amount", 6), f("LESS_THAN", "amount", 6)}), 0},
        {json::array({f("EQUALS", "___recordID", "t010")}), 1},
        {json::array({f("EQUALS", "___createdBy", {{"recordName", me}})}), 451},
        {json::array({f("NOT_EQUALS", "___createdBy", {{"recordName", me}})}), 0},
        {json::array({f("GREATER_THAN_OR_EQUALS", "___modTime", clock_.nowMillis() + 60000)}), 0},
        {json::array(
             {f("LESS_THAN", "___modTime", clock_.nowMillis() + 60000), f("EQUALS", "amount", 5)}),
         64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count(c.filters), c.expected) << c.filters;
    // A comparator the service does not know refuses the query. Leaving the filter out instead
    // would answer with records the caller meant to exclude.
    EXPECT_EQ(
        ck(danaPhone_, "records/query",
           {{"query",
             {{"recordType", "Txn"}, {"filterBy", json::array({f("BETWEEN", "amount", 1)})}}}})
            .status,
        400);

    // sortBy: amount descending, then payee ascending, then name; read through pages of 50.
    json sorted = {{"query",
                    {{"recordType", "Txn"},
                     {"filterBy", json::array({f("GREATER_THAN_OR_EQUALS", "amount", 4)})},
                     {"sortBy", json::array({{{"fieldName", "amount"}, {"ascending", false}},
                                             {{"fieldName", "payee"}, {"ascending", true}}})}}},
                   {"resultsLimit", 50}};
    // The amount is stored negated, so that the plain ascending order of tuples equals the order
    // asked for: 6 becomes -6 and comes before -4, then even before odd, then the names. One
    // is_sorted call can thus check a mixed descending and ascending sort.
    std::vector<std::tuple<int, std::string, std::string>> seen;
    for (int page = 0; page < 10; ++page) {
        CkReply reply = ck(danaPhone_, "records/query", sorted);
        ASSERT_EQ(reply.status, 200) << reply.body;
        for (json r : reply.body["records"]) {
            seen.emplace_back(-r["fields"]["amount"]["value"].get<int>(),
                              r["fields"]["payee"]["value"].get<std::string>(), r["recordName"]);
        }
        if (!reply.body.contains("continuationMarker"))
            break;
        // Amounts 4 to 6 with two payees give six groups of 32 records with equal sort values, and
        // pages of 50 end inside such groups. The marker therefore has to carry the sort values
        // and the name; with the sort values alone the rest of a group would be skipped or read
        // again.
        sorted["continuationMarker"] = reply.body["continuationMarker"];
    }
    // Amounts 4, 5 and 6 with 64 records each make 192, read as three pages of 50 and one of 42.
    // The last check compares the number of distinct tuples with the total, which finds a record
    // that came twice.
    EXPECT_EQ(seen.size(), 64u * 3);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::set(seen.begin(), seen.end()).size(), seen.size());

    // A marker this query did not hand out is answered with 400. Starting again from the first
    // page would send a device round the same records without its noticing.
    sorted["continuationMarker"] = "bm90IG91cnM=";
    EXPECT_EQ(ck(danaPhone_, "records/query", sorted).status, 400);
}

TEST_P(ClouddbCalls, ChangeTokensPageByZoneAndExpire) {
    ASSERT_EQ(
        ck(danaPhone_, "zones/modify",
           {{"operations",
             {{{"operationType", "create"}, {"zone", {{"zoneID", {{"zoneName", "Budgets"}}}}}},
              {{"operationType", "create"}, {"zone", {{"zoneID", {{"zoneName", "Goals"}}}}}}}}})
            .status,
        200);
    // The saves follow the order Budgets, Goals, default zone, and this order, not that of the
    // zones' names or creation alone, is what the change feed is expected to give.
    save(danaPhone_, "b", "Budget", json::object(), "Budgets");
    save(danaPhone_, "g", "Goal", json::object(), "Goals");
    save(danaPhone_, "t", "Txn", json::object());

    // Two pages of at most two zones: three zones changed, in the order they changed.
    std::vector<std::string> zones;
    // Three zones have changed and a page holds two, so the first reply must announce more and its
    // token must stand after the second zone. Sent back, that token brings the third zone and
    // moreComing turns false.
    json body = {{"resultsLimit", 2}};
    CkReply reply = ck(danaPhone_, "changes/database", body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(reply.body["moreComing"].get<bool>());
    for (json z : reply.body["zones"])
        zones.push_back(z["zoneID"]["zoneName"]);
    body["syncToken"] = reply.body["syncToken"];
    reply = ck(danaPhone_, "changes/database", body);
    EXPECT_FALSE(reply.body["moreComing"].get<bool>());
    for (json z : reply.body["zones"])
        zones.push_back(z["zoneID"]["zoneName"]);
    EXPECT_EQ(zones, (std::vector<std::string>{"Budgets", "Goals", "_defaultZone"}));

    // Nothing new since the last token; one change from the other device is seen.
    const std::string latest = reply.body["syncToken"];
    // The token was given to the phone and is used by the pad: it marks a place in the account's
    // changes and is not bound to the device that fetched it.
    EXPECT_TRUE(ck(danaPad_, "changes/database", {{"syncToken", latest}}).body["zones"].empty());
    save(danaPad_, "g2", "Goal", json::object(), "Goals");
    reply = ck(danaPhone_, "changes/database", {{"syncToken", latest}});
    ASSERT_EQ(reply.body["zones"].size(), 1u);
    EXPECT_EQ(reply.body["zones"][0]["zoneID"]["zoneName"], "Goals");
    // Another account's changes are not this one's.
    save(eli_, "e", "Goal", json::object());
    EXPECT_TRUE(ck(danaPhone_, "changes/database", {{"syncToken", reply.body["syncToken"]}})
                    .body["zones"]
                    .empty());

    // Control ends every token handed out; the retention ends old ones.
    ASSERT_EQ(control("POST", "/expire-tokens", {{"account", "dana"}}).status, 200);
    // The same token worked a few lines above, so its refusal comes from the control call. The
    // code CHANGE_TOKEN_EXPIRED tells the device to drop its token and read from the beginning,
    // which the next call does by sending none and getting a usable one.
    reply = ck(danaPhone_, "changes/database", {{"syncToken", latest}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["serverErrorCode"], "CHANGE_TOKEN_EXPIRED");
    const std::string fresh = ck(danaPhone_, "changes/database", json::object()).body["syncToken"];
    EXPECT_EQ(ck(danaPhone_, "changes/database", {{"syncToken", fresh}}).status, 200);
    // 31 days are one more than the 30 that ClouddbOptions sets as the retention. The token was
    // taken after the control call had ended the earlier ones, so this time its age alone is the
    // reason for the refusal.
    clock_.setOffsetSeconds(31 * 24 * 3600);
    EXPECT_EQ(ck(danaPhone_, "changes/database", {{"syncToken", fresh}}).body["serverErrorCode"],
              "CHANGE_TOKEN_EXPIRED");
    EXPECT_EQ(ck(danaPhone_, "changes/database", {{"syncToken", "garbage"}}).status, 400);
}

TEST_P(ClouddbCalls, DeletingAZoneRemovesItsRecordsAndTheDefaultZoneComesBackEmpty) {
    // Builds one zone operation; the same shape serves for creating and deleting, with the zone
    // known by its name alone.
    const auto zoneOp = [](const std::string& type, const std::string& zone) {
        return json{{"operationType", type}, {"zone", {{"zoneID", {{"zoneName", zone}}}}}};
    };
    ck(danaPhone_, "zones/modify", {{"operations", json::array({zoneOp("create", "Budgets")})}});
    save(danaPhone_, "b1", "Budget", json::object(), "Budgets");
    save(danaPhone_, "d1", "Txn", json::object());
    // Three deletions in one request: a zone made by the user, the default zone, and one that
    // never existed. The last fails by itself in its own entry, and the others are carried out
    // nevertheless.
    CkReply deleted = ck(danaPhone_, "zones/modify",
                         {{"operations",
                           {zoneOp("delete", "Budgets"), zoneOp("delete", "_defaultZone"),
                            zoneOp("delete", "Never")}}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.body["zones"][0]["deleted"], true);
    EXPECT_EQ(deleted.body["zones"][2]["serverErrorCode"], "ZONE_NOT_FOUND");
    json names = json::array();
    CkReply listed = ck(danaPhone_, "zones/list");
    ASSERT_EQ(listed.status, 200) << listed.body;
    for (json z : listed.body["zones"])
        names.push_back(z["zoneID"]["zoneName"]);
    // After both deletions the list holds the default zone and nothing else. Deleting that zone
    // empties it, as the lookup of d1 shows, but an account is never seen without it, so clients
    // can save to it without creating it first.
    EXPECT_EQ(names, json::array({"_defaultZone"}));
    EXPECT_EQ(lookupNames(danaPhone_, {"d1"}), std::vector<std::string>{"NOT_FOUND"});
    // In a lookup the zone belongs to the request, so a missing zone is the error of the whole
    // reply, at the top of the body. The modify that follows reports the same code inside each
    // record's entry, and a client has to look in both places.
    EXPECT_EQ(ck(danaPhone_, "records/lookup",
                 {{"records", {{{"recordName", "b1"}}}}, {"zoneID", {{"zoneName", "Budgets"}}}})
                  .body["serverErrorCode"],
              "ZONE_NOT_FOUND");
    CkReply intoGone =
        modify(danaPhone_, {op("create", record("b2", "Budget", json::object()))}, "Budgets");
    EXPECT_EQ(intoGone.body["records"][0]["serverErrorCode"], "ZONE_NOT_FOUND");
    // Made again, the zone starts empty.
    ck(danaPhone_, "zones/modify", {{"operations", json::array({zoneOp("create", "Budgets")})}});
    // Looks for b1 under the zone's old name. If the deletion had removed the zone's row and left
    // its records, they would reappear as soon as a zone with the same name was made.
    EXPECT_EQ(lookupNames(danaPhone_, {"b1"}, "Budgets"), std::vector<std::string>{"NOT_FOUND"});
}

TEST_P(ClouddbCalls, ASubscriptionPushesToTheAccountsOtherDevicesOnly) {
    // Each of the three devices gets a push token of its own, so the tokens found in the sink tell
    // which device a push was meant for.
    for (const auto& [device, token] :
         {std::pair{danaPhone_, "push-phone"}, std::pair{danaPad_, "push-pad"},
          std::pair{eli_, "push-eli"}}) {
        ASSERT_EQ(ck(device, "tokens/register",
                     {{"apnsEnvironment", "development"}, {"apnsToken", token}})
                      .status,
                  200);
    }
    // The subscription fires for Txn records with an amount of at least 100, on creation and
    // deletion but not on updates. Every save below breaks or meets one of these conditions at a
    // time.
    const json subscription = {{"subscriptionID", "big-expenses"},
                               {"subscriptionType", "query"},
                               {"query",
                                {{"recordType", "Txn"},
                                 {"filterBy",
                                  {{{"comparator", "GREATER_THAN_OR_EQUALS"},
                                    {"fieldName", "amount"},
                                    {"fieldValue", {{"value", 100}}}}}}}},
                               {"firesOn", {"create", "delete"}},
                               {"notificationInfo", {{"shouldSendContentAvailable", true}}}};
    CkReply saved =
        ck(danaPhone_, "subscriptions/modify",
           {{"operations", {{{"operationType", "create"}, {"subscription", subscription}}}}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    // The phone made the subscription and the pad lists it: subscriptions belong to the account.
    // eli's list stays empty, and so eli's matching record further down causes no push.
    EXPECT_EQ(ck(danaPad_, "subscriptions/list").body["subscriptions"].size(), 1u);
    EXPECT_TRUE(ck(eli_, "subscriptions/list").body["subscriptions"].empty());
    CkReply looked = ck(
        danaPad_, "subscriptions/lookup",
        {{"subscriptions", {{{"subscriptionID", "big-expenses"}}, {{"subscriptionID", "none"}}}}});
    EXPECT_EQ(looked.body["subscriptions"][0]["query"]["recordType"], "Txn");
    EXPECT_EQ(looked.body["subscriptions"][1]["serverErrorCode"], "NOT_FOUND");

    const auto amount = [](int value) {
        return json{{"amount", {{"value", value}, {"type", "INT64"}}}};
    };
    // Three near misses: too small an amount, the right amount on the wrong type, and a full match
    // in another account. None may push, and the empty sink also makes sure that the push found
    // next comes from the next save.
    save(danaPhone_, "small", "Txn", amount(5));
    save(danaPhone_, "other-type", "Budget", amount(500));
    save(eli_, "eli-big", "Txn", amount(500));
    EXPECT_TRUE(sink_.take().empty()) << "no record matched";

    save(danaPhone_, "big", "Txn", amount(250));
    // take hands over the pushes gathered so far and empties the sink, so each call shows what the
    // step before it caused.
    auto pushes = sink_.take();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].first, "push-pad") << "the writer's own device is not told";
    // The payload names the subscription, the record and its zone but carries none of its fields,
    // so the device has to fetch the record. The value fo tells what happened: 1 for the creation
    // here and 3 for the deletion further down.
    json payload = pushes[0].second;
    EXPECT_EQ(payload["aps"], json({{"content-available", 1}}));
    EXPECT_EQ(payload["ck"]["cid"], kContainer);
    EXPECT_FALSE(payload["ck"]["nid"].get<std::string>().empty());
    EXPECT_EQ(payload["ck"]["qry"], json({{"sid", "big-expenses"},
                                          {"rid", "big"},
                                          {"zid", "_defaultZone"},
                                          {"fo", 1},
                                          {"dbs", 2}}));

    // 300 still passes the amount filter, so the missing push can come from firesOn alone. This
    // time the pad writes, which makes the phone the device to be told about the deletion.
    save(danaPad_, "big", "Txn", amount(300));
    EXPECT_TRUE(sink_.take().empty()) << "updates are not among firesOn";
    // The operation sends the record without any fields, and the push still goes out. The filter
    // must therefore be judged on the stored record with its amount of 300, read before it is
    // removed.
    ASSERT_EQ(modify(danaPad_, {op("forceDelete", record("big", "Txn", {}))}).status, 200);
    pushes = sink_.take();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].first, "push-phone");
    EXPECT_EQ(pushes[0].second["ck"]["qry"]["fo"], 3);

    // A revoked device is told nothing.
    control("POST", "/revoke", {{"WebAuthToken", danaPad_.webAuthToken}});
    save(danaPhone_, "big2", "Txn", amount(1000));
    EXPECT_TRUE(sink_.take().empty());
}

TEST_P(ClouddbCalls, ARestrictedAccountIsDeniedUntilLifted) {
    save(danaPhone_, "r", "Txn", json::object());
    // Fetches a one-time token with the phone's device token. It is called again while the account
    // is restricted and must still answer 200 then, or a restriction could never be lifted.
    const auto webAuth = [&] {
        CkReply reply = ck(danaPhone_, "webauth/token", json::object());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.body["webAuthToken"].get<std::string>();
    };
    const std::string restrictToken = webAuth();
    // The one-time token stands in the place of the device token for this call. It is spent by the
    // first success, so the same call right after it answers 401; the two paths also show that a
    // closing slash makes no difference.
    ASSERT_EQ(ckWith(*service_, restrictToken, "users/restrict/").status, 200);
    EXPECT_EQ(ckWith(*service_, restrictToken, "users/restrict").status, 401) << "one use only";
    // The restriction covers the account, so the device that did not ask for it is refused as
    // well, with 403 and not 401: its token is still good, but the data is closed.
    for (const auto& device : {danaPhone_, danaPad_}) {
        CkReply denied = ck(device, "records/lookup", {{"records", {{{"recordName", "r"}}}}});
        EXPECT_EQ(denied.status, 403);
        EXPECT_EQ(denied.body["serverErrorCode"], "ACCESS_DENIED");
    }
    // The status call stays open to a restricted account and answers 2, going back to 1 once the
    // restriction is lifted, so a device can learn why its other calls are refused.
    EXPECT_EQ(ck(danaPhone_, "account/status").body["accountStatus"], 2);
    EXPECT_EQ(ck(eli_, "records/lookup", {{"records", {{{"recordName", "r"}}}}}).status, 200);
    const std::string liftToken = webAuth();
    ASSERT_EQ(ckWith(*service_, liftToken, "users/unrestrict").status, 200);
    // The record saved before the restriction is still there: restricting closes access and
    // deletes nothing.
    EXPECT_EQ(lookupNames(danaPhone_, {"r"}), std::vector<std::string>{"r"});
    EXPECT_EQ(ck(danaPhone_, "account/status").body["accountStatus"], 1);
    // A web-auth token is good for ten minutes only, and only for restriction.
    const std::string late = webAuth();
    EXPECT_EQ(ckWith(*service_, late, "users/caller").status, 401);
    // Eleven minutes are past the ten of kWebAuthSeconds. The lookup after the refused call checks
    // that the late token did not restrict the account after all.
    clock_.setOffsetSeconds(11 * 60);
    EXPECT_EQ(ckWith(*service_, late, "users/restrict").status, 401);
    EXPECT_EQ(lookupNames(danaPhone_, {"r"}), std::vector<std::string>{"r"});
    control("POST", "/status", {{"account", "dana"}, {"accountStatus", 3}});
    EXPECT_EQ(ck(danaPhone_, "account/status").body["accountStatus"], 3);
}

TEST_P(ClouddbCalls, AnArmedErrorAnswersItsCodeAndRetryAfterOnce) {
    ASSERT_EQ(control("POST", "/fault",
                      {{"kind", "ck-error"},
                       {"serverErrorCode", "THROTTLED"},
                       {"retryAfter", 12},
                       {"call", "records/*"}})
                  .status,
              200);
    EXPECT_EQ(ck(danaPhone_, "users/caller").status, 200) << "another call";
    CkReply throttled = ck(danaPhone_, "records/lookup", {{"records", json::array()}});
    EXPECT_EQ(throttled.status, 429);
    EXPECT_EQ(throttled.body["serverErrorCode"], "THROTTLED");
    EXPECT_EQ(throttled.body["retryAfter"], 12);
    // The same call as the one just refused, now answered normally, which shows that one arming
    // gives one failure.
    EXPECT_EQ(ck(danaPhone_, "records/lookup", {{"records", json::array()}}).status, 200);
    // An unknown kind is reported by an exception that leaves the control call and not by a reply
    // with an error status, so a misspelt kind cannot pass as an armed fault.
    EXPECT_THROW(control("POST", "/fault", {{"kind", "other"}, {"serverErrorCode", "X"}}),
                 std::invalid_argument);
}

TEST_P(ClouddbCalls, KeyValuesKeepTheLastWriteWithinTheirLimitsAndPushOthers) {
    ck(danaPad_, "tokens/register", {{"apnsToken", "push-pad"}});
    ck(danaPhone_, "tokens/register", {{"apnsToken", "push-phone"}});
    // Both values are set in one write and share one counter. That counter is the mark a device
    // later sends as since to ask for what has changed after it.
    CkReply set = ck(danaPhone_, "kvs/values", {{"set", {{"budgetPeriod", 2}, {"theme", "dark"}}}});
    ASSERT_EQ(set.status, 200) << set.body;
    const std::int64_t first = set.body["counter"];
    auto pushes = sink_.take();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].first, "push-pad");
    // The push carries the new counter and none of the values. A device compares it with the
    // counter it knows and fetches the difference.
    EXPECT_EQ(pushes[0].second,
              json({{"aps", {{"content-available", 1}}}, {"kvs", {{"counter", first}}}}));

    // One write can set and remove at once. The theme changes from a text to an object, which
    // shows that a value may be any JSON and that the last write replaces it as a whole.
    set =
        ck(danaPad_, "kvs/values",
           {{"set", {{"theme", {{"name", "light"}}}}}, {"remove", json::array({"budgetPeriod"})}});
    const std::int64_t second = set.body["counter"];
    EXPECT_GT(second, first);
    // Asked from the first counter on, the reply holds just what the second write did: the new
    // theme, and budgetPeriod by name among the removed keys. Without since, as in the next call,
    // the present values come in full and the removed key is absent.
    CkReply got = ck(danaPhone_, "kvs/values", nullptr, "&since=" + std::to_string(first));
    EXPECT_EQ(got.body["values"], json({{"theme", {{"name", "light"}}}}));
    EXPECT_EQ(got.body["removed"], json::array({"budgetPeriod"}));
    EXPECT_EQ(got.body["counter"], second);
    got = ck(danaPhone_, "kvs/values");
    EXPECT_EQ(got.body["values"], json({{"theme", {{"name", "light"}}}}));
    EXPECT_TRUE(ck(eli_, "kvs/values").body["values"].empty());
    sink_.take();

    // Limits: a key over 64 bytes, more than 1,024 keys or 1 MiB refuse the whole write.
    EXPECT_EQ(ck(danaPhone_, "kvs/values", {{"set", {{std::string(65, 'k'), 1}}}}).status, 400);
    json many = json::object();
    for (int i = 0; i < 1024; ++i)
        many["k" + std::to_string(i)] = i;
    // The account already holds theme, so 1,024 new keys would make 1,025. With k0 taken out,
    // 1,023 and theme make exactly 1,024 and are accepted; the removed budgetPeriod must not
    // count, or that write would be one over.
    CkReply tooMany = ck(danaPhone_, "kvs/values", {{"set", many}});
    EXPECT_EQ(tooMany.status, 413) << "1,024 new keys beside theme";
    EXPECT_EQ(tooMany.body["serverErrorCode"], "LIMIT_EXCEEDED");
    many.erase("k0");
    EXPECT_EQ(ck(danaPhone_, "kvs/values", {{"set", many}}).status, 200);
    // The value alone fills the whole 1 MiB, and the other keys come on top. Reading k1 afterwards
    // must give the number 1 from the earlier write, since a refused write changes nothing.
    CkReply tooBig =
        ck(danaPhone_, "kvs/values", {{"set", {{"k1", std::string(1024 * 1024, 'x')}}}});
    EXPECT_EQ(tooBig.status, 413);
    EXPECT_EQ(ck(danaPhone_, "kvs/values").body["values"]["k1"], 1) << "nothing of it was kept";
    // The limit counts bytes: 350,000 three-byte characters are over 1 MiB.
    std::string euros;
    // 350,000 characters of three UTF-8 bytes make 1,050,000 bytes, over the limit of 1,048,576.
    // Counted as characters they would pass with plenty of room, so this tells the two ways of
    // counting apart.
    for (int i = 0; i < 350000; ++i)
        euros += "\u20ac";
    EXPECT_EQ(ck(danaPhone_, "kvs/values", {{"set", {{"k1", euros}}}}).status, 413);
    EXPECT_EQ(ck(danaPhone_, "kvs/values", nullptr, "&since=x").status, 400);
}

// A body naming another account's records, zones or uploads never reaches them.
TEST_P(ClouddbCalls, EveryCallStaysInTheCallersAccount) {
    const std::string danaName = ck(danaPhone_, "users/caller").body["userRecordName"];
    ck(danaPhone_, "zones/modify",
       {{"operations",
         {{{"operationType", "create"}, {"zone", {{"zoneID", {{"zoneName", "Private"}}}}}}}}});
    save(danaPhone_, "secret", "Txn", {{"amount", {{"value", 1}, {"type", "INT64"}}}}, "Private");
    save(danaPhone_, "plain", "Txn", {{"amount", {{"value", 1}, {"type", "INT64"}}}});
    // Names dana's zone together with dana as its owner. The calls below send it with eli's token,
    // and the owner in the body must not widen what that token reaches.
    const json otherZone = {{"zoneName", "Private"}, {"ownerRecordName", danaName}};

    // eli has no zone called Private, so the answer is the one for a missing zone. It does not
    // reveal that another account has a zone of this name.
    EXPECT_EQ(ck(eli_, "records/lookup",
                 {{"records", {{{"recordName", "secret"}, {"zoneID", otherZone}}}},
                  {"zoneID", otherZone}})
                  .body["serverErrorCode"],
              "ZONE_NOT_FOUND");
    EXPECT_EQ(lookupNames(eli_, {"plain"}), std::vector<std::string>{"NOT_FOUND"});
    EXPECT_TRUE(
        ck(eli_, "records/query", {{"query", {{"recordType", "Txn"}}}}).body["records"].empty());
    // The forced form skips the tag check, the strongest write there is, and the body names dana's
    // default zone. The write has to land in eli's own default zone and make a new record there.
    json forced = record("plain", "Txn", {{"amount", {{"value", 99}, {"type", "INT64"}}}});
    forced["zoneID"] = {{"zoneName", "_defaultZone"}, {"ownerRecordName", danaName}};
    ASSERT_EQ(
        modify(eli_, {op("forceReplace", forced), op("forceDelete", record("secret", "Txn", {}))})
            .status,
        200);
    EXPECT_EQ(
        ck(eli_, "zones/modify",
           {{"operations", {{{"operationType", "delete"}, {"zone", {{"zoneID", otherZone}}}}}}})
            .body["zones"][0]["serverErrorCode"],
        "ZONE_NOT_FOUND");
    // The control call lists dana's records across zones: secret from Private and plain from the
    // default zone. Both still have amount 1, so neither the 99 nor the deletion reached them.
    json danas = control("GET", "/dana/records").body["records"];
    ASSERT_EQ(danas.size(), 2u);
    for (json r : danas)
        EXPECT_EQ(r["fields"]["amount"]["value"], 1) << r;
    // eli's one record is the plain that forceReplace created. Its presence shows that the write
    // was carried out, but in the caller's account.
    EXPECT_EQ(control("GET", "/eli/records").body["records"].size(), 1u);
    EXPECT_EQ(control("GET", "/nobody/records").status, 404);
}

TEST_P(ClouddbCalls, AssetsAreSavedByReceiptAndReadThroughSignedUrls) {
    // First step of an upload: the call names the record, type and field the asset is meant for
    // and gets a URL to send the bytes to. The receipt from that upload is then saved as the
    // field's value.
    CkReply tokens = ck(
        danaPhone_, "assets/upload",
        {{"tokens", {{{"recordName", "a"}, {"recordType", "Attachment"}, {"fieldName", "file"}}}}});
    ASSERT_EQ(tokens.status, 200) << tokens.body;
    const std::string url = tokens.body["tokens"][0]["url"];
    ASSERT_EQ(url.rfind("/database/1/", 0), 0u) << "no Host: a path on this server";
    // The length 12 is given because the literal contains a zero byte: 7 letters, the zero and 4
    // letters. Without it the string would end after receipt. With the random bytes the asset has
    // 4,108 bytes, none of which may be lost or changed on the way.
    const std::string bytes = std::string("receipt\0scan", 12) + randomBytes(4096);
    CkReply uploaded = raw(*service_, "POST", url, bytes);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    json file = uploaded.body["singleFile"];
    EXPECT_EQ(file["size"], bytes.size());
    // The checksum is the base64 form of the SHA-256 digest of the bytes, so a client can compute
    // it from its own copy and compare.
    EXPECT_EQ(file["fileChecksum"], base64Encode(sha256(bytes)));

    json saved = record("a", "Attachment", {{"file", {{"value", file}, {"type", "ASSETID"}}}});
    // Another account cannot save this receipt; a made-up one saves nothing.
    EXPECT_EQ(modify(eli_, {op("create", saved)}).body["records"][0]["serverErrorCode"],
              "BAD_REQUEST");
    // Takes a valid file value and changes just the receipt, so that size and checksum are right
    // and the receipt alone can be the reason for the refusal.
    json madeUp = file;
    madeUp["receipt"] = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(modify(danaPhone_,
                     {op("create", record("a", "Attachment",
                                          {{"file", {{"value", madeUp}, {"type", "ASSETID"}}}}))})
                  .body["records"][0]["serverErrorCode"],
              "BAD_REQUEST");
    // The refused attempts must not have used up the receipt or created the record, since this
    // create sends the first value again and has to succeed. The saved record already comes back
    // with a download URL.
    CkReply created = modify(danaPhone_, {op("create", saved)});
    ASSERT_EQ(created.body["records"][0]["fields"]["file"]["value"].contains("downloadURL"), true)
        << created.body;

    json answered = ck(danaPad_, "records/lookup", {{"records", {{{"recordName", "a"}}}}})
                        .body["records"][0]["fields"]["file"]["value"];
    // The receipt is left out of answers; a reader gets a signed URL in its place. The value
    // answered therefore differs from the one saved, which matters when it is sent back below.
    EXPECT_FALSE(answered.contains("receipt"));
    const std::string download = answered["downloadURL"];
    // The URL alone is enough: the request has no headers and an empty body, because the
    // permission lies in the signed address.
    const ClouddbReply got = service_->handle("GET", download, {}, "");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
    // The answered value saved back (an unchanged asset) keeps the asset.
    const json resaved =
        record("a", "Attachment", {{"file", {{"value", answered}, {"type", "ASSETID"}}}},
               created.body["records"][0]["recordChangeTag"]);
    // The value sent back has no receipt, just what the lookup answered. The update has to
    // recognise it as the asset the record already holds; otherwise a device could not change
    // another field of a record it had read without uploading the file again.
    EXPECT_FALSE(
        modify(danaPad_, {op("update", resaved)}).body["records"][0].contains("serverErrorCode"));

    std::string tampered = download;
    // The last character becomes 0, or 1 if it was 0 already, so the changed URL is certain to
    // differ from the signed one.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(service_->handle("GET", tampered, {}, "").status, 403);
    // Eleven minutes are beyond the ten of kSignedUrlSeconds. Both directions are tried, since the
    // upload URL is signed for a limited time just as the download URL is.
    clock_.setOffsetSeconds(11 * 60);
    EXPECT_EQ(service_->handle("GET", download, {}, "").status, 403) << "ten minutes only";
    EXPECT_EQ(raw(*service_, "POST", url, bytes).status, 403);
}

// Queries read a field by its name whatever the name holds (JSON's escapes, a path's own
// characters), and compare only what it holds as a number, a text or a reference.
TEST_P(ClouddbCalls, FieldsOfAnyNameFilterAndSortByTheirValues) {
    const auto f = [](const std::string& comparator, const std::string& field, const json& value) {
        return json{
            {"comparator", comparator}, {"fieldName", field}, {"fieldValue", {{"value", value}}}};
    };
    // Each field name's records in a zone of their own.
    const auto names = [&](const std::string& zone, const json& filters, const json& sorts) {
        // Sends filters and sorts that may be empty lists, which stand for no filter and for name
        // order. The answer is short enough to fit on one page, so no marker is followed.
        CkReply reply = ck(danaPhone_, "records/query",
                           {{"zoneID", {{"zoneName", zone}}},
                            {"query", {{"recordType", "Kind"}, {"filterBy", filters}, {"sortBy", sorts}}}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        std::vector<std::string> out;
        for (const auto& r : reply.body["records"])
            out.push_back(r["recordName"]);
        return out;
    };
    const std::string fieldNames[] = {"plain",     "two words",  "dotted.name", "quote\"d",
                                      "back\\slash", "tab\there", "ünïcödé",     "[0]",
                                      "$",         "a'b"};
    // Every field name goes through the same checks in its own zone, since the record names are
    // the same in each round and would answer EXISTS in a shared one. The names contain quotes, a
    // backslash, a tab and characters that have a meaning in JSON paths, any of which would break
    // a query that pasted them in unescaped.
    for (size_t i = 0; i < std::size(fieldNames); ++i) {
        const std::string& field = fieldNames[i];
        const std::string type = "Kind";
        const std::string zone = "names-" + std::to_string(i);
        ASSERT_EQ(ck(danaPhone_, "zones/modify",
                     {{"operations",
                       {{{"operationType", "create"}, {"zone", {{"zoneID", {{"zoneName", zone}}}}}}}}})
                      .status,
                  200);
        const auto value = [&](const json& v, const std::string& kind) {
            return json{{field, {{"value", v}, {"type", kind}}}};
        };
        // Seven records that hold 2.5 in different guises, or 1, or nothing. Numbers compare as
        // numbers, a text by its characters and a reference by its record name. Bytes and lists
        // have no comparable value and are treated like a missing field. In the descending sort
        // this gives 2.5, then 1, then ref and text, which tie on 2.5 and fall back to name order,
        // then the three without a value.
        std::vector<json> operations = {
            op("create", record("one", type, value(1, "INT64"))),
            op("create", record("two", type, value(2.5, "DOUBLE"))),
            op("create", record("none", type, json::object())),
            op("create", record("text", type, value("2.5", "STRING"))),
            op("create", record("ref", type, value({{"recordName", "2.5"}}, "REFERENCE"))),
            op("create", record("bytes", type, value("Mi41", "BYTES"))),
            op("create", record("list", type, value({2.5}, "DOUBLE_LIST"))),
        };
        const CkReply saved = modify(danaPhone_, operations, zone);
        ASSERT_EQ(saved.status, 200) << field;
        for (const auto& r : saved.body["records"])
            ASSERT_FALSE(r.contains("serverErrorCode")) << r;
        // The number 2.5 matches the numeric field alone. The text, the reference name and the
        // list with the same content stay out, so a comparison never converts between kinds.
        EXPECT_EQ(names(zone, json::array({f("EQUALS", field, 2.5)}), json::array()),
                  std::vector<std::string>{"two"})
            << field;
        EXPECT_EQ(names(zone, json::array({f("EQUALS", field, "2.5")}), json::array()),
                  (std::vector<std::string>{"ref", "text"}))
            << field;
        EXPECT_EQ(names(zone, json::array({f("LESS_THAN", field, 2)}), json::array()),
                  std::vector<std::string>{"one"})
            << field;
        // All but the record equal to 1 come back, including the three without a comparable value.
        // NOT_EQUALS is thus the exact complement of EQUALS, which a plain SQL inequality is not,
        // as it drops rows where the value is NULL.
        EXPECT_EQ(names(zone, json::array({f("NOT_EQUALS", field, 1)}), json::array()),
                  (std::vector<std::string>{"bytes", "list", "none", "ref", "text", "two"}))
            << field;
        // Descending: numbers before texts; a record without a comparable value last.
        EXPECT_EQ(names(zone, json::array(),
                        json::array({{{"fieldName", field}, {"ascending", false}}})),
                  (std::vector<std::string>{"two", "one", "ref", "text", "bytes", "list", "none"}))
            << field;
    }
}

// A record's answer is the same whichever call gives it: written straight from the stored
// text (a query, a save) or built from the parsed record (a lookup), also for texts JSON
// escapes and for a text that reads like an asset's type.
TEST_P(ClouddbCalls, QueriesSavesAndLookupsAnswerARecordAlike) {
    const json fields = {
        {"memo", {{"value", "quote \" back \\ tab \t line \n bell \x07 ünï"}, {"type", "STRING"}}},
        {"kind", {{"value", "ASSETID"}, {"type", "STRING"}}},
        {"when", {{"value", 1700000000123}, {"type", "TIMESTAMP"}}},
        {"tags", {{"value", {"a\"b", "c"}}, {"type", "STRING_LIST"}}},
    };
    // The record name and the type need escaping as well as the fields, because a reply put
    // together from stored text has to escape these by itself.
    const std::string name = "odd \"name\" \\ \x01";
    const json saved = save(danaPhone_, name, "Memo \"type\"", fields);
    const json looked =
        ck(danaPhone_, "records/lookup", {{"records", {{{"recordName", name}}}}}).body["records"][0];
    const json queried =
        ck(danaPhone_, "records/query", {{"query", {{"recordType", "Memo \"type\""}}}})
            .body["records"][0];
    // The lookup is taken as the measure for the other two. The comparison with the fields as sent
    // then makes sure that the three are not alike in being wrong.
    EXPECT_EQ(saved, looked);
    EXPECT_EQ(queried, looked);
    EXPECT_EQ(looked["fields"], fields);
    EXPECT_EQ(looked["recordName"], name);

    // Desired keys narrow the answer of a save and of a query alike.
    json operation = op("forceUpdate", record(name, "Memo \"type\"", json::object()));
    // In a modify the desired keys belong to the single operation, while a query and a lookup take
    // them for the whole request.
    operation["desiredKeys"] = json::array({"kind"});
    // The forced update sends no fields, so it leaves the stored ones as they are, and desiredKeys
    // cuts down just the answer. The query further down still finds the field when, which was not
    // among the keys asked for here.
    const json narrowed = modify(danaPhone_, {operation}).body["records"][0];
    EXPECT_EQ(narrowed["fields"], json({{"kind", fields["kind"]}}));
    operation["desiredKeys"] = json::array();
    EXPECT_EQ(modify(danaPhone_, {operation}).body["records"][0]["fields"], json::object());
    const json queriedNarrow = ck(danaPhone_, "records/query",
                                  {{"query", {{"recordType", "Memo \"type\""}}},
                                   {"desiredKeys", json::array({"when", "absent"})}})
                                   .body["records"][0];
    // A key that the record does not have is left out of the answer without an error.
    EXPECT_EQ(queriedNarrow["fields"], json({{"when", fields["when"]}}));
}

// An update merges the sent fields into the stored ones kept as they were written (the same
// text a tree of them writes), and the DELETE_SELF references of the kept fields go on
// cascading; a replace drops them. A lookup's desired keys narrow its answer as they narrow a
// query's.
TEST_P(ClouddbCalls, AMergeKeepsTheStoredFieldsAndTheirDeleteSelfReferences) {
    const auto ref = [](const std::string& name, const std::string& action) {
        return json{{"recordName", name}, {"action", action}};
    };
    // Reads the fields column as raw text, past the service, because a reply would have been
    // parsed and written again. It looks for the name in any account and zone, which is enough
    // here since the names asked for exist once. A missing record gives an empty text.
    const auto storedText = [&](const std::string& name) {
        std::string text;
        store().transaction([&](SqlTransaction& tx) {
            const SqlRows rows = tx.query("SELECT fields FROM ck_records WHERE name = $1", {name});
            text = rows.empty() ? std::string() : sqlText(rows[0][0]);
        });
        return text;
    };
    // The values are chosen to show any rewriting: a fraction, a double that is a whole number, a
    // large integer, escapes, letters outside ASCII and a base64 text. Two DELETE_SELF references
    // are among them, one single and one inside a list, to follow what the merge does to them.
    const json kept = {
        {"account", {{"value", ref("account", "DELETE_SELF")}, {"type", "REFERENCE"}}},
        {"parents",
         {{"value", {ref("other", "NONE"), ref("budget", "DELETE_SELF")}},
          {"type", "REFERENCE_LIST"}}},
        {"memo", {{"value", "tab \t quote \" ünï \x01"}, {"type", "STRING"}}},
        {"amount", {{"value", 0.1}, {"type", "DOUBLE"}}},
        {"whole", {{"value", 1700000000.0}, {"type", "DOUBLE"}}},
        {"when", {{"value", 1700000000123}, {"type", "TIMESTAMP"}}},
        {"bytes", {{"value", "AAEC/w=="}, {"type", "BYTES"}}},
    };
    for (const char* parent : {"account", "budget", "holder"})
        save(danaPhone_, parent, "Parent", json::object());
    // Two children point at every parent; the merged one keeps its references, the replaced
    // one gives them up.
    save(danaPhone_, "merged", "Txn", kept);
    save(danaPhone_, "replaced", "Txn",
         {{"holder", {{"value", ref("holder", "DELETE_SELF")}, {"type", "REFERENCE"}}}});
    // The plain update further down checks the tag, so it is kept from the save. The forced forms
    // used on the other two records need none.
    const std::string tag = save(danaPhone_, "single", "Txn",
                                 {{"link", {{"value", ref("account", "DELETE_SELF")},
                                            {"type", "REFERENCE"}}}})["recordChangeTag"];
    const json added = {{"note", {{"value", "later"}, {"type", "STRING"}}}};
    // Three ways of writing the same new field: a forced merge, a merge under a tag and a forced
    // replacement. The first two must keep the stored references, the third must lose its own.
    ASSERT_EQ(modify(danaPhone_, {op("forceUpdate", record("merged", "Txn", added)),
                                  op("update", record("single", "Txn", added, tag)),
                                  op("forceReplace", record("replaced", "Txn", added))})
                  .status,
              200);

    json merged = kept;
    merged.update(added);
    // The comparison is on the text and not on parsed values. The JSON library writes object keys
    // in sorted order, so the expected text has note in its sorted place among the kept fields,
    // and a service that appended it at the end would fail here.
    EXPECT_EQ(storedText("merged"), merged.dump()) << "kept fields keep their stored text";
    const json looked =
        ck(danaPhone_, "records/lookup",
           {{"records", {{{"recordName", "merged"}}}}, {"desiredKeys", {"memo", "whole", "none"}}})
            .body["records"][0];
    EXPECT_EQ(looked["fields"], json({{"memo", kept["memo"]}, {"whole", kept["whole"]}}));
    // The texts are compared again because the JSON library treats 1700000000 and 1700000000.0 as
    // equal. The check above would pass if the double had turned into an integer; this one does
    // not.
    EXPECT_EQ(looked["fields"].dump(),
              json({{"memo", kept["memo"]}, {"whole", kept["whole"]}}).dump());

    // Deleting budget takes merged along through the entry in its list. Deleting holder leaves
    // replaced alone, whose reference went with the replacement. The record single hangs on
    // account, which still exists, so it stays until the next step.
    ASSERT_EQ(modify(danaPhone_, {op("forceDelete", record("budget", "Parent", {})),
                                  op("forceDelete", record("holder", "Parent", {}))})
                  .status,
              200);
    EXPECT_EQ(lookupNames(danaPhone_, {"merged", "replaced", "single"}),
              (std::vector<std::string>{"NOT_FOUND", "replaced", "single"}))
        << "a kept list's DELETE_SELF reference cascades; a replaced one no longer does";
    ASSERT_EQ(modify(danaPhone_, {op("forceDelete", record("account", "Parent", {}))}).status,
              200);
    EXPECT_EQ(lookupNames(danaPhone_, {"single", "replaced"}),
              (std::vector<std::string>{"NOT_FOUND", "replaced"}))
        << "a kept reference cascades";
}

// Two writers holding the same tag, each through its own connection to the store: one saves,
// the other meets CONFLICT with the record the first saved.
TEST_P(ClouddbCalls, TwoWritersWithTheSameTagGetOneSaveAndOneConflict) {
    // The tag of the first save is what both writers send in the first round, as two devices would
    // that had read the same state.
    const std::string tag = save(danaPhone_, "shared", "Txn", json::object())["recordChangeTag"];
    // A second service on its own connection, over the same tables and data folder and with the
    // same clock. With one shared service an ordinary lock inside it could hide a race that the
    // store itself has to settle.
    auto otherStore = backend().reopen();
    ClouddbService other(*otherStore, ClouddbOptions{kContainer, kApiToken, backend().folder()},
                         &clock_);
    for (int round = 0; round < 5; ++round) {
        // Later rounds start from the tag the last winner left. It is read once, before the
        // threads start, so that both send the same one.
        const std::string current = round == 0 ? tag
                                               : ck(danaPhone_, "records/lookup",
                                                    {{"records", {{{"recordName", "shared"}}}}})
                                                     .body["records"][0]["recordChangeTag"]
                                                     .get<std::string>();
        json results[2];
        // The writer's name goes into the record as its content, which later tells whose save was
        // kept.
        const auto update = [&](ClouddbService& service, const std::string& device,
                                const std::string& by, json& result) {
            const json fields = {{"by", {{"value", by}, {"type", "STRING"}}}};
            result =
                ckWith(service, device, "records/modify",
                       {{"operations",
                         json::array({op("update", record("shared", "Txn", fields, current))})}})
                    .body;
        };
        // References have to be wrapped in std::ref, because a thread copies its arguments. Each
        // thread writes to its own result, and these are read after both joins, so no lock is
        // needed.
        std::thread first(update, std::ref(*service_), danaPhone_.webAuthToken, "phone",
                          std::ref(results[0]));
        std::thread second(update, std::ref(other), danaPad_.webAuthToken, "pad",
                           std::ref(results[1]));
        first.join();
        second.join();
        int saved = 0;
        std::string winner;
        for (const auto& result : results) {
            // The loser has to get an ordinary reply with an entry for its record. A failure of
            // the whole request, say because the database was busy, has no records and would be
            // reported here.
            ASSERT_TRUE(result.contains("records")) << result;
            json r = result["records"][0];
            if (r.contains("serverErrorCode")) {
                EXPECT_EQ(r["serverErrorCode"], "CONFLICT");
                // The winner's name is taken from the reply of the loser, whose CONFLICT entry
                // carries the stored record. Compared with the record read back below, it shows
                // that the loser was told of the save that really took place and not of an older
                // state.
                winner = r["serverRecord"]["fields"]["by"]["value"];
            } else {
                ++saved;
            }
        }
        EXPECT_EQ(saved, 1) << "round " << round;
        json stored = ck(danaPhone_, "records/lookup", {{"records", {{{"recordName", "shared"}}}}})
                          .body["records"][0];
        EXPECT_EQ(stored["fields"]["by"]["value"], winner);
    }
}

// Calls that only read (the caller's lookup, record lookups and queries) answer while another
// connection holds a writing transaction open: they never wait for the store's writer.
TEST_P(ClouddbCalls, ReadingCallsAnswerBesideAnOpenWriter) {
    save(danaPhone_, "kept", "Txn", {{"n", {{"value", 1}, {"type", "INT64"}}}});
    auto writerStore = backend().reopen();
    // The mutex and the condition variable pass two signals: holding, from the writer once it has
    // its lock, and readsDone, from the main thread once the reads are over. The flags are needed
    // because a notification sent before anyone waits would be lost.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool readsDone = false;
    std::thread writer([&] {
        writerStore->transaction([&](SqlTransaction& tx) {
            // Sets the counter to itself, which changes no data but makes the transaction a
            // writing one and takes the locks that go with it on either backend.
            tx.exec("UPDATE ck_databases SET counter = counter");
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            // The wait releases the mutex but leaves the transaction open, so the store's lock is
            // held for the whole time of the reads.
            changed.wait(lock, [&] { return readsDone; });
        });
    });
    {
        std::unique_lock lock(mutex);
        // The reads start after the writer has reported its lock; otherwise they might be over
        // before there was anything to wait for.
        changed.wait(lock, [&] { return holding; });
    }
    // The replies are stored here and checked after the join. A failed ASSERT would return at
    // once, and destroying a thread that has not been joined ends the program. If one of these
    // calls waited for the writer, it would wait for a transaction that in turn waits for the
    // calls to finish.
    const CkReply caller = ck(danaPad_, "users/caller");
    const CkReply lookup =
        ck(danaPad_, "records/lookup", {{"records", {{{"recordName", "kept"}}}}});
    const CkReply query = ck(danaPad_, "records/query", {{"query", {{"recordType", "Txn"}}}});
    {
        std::lock_guard lock(mutex);
        readsDone = true;
    }
    changed.notify_all();
    writer.join();
    EXPECT_EQ(caller.status, 200) << caller.body;
    ASSERT_EQ(lookup.status, 200) << lookup.body;
    EXPECT_EQ(lookup.body["records"][0]["fields"]["n"]["value"], 1);
    ASSERT_EQ(query.status, 200) << query.body;
    EXPECT_EQ(query.body["records"].size(), 1u);
}

// Two writers of the key-value store at once, each through its own connection: every write is
// kept and each gets a counter of its own.
TEST_P(ClouddbCalls, KeyValueWritersSideBySideKeepEveryWrite) {
    auto otherStore = backend().reopen();
    ClouddbService other(*otherStore, ClouddbOptions{kContainer, kApiToken, backend().folder()},
                         &clock_);
    std::vector<std::int64_t> counters[2];
    const auto writer = [&](int side) {
        // Each side writes 25 keys that carry its number, such as side0-0, so no write can replace
        // another and the final count shows every loss. The counters go into a vector per side,
        // which keeps the threads apart without a lock.
        for (int i = 0; i < 25; ++i) {
            CkReply reply =
                ckWith(side == 0 ? *service_ : other,
                       side == 0 ? danaPhone_.webAuthToken : danaPad_.webAuthToken, "kvs/values",
                       {{"set", {{"side" + std::to_string(side) + "-" + std::to_string(i), i}}}});
            ASSERT_EQ(reply.status, 200) << reply.body;
            counters[side].push_back(reply.body["counter"]);
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    std::set<std::int64_t> all;
    for (const auto& side : counters) {
        // Within one side the counters have to rise in the order of the writes. Together with the
        // count of 50 distinct values this rules out a counter given twice, be it within a side or
        // between the two.
        EXPECT_TRUE(std::is_sorted(side.begin(), side.end()));
        all.insert(side.begin(), side.end());
    }
    EXPECT_EQ(all.size(), 50u) << "no two writes share a counter";
    CkReply read = ck(danaPhone_, "kvs/values");
    EXPECT_EQ(read.body["values"].size(), 50u);
    // The counter a reader gets is the highest one handed out, so a device that stores it as its
    // since mark misses nothing written up to then.
    EXPECT_EQ(read.body["counter"], *all.rbegin());
}

// The database key of an account's development records, for plain SQL over its rows.
std::string developmentDb(SqlStore& store, const std::string& account) {
    std::string db;
    // The key is the account's id followed by a colon and the environment, the same form as
    // acct1:development in the rows written by hand further down.
    store.transaction([&](SqlTransaction& tx) {
        db = sqlText(tx.query("SELECT id FROM ck_accounts WHERE name = $1", {account}).at(0)[0]) +
             ":development";
    });
    return db;
}

// The names of a query's records read page by page; `between` runs after the first page.
std::vector<std::string> queriedNames(const std::function<CkReply(const json&)>& call, json body,
                                      const std::function<void()>& between = {}) {
    std::vector<std::string> names;
    // The cap of 50 pages ends the loop should the markers never stop. Repeated names are kept in
    // the list, since a record that comes twice is one of the things the callers look for.
    for (int page = 0; page < 50; ++page) {
        const CkReply reply = call(body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        for (const auto& r : reply.body["records"])
            names.push_back(r["recordName"]);
        // Runs before the first marker is sent back, so the writes made here lie between two pages
        // of one and the same pass.
        if (page == 0 && between)
            between();
        if (!reply.body.contains("continuationMarker"))
            break;
        body["continuationMarker"] = reply.body["continuationMarker"];
    }
    return names;
}

// A query since a time, sorted by modification time (as a device's pass since its mark asks),
// read through pages of 7 whose boundaries fall among records saved in the same request: each
// direction gives every record once, in the order plain SQL gives over the same rows.
TEST_P(ClouddbCalls, PagesInModificationOrderMatchPlainSqlEitherWay) {
    std::int64_t mark = 0;
    // Five requests of eight records, a minute apart. The pages of 7 used below end inside these
    // groups of 8, at records 7, 14, 21 and 28, where the time alone does not tell which records
    // were already read.
    for (int group = 0; group < 5; ++group) {
        clock_.setOffsetSeconds(group * 60);
        std::vector<json> operations;
        for (int i = 0; i < 8; ++i) {
            // Name order differs from save order: each save's names are spread over the range.
            const std::string name = "r" + std::to_string(10 + i * 5 + group);
            operations.push_back(
                op("create", record(name, "Txn", {{"group", {{"value", group}, {"type", "INT64"}}}})));
        }
        const CkReply saved = modify(danaPhone_, operations);
        ASSERT_EQ(saved.status, 200) << saved.body;
        // The mark is the time of the second group, so the first group falls out and the filter's
        // own limit is included: 4 groups of 8 leave 32 records.
        if (group == 1)
            mark = saved.body["records"][0]["modified"]["timestamp"];
    }
    // Two records that are late enough for the mark but must not appear: one has another type, the
    // other belongs to another account.
    save(danaPhone_, "r90", "Account", json::object());
    save(eli_, "r91", "Txn", json::object());
    clock_.setOffsetSeconds(0);
    ASSERT_GT(mark, 0);

    const std::string db = developmentDb(store(), "dana");
    for (const bool ascending : {true, false}) {
        const json body = {
            {"query",
             {{"recordType", "Txn"},
              {"filterBy", json::array({{{"comparator", "GREATER_THAN_OR_EQUALS"},
                                         {"fieldName", "___modTime"},
                                         {"fieldValue", {{"value", mark}}}}})},
              {"sortBy", json::array({{{"fieldName", "___modTime"}, {"ascending", ascending}}})}}},
            {"resultsLimit", 7}};
        const std::vector<std::string> names =
            queriedNames([&](const json& b) { return ck(danaPhone_, "records/query", b); }, body);
        std::vector<std::string> expected;
        // The expected order comes from the rows themselves. The names ascend in both directions,
        // so the descending pass is not simply the ascending one read backwards: only the times
        // turn round, and records with equal times stay in name order.
        store().transaction([&](SqlTransaction& tx) {
            for (const auto& row : tx.query(
                     std::string("SELECT name FROM ck_records WHERE db = $1 AND zone = "
                                 "'_defaultZone' AND record_type = 'Txn' AND modified_ms >= $2 "
                                 "ORDER BY modified_ms ") +
                         (ascending ? "ASC" : "DESC") + ", name ASC",
                     {db, mark})) {
                expected.push_back(sqlText(row[0]));
            }
        });
        // Fixes the number apart from the comparison, so that a wrong mark or a wrong database key
        // cannot make two short lists agree.
        EXPECT_EQ(expected.size(), 32u);
        EXPECT_EQ(names, expected) << (ascending ? "ascending" : "descending");
    }
}

// A second device writes while the first reads a query in modification order: a record changed
// after its page was read comes again at the end, one changed before its page was read comes
// only there, a new one comes at the end, and no other record is skipped or repeated.
TEST_P(ClouddbCalls, APassInModificationOrderBesideAWriterSeesEachChangeOnce) {
    std::vector<std::string> saved;
    for (int group = 0; group < 3; ++group) {
        // Three groups of six, at 0, 60 and 120 seconds. The names interleave, r10, r13 and so on
        // in the first group and r11, r14 in the second, so the order by time differs from the
        // order by name.
        clock_.setOffsetSeconds(group * 60);
        std::vector<json> operations;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "r" + std::to_string(10 + i * 3 + group);
            operations.push_back(op("create", record(name, "Txn", json::object())));
            saved.push_back(name);
        }
        ASSERT_EQ(modify(danaPhone_, operations).status, 200);
    }
    // In (time, name) order: each save's names sorted.
    for (int group = 0; group < 3; ++group)
        std::sort(saved.begin() + group * 6, saved.begin() + group * 6 + 6);
    const json body = {
        {"query",
         {{"recordType", "Txn"},
          {"sortBy", json::array({{{"fieldName", "___modTime"}, {"ascending", true}}})}}},
        {"resultsLimit", 4}};
    // With pages of 4 the first page holds positions 0 to 3. Position 1, r13, has therefore been
    // read when the other device writes; position 11, r26, would have come on the third page.
    const std::string readFirst = saved[1];
    const std::string notYetRead = saved[11];
    const std::vector<std::string> names = queriedNames(
        [&](const json& b) { return ck(danaPhone_, "records/query", b); }, body, [&] {
            // Ten minutes are later than the last group's two, so everything written now sorts
            // behind all records saved before.
            clock_.setOffsetSeconds(600);
            const json fields = {{"by", {{"value", "pad"}, {"type", "STRING"}}}};
            ASSERT_EQ(ckWith(*service_, danaPad_.webAuthToken, "records/modify",
                             {{"operations", json::array({op("forceUpdate", record(readFirst, "Txn", fields)),
                                                          op("forceUpdate", record(notYetRead, "Txn", fields)),
                                                          op("create", record("r00", "Txn", fields))})}})
                          .status,
                      200);
        });
    clock_.setOffsetSeconds(0);
    // r26 loses its old place, since it was moved before the pass got there. r13 keeps its place
    // from the first page and comes again at the end, which gives 17 + 3 = 20 names.
    std::vector<std::string> expected;
    for (const auto& name : saved) {
        if (name != notYetRead)
            expected.push_back(name);
    }
    // The strings are passed as character pointers so that the list in braces has elements of one
    // type and its type can be deduced.
    for (const std::string name : {"r00", readFirst.c_str(), notYetRead.c_str()})
        expected.push_back(name);
    // The three late writes came in one request and share their time, so they follow in name
    // order: r00, r13, r26.
    std::sort(expected.end() - 3, expected.end());
    EXPECT_EQ(names, expected);
}

// A service's private calls with one device token, answering parsed JSON.
std::function<json(const std::string&, const json&)> callsOf(ClouddbService& service,
                                                             const std::string& token) {
    // The service is captured by reference and must outlive the returned function; the token is
    // copied. Container and API token are written into the path, so the service has to be built
    // with the same two values. A reply that is not JSON gives a discarded value instead of an
    // exception, after its status has been checked.
    return [&service, token](const std::string& name, const json& body) {
        const ClouddbReply reply = service.handle(
            "POST",
            "/database/1/iCloud.test.orvane/development/private/" + name +
                "?ckAPIToken=api&ckWebAuthToken=" + token,
            {}, body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body, nullptr, false);
    };
}

// Updates a record's payee under the change tag it was stored with, answering the reply.
json updatePayee(const std::function<json(const std::string&, const json&)>& call,
                 const std::string& recordName, const std::string& tag, const std::string& payee) {
    // Sends the payee alone, so every other field in the answer comes from the stored record. That
    // makes it a check on the merge as well as a write. The tag must be the stored one, or the
    // entry comes back as a conflict.
    return call("records/modify",
                {{"operations",
                  {{{"operationType", "update"},
                    {"record",
                     {{"recordName", recordName},
                      {"recordChangeTag", tag},
                      {"fields", {{"payee", {{"value", payee}, {"type", "STRING"}}}}}}}}}}});
}

// A store the first layout wrote (each record's comparable fields in rows of their own beside
// it) is brought to the present one when the service opens it, and its records answer queries,
// lookups and updates as before.
class ClouddbEarlierLayout : public testing::StoreBackendTest {};

// These tests write the old tables before they construct the service themselves, so their fixture
// supplies a store and not a running service.
INSTANTIATE_TEST_SUITE_P(Backends, ClouddbEarlierLayout, ::testing::Values("sqlite", "postgresql"));

TEST_P(ClouddbEarlierLayout, RecordsWrittenByTheFirstLayoutStayQueryable) {
    // Takes the first entry of the service's own migrations, so the old layout is created by the
    // very step that stores in use went through and not by a copy of it kept here.
    const std::vector<Migration> first(clouddbMigrations().begin(),
                                       clouddbMigrations().begin() + 1);
    ASSERT_EQ(Migrator(store()).migrate("clouddb", first, 1700000000), 1);
    const std::string token = "device-token-of-the-earlier-layout";
    const std::string db = "acct1:development";
    store().transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO ck_accounts (id, name, user_record_name, created_at) "
                "VALUES ('acct1', 'dana', '_0123456789abcdef0123456789abcdef', 1)");
        // The table holds the hex form of the token's SHA-256 digest and not the token. The calls
        // below send the token itself, which the service has to digest to find this row.
        tx.exec("INSERT INTO ck_devices (token_digest, account_id, device_id, created_at) "
                "VALUES ($1, 'acct1', 'device-1', 1)",
                {hexLower(sha256(token))});
        tx.exec("INSERT INTO ck_databases (db, account_id, retention_seconds) "
                "VALUES ($1, 'acct1', 2592000)",
                {db});
        tx.exec("INSERT INTO ck_zones (db, zone, changed_at) VALUES ($1, '_defaultZone', 0)", {db});
        for (int i = 0; i < 5; ++i) {
            const std::string name = "txn-" + std::to_string(i);
            const json fields = {{"amount", {{"value", i * 10}, {"type", "INT64"}}},
                                 {"payee", {{"value", i % 2 ? "odd" : "even"}, {"type", "STRING"}}}};
            tx.exec("INSERT INTO ck_records (db, zone, name, record_type, change_tag, fields, "
                    "created_ms, created_user, created_device, modified_ms, modified_user, "
                    "modified_device) VALUES ($1, '_defaultZone', $2, 'Txn', $3, $4, 1000, "
                    "'_0123456789abcdef0123456789abcdef', 'device-1', 2000, "
                    "'_0123456789abcdef0123456789abcdef', 'device-1')",
                    {db, name, "tag" + std::to_string(i), fields.dump()});
            // In this layout every comparable field also has a row of its own, with numbers in num
            // and texts in txt and the other column NULL. The records' fields column holds the
            // same values, so the migration has to keep the records answering once these rows no
            // longer serve the queries.
            tx.exec("INSERT INTO ck_fields (db, zone, name, field, num, txt) VALUES "
                    "($1, '_defaultZone', $2, 'amount', $3, NULL), "
                    "($1, '_defaultZone', $2, 'payee', NULL, $4)",
                    {db, name, static_cast<double>(i * 10), std::string(i % 2 ? "odd" : "even")});
        }
    });

    // Constructing the service runs the missing migrations; there is no separate call for it. The
    // version afterwards equals the number of migrations, as they are counted from 1.
    ClouddbService service(store(), ClouddbOptions{"iCloud.test.orvane", "api", backend().folder()});
    EXPECT_EQ(Migrator(store()).currentVersion("clouddb"),
              static_cast<int>(clouddbMigrations().size()));
    const auto call = callsOf(service, token);
    const json filter = {{"comparator", "EQUALS"},
                         {"fieldName", "payee"},
                         {"fieldValue", {{"value", "even"}}}};
    const json found =
        call("records/query",
             {{"query",
               {{"recordType", "Txn"},
                {"filterBy", json::array({filter})},
                {"sortBy", json::array({{{"fieldName", "amount"}, {"ascending", false}}})}}}});
    std::vector<std::string> names;
    for (const auto& r : found["records"])
        names.push_back(r["recordName"]);
    // The even payees belong to txn-0, txn-2 and txn-4 with the amounts 0, 20 and 40, here in
    // descending order. As text 0, 20 and 40 would sort the same way, so the amount is checked as
    // a number on the next line.
    EXPECT_EQ(names, (std::vector<std::string>{"txn-4", "txn-2", "txn-0"}));
    EXPECT_EQ(found["records"][0]["fields"]["amount"]["value"], 40);
    EXPECT_EQ(found["records"][0]["recordChangeTag"], "tag4");

    // An update with the stored tag merges into the carried-over fields.
    const json updated = updatePayee(call, "txn-1", "tag1", "even");
    EXPECT_EQ(updated["records"][0]["fields"]["amount"]["value"], 10) << updated;
    const json again = call("records/query",
                            {{"query", {{"recordType", "Txn"}, {"filterBy", json::array({filter})}}}});
    // txn-1 was odd and is even now, so the same filter finds four records. The query thus sees a
    // change made after the migration beside the rows carried over from before it.
    EXPECT_EQ(again["records"].size(), 4u);
}

// The rows of a store the second layout wrote (today's program: a record's fields whole in its
// row, its DELETE_SELF references in ck_refs), in the texts that program stores: two accounts,
// two zones, two types, and saves a minute apart whose records share a time.
constexpr const char* kSecondLayoutUser = "_0123456789abcdef0123456789abcdef";

// Fills an empty store with 62 records: 30 in each of two accounts and a chain of two more in the
// first. It returns nothing because an ASSERT can be used in void functions only, and a failed one
// leaves this function but not the calling test.
void writeSecondLayoutStore(SqlStore& store, const std::string& token) {
    const std::vector<Migration> firstTwo(clouddbMigrations().begin(),
                                          clouddbMigrations().begin() + 2);
    ASSERT_EQ(Migrator(store).migrate("clouddb", firstTwo, 1700000000), 2);
    store.transaction([&](SqlTransaction& tx) {
        for (const std::string account : {"acct1", "acct2"}) {
            const std::string db = account + ":development";
            tx.exec("INSERT INTO ck_accounts (id, name, user_record_name, created_at) "
                    "VALUES ($1, $2, $3, 1)",
                    {account, account == "acct1" ? "dana" : "eli",
                     account == "acct1" ? kSecondLayoutUser : "_ffffffffffffffffffffffffffffffff"});
            tx.exec("INSERT INTO ck_databases (db, account_id, counter, retention_seconds) "
                    "VALUES ($1, $2, 9, 2592000)",
                    {db, account});
            tx.exec("INSERT INTO ck_zones (db, zone, changed_at) VALUES ($1, '_defaultZone', 9), "
                    "($1, 'Other', 9)",
                    {db});
            for (int i = 0; i < 30; ++i) {
                // As 7 and 30 have no common factor, i * 7 modulo 30 takes every value once, which
                // gives the names txn-100 to txn-129 in mixed order. Row 1, for example, is
                // txn-107 with tag1, amount 1 and payee odd, the record the tests look up.
                const std::string name = "txn-" + std::to_string(100 + (i * 7) % 30);
                // Written out as text, with the keys in sorted order and no spaces, the way the
                // JSON library writes them, because the stored text itself is part of what is
                // carried over.
                const std::string fields =
                    std::string("{\"amount\":{\"type\":\"INT64\",\"value\":") + std::to_string(i) +
                    "},\"payee\":{\"type\":\"STRING\",\"value\":\"" + (i % 2 ? "odd" : "even") +
                    "\"}}";
                // The whole-number division gives four rows in a row the same time: 0 to 3 are at
                // 1700000000000 and 4 to 7 a minute later. Sorting by time then needs the name to
                // settle the order.
                const std::int64_t modified = 1700000000000 + (i / 4) * 60000;
                // Every fifth row is an Account, six in all, and rows 9, 19 and 29 of these lie in
                // the zone Other. The default zone is left with 24 Txn and 3 Account records per
                // account, the numbers the tests count on.
                tx.exec("INSERT INTO ck_records (db, zone, name, record_type, change_tag, fields, "
                        "created_ms, created_user, created_device, modified_ms, modified_user, "
                        "modified_device) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'device-1', $7, "
                        "$8, 'device-1')",
                        {db, i % 10 == 9 ? "Other" : "_defaultZone", name,
                         i % 5 == 4 ? "Account" : "Txn", "tag" + std::to_string(i), fields,
                         modified, std::string(kSecondLayoutUser)});
            }
        }
        // A DELETE_SELF chain in the first account: a file and its thumbnail hang off txn-100.
        const std::string db = "acct1:development";
        const auto reference = [](const std::string& target) {
            return std::string("{\"parent\":{\"type\":\"REFERENCE\",\"value\":{\"action\":"
                               "\"DELETE_SELF\",\"recordName\":\"") +
                   target + "\"}}}";
        };
        for (const auto& [name, target] : {std::pair<std::string, std::string>{"file", "txn-100"},
                                           {"thumb", "file"}}) {
            tx.exec("INSERT INTO ck_records (db, zone, name, record_type, change_tag, fields, "
                    "created_ms, created_user, created_device, modified_ms, modified_user, "
                    "modified_device) VALUES ($1, '_defaultZone', $2, 'File', 'tagf', $3, "
                    "1700000000000, $4, 'device-1', 1700000000000, $4, 'device-1')",
                    {db, name, reference(target), std::string(kSecondLayoutUser)});
            // The reference stands in the record's fields and again as a row of its own here. Both
            // are written, as the service would have left them, since the cascade is expected to
            // work on references stored before the migration.
            tx.exec("INSERT INTO ck_refs (db, zone, name, target_zone, target_name) "
                    "VALUES ($1, '_defaultZone', $2, '_defaultZone', $3)",
                    {db, name, target});
        }
        // The first account alone gets a device, so the token reaches acct1 and the rows of acct2
        // can be looked at by SQL only.
        tx.exec("INSERT INTO ck_devices (token_digest, account_id, device_id, created_at) "
                "VALUES ($1, 'acct1', 'device-1', 1)",
                {hexLower(sha256(token))});
    });
}

// The indexes the store holds on ck_records, by name.
std::set<std::string> recordIndexes(SqlStore& store) {
    std::set<std::string> names;
    store.transaction([&](SqlTransaction& tx) {
        // The two backends list their indexes in different catalogues. On PostgreSQL the search
        // keeps to the current schema, so that a table of the same name elsewhere in the database
        // does not add its own. Callers ask for single names and do not compare the whole set.
        const SqlRows rows =
            store.backend() == "postgresql"
                ? tx.query("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                           "AND tablename = 'ck_records'")
                : tx.query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                           "'ck_records'");
        for (const auto& row : rows)
            names.insert(sqlText(row[0]));
    });
    return names;
}

// Every name a query answers, page by page.
std::vector<std::string> allPages(const std::function<json(const std::string&, const json&)>& call,
                                  json body) {
    std::vector<std::string> names;
    // Follows the markers up to 50 pages. The limit in the body, if there is one, stays the same
    // throughout, and repeated names remain in the list so that a comparison notices them.
    for (int page = 0; page < 50; ++page) {
        const json reply = call("records/query", body);
        for (const auto& r : reply["records"])
            names.push_back(r["recordName"]);
        if (!reply.contains("continuationMarker"))
            break;
        body["continuationMarker"] = reply["continuationMarker"];
    }
    return names;
}

// Reads the first column of each row as text, in the order the statement gives. It serves as the
// independent measure for the service's answers, so the statement has to state its own ORDER BY
// where the order matters.
std::vector<std::string> namesBySql(SqlStore& store, const std::string& sql,
                                    const SqlParams& params) {
    std::vector<std::string> names;
    store.transaction([&](SqlTransaction& tx) {
        for (const auto& row : tx.query(sql, params))
            names.push_back(sqlText(row[0]));
    });
    return names;
}

// A store written by the second layout is brought to the present one when the service opens it:
// its records answer queries in either order as plain SQL reads them, lookups, merges and the
// DELETE_SELF cascade of references it stored, within their account.
TEST_P(ClouddbEarlierLayout, RecordsWrittenByTheSecondLayoutReadAlikeAfterTheirIndexIsRebuilt) {
    const std::string token = "device-token-of-the-second-layout";
    writeSecondLayoutStore(store(), token);
    // Makes sure that the old index is there to begin with; without this its absence after the
    // migration would prove nothing.
    ASSERT_EQ(recordIndexes(store()).count("ck_records_type"), 1u);

    ClouddbService service(store(), ClouddbOptions{"iCloud.test.orvane", "api", backend().folder()});
    EXPECT_EQ(Migrator(store()).currentVersion("clouddb"),
              static_cast<int>(clouddbMigrations().size()));
    const std::set<std::string> indexes = recordIndexes(store());
    EXPECT_EQ(indexes.count("ck_records_type"), 0u);
    EXPECT_EQ(indexes.count("ck_records_modified"), 1u);
    const auto call = callsOf(service, token);
    const std::string db = "acct1:development";

    const json since = {{"comparator", "GREATER_THAN_OR_EQUALS"},
                        {"fieldName", "___modTime"},
                        {"fieldValue", {{"value", 1700000060000}}}};
    // Pairs a query with the SQL that says the same. The second case is used again further down by
    // its index, so the order of the cases matters.
    struct Case {
        json query;
        std::string sql;
    } cases[] = {
        {{{"recordType", "Txn"}},
         "SELECT name FROM ck_records WHERE db = $1 AND zone = '_defaultZone' AND record_type = "
         "'Txn' ORDER BY name"},
        {{{"recordType", "Txn"},
          {"filterBy", json::array({since})},
          {"sortBy", json::array({{{"fieldName", "___modTime"}, {"ascending", true}}})}},
         "SELECT name FROM ck_records WHERE db = $1 AND zone = '_defaultZone' AND record_type = "
         "'Txn' AND modified_ms >= 1700000060000 ORDER BY modified_ms, name"},
        {{{"recordType", "Txn"},
          {"sortBy", json::array({{{"fieldName", "___modTime"}, {"ascending", false}}})}},
         "SELECT name FROM ck_records WHERE db = $1 AND zone = '_defaultZone' AND record_type = "
         "'Txn' ORDER BY modified_ms DESC, name"},
        {{{"recordType", "Account"}},
         "SELECT name FROM ck_records WHERE db = $1 AND zone = '_defaultZone' AND record_type = "
         "'Account' ORDER BY name"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> expected = namesBySql(store(), c.sql, {db});
        // Two empty lists would be equal, so an expected answer without names is reported as a
        // mistake in the data or the statement.
        EXPECT_FALSE(expected.empty()) << c.sql;
        // Pages of 5 do not fit the groups of four records with the same time, so pages end inside
        // such groups and the markers have to keep both time and name.
        EXPECT_EQ(allPages(call, {{"query", c.query}, {"resultsLimit", 5}}), expected) << c.query;
    }

    const json found = call("records/lookup", {{"records", {{{"recordName", "txn-107"}}}}});
    EXPECT_EQ(found["records"][0]["recordChangeTag"], "tag1") << found;
    EXPECT_EQ(found["records"][0]["fields"]["payee"]["value"], "odd");
    // txn-107 is row 1 with amount 1 and payee odd. The update sends the payee alone, so the
    // amount in the reply must come from the text the old layout stored.
    const json merged = updatePayee(call, "txn-107", "tag1", "even");
    EXPECT_EQ(merged["records"][0]["fields"]["amount"]["value"], 1) << merged;
    // Changed now, it is the last in modification order.
    EXPECT_EQ(allPages(call, {{"query", cases[1].query}}).back(), "txn-107");

    // Deleting txn-100 has to take file along and through it thumb, by references that this
    // service did not write itself. acct2 has a txn-100 too, and the count of 30 at the end shows
    // that it was left alone.
    call("records/modify",
         {{"operations", {{{"operationType", "forceDelete"}, {"record", {{"recordName", "txn-100"}}}}}}});
    const json gone = call("records/lookup", {{"records", {{{"recordName", "file"}},
                                                          {{"recordName", "thumb"}},
                                                          {{"recordName", "txn-101"}}}}});
    EXPECT_EQ(gone["records"][0]["serverErrorCode"], "NOT_FOUND") << gone;
    EXPECT_EQ(gone["records"][1]["serverErrorCode"], "NOT_FOUND");
    EXPECT_EQ(gone["records"][2]["recordName"], "txn-101");
    // The other account's rows are untouched and out of this one's reach.
    EXPECT_EQ(namesBySql(store(), "SELECT name FROM ck_records WHERE db = $1", {std::string("acct2:development")})
                  .size(),
              30u);
}

// A migration to the present layout that fails halfway (its new index's name is taken, after
// the old index was dropped) keeps nothing of its step: the store stays at the second layout
// with its old index and every row, and the next start, once the name is free, migrates it.
TEST_P(ClouddbEarlierLayout, AMigrationFailingHalfwayLeavesTheSecondLayoutWhole) {
    const std::string token = "device-token-of-the-second-layout";
    writeSecondLayoutStore(store(), token);
    // Index names are shared by the tables of a database, or of a schema on PostgreSQL, so an
    // index of this name on ck_zones is enough to make the migration fail when it creates its own.
    store().transaction([](SqlTransaction& tx) {
        tx.exec("CREATE INDEX ck_records_modified ON ck_zones (db, changed_at)");
    });
    EXPECT_THROW(
        ClouddbService(store(), ClouddbOptions{"iCloud.test.orvane", "api", backend().folder()}),
        SqlError);
    // Version, index and rows are checked together because they have to go back together. Both
    // backends can undo changes to tables and indexes within a transaction; a version set too
    // early or an index dropped outside it would leave the store between two layouts.
    EXPECT_EQ(Migrator(store()).currentVersion("clouddb"), 2);
    EXPECT_EQ(recordIndexes(store()).count("ck_records_type"), 1u);
    // 62 is twice the 30 records of an account and the two of the chain.
    EXPECT_EQ(namesBySql(store(), "SELECT name FROM ck_records", {}).size(), 62u);

    // With the name free again the same start succeeds, with no repair in between, which shows
    // that the failed attempt left nothing that stands in the way of the next.
    store().transaction([](SqlTransaction& tx) { tx.exec("DROP INDEX ck_records_modified"); });
    ClouddbService service(store(), ClouddbOptions{"iCloud.test.orvane", "api", backend().folder()});
    EXPECT_EQ(Migrator(store()).currentVersion("clouddb"),
              static_cast<int>(clouddbMigrations().size()));
    EXPECT_EQ(allPages(callsOf(service, token), {{"query", {{"recordType", "Txn"}}}}).size(),
              namesBySql(store(),
                         "SELECT name FROM ck_records WHERE db = 'acct1:development' AND zone = "
                         "'_defaultZone' AND record_type = 'Txn'",
                         {})
                  .size());
}

// Two servers starting on one store of the second layout at once: both come up, the step runs
// once, and both answer from the migrated store.
TEST_P(ClouddbEarlierLayout, TwoServersMigratingOneStoreAtOnceBothStart) {
    const std::string token = "device-token-of-the-second-layout";
    writeSecondLayoutStore(store(), token);
    // The second server needs a connection of its own, so that the two meet in the database as
    // separate programs would.
    auto otherStore = backend().reopen();
    std::unique_ptr<ClouddbService> services[2];
    // An exception that leaves a thread's function ends the program, so it is caught and its text
    // is kept for the check after the joins. Each thread writes to its own place in both arrays.
    std::string failures[2];
    const auto start = [&](int side) {
        try {
            services[side] = std::make_unique<ClouddbService>(
                side == 0 ? store() : *otherStore,
                ClouddbOptions{"iCloud.test.orvane", "api", backend().folder()});
        } catch (const std::exception& error) {
            failures[side] = error.what();
        }
    };
    std::thread first(start, 0);
    std::thread second(start, 1);
    first.join();
    second.join();
    // Each server is asked for the Account records of the default zone: rows 4, 14 and 24, hence
    // three. A server that started but worked on a half-migrated store would fail here.
    for (int side = 0; side < 2; ++side) {
        ASSERT_TRUE(services[side]) << failures[side];
        EXPECT_EQ(allPages(callsOf(*services[side], token), {{"query", {{"recordType", "Account"}}}})
                      .size(),
                  3u);
    }
    // One row per migration shows that no step was recorded twice. The version is cast to text
    // because the helper reads its column as text.
    EXPECT_EQ(namesBySql(store(), "SELECT CAST(version AS TEXT) FROM schema_migrations WHERE service = 'clouddb'", {}).size(),
              clouddbMigrations().size());
}

}  // namespace
}  // namespace orvc
