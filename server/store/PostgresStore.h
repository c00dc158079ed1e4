#pragma once

// SqlStore on PostgreSQL through libpq: a pool of connections, each statement prepared once a
// connection and run with PQexecPrepared (blobs as binary parameters), a transaction
// SERIALIZABLE when it asks to be.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/SqlStore.h"

namespace orvc {

class PostgresConnection;

class PostgresStore final : public SqlStore {
public:
    static constexpr size_t kMaxConnections = 16;

    // `uri`: "postgresql://..." as libpq reads it. Throws SqlError when it cannot connect; the
    // text never repeats the uri (it may hold a password).
    explicit PostgresStore(std::string uri);
    ~PostgresStore() override;

    SqlRows read(std::string_view sql, const SqlParams& params = {}) override;

    std::string backend() const override { return "postgresql"; }
    std::string blobType() const override { return "BYTEA"; }

protected:
    void runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) override;

private:
    std::unique_ptr<PostgresConnection> acquire();
    void release(std::unique_ptr<PostgresConnection> connection);

    std::string uri_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<PostgresConnection>> idle_;
    size_t open_ = 0;
};

}  // namespace orvc
