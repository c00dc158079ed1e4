// The cloud database client end to end: 10,000 records saved in batches of 400 through
// ModifyRecordsOperation and read back by a paged query (200 a page, through its cursors), all
// through the server's private-database handler in process over a SQLite store. The floor, in
// the same run: plain SQLite inserting the same rows in transactions of 400 into a table of the
// same shape and selecting them back in one statement. "ratio" is the client's time over the
// floor's (the goal is 3 or less).

#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

// Times one set of rows over two paths and reports how they compare. makeRows builds the rows
// once, and in each iteration throughClient sends them through the client and the in-process
// service, then throughSQLite writes and reads them in a plain database. The client's store is
// closed before the plain path starts, so the two do not run at the same time. Both return the
// number of rows they read back, and throughClient also splits its time into saving and querying.
// The benchmark adds up wall and processor seconds per path and turns the sums into averages and
// ratios.
constexpr int kRecords = 10000;
// Both paths cut the rows by this number, so each commits 10,000 / 400 = 25 groups. Changing it
// for one path alone would make the ratio compare different numbers of commits.
constexpr int kBatch = 400;
constexpr const char* kContainer = "iCloud.bench.ck";
constexpr const char* kApiToken = "bench-api-token";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the whole process (the client's operations and the handler run on
// worker threads), which a loaded machine's disk waits do not inflate.
double processSeconds() {
    // CLOCK_PROCESS_CPUTIME_ID sums the time of all threads, so a difference of two readings can
    // be larger than the wall time between them when several threads work at once.
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One row as both sides hold it: a journal entry's record.
struct Row {
    // makeRows fills the fields by position, so their order matters: swapping the two leading
    // strings would still compile but put the profile in the name.
    std::string name;
    std::string profileID;
    int64_t action;
    double actionDate;
    std::string object;
};

// Names run from item-100000 to item-109999, so they are unique, as the plain table's primary key
// needs, and their text order is their numeric order. The profile is the same in every row, which
// lets one query match them all. Row 27, for example, gets action 1 + 27 % 3 = 1 and an object of
// 160 times 'b'.
std::vector<Row> makeRows() {
    std::vector<Row> rows;
    rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        rows.push_back({"OrvaneSync.7._u._u.item-" + std::to_string(100000 + i), "7._u", 1 + i % 3,
                        1700000000.0 + i, std::string(160, static_cast<char>('a' + i % 26))});
    }
    return rows;
}

// The client: batches of 400 saved, then the query read page by page. Answers the records read;
// adds the two phases' times to `saveSeconds` and `querySeconds`.
size_t throughClient(ck::Database& database, const std::vector<Row>& rows, double& saveSeconds,
                     double& querySeconds) {
    const auto saveStart = std::chrono::steady_clock::now();
    for (int start = 0; start < kRecords; start += kBatch) {
        std::vector<std::shared_ptr<ck::Record>> batch;
        // The second bound covers a total that is no multiple of the batch size: with 1,000 rows
        // the third batch would start at 800 and stop after 200.
        for (int i = start; i < start + kBatch && i < kRecords; ++i) {
            auto record = std::make_shared<ck::Record>("OrvaneSync", ck::RecordID(rows[i].name));
            record->setObject("profileID", ck::RecordValue(rows[i].profileID));
            record->setObject("action", ck::RecordValue(rows[i].action));
            record->setObject("actionDate", ck::RecordValue(rows[i].actionDate));
            record->setObject("object", ck::RecordValue(fnd::Data::fromString(rows[i].object)));
            batch.push_back(record);
        }
        auto operation = ck::ModifyRecordsOperation::make(std::move(batch));
        // The completion block writes this local through a reference, so it is read only after
        // waitUntilFinished has returned.
        bool failed = false;
        operation->setModifyRecordsCompletionBlock(
            [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                failed = error.has_value();
            });
        database.addOperation(operation);
        operation->waitUntilFinished();
        if (failed) {
            // Leaving here skips the query and adds nothing to either phase's total; 0 is also a
            // count that cannot pass for a full read.
            return 0;
        }
    }
    saveSeconds += secondsSince(saveStart);
    const auto queryStart = std::chrono::steady_clock::now();
    auto query = std::make_shared<ck::Query>(
        "OrvaneSync", *ck::Predicate::predicateWithFormat(
                          "%K == %@", {std::string("profileID"), std::string("7._u")}));
    size_t read = 0;
    auto operation = std::make_shared<ck::QueryOperation>(query);
    // Each page needs an operation of its own: the first is made from the query, later ones from
    // the cursor the previous page handed over. `next` starts out null in every round, so a page
    // that ends without a cursor ends the loop. The block ignores its error argument, so a query
    // cut short shows only as a smaller count.
    while (operation) {
        std::shared_ptr<ck::QueryCursor> next;
        operation->setRecordFetchedBlock([&](std::shared_ptr<ck::Record> record) {
            // The comparison adds 1 or 0, so a record that comes back without its object is not
            // counted as read.
            read += record->objectForKey("object") != nullptr;
        });
        operation->setQueryCompletionBlock(
            [&](std::shared_ptr<ck::QueryCursor> cursor, const std::optional<fnd::Error>&) {
                next = cursor;
            });
        database.addOperation(operation);
        operation->waitUntilFinished();
        operation = next ? std::make_shared<ck::QueryOperation>(next) : nullptr;
    }
    querySeconds += secondsSince(queryStart);
    return read;
}

// The floor: the same rows into plain SQLite (the store's settings), then selected back.
size_t throughSQLite(const std::filesystem::path& file, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // In WAL mode with synchronous=FULL SQLite syncs the log at each commit, so the floor pays for
    // durable commits too. A weaker setting would make it faster and raise the ratio without any
    // change in the client.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE records (zone "
                 "TEXT, name TEXT, type TEXT, profile TEXT, action INTEGER, action_date REAL, "
                 "object BLOB, tag TEXT, modified INTEGER, PRIMARY KEY (zone, name))",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records VALUES ('_defaultZone', ?1, 'OrvaneSync', ?2, ?3, ?4, "
                       "?5, ?6, ?7)",
                       -1, &insert, nullptr);
    for (int start = 0; start < kRecords; start += kBatch) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = start; i < start + kBatch && i < kRecords; ++i) {
            // SQLITE_STATIC tells SQLite not to copy the bytes. That holds here because `rows` is
            // constant and outlives every step of the statement.
            sqlite3_bind_text(insert, 1, rows[i].name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, rows[i].profileID.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, rows[i].action);
            sqlite3_bind_double(insert, 4, rows[i].actionDate);
            sqlite3_bind_blob(insert, 5, rows[i].object.data(),
                              static_cast<int>(rows[i].object.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, "tag", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 7, i);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before it can be bound again. Old
            // bindings survive the reset, but the next row overwrites all seven.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, profile, action, action_date, object FROM records WHERE type "
                       "= 'OrvaneSync' AND profile = ?1 ORDER BY name",
                       -1, &select, nullptr);
    sqlite3_bind_text(select, 1, "7._u", -1, SQLITE_STATIC);
    size_t read = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        // Result columns count from 0, so 4 is the object, the fifth one selected; a row with an
        // empty object adds nothing.
        read += sqlite3_column_bytes(select, 4) > 0;
    }
    // Statements are finalized before the connection closes, since sqlite3_close refuses with
    // SQLITE_BUSY while one is still open.
    sqlite3_finalize(select);
    sqlite3_close(db);
    return read;
}

void BM_CloudKitSaveAndQuery(benchmark::State& state) {
    const auto rows = makeRows();
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-ck-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    double clientSeconds = 0;
    double floorSeconds = 0;
    double saveSeconds = 0;
    double querySeconds = 0;
    double clientCpu = 0;
    double floorCpu = 0;
    size_t read = 0;
    for (auto _ : state) {
        // Every iteration begins without the files of the last one. Otherwise the plain path would
        // meet its old table, and its inserts would collide on the primary key.
        std::filesystem::remove_all(folder);
        {
            // The inner block destroys its locals in reverse order: the database and container go
            // before the service they were built on, and the service before the store it was given
            // by reference.
            auto store = orvc::SqlStore::open("sqlite:" + (folder / "store.db").string(), folder);
            orvc::ClouddbService service(*store, {kContainer, kApiToken, folder});
            auto container = ck::testing::makeInProcessContainer(
                service, std::make_shared<ck::testing::InProcessTransport>(service),
                folder / "client", "bench", kContainer, kApiToken);
            auto database = container->privateCloudDatabase();
            // The clocks start after the store, service and container exist, so opening them is
            // not part of the client's time. The plain path, in contrast, is timed with its open
            // and table creation included.
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = processSeconds();
            read = throughClient(*database, rows, saveSeconds, querySeconds);
            clientCpu += processSeconds() - cpuStart;
            const double elapsed = secondsSince(start);
            clientSeconds += elapsed;
            state.SetIterationTime(elapsed);
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        benchmark::DoNotOptimize(throughSQLite(folder / "plain.db", rows));
        floorCpu += processSeconds() - cpuStart;
        floorSeconds += secondsSince(start);
    }
    std::filesystem::remove_all(folder);
    if (read != static_cast<size_t>(kRecords)) {
        state.SkipWithError("the query did not read back every record");
        return;
    }
    state.counters["records"] = static_cast<double>(read);
    state.counters["client_s"] = clientSeconds / static_cast<double>(state.iterations());
    state.counters["save_s"] = saveSeconds / static_cast<double>(state.iterations());
    state.counters["query_s"] = querySeconds / static_cast<double>(state.iterations());
    state.counters["sqlite_s"] = floorSeconds / static_cast<double>(state.iterations());
    // Both sums cover the same iterations, so their quotient equals that of the averages: 6 s
    // against 3 s over three iterations gives 2. A floor of zero yields 0 instead of a division by
    // zero.
    state.counters["ratio"] = floorSeconds > 0 ? clientSeconds / floorSeconds : 0;
    state.counters["client_cpu_s"] = clientCpu / static_cast<double>(state.iterations());
    state.counters["sqlite_cpu_s"] = floorCpu / static_cast<double>(state.iterations());
    state.counters["cpu_ratio"] = floorCpu > 0 ? clientCpu / floorCpu : 0;
}
BENCHMARK(BM_CloudKitSaveAndQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(cloudkit_query_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
