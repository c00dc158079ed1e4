#pragma once

// Each service's schema as numbered steps (migrations/NNNN_name.sql beside the service), written
// in the SQL both back ends share: TEXT, BIGINT, DOUBLE PRECISION, and "{{blob}}" for a blob
// column. Each step runs in a transaction of its own and is recorded in
// schema_migrations(service, version, applied_at).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvc {

class SqlStore;

struct Migration {
    int version;
    std::string name;
    std::string sql;
};

// The store was migrated by a newer program than this one: it must not start on it.
class StoreTooNew : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Migrator {
public:
    explicit Migrator(SqlStore& store) : store_(store) {}

    // Brings `service` to the last of `migrations` (in ascending versions): runs the steps not
    // yet recorded, each with its record in one transaction. Answers how many ran. Throws
    // StoreTooNew when the store records a version past the last one given, SqlError when a
    // step fails (the steps before it stay).
    int migrate(const std::string& service, const std::vector<Migration>& migrations,
                std::int64_t nowSeconds);

    // The highest version recorded for `service` (0 for none).
    int currentVersion(const std::string& service);

private:
    void ensureTable();

    SqlStore& store_;
};

// "{{blob}}" replaced by the back end's blob type.
std::string migrationText(const std::string& sql, const std::string& blobType);

}  // namespace orvc
