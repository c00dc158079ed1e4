#include "server/store/Migrator.h"

#include "server/store/SqlStore.h"

namespace orvc {

std::string migrationText(const std::string& sql, const std::string& blobType) {
    static const std::string kBlobMark = "{{blob}}";
    std::string out = sql;
    for (size_t at = out.find(kBlobMark); at != std::string::npos;
         at = out.find(kBlobMark, at + blobType.size())) {
        out.replace(at, kBlobMark.size(), blobType);
    }
    return out;
}

void Migrator::ensureTable() {
    store_.transaction([](SqlTransaction& tx) {
        tx.execScript(
            "CREATE TABLE IF NOT EXISTS schema_migrations ("
            "service TEXT NOT NULL, version BIGINT NOT NULL, applied_at BIGINT NOT NULL, "
            "PRIMARY KEY (service, version))");
    });
}

int Migrator::currentVersion(const std::string& service) {
    ensureTable();
    std::int64_t version = 0;
    store_.transaction([&](SqlTransaction& tx) {
        const auto rows = tx.query(
            "SELECT COALESCE(MAX(version), 0) FROM schema_migrations WHERE service = $1",
            {service});
        version = rows.empty() ? 0 : sqlInt(rows[0][0]);
    });
    return static_cast<int>(version);
}

int Migrator::migrate(const std::string& service, const std::vector<Migration>& migrations,
                      std::int64_t nowSeconds) {
    const int current = currentVersion(service);
    const int last = migrations.empty() ? 0 : migrations.back().version;
    if (current > last) {
        throw StoreTooNew("the store's " + service + " schema is version " +
                          std::to_string(current) + ", newer than this program's " +
                          std::to_string(last));
    }
    int ran = 0;
    for (const Migration& migration : migrations) {
        if (migration.version <= current) {
            continue;
        }
        bool applied = false;
        store_.transaction([&](SqlTransaction& tx) {
            applied = false;
            // Servers starting on one store at once take the steps one after the other: on
            // PostgreSQL the record table's lock (which plain reads of it do not wait for) is
            // held to the step's commit, so a second server reads the first's record below
            // instead of running the step again on a schema it already changed. SQLite's
            // writers run one at a time anyway.
            if (store_.backend() == "postgresql")
                tx.exec("LOCK TABLE schema_migrations IN SHARE ROW EXCLUSIVE MODE");
            // Another server on the same store may have run it meanwhile.
            if (!tx.query("SELECT 1 FROM schema_migrations WHERE service = $1 AND version = $2",
                          {service, static_cast<std::int64_t>(migration.version)})
                     .empty()) {
                return;
            }
            tx.execScript(migrationText(migration.sql, store_.blobType()));
            tx.exec("INSERT INTO schema_migrations (service, version, applied_at) "
                    "VALUES ($1, $2, $3)",
                    {service, static_cast<std::int64_t>(migration.version), nowSeconds});
            applied = true;
        });
        ran += applied ? 1 : 0;
    }
    return ran;
}

}  // namespace orvc
