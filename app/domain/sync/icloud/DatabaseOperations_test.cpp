// The operations the channel chains, against orvane-cloud's private database: the built program
// over HTTPS and its handler in process, with the server's control faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/sync/icloud/CKDatabaseFetchAllRecords.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "app/domain/sync/icloud/FSFetchOperation.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/QueryRecordsOperation.h"
#include "app/domain/sync/icloud/testing/PrivateDatabaseServer.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The default text "here" is what the first case of the call-out table reads back from the record
// "known".
std::shared_ptr<ck::Record> noteRecord(const std::string& name, const std::string& text = "here") {
    auto record = std::make_shared<ck::Record>("Note", ck::RecordID(name));
    record->setObject("text", ck::RecordValue(text));
    return record;
}

// Keeps the order of the ids, so comparing the result with a list checks the order as well.
std::vector<std::string> namesOf(const std::vector<ck::RecordID>& ids) {
    std::vector<std::string> names;
    for (const auto& id : ids) {
        names.push_back(id.recordName());
    }
    return names;
}

// What the query-all helper handed over, waited for across threads.
struct CollectedRecords {
    fnd::testing::Gate done;
    // Counted rather than flagged, so that a second call of the handler can be noticed.
    std::atomic<int> calls{0};
    std::vector<std::shared_ptr<ck::Record>> records;
    std::optional<fnd::Error> error;

    // The returned handler writes into this object by address, so the object must stay alive until
    // the fetch has made its last call.
    FetchAllRecordsHandler handler() {
        return [this](const std::vector<std::shared_ptr<ck::Record>>& got,
                      const std::optional<fnd::Error>& failure) {
            records = got;
            error = failure;
            ++calls;
            // Opened last: a thread that passes the gate finds the records, the error and the
            // count already filled in.
            done.open();
        };
    }
};

// Gives the tests blocking helpers over the base class's database: run() adds an operation and
// waits for its end, save() sends records through it in batches, and savePages() builds a numbered
// set for the query tests. As run() returns after the operation has finished, a test can read its
// results on the next line.
class DatabaseOperationsTest : public testing::PrivateDatabaseTest {
protected:
    void run(const std::shared_ptr<ck::DatabaseOperation>& operation) {
        database_->addOperation(operation);
        operation->waitUntilFinished();
    }
    void save(std::vector<std::shared_ptr<ck::Record>> records) {
        // Sends at most 300 records per operation; 450 records go out as 0 to 299 and then 300 to
        // 449.
        for (size_t from = 0; from < records.size(); from += 300) {
            const auto end =
                records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), from + 300));
            auto modify = ModifyRecordsOperation::make(
                std::vector<std::shared_ptr<ck::Record>>(records.begin() + from, end));
            run(modify);
            // A failed assertion leaves save() and skips the remaining batches, but the calling
            // test goes on.
            ASSERT_FALSE(modify->modifyCompletionError())
                << modify->modifyCompletionError()->localizedDescription();
        }
    }
    // `count` records "Page" named "p-000", ... with the fields "n" and "extra".
    void savePages(int count) {
        std::vector<std::shared_ptr<ck::Record>> records;
        for (int i = 0; i < count; ++i) {
            // Zero padding to three digits gives names from "p-000" to "p-449" for 450 records,
            // all distinct and well within the buffer.
            char name[16];
            std::snprintf(name, sizeof name, "p-%03d", i);
            auto record = std::make_shared<ck::Record>("Page", ck::RecordID(name));
            record->setObject("n", ck::RecordValue(int64_t{i}));
            // The query tests ask for "n" alone, so the presence of "extra" tells which pages
            // ignored that limit.
            record->setObject("extra", ck::RecordValue(std::string("all fields")));
            records.push_back(record);
        }
        save(records);
    }

};

// The cases run in the order written against one database and build on each other: "known" has to
// survive throughout, "old" is deleted by the modify case, and the pages saved for the three-page
// query are used again by the single-page case. Moving a case can therefore break another one.
TEST_P(DatabaseOperationsTest, TheCallOutTable) {
    save({noteRecord("known"), noteRecord("old")});
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"three ids of which two are unknown: an answer, not a failure",
         [&] {
             auto fetch = FetchRecordsOperation::make(
                 {ck::RecordID("nope-1"), ck::RecordID("known"), ck::RecordID("nope-2")});
             run(fetch);
             // Ids the server does not know are moved to notExistsRecordIDs(), and with no other
             // failure left the completion error is empty.
             EXPECT_FALSE(fetch->fetchCompletionError());
             EXPECT_EQ(namesOf(fetch->notExistsRecordIDs()),
                       (std::vector<std::string>{"nope-1", "nope-2"}));
             const auto fetched = fetch->fetchedRecordsByRecordID();
             ASSERT_EQ(fetched.size(), 1u);
             EXPECT_EQ(
                 std::get<std::string>(*fetched.at(ck::RecordID("known"))->objectForKey("text")),
                 "here");
         }},
        {"one unknown id and one failing otherwise: the whole error stands",
         [&] {
             // The fault hits "known", which does exist, while "nope-3" is missing by itself, so
             // one answer carries both kinds of failure.
             ASSERT_TRUE(server_->armFault(
                 R"({"kind":"ck-partial","serverErrorCode":"ACCESS_DENIED","recordName":"known"})"));
             auto fetch =
                 FetchRecordsOperation::make({ck::RecordID("nope-3"), ck::RecordID("known")});
             run(fetch);
             const auto error = fetch->fetchCompletionError();
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, ck::kErrorPartialFailure);
             EXPECT_EQ(ck::partialErrors(*error).at("known").code, ck::kErrorPermissionFailure);
             // The unknown id is still sorted out although the error as a whole remains.
             EXPECT_EQ(namesOf(fetch->notExistsRecordIDs()), std::vector<std::string>{"nope-3"});
             EXPECT_TRUE(fetch->fetchedRecordsByRecordID().empty());
         }},
        {"a modify with one record failing: kept per id with its error",
         [&] {
             // The fault names one record of the batch; "part-a" and the deletion of "old" are
             // expected to go through beside it.
             ASSERT_TRUE(server_->armFault(
                 R"({"kind":"ck-partial","serverErrorCode":"QUOTA_EXCEEDED","recordName":"part-b"})"));
             auto modify = ModifyRecordsOperation::make(
                 {noteRecord("part-a"), noteRecord("part-b")}, {ck::RecordID("old")});
             run(modify);
             const auto modified = modify->modifiedRecordsByRecordID();
             ASSERT_EQ(modified.size(), 1u);
             // The saved record has a change tag, which noteRecord() never sets, so it comes from
             // the save.
             EXPECT_FALSE(modified.at(ck::RecordID("part-a"))->recordChangeTag().empty());
             const auto failed = modify->failedRecordsByRecordID();
             ASSERT_EQ(failed.size(), 1u);
             EXPECT_EQ(failed.begin()->first.recordName(), "part-b");
             EXPECT_EQ(modify->recordErrorsByRecordID().at(ck::RecordID("part-b")).code,
                       ck::kErrorQuotaExceeded);
             ASSERT_TRUE(modify->modifyCompletionError());
             EXPECT_EQ(modify->modifyCompletionError()->code, ck::kErrorPartialFailure);
             EXPECT_EQ(namesOf(modify->deletedRecordIDs()), std::vector<std::string>{"old"});
             const std::string debug = modify->debugDescription();
             // The debug text must name the failed record with its type, not just count it.
             EXPECT_NE(debug.find("\n  failedRecordsByRecordID:(<Note part-b>)"), std::string::npos)
                 << debug;
         }},
        {"a query of three pages: every record once, later pages with every field",
         [&] {
             savePages(450);
             // The difference to this count is checked, so queries made by other cases do not
             // disturb the result.
             const int queriesBefore = server_->callsTo("records/query");
             CollectedRecords collected;
             // Asks for the field "n" alone; the checks below show that this limit holds for the
             // first page and not for the ones after it.
             ov_fetchAllRecordsOfRecordType(database_, "Page", ck::Predicate(),
                                            std::vector<std::string>{"n"},
                                            ck::RecordZoneID::defaultZoneID(), collected.handler());
             ASSERT_TRUE(collected.done.wait(30));
             EXPECT_FALSE(collected.error);
             ASSERT_EQ(collected.records.size(), 450u);
             EXPECT_EQ(server_->callsTo("records/query") - queriesBefore, 3);
             size_t withExtra = 0;
             std::set<std::string> names;
             for (const auto& record : collected.records) {
                 names.insert(record->recordID().recordName());
                 withExtra += record->objectForKey("extra") ? 1 : 0;
             }
             // 450 records with 450 different names: nothing was handed over twice and nothing was
             // left out.
             EXPECT_EQ(names.size(), 450u);
             // Without "extra" are just the records of the first page, so the number with it is
             // 450 less one full page.
             EXPECT_EQ(withExtra, 450u - static_cast<size_t>(ck::kQueryOperationMaximumResults))
                 << "only the first page is limited to the desired keys";
             // Leaves a little time for a wrong second call to arrive before the count is checked.
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             EXPECT_EQ(collected.calls.load(), 1);
         }},
        {"throttled with a retry-after of 12: taken over at once",
         [&] {
             // Limited to the lookup call, which is the one the fetch below makes.
             ASSERT_TRUE(server_->armFault(
                 R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":12,"call":"records/lookup"})"));
             auto fetch = FetchRecordsOperation::make({ck::RecordID("known")});
             run(fetch);
             const auto error = fetch->fetchCompletionError();
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code, ck::kErrorRequestRateLimited);
             // Has to exist before the handler runs, or the message it logs would be missed.
             testing::LogCapture log;
             auto next = FetchRecordsOperation::make({ck::RecordID("known")});
             int handled = 0;
             CloudKitHelper::handleRateLimitedError(error, next, [&] { ++handled; });
             // Checked directly after the call with no waiting, so the callback has to run before
             // handleRateLimitedError() returns.
             EXPECT_EQ(handled, 1);
             EXPECT_TRUE(next->isCancelled());
             // The 12.0 is the retryAfter of the armed fault, carried through the error into the
             // message.
             EXPECT_EQ(log.flagOf("CloudKitHelper: Synchronize. Retry after handled 12.0 seconds"),
                       kLogFlagError);
         }},
        {"a page of a query keeps its records and its cursor",
         [&] {
             // Relies on the 450 pages saved by the earlier case: they fill one page and leave
             // more behind, hence a cursor.
             auto page = std::make_shared<QueryRecordsOperation>("Page", ck::Predicate());
             run(page);
             EXPECT_FALSE(page->queryCompletionError());
             EXPECT_EQ(page->queryResults().size(),
                       static_cast<size_t>(ck::kQueryOperationMaximumResults));
             EXPECT_TRUE(page->queryCompletionCursor());
         }},
        {"a cancellable fetch handed to the database",
         [&] {
             auto fetch = std::make_shared<FSFetchOperation>(
                 std::vector<ck::RecordID>{ck::RecordID("known")}, database_);
             // The block belongs to the operation that the fetch gives out; a strong pointer in it
             // could make the two keep each other alive.
             std::weak_ptr<FSFetchOperation> weak = fetch;
             std::atomic<size_t> fetched{0};
             fetch->operation()->setFetchRecordsCompletionBlock(
                 [&, weak](const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& records,
                           const std::optional<fnd::Error>&) {
                     fetched = records.size();
                     if (auto strong = weak.lock()) {
                         strong->finishOperation();
                     }
                 });
             auto queue = fnd::OperationQueue::make("fetch.handed");
             queue->addOperation(fetch);
             // The block writes to a local variable by reference, so the test must not leave this
             // scope before the queue is done.
             queue->waitUntilAllOperationsAreFinished();
             EXPECT_EQ(fetched.load(), 1u);
             EXPECT_TRUE(fetch->isCustomFinished());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion that fails inside a case leaves that lambda alone; the loop goes on, and
        // the trace above names the case in the failure.
        c.check();
    }
}

// Operations without work are cancelled rather than run, so the error of their cancellation is
// not theirs to report; one with work keeps it.
TEST_P(DatabaseOperationsTest, EmptyOperationsIgnoreTheirErrors) {
    auto emptyFetch = FetchRecordsOperation::make();
    auto emptyModify = ModifyRecordsOperation::make();
    auto fetch = FetchRecordsOperation::make({ck::RecordID("known")});
    auto modify = ModifyRecordsOperation::make({noteRecord("never")});
    EXPECT_TRUE(emptyFetch->isCustomEmpty());
    EXPECT_TRUE(emptyModify->isCustomEmpty());
    for (const auto& operation : std::vector<std::shared_ptr<ck::DatabaseOperation>>{
             emptyFetch, emptyModify, fetch, modify}) {
        // Cancelled before being added, so the two operations with work end with the cancellation
        // error instead of a server answer.
        operation->cancel();
        run(operation);
    }
    EXPECT_FALSE(emptyFetch->fetchCompletionError());
    EXPECT_FALSE(emptyModify->modifyCompletionError());
    ASSERT_TRUE(fetch->fetchCompletionError());
    EXPECT_EQ(fetch->fetchCompletionError()->code, ck::kErrorOperationCancelled);
    ASSERT_TRUE(modify->modifyCompletionError());
    EXPECT_EQ(modify->modifyCompletionError()->code, ck::kErrorOperationCancelled);
    // A fetch asking for fields only is not empty.
    auto keysOnly = FetchRecordsOperation::make();
    // There are no ids here; setting the desired keys is by itself enough for the operation to
    // count as having work.
    keysOnly->setDesiredKeys(std::vector<std::string>{"text"});
    EXPECT_FALSE(keysOnly->isCustomEmpty());
}

// A query that fails on its second page hands over the first page's records with the error.
TEST_P(DatabaseOperationsTest, QueryOfAllRecordsHandsOverWhatItCollectedOnFailure) {
    if (!server_->inProcess()) {
        GTEST_SKIP() << "the failure is armed between two pages through the in-process transport";
    }
    savePages(450);
    // A plain pointer for the hook, which is kept by the server's own transport and needs no share
    // in owning the server.
    auto* server = server_.get();
    server_->transport()->setBeforeCall([server](const std::string& call, int number) {
        // Armed just as the second query is about to go out; armed before the fetch, the fault
        // would hit the first page and nothing would have been collected.
        if (call == "records/query" && number == 2) {
            EXPECT_TRUE(server->armFault(
                R"({"kind":"ck-error","serverErrorCode":"TRY_AGAIN_LATER","retryAfter":3,"call":"records/query"})"));
        }
    });
    CollectedRecords collected;
    ov_fetchAllRecordsOfRecordType(database_, "Page", ck::Predicate(), std::nullopt,
                                   ck::RecordZoneID::defaultZoneID(), collected.handler());
    ASSERT_TRUE(collected.done.wait(30));
    ASSERT_TRUE(collected.error);
    // TRY_AGAIN_LATER reaches the handler as the service-unavailable code.
    EXPECT_EQ(collected.error->code, ck::kErrorServiceUnavailable);
    // Exactly the first page: the failing second one adds no records, and those already collected
    // are not thrown away.
    EXPECT_EQ(collected.records.size(), static_cast<size_t>(ck::kQueryOperationMaximumResults));
    EXPECT_EQ(server_->callsTo("records/query"), 2) << "no page after the failure";
}

// Runs each test of the fixture once per value. The value also becomes the end of the test's name,
// so a new one may contain letters, digits and underscores, but no other signs.
INSTANTIATE_TEST_SUITE_P(Servers, DatabaseOperationsTest, ::testing::Values("process", "sqlite"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orv
