#pragma once

// The object store of orvane-cloud, the part of S3 the application uses: PUT, GET, HEAD and
// DELETE of "/<bucket>/<key>" (path-style), signed for "s3" in the header or presigned form.
// A caller reads and writes only keys under its identity id and "/"; a URL the server presigned
// with its own credentials may read any key. Every object is kept sealed under the key its
// writer gave (SSE-C): AES-256-GCM, a random nonce, the bucket and key as associated data; the
// store keeps only a salted HMAC of that key, so a read with another key is refused and the
// server cannot read an object without its writer's key.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "server/common/CloudServer.h"
#include "server/store/BlobStore.h"
#include "server/store/Migrator.h"

namespace orvc {

class SqlStore;
class SqlTransaction;

const std::vector<Migration>& objectsMigrations();

class ObjectService {
public:
    static constexpr std::uint64_t kMaxObjectBytes = CloudServer::kMaxObjectBody;
    static constexpr std::int64_t kMaxPresignSeconds = 604800;

    // Migrates the service's tables; throws StoreTooNew or SqlError.
    ObjectService(SqlStore& store, const ServerClock& clock, const std::filesystem::path& dataDir,
                  std::vector<std::string> buckets, std::string region = "local-1");

    // Registers the buckets' routes and the server's own credentials for presigned reads.
    void registerWith(CloudServer& server);

    // A GET URL for `key` under `baseUrl` ("https://127.0.0.1:PORT") signed with the server's
    // own credentials, good for `expiresSeconds` (1 to 604800). The reader still sends the
    // object's SSE-C headers.
    std::string presignedGetUrl(const std::string& baseUrl, const std::string& bucket,
                                const std::string& key, std::int64_t expiresSeconds) const;

    HttpResponse handle(HttpRequest& request);

    // Whether `bucket` holds `key`, read in the caller's transaction (the other services ask
    // before they name an object in their own rows).
    static bool hasObject(SqlTransaction& tx, const std::string& bucket, const std::string& key);
    // Removes the objects' rows in the caller's transaction and answers their blobs, which the
    // caller removes with removeBlobs once the transaction has committed.
    static std::vector<std::string> removeObjectRows(SqlTransaction& tx, const std::string& bucket,
                                                     const std::vector<std::string>& keys);
    // The keys of `bucket` that start with `prefix`, read in the caller's transaction.
    static std::vector<std::string> keysWithPrefix(SqlTransaction& tx, const std::string& bucket,
                                                   const std::string& prefix);
    void removeBlobs(const std::vector<std::string>& blobIds);

private:
    struct StoredObject;
    HttpResponse put(HttpRequest& request, const std::string& bucket, const std::string& key);
    HttpResponse read(HttpRequest& request, const std::string& bucket, const std::string& key);
    HttpResponse remove(const std::string& bucket, const std::string& key);

    SqlStore& store_;
    const ServerClock& clock_;
    BlobStore blobs_;
    std::vector<std::string> buckets_;
    std::string region_;
    std::string ownAccessKeyId_;
    std::string ownSecret_;
};

}  // namespace orvc
