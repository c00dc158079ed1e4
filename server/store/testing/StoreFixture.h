#pragma once

// A fresh store on each back end for a test: SQLite in a temporary folder, PostgreSQL in a
// schema of its own on the cluster ORVANE_TEST_POSTGRES_URI names (scripts/test starts one).
// Without it the PostgreSQL cases skip, saying so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/store/Digest.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqlStore.h"
#include "server/store/SqliteStore.h"

namespace orvc::testing {

// A temporary folder removed at the end of the test: in memory (/dev/shm) where the system has
// it, so that the stores' flushes to the disk (synchronous=FULL) cost the tests nothing.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::error_code error;
        const std::filesystem::path memory = "/dev/shm";
        const auto root = std::filesystem::is_directory(memory, error) ? memory
                                                                       : std::filesystem::temp_directory_path();
        path_ = root / ("orvc-test-" + hexLower(randomBytes(8)));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string testPostgresUri() {
    const char* uri = std::getenv("ORVANE_TEST_POSTGRES_URI");
    return uri != nullptr ? uri : "";
}

// The uri with a search path of `schema`: the store's tables land there.
inline std::string uriWithSchema(const std::string& uri, const std::string& schema) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") +
           "options=-csearch_path%3D" + schema;
}

// A test's store on one back end ("sqlite" or "postgresql").
class BackendStore {
public:
    explicit BackendStore(const std::string& backend) : backend_(backend) {
        if (backend == "sqlite") {
            uri_ = "sqlite:" + (folder_.path() / "store.db").string();
        } else {
            base_ = testPostgresUri();
            if (base_.empty()) {
                return;
            }
            schema_ = "orvc_test_" + hexLower(randomBytes(6));
            PostgresStore admin(base_);
            admin.transaction([&](SqlTransaction& tx) { tx.execScript("CREATE SCHEMA " + schema_); });
            uri_ = uriWithSchema(base_, schema_);
        }
        store_ = SqlStore::open(uri_, folder_.path());
    }
    ~BackendStore() {
        store_.reset();
        if (!schema_.empty()) {
            PostgresStore admin(base_);
            admin.transaction(
                [&](SqlTransaction& tx) { tx.execScript("DROP SCHEMA " + schema_ + " CASCADE"); });
        }
    }
    BackendStore(const BackendStore&) = delete;
    BackendStore& operator=(const BackendStore&) = delete;

    bool available() const { return store_ != nullptr; }
    SqlStore& store() { return *store_; }
    const std::string& uri() const { return uri_; }
    const std::filesystem::path& folder() const { return folder_.path(); }
    // Opens a second store on the same data (another process's view).
    std::unique_ptr<SqlStore> reopen() const { return SqlStore::open(uri_, folder_.path()); }

private:
    std::string backend_;
    TemporaryFolder folder_;
    std::string base_;
    std::string schema_;
    std::string uri_;
    std::unique_ptr<SqlStore> store_;
};

// A fixture run once per back end: INSTANTIATE it with ::testing::Values("sqlite", "postgresql").
class StoreBackendTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        backend_ = std::make_unique<BackendStore>(GetParam());
        if (!backend_->available()) {
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip "
                            "(scripts/test starts a cluster)";
        }
    }
    void TearDown() override { backend_.reset(); }
    SqlStore& store() { return backend_->store(); }
    BackendStore& backend() { return *backend_; }

private:
    std::unique_ptr<BackendStore> backend_;
};

}  // namespace orvc::testing
