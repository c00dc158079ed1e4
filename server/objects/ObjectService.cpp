/*
 * Stores, serves and deletes whole S3 objects, keeping a row per object in SQL and its bytes in a
 * blob sealed under a key the client sends with the request. handle checks the query, key and
 * caller, then passes the request to put, read or remove. These share one order: a blob is written
 * before the row that names it and removed only after the row has stopped naming it. The row holds
 * a salted digest of the customer key, not the key, and read tests the sent key against it. URLs
 * from presignedGetUrl are signed with the credential that registerWith gives to the server.
 */
#include "server/objects/ObjectService.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <limits>
#include <optional>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/objects/AwsChunked.h"
#include "server/store/Digest.h"
#include "server/store/Sealing.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace object_service_detail {

constexpr const char* kBlobService = "objects";
constexpr const char* kSseAlgorithm = "x-amz-server-side-encryption-customer-algorithm";
constexpr const char* kSseKey = "x-amz-server-side-encryption-customer-key";
constexpr const char* kSseKeyMd5 = "x-amz-server-side-encryption-customer-key-MD5";
constexpr const char* kStreamingTrailer = "STREAMING-UNSIGNED-PAYLOAD-TRAILER";
constexpr size_t kMaxKeyBytes = 1024;
// Counts the names and values of the kept headers together.
constexpr size_t kMaxMetadataBytes = 2048;
constexpr size_t kSaltBytes = 16;
// Headers kept with an object and answered on HEAD and GET besides x-amz-meta-*.
constexpr const char* kKeptHeaders[] = {"type", "platform", "app_version"};

HttpResponse s3Error(int status, const std::string& code, const std::string& message) {
    return errorReply(ErrorShape::S3Xml, status, code, message);
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// `seconds` since 1970 in UTC, written by strftime's `format`.
std::string utcText(std::int64_t seconds, const char* format) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&time, &tm);
    // Room for both formats below: the longer one, the HTTP date, takes 29 characters and the
    // terminator.
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// Second 0 is "Thu, 01 Jan 1970 00:00:00 GMT" in this format and "19700101T000000Z" in the next.
constexpr const char* kHttpDate = "%a, %d %b %Y %H:%M:%S GMT";
constexpr const char* kAmzDate = "%Y%m%dT%H%M%SZ";

// Each random byte picks a character by its remainder. The alphabets passed in this file have 32
// and 64 characters, which divide 256 evenly, so every character is equally likely; a length that
// does not divide 256 would favour the first characters, and an empty alphabet would divide by
// zero.
std::string randomText(size_t length, std::string_view alphabet) {
    const std::string bytes = randomBytes(length);
    std::string out;
    for (unsigned char c : bytes) out.push_back(alphabet[c % alphabet.size()]);
    return out;
}

// The customer key of a request's SSE-C headers.
struct CustomerKey {
    std::string key;         // 32 bytes
    std::string md5Base64;   // as sent
};

// Reads the SSE-C headers: nothing and no error when none is sent; nothing and `error` when
// they are incomplete or not valid.
std::optional<CustomerKey> readCustomerKey(const HttpRequest& request,
                                           std::optional<HttpResponse>& error) {
    const bool algorithm = request.hasHeader(kSseAlgorithm);
    const bool key = request.hasHeader(kSseKey);
    const bool keyMd5 = request.hasHeader(kSseKeyMd5);
    // Leaving `error` unset lets the caller decide what a request without a key means: put refuses
    // it at once, read only after it has found the object.
    if (!algorithm && !key && !keyMd5) return std::nullopt;
    if (!algorithm || !key || !keyMd5) {
        error = s3Error(400, "InvalidRequest",
                        "Requests specifying Server Side Encryption with Customer provided keys "
                        "must provide the algorithm, the key and the key's MD5.");
        return std::nullopt;
    }
    if (request.header(kSseAlgorithm) != "AES256") {
        error = s3Error(400, "InvalidArgument",
                        "The encryption algorithm must be AES256 for customer provided keys.");
        return std::nullopt;
    }
    const auto decoded = base64Decode(request.header(kSseKey));
    // The length is that of the decoded key, so a well-formed base64 text of a shorter or longer
    // key is refused here and never reaches the sealing.
    if (!decoded || decoded->size() != kSealKeyBytes) {
        error = s3Error(400, "InvalidArgument",
                        "The secret key was invalid for the specified algorithm.");
        return std::nullopt;
    }
    const std::string givenMd5 = request.header(kSseKeyMd5);
    // The MD5 is taken over the decoded key bytes, not over their base64 text, and shows whether
    // the key arrived as the client meant it.
    if (!constantTimeEquals(base64Encode(md5(*decoded)), givenMd5)) {
        error = s3Error(400, "InvalidArgument",
                        "The calculated MD5 hash of the key did not match the hash that was "
                        "provided.");
        return std::nullopt;
    }
    return CustomerKey{*decoded, givenMd5};
}

// The bytes a PUT carries: decoded from aws-chunked, checked against a sent checksum, within
// the limit; `error` otherwise.
std::optional<std::string> readPayload(HttpRequest& request, std::optional<HttpResponse>& error) {
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> checksums;
    // Either header marks the body as chunked. Content-Encoding is searched rather than compared
    // because it may list several encodings, as in "aws-chunked,gzip".
    const bool chunked = request.header("X-Amz-Content-Sha256") == kStreamingTrailer ||
                         lowerCase(request.header("Content-Encoding")).find("aws-chunked") !=
                             std::string::npos;
    if (chunked) {
        auto decoded = decodeAwsChunked(request.body);
        if (!decoded) {
            error = s3Error(400, "IncompleteBody", "The aws-chunked body is not whole.");
            return std::nullopt;
        }
        // The declared length is optional. It is compared as text with the decoded size, so "5"
        // fits five bytes and "05" does not.
        const std::string declared = request.header("X-Amz-Decoded-Content-Length");
        if (!declared.empty() && declared != std::to_string(decoded->bytes.size())) {
            error = s3Error(400, "IncompleteBody",
                            "The body does not hold X-Amz-Decoded-Content-Length bytes.");
            return std::nullopt;
        }
        // Every trailer is taken for a checksum, so one with an unrelated name ends in the "not
        // supported" reply below.
        for (auto& [name, value] : decoded->trailers) checksums.emplace_back(name, value);
        bytes = std::move(decoded->bytes);
    } else {
        bytes = std::move(request.body);
    }
    // A moved-from string has no specified content; clearing makes the body empty on both paths.
    // The payload can thus be read only once per request.
    request.body.clear();
    for (const auto& [name, value] : request.headers) {
        const std::string lower = lowerCase(name);
        // x-amz-checksum-algorithm names an algorithm and carries no digest, so there is nothing
        // in it to compare.
        if (lower.rfind("x-amz-checksum-", 0) == 0 && lower != "x-amz-checksum-algorithm") {
            checksums.emplace_back(lower, value);
        }
    }
    // The limit applies to the decoded bytes, without the chunk framing, and is tested before any
    // checksum is computed over them.
    if (bytes.size() > ObjectService::kMaxObjectBytes) {
        error = s3Error(400, "EntityTooLarge",
                        "Your proposed upload exceeds the maximum allowed object size.");
        return std::nullopt;
    }
    // Checksums from trailers and from headers are treated alike, and each one sent must match; a
    // single failure refuses the whole upload.
    for (const auto& [name, value] : checksums) {
        const auto matches = trailerChecksumMatches(name, value, bytes);
        if (!matches) {
            error = s3Error(400, "InvalidRequest", "The checksum algorithm is not supported.");
            return std::nullopt;
        }
        if (!*matches) {
            error = s3Error(400, "BadDigest",
                            "The " + name + " you specified did not match the calculated checksum.");
            return std::nullopt;
        }
    }
    if (request.hasHeader("Content-MD5")) {
        const auto sent = base64Decode(request.header("Content-MD5"));
        // An MD5 has 16 bytes. Text that cannot be one gets InvalidDigest, while a proper digest
        // of other bytes gets BadDigest below.
        if (!sent || sent->size() != 16) {
            error = s3Error(400, "InvalidDigest", "The Content-MD5 you specified is not valid.");
            return std::nullopt;
        }
        if (*sent != md5(bytes)) {
            error = s3Error(400, "BadDigest",
                            "The Content-MD5 you specified did not match what was received.");
            return std::nullopt;
        }
    }
    return bytes;
}

// Binds sealed bytes to the object's name: put seals with this text and read must give the same
// text to open them, so a blob attached to another bucket or key does not open. Changing the
// format would make the blobs already stored unreadable.
std::string associatedData(const std::string& bucket, const std::string& key) {
    return bucket + "/" + key;
}

}  // namespace object_service_detail

namespace osd = object_service_detail;

// The part of an object's row that put writes and read loads. read fills it by position, so the
// order of these fields must stay in step with the initializer there.
struct ObjectService::StoredObject {
    // New and random for each write, so replacing an object never overwrites the bytes that the
    // current row names.
    std::string blobId;
    // Length of the plain bytes, before sealing.
    std::int64_t size = 0;
    // Stored with its quotes, ready to be sent as the header value.
    std::string etag;
    std::string contentType;
    std::string metadata;  // JSON object of kept headers
    // Drawn anew for each write, so the same customer key gives a different digest on every
    // object.
    std::string salt;
    // HMAC-SHA256 of the customer key under the salt; it lets a wrong key be recognised without
    // opening the blob.
    std::string keyDigest;
    std::int64_t modifiedAt = 0;
};

ObjectService::ObjectService(SqlStore& store, const ServerClock& clock,
                             const std::filesystem::path& dataDir,
                             std::vector<std::string> buckets, std::string region)
    : store_(store),
      clock_(clock),
      blobs_(dataDir),
      buckets_(std::move(buckets)),
      region_(std::move(region)) {
    // The table must exist before any other method runs a statement on it, so the migrations run
    // in the constructor.
    Migrator(store_).migrate("objects", objectsMigrations(), clock_.nowSeconds());
    // Made at each start and never written down: URLs presigned before a restart end with it.
    ownAccessKeyId_ = "AKIA" + osd::randomText(16, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    ownSecret_ = osd::randomText(
        40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

// The handlers hold `this`, so the service must outlive the server's use of them.
void ObjectService::registerWith(CloudServer& server) {
    IssuedCredential own;
    own.secretKey = ownSecret_;
    // The credential does not run out by the clock; how long a URL lasts is set by the
    // X-Amz-Expires signed into it.
    own.expiresAt = std::numeric_limits<std::int64_t>::max();
    server.setOwnCredential(ownAccessKeyId_, own);
    const RouteSpec spec{"objects", "objects", ErrorShape::S3Xml, "s3"};
    for (const std::string& bucket : buckets_) {
        for (const char* method : {"PUT", "GET", "DELETE"}) {
            server.addRoute(method, "/" + bucket + "/*", spec,
                            [this](HttpRequest& request) { return handle(request); });
        }
    }
    server.setServiceFaultReply("objects", [](const std::string& errorJson) {
        // Parsing without exceptions turns malformed text into a value that is not an object,
        // which gives the plain 500. Absent fields take their defaults: {"status":503} answers 503
        // with "InternalError" and "injected".
        const auto error = nlohmann::json::parse(errorJson, nullptr, false);
        if (!error.is_object()) return osd::s3Error(500, "InternalError", "injected");
        return osd::s3Error(error.value("status", 500), error.value("code", "InternalError"),
                            error.value("message", "injected"));
    });
}

// Builds a SigV4 query-signed GET URL. The path and query that are signed are the same strings
// that go into the URL, and the signature is appended last because it is computed over the rest.
std::string ObjectService::presignedGetUrl(const std::string& baseUrl, const std::string& bucket,
                                           const std::string& key,
                                           std::int64_t expiresSeconds) const {
    if (expiresSeconds < 1 || expiresSeconds > kMaxPresignSeconds) {
        throw std::invalid_argument("a presigned URL lasts 1 to 604800 seconds");
    }
    // The clock is read once, since the timestamp and the day in the scope must agree even around
    // midnight.
    const std::int64_t now = clock_.nowSeconds();
    const std::string date = osd::utcText(now, osd::kAmzDate);
    // A date of "20240102T030405Z" gives the day "20240102", which starts the scope and also the
    // signing key below.
    const std::string scope = date.substr(0, 8) + "/" + region_ + "/s3/aws4_request";
    const std::string rawPath = "/" + bucket + "/" + percentEncode(key, true);
    const std::string rawQuery =
        "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" +
        percentEncode(ownAccessKeyId_ + "/" + scope, false) + "&X-Amz-Date=" + date +
        "&X-Amz-Expires=" + std::to_string(expiresSeconds) + "&X-Amz-SignedHeaders=host";
    const auto schemeEnd = baseUrl.find("://");
    // Everything after "://" is signed as the host, so baseUrl must hold only scheme, host and
    // port. A path or a trailing slash would become part of the host and the signature would not
    // fit the request.
    const std::string host = schemeEnd == std::string::npos ? baseUrl : baseUrl.substr(schemeEnd + 3);
    // The order is fixed by SigV4: method, path, query, headers, an empty line, the signed header
    // names, then the payload hash, which for a presigned URL is the literal UNSIGNED-PAYLOAD.
    const std::string canonical = "GET\n" + sigV4CanonicalPath(rawPath, true) + "\n" +
                                  sigV4CanonicalQuery(rawQuery, true) + "\nhost:" + host +
                                  "\n\nhost\nUNSIGNED-PAYLOAD";
    const std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" +
                               hexLower(sha256(canonical));
    // The key is derived step by step from day, region, service and terminator, in the order the
    // scope lists them; another order gives another signature.
    std::string signingKey = hmacSha256("AWS4" + ownSecret_, date.substr(0, 8));
    for (const std::string& part : {region_, std::string("s3"), std::string("aws4_request")}) {
        signingKey = hmacSha256(signingKey, part);
    }
    return baseUrl + rawPath + "?" + rawQuery +
           "&X-Amz-Signature=" + hexLower(hmacSha256(signingKey, toSign));
}

// Looks only at the row, within the caller's transaction; it does not check that the blob can be
// read.
bool ObjectService::hasObject(SqlTransaction& tx, const std::string& bucket,
                              const std::string& key) {
    return !tx.query("SELECT 1 FROM objects WHERE bucket = $1 AND object_key = $2", {bucket, key})
                .empty();
}

// Deletes the rows and returns the blob ids they named, leaving the blobs in place. The caller
// gives the ids to removeBlobs once the transaction has committed; removing blobs earlier would
// leave rows without bytes if it rolled back. Unknown keys are skipped and a repeated key finds no
// row the second time, so the result can be shorter than `keys`.
std::vector<std::string> ObjectService::removeObjectRows(SqlTransaction& tx,
                                                       const std::string& bucket,
                                                       const std::vector<std::string>& keys) {
    std::vector<std::string> blobIds;
    for (const std::string& key : keys) {
        const SqlRows rows = tx.query(
            "SELECT blob_id FROM objects WHERE bucket = $1 AND object_key = $2", {bucket, key});
        if (rows.empty()) continue;
        blobIds.push_back(sqlText(rows[0][0]));
        tx.exec("DELETE FROM objects WHERE bucket = $1 AND object_key = $2", {bucket, key});
    }
    return blobIds;
}

// The keys come in no set order. An empty prefix matches every key of the bucket.
std::vector<std::string> ObjectService::keysWithPrefix(SqlTransaction& tx,
                                                       const std::string& bucket,
                                                       const std::string& prefix) {
    // substr rather than LIKE: a prefix is data, and LIKE would read its "%" and "_".
    const SqlRows rows = tx.query(
        "SELECT object_key FROM objects WHERE bucket = $1 AND substr(object_key, 1, length($2)) = $2",
        {bucket, prefix});
    std::vector<std::string> keys;
    for (const SqlRow& row : rows) keys.push_back(sqlText(row[0]));
    return keys;
}

// Meant for ids whose rows are already gone for good, since a removed blob cannot be brought back
// by a rollback.
void ObjectService::removeBlobs(const std::vector<std::string>& blobIds) {
    for (const std::string& blobId : blobIds) blobs_.remove(osd::kBlobService, blobId);
}

HttpResponse ObjectService::handle(HttpRequest& request) {
    // The route is "/<bucket>/*": the bucket is the path's first part.
    const size_t slash = request.path.find('/', 1);
    // For "/b/x/y" the slash is at 2, which gives bucket "b" and key "x/y". Without a second slash
    // the count is larger than the path, substr stops at its end, and the key is empty.
    const std::string bucket = request.path.substr(1, slash - 1);
    const std::string key = slash == std::string::npos ? "" : request.path.substr(slash + 1);
    for (const auto& [name, value] : parseQuery(request.rawQuery)) {
        // X-Amz-* parameters belong to presigned requests and x-id only names the operation.
        // Anything else, such as "uploads", asks for a different operation and is refused, because
        // ignoring it would run a plain read, write or delete instead.
        if (name.rfind("X-Amz-", 0) != 0 && name != "x-id") {
            return osd::s3Error(501, "NotImplemented",
                                "Only whole objects are written, read and deleted here.");
        }
    }
    if (key.empty()) {
        return osd::s3Error(501, "NotImplemented", "Buckets are not listed here.");
    }
    if (key.size() > osd::kMaxKeyBytes) {
        return osd::s3Error(400, "KeyTooLongError", "Your key is too long.");
    }
    const bool reading = request.method == "GET" || request.method == "HEAD";
    // The slash is part of the comparison: identity "u1" owns "u1/a" but not "u12/a". An empty
    // identity is ruled out first, as its prefix would be just "/".
    const bool ownKey = !request.caller.identityId.empty() &&
                        key.rfind(request.caller.identityId + "/", 0) == 0;
    // A caller marked as server may read outside its own prefix but not write or delete there.
    if (!ownKey && !(request.caller.server && reading)) {
        return osd::s3Error(403, "AccessDenied", "Access Denied");
    }
    if (request.method == "PUT") return put(request, bucket, key);
    if (reading) return read(request, bucket, key);
    // Whatever is not PUT, GET or HEAD is deleted here. This relies on registerWith routing no
    // other method, so a new route needs its own branch above.
    return remove(bucket, key);
}

HttpResponse ObjectService::put(HttpRequest& request, const std::string& bucket,
                                const std::string& key) {
    if (request.hasHeader("x-amz-copy-source")) {
        return osd::s3Error(501, "NotImplemented", "Objects are not copied here.");
    }
    // Separates "no key sent" from "bad key sent": both return nothing, but only the second sets
    // `error`.
    std::optional<HttpResponse> error;
    const auto customer = osd::readCustomerKey(request, error);
    if (error) return *error;
    if (!customer) {
        return osd::s3Error(400, "InvalidRequest",
                            "Objects here are written with a customer provided key (SSE-C).");
    }
    nlohmann::json metadata = nlohmann::json::object();
    size_t metadataBytes = 0;
    for (const auto& [name, value] : request.headers) {
        const std::string lower = osd::lowerCase(name);
        bool kept = lower.rfind("x-amz-meta-", 0) == 0;
        for (const char* header : osd::kKeptHeaders) kept = kept || lower == header;
        if (!kept) continue;
        // If two headers share a lower-case name the last value is kept, though both count towards
        // the limit. "x-amz-meta-a" with "hello" counts 12 + 5 = 17 bytes.
        metadata[lower] = value;
        metadataBytes += lower.size() + value.size();
    }
    if (metadataBytes > osd::kMaxMetadataBytes) {
        return osd::s3Error(400, "MetadataTooLarge",
                            "Your metadata headers exceed the maximum allowed metadata size.");
    }
    auto payload = osd::readPayload(request, error);
    if (error) return *error;

    StoredObject object;
    object.blobId = hexLower(randomBytes(16));
    // Taken while the plain payload is still held, because it is released before the row is
    // written.
    object.size = static_cast<std::int64_t>(payload->size());
    // Random rather than a hash of the content, so writing the same bytes twice gives two ETags
    // and a client cannot use it as an MD5.
    object.etag = "\"" + hexLower(randomBytes(16)) + "\"";
    object.contentType = request.hasHeader("Content-Type") ? request.header("Content-Type")
                                                           : "binary/octet-stream";
    object.metadata = metadata.dump();
    object.salt = randomBytes(osd::kSaltBytes);
    object.keyDigest = hmacSha256(object.salt, customer->key);
    object.modifiedAt = clock_.nowSeconds();
    // The sealed bytes are in place before the row names them; the row replaces the previous
    // one whole, and the previous bytes go only once it has.
    blobs_.put(osd::kBlobService, object.blobId,
               sealAes256Gcm(customer->key, osd::associatedData(bucket, key), *payload));
    // Frees the plain bytes, which can be as large as the object limit, before the transaction
    // starts.
    payload.reset();
    std::string previousBlob;
    try {
        store_.transaction(
            [&](SqlTransaction& tx) {
                // Lets this body run more than once: a run that finds no row must not keep an id
                // from an earlier run, or that blob would be removed below.
                previousBlob.clear();
                // The old id is read in the same serializable transaction that replaces it, so two
                // writers of one key cannot both replace the same row unseen and leave a blob that
                // nobody removes.
                const SqlRows rows = tx.query(
                    "SELECT blob_id FROM objects WHERE bucket = $1 AND object_key = $2",
                    {bucket, key});
                if (!rows.empty()) previousBlob = sqlText(rows[0][0]);
                // Insert and update share the numbered parameters, so a new column has to be added
                // to both lists as well as to the values.
                tx.exec("INSERT INTO objects (bucket, object_key, blob_id, size, etag, "
                        "content_type, metadata, key_salt, key_digest, key_md5, modified_at) "
                        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                        "ON CONFLICT (bucket, object_key) DO UPDATE SET blob_id = $3, size = $4, "
                        "etag = $5, content_type = $6, metadata = $7, key_salt = $8, "
                        "key_digest = $9, key_md5 = $10, modified_at = $11",
                        {bucket, key, object.blobId, object.size, object.etag,
                         object.contentType, object.metadata, SqlBlob{object.salt},
                         SqlBlob{object.keyDigest}, customer->md5Base64, object.modifiedAt});
            },
            SqlStore::Isolation::Serializable);
    } catch (...) {
        // The write failed, so the new blob is dropped before the exception goes on; otherwise it
        // would stay on disk with no row naming it.
        blobs_.remove(osd::kBlobService, object.blobId);
        throw;
    }
    // Empty on the first write of a key, when there is nothing to remove.
    if (!previousBlob.empty()) blobs_.remove(osd::kBlobService, previousBlob);

    HttpResponse response;
    response.headers.emplace("ETag", object.etag);
    response.headers.emplace(osd::kSseAlgorithm, "AES256");
    response.headers.emplace(osd::kSseKeyMd5, customer->md5Base64);
    response.contentType = "application/xml";
    return response;
}

HttpResponse ObjectService::read(HttpRequest& request, const std::string& bucket,
                                 const std::string& key) {
    const bool head = request.method == "HEAD";
    std::optional<HttpResponse> error;
    const auto customer = osd::readCustomerKey(request, error);
    if (error) return *error;

    // A write beside this read may replace the bytes between reading the row and the file:
    // the row is read again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<StoredObject> found;
        store_.transaction([&](SqlTransaction& tx) {
            found.reset();
            const SqlRows rows = tx.query(
                "SELECT blob_id, size, etag, content_type, metadata, key_salt, key_digest, "
                "modified_at FROM objects WHERE bucket = $1 AND object_key = $2",
                {bucket, key});
            if (rows.empty()) return;
            const SqlRow& row = rows[0];
            found = StoredObject{sqlText(row[0]),  sqlInt(row[1]),   sqlText(row[2]),
                                 sqlText(row[3]),  sqlText(row[4]),  sqlBytes(row[5]),
                                 sqlBytes(row[6]), sqlInt(row[7])};
        });
        if (!found) {
            HttpResponse missing =
                osd::s3Error(404, "NoSuchKey", "The specified key does not exist.");
            // A reply to HEAD carries status and headers but no body, here and for the denied key
            // below.
            if (head) missing.body.clear();
            return missing;
        }
        // Asked only after the lookup, so an absent object answers 404 whether or not a key was
        // sent.
        if (!customer) {
            return osd::s3Error(400, "InvalidRequest",
                                "The object was stored using a form of Server Side Encryption. "
                                "The correct parameters must be provided to retrieve the "
                                "object.");
        }
        // Repeats put's computation with the stored salt. A wrong key ends here with 403, before
        // the blob is touched, so a failure to open it later points to damage and not to the key.
        if (!constantTimeEquals(hmacSha256(found->salt, customer->key), found->keyDigest)) {
            HttpResponse denied = osd::s3Error(403, "AccessDenied", "Access Denied");
            if (head) denied.body.clear();
            return denied;
        }
        HttpResponse response;
        response.contentType = found->contentType;
        response.headers.emplace("ETag", found->etag);
        response.headers.emplace("Last-Modified", osd::utcText(found->modifiedAt, osd::kHttpDate));
        response.headers.emplace(osd::kSseAlgorithm, "AES256");
        response.headers.emplace(osd::kSseKeyMd5, customer->md5Base64);
        const auto metadata = nlohmann::json::parse(found->metadata, nullptr, false);
        // Metadata that does not parse is left out and the object is still served.
        if (metadata.is_object()) {
            for (const auto& [name, value] : metadata.items()) {
                if (value.is_string()) response.headers.emplace(name, value.get<std::string>());
            }
        }
        // HEAD is answered from the row alone, with the size passed separately because there is no
        // body to measure. A missing or damaged blob therefore shows only on GET.
        if (head) {
            response.headLength = static_cast<std::uint64_t>(found->size);
            return response;
        }
        const auto sealed = blobs_.get(osd::kBlobService, found->blobId);
        // The blob was removed after the row was read, as put does when it replaces an object. The
        // next attempt reads the row again and finds the new blob id, or no row if the object was
        // deleted.
        if (!sealed) continue;
        auto opened = openAes256Gcm(customer->key, osd::associatedData(bucket, key), *sealed);
        if (!opened || opened->size() != static_cast<size_t>(found->size)) {
            // Altered or damaged on the disk: never served as the object's bytes.
            return osd::s3Error(500, "InternalError",
                                "The object's stored bytes are damaged and cannot be read.");
        }
        response.body = std::move(*opened);
        return response;
    }
    // Reached when all three attempts found a row but not its blob.
    return osd::s3Error(503, "SlowDown", "The object changed while it was read; try again.");
}

// Needs no customer key, and answers 204 for a key that does not exist too, so a repeated delete
// succeeds.
HttpResponse ObjectService::remove(const std::string& bucket, const std::string& key) {
    std::string blobId;
    store_.transaction(
        [&](SqlTransaction& tx) {
            // Reset for the same reason as in put: a rerun must not carry over an id.
            blobId.clear();
            const SqlRows rows = tx.query(
                "SELECT blob_id FROM objects WHERE bucket = $1 AND object_key = $2",
                {bucket, key});
            if (rows.empty()) return;
            blobId = sqlText(rows[0][0]);
            tx.exec("DELETE FROM objects WHERE bucket = $1 AND object_key = $2", {bucket, key});
        },
        SqlStore::Isolation::Serializable);
    // Done after the transaction, so an interruption in between can leave an unused blob but not a
    // row whose bytes are gone.
    if (!blobId.empty()) blobs_.remove(osd::kBlobService, blobId);
    HttpResponse response;
    response.status = 204;
    response.contentType = "application/xml";
    return response;
}

}  // namespace orvc
