// orvane-cloud's store: 100,000 inserts through SqlStore in one transaction, against the same
// inserts through the back end's own interface (a prepared sqlite3 statement; PQexecPrepared),
// on each back end, in the same run: "ratio" is SqlStore's time over the plain one's (the goal
// is 1.3 or less). PostgreSQL runs on the cluster ORVANE_TEST_POSTGRES_URI names, else skips.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchMain.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

// Both halves of each benchmark loop to this same count, so the ratio compares equal work. Ids run
// from 0 to 99,999 each time, which is why every timed pass needs an empty table.
constexpr int kStoreInserts = 100000;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}


// Returns the seconds for the whole transaction call, not just the loop. The table must already
// exist, and its name is joined into the SQL as it stands, so it has to be a plain identifier;
// only the four values are bound.
double insertThroughStore(orvc::SqlStore& store, const std::string& table) {
    const std::string sql = "INSERT INTO " + table + " (id, name, amount, data) VALUES ($1, $2, $3, $4)";
    const auto start = std::chrono::steady_clock::now();
    store.transaction([&](orvc::SqlTransaction& tx) {
        for (std::int64_t i = 0; i < kStoreInserts; ++i) {
            // The explicit length 5 keeps the blob whole: it starts with a zero byte, so a string
            // built from the pointer alone would be empty.
            tx.exec(sql, {i, std::string("row name"), 1.25 * static_cast<double>(i),
                          orvc::SqlBlob{std::string("\0blob", 5)}});
        }
    });
    return secondsSince(start);
}

void BM_SqliteStoreInserts(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-store-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    std::filesystem::create_directories(folder);
    double storeSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        // Clears the previous iteration's databases, so CREATE TABLE succeeds and the ids don't
        // collide.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        {
            auto store = orvc::SqlStore::open("sqlite:" + (folder / "store.db").string(), folder);
            store->transaction([](orvc::SqlTransaction& tx) {
                tx.execScript("CREATE TABLE bench_rows (id BIGINT PRIMARY KEY, name TEXT, amount "
                              "DOUBLE PRECISION, data BLOB)");
            });
            const double elapsed = insertThroughStore(*store, "bench_rows");
            storeSeconds += elapsed;
            // Only the store's inserts become the reported time; the plain half counts solely
            // towards the ratio.
            state.SetIterationTime(elapsed);
        }
        sqlite3* db = nullptr;
        sqlite3_open((folder / "plain.db").c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE bench_rows "
                     "(id BIGINT PRIMARY KEY, name TEXT, amount DOUBLE PRECISION, data BLOB)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // The clock covers BEGIN, the prepare and COMMIT, but not the opening of the database or
        // its table's creation.
        const auto start = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO bench_rows (id, name, amount, data) VALUES (?1, ?2, ?3, ?4)",
                           -1, &insert, nullptr);
        for (std::int64_t i = 0; i < kStoreInserts; ++i) {
            sqlite3_bind_int64(insert, 1, i);
            // SQLITE_STATIC lets SQLite use the literal without copying it, which holds because
            // literals outlive the statement.
            sqlite3_bind_text(insert, 2, "row name", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, 1.25 * static_cast<double>(i));
            sqlite3_bind_blob(insert, 4, "\0blob", 5, SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before it can be bound again.
            sqlite3_reset(insert);
        }
        // sqlite3_close refuses to close a connection that still has an unfinalized statement.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        plainSeconds += secondsSince(start);
        sqlite3_close(db);
    }
    // Divides totals over all iterations, so 0.6 s against 0.5 s gives 1.2; a zero plain time
    // gives 0.
    state.counters["ratio"] = plainSeconds > 0 ? storeSeconds / plainSeconds : 0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SqliteStoreInserts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostgresStoreInserts(benchmark::State& state) {
    const char* uri = std::getenv("ORVANE_TEST_POSTGRES_URI");
    if (uri == nullptr) {
        state.SkipWithError("ORVANE_TEST_POSTGRES_URI is not set (scripts/test-postgres starts a cluster)");
        // Once the run is marked as skipped, this loop's body executes zero times.
        for (auto _ : state) {
        }
        return;
    }
    // The random suffix keeps runs that share a cluster off each other's tables.
    const std::string table = "bench_rows_" + orvc::hexLower(orvc::randomBytes(4));
    const std::string create = "CREATE TABLE " + table +
                               " (id BIGINT PRIMARY KEY, name TEXT, amount DOUBLE PRECISION, data BYTEA)";
    auto store = orvc::SqlStore::open(uri, {});
    PGconn* plain = PQconnectdb(uri);
    double storeSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        store->transaction([&](orvc::SqlTransaction& tx) {
            tx.execScript("DROP TABLE IF EXISTS " + table + "; " + create);
        });
        const double elapsed = insertThroughStore(*store, table);
        storeSeconds += elapsed;
        state.SetIterationTime(elapsed);

        // Both halves use the same table name, so it is recreated here to remove the ids the store
        // just inserted.
        PQclear(PQexec(plain, ("DROP TABLE IF EXISTS " + table + "; " + create).c_str()));
        const auto start = std::chrono::steady_clock::now();
        PQclear(PQexec(plain, "BEGIN"));
        // The order must follow $1 to $4.
        const Oid types[] = {20, 25, 701, 17};
        PQclear(PQprepare(plain, "bench_insert",
                          ("INSERT INTO " + table + " (id, name, amount, data) VALUES ($1, $2, $3, $4)").c_str(),
                          4, types));
        for (std::int64_t i = 0; i < kStoreInserts; ++i) {
            const std::string id = std::to_string(i);
            // Six decimals lose nothing here, as amounts are multiples of 0.25: i = 3 gives
            // "3.750000".
            const std::string amount = std::to_string(1.25 * static_cast<double>(i));
            const char* values[] = {id.c_str(), "row name", amount.c_str(), "\0blob"};
            // libpq ignores lengths for text parameters; only the blob, sent as binary, needs its
            // 5.
            const int lengths[] = {0, 0, 0, 5};
            const int formats[] = {0, 0, 0, 1};
            PQclear(PQexecPrepared(plain, "bench_insert", 4, values, lengths, formats, 0));
        }
        PQclear(PQexec(plain, "COMMIT"));
        // A prepared statement lasts as long as its session, so the name must be freed before
        // another iteration can prepare it.
        PQclear(PQexec(plain, "DEALLOCATE bench_insert"));
        plainSeconds += secondsSince(start);
    }
    PQclear(PQexec(plain, ("DROP TABLE IF EXISTS " + table).c_str()));
    PQfinish(plain);
    state.counters["ratio"] = plainSeconds > 0 ? storeSeconds / plainSeconds : 0;
}
BENCHMARK(BM_PostgresStoreInserts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(server_store_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
