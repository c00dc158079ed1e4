/*
 * Runs the identity pool and the object store together in one test server and drives them from
 * outside with curl and awscli. A test first asks the pool for temporary credentials, then signs
 * object requests with them and checks the status, the headers, the bytes and the files left in
 * the data directory. The curl tests run once per database back end, the awscli test on SQLite
 * alone. Expiry is tested by moving the server's clock rather than by waiting. The last test calls
 * the aws-chunked decoder and its checksum check directly, with no server.
 */
#include "server/objects/ObjectService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <thread>

#include "server/common/RequestLog.h"
#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/AwsChunked.h"
#include "server/store/Digest.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::runCommand;
using testing::shellQuote;

// The pool's settings and the GetId requests must name the same id. Its region prefix is also the
// region the curl signatures and the awscli configuration use.
constexpr const char* kPool = "local-1:00000000-0000-4000-8000-0000000000b1";
constexpr const char* kBucket = "orvane-test-bucket";

// What the pool hands out for one identity. The id is the prefix of the keys the identity may use;
// the other three go into signing its requests.
struct TemporaryCredentials {
    std::string identityId;
    std::string accessKeyId;
    std::string secretKey;
    std::string sessionToken;
};

// The status code curl printed last (TestServer::curl) and the body before it.
int statusOf(const std::string& out) { return std::stoi(out.substr(out.rfind('\n') + 1)); }
// Cuts at the last newline, so a body with newlines of its own stays whole: "a\nb\n200" gives
// "a\nb" here and 200 from statusOf.
std::string bodyOf(const std::string& out) { return out.substr(0, out.rfind('\n')); }

// Starts with a space so that it can follow other curl arguments directly. The key is raw bytes
// and is base64-encoded here. When `md5Of` is given, the digest is taken of that text instead,
// which makes a request whose key and MD5 disagree; empty means the digest of `key` itself.
std::string sseHeaders(const std::string& key, const std::string& md5Of = {}) {
    return " -H 'x-amz-server-side-encryption-customer-algorithm: AES256' -H " +
           shellQuote("x-amz-server-side-encryption-customer-key: " + base64Encode(key)) +
           " -H " +
           shellQuote("x-amz-server-side-encryption-customer-key-MD5: " +
                      base64Encode(md5(md5Of.empty() ? key : md5Of)));
}

// The stored files, listed straight from disk, so a test can count them and look at the sealed
// bytes without going through the service.
std::vector<std::filesystem::path> blobFiles(const std::filesystem::path& dataDir) {
    std::vector<std::filesystem::path> files;
    // With an error code the iterator over a missing directory is simply empty instead of
    // throwing, so a store that has written nothing yet counts as zero files.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(dataDir / "blobs" / "objects", error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

// The identity pool and the object store on one back end ("sqlite", "postgresql").
class ObjectServiceTest : public testing::StoreBackendTest {
protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        // A skip in the base class only returns from the base's SetUp, so it has to be checked
        // here before store() is used.
        if (IsSkipped()) return;
        IdentityPoolSettings settings;
        settings.poolId = kPool;
        identity_ = std::make_unique<IdentityService>(store(), test_.server().clock(),
                                                      settings, test_.dataDir());
        identity_->registerWith(test_.server());
        // No region is given, so the service takes its default "local-1", which the signing scope
        // in signedCurl has to match.
        objects_ = std::make_unique<ObjectService>(store(), test_.server().clock(),
                                                   test_.dataDir(),
                                                   std::vector<std::string>{kBucket});
        objects_->registerWith(test_.server());
        // Started only after both services have registered their routes.
        test_.start();
    }
    // The server is stopped and waited for before the services go, because its routes call into
    // them, and the services go before the base class tears down the store they refer to.
    // googletest runs this after a skipped SetUp too, when both pointers are still null.
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
        objects_.reset();
        identity_.reset();
        StoreBackendTest::TearDown();
    }

    // An unauthenticated identity's credentials, asked of the identity pool directly.
    TemporaryCredentials newIdentity() {
        auto client = test_.client();
        // The pool's operations share the path "/"; the X-Amz-Target header picks which one runs.
        const auto call = [&](const std::string& operation, const json& body) {
            auto reply = client->Post(
                "/", {{"X-Amz-Target", std::string(IdentityService::kTargetPrefix) + operation}},
                body.dump(), "application/x-amz-json-1.1");
            return json::parse(reply->body);
        };
        TemporaryCredentials c;
        // The id must come first, since the credentials are then asked for by that id.
        c.identityId = call("GetId", {{"IdentityPoolId", kPool}})["IdentityId"];
        const json got = call("GetCredentialsForIdentity", {{"IdentityId", c.identityId}});
        c.accessKeyId = got["Credentials"]["AccessKeyId"];
        c.secretKey = got["Credentials"]["SecretKey"];
        c.sessionToken = got["Credentials"]["SessionToken"];
        return c;
    }

    // The key is percent-encoded because tests use names with a space and a plus sign, which can't
    // stand in a URL as they are without changing their meaning or breaking it.
    std::string objectUrl(const std::string& key) const {
        return test_.url() + "/" + kBucket + "/" + percentEncode(key, true);
    }

    // curl signing for "s3" with `c`; `arguments` come before the URL.
    std::string signedCurl(const TemporaryCredentials& c, const std::string& arguments,
                           const std::string& key) const {
        // curl's signing option takes only the key id and the secret, so the session token that
        // belongs to temporary credentials is added as a header of its own.
        return test_
            .curl("--aws-sigv4 'aws:amz:local-1:s3' --user " +
                  shellQuote(c.accessKeyId + ":" + c.secretKey) + " -H " +
                  shellQuote("x-amz-security-token: " + c.sessionToken) + " " + arguments + " " +
                  shellQuote(objectUrl(key)))
            .out;
    }
    // Sends the file with --data-binary, which keeps newlines and other bytes as they are, where
    // curl's plain -d would strip newlines. `sse` and `more` are appended as they stand, so each
    // has to begin with a space.
    std::string put(const TemporaryCredentials& c, const std::string& key,
                    const std::filesystem::path& file, const std::string& sse,
                    const std::string& more = {}) const {
        return signedCurl(c, "-X PUT --data-binary @" + shellQuote(file.string()) + sse + more,
                          key);
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) const {
        const auto path = folder_.path() / name;
        // The unnamed stream is closed at the end of this statement, so the bytes are on file
        // before a command is given the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Holds upload bodies, downloads and the awscli configuration, apart from the server's data
    // directory, so they don't count among the blob files.
    testing::TemporaryFolder folder_;
    testing::TestServer test_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<ObjectService> objects_;
};

TEST_P(ObjectServiceTest, ObjectsComeBackWithTheirHeadersAndOverwritesLeaveOneFile) {
    const TemporaryCredentials a = newIdentity();
    const std::string key = randomBytes(32);
    // The length is given because the literal begins with a zero byte and would otherwise be taken
    // as empty. It makes the object 200000 + 5 = 200005 bytes, the content-length expected below,
    // and shows that a zero byte doesn't cut the body.
    const std::string data = randomBytes(200000) + std::string("\0tail", 5);
    const auto file = writeFile("one.bin", data);
    // The space, "+" and "~" are characters that URL encoders treat differently; if client and
    // server encoded the path differently, the signature would not match.
    const std::string objectKey = a.identityId + "/backups/2026 12/ledger+1~.bin";
    // Three of the headers have no x-amz-meta- prefix and one value is not ASCII; the HEAD below
    // expects them all back.
    auto out = put(a, objectKey, file, sseHeaders(key),
                   " -H 'type: backup' -H 'platform: phone' -H 'app_version: 7.3' "
                   "-H 'x-amz-meta-device: Ödön' -H 'Content-Type: application/x-ledger'");
    ASSERT_EQ(statusOf(out), 200) << out;

    out = signedCurl(a, "-I" + sseHeaders(key), objectKey);
    ASSERT_EQ(statusOf(out), 200) << out;
    for (const char* header :
         {"content-length: 200005", "type: backup", "platform: phone", "app_version: 7.3",
          "x-amz-meta-device: Ödön", "content-type: application/x-ledger",
          "x-amz-server-side-encryption-customer-algorithm: AES256"}) {
        // Both sides are lowered, since header names may come back in any case. This also makes
        // the values compare without case. The cast to unsigned char matters for the UTF-8 bytes
        // of "Ödön": std::tolower is undefined for negative values.
        std::string lower = out;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string wanted = header;
        for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(lower.find(wanted), std::string::npos) << header << "\n" << out;
    }
    out = signedCurl(a, sseHeaders(key), objectKey);
    ASSERT_EQ(statusOf(out), 200);
    // Compared inside EXPECT_TRUE so that a failure doesn't print 200 KB of binary data.
    EXPECT_TRUE(bodyOf(out) == data) << "the object's bytes come back whole";

    // The stored file holds the bytes sealed; another write replaces it whole.
    ASSERT_EQ(blobFiles(test_.dataDir()).size(), 1u);
    // Searches for the first 64 bytes of the plain data; they are random, so a chance match in
    // sealed bytes is out of the question.
    EXPECT_EQ(readWholeFile(blobFiles(test_.dataDir())[0])->find(data.substr(0, 64)),
              std::string::npos);
    const std::string second = "second version";
    ASSERT_EQ(statusOf(put(a, objectKey, writeFile("two.bin", second), sseHeaders(key))), 200);
    EXPECT_EQ(blobFiles(test_.dataDir()).size(), 1u) << "the replaced bytes are removed";
    EXPECT_EQ(bodyOf(signedCurl(a, sseHeaders(key), objectKey)), second);

    out = signedCurl(a, "-X DELETE", objectKey);
    EXPECT_EQ(statusOf(out), 204) << out;
    // The delete has to remove the file as well as the row; the 404 below covers the row.
    EXPECT_TRUE(blobFiles(test_.dataDir()).empty());
    out = signedCurl(a, sseHeaders(key), objectKey);
    EXPECT_EQ(statusOf(out), 404);
    EXPECT_NE(out.find("<Code>NoSuchKey</Code>"), std::string::npos) << out;
    EXPECT_EQ(statusOf(signedCurl(a, "-X DELETE", objectKey)), 204) << "deleting twice is fine";
}

TEST_P(ObjectServiceTest, WritersOfOneKeyAtOnceLeaveOneWholeObject) {
    const TemporaryCredentials a = newIdentity();
    const std::string key = randomBytes(32);
    const std::string objectKey = a.identityId + "/shared.bin";
    std::vector<std::string> versions;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 8; ++i) {
        // Each version has its own letter and its own length, from 50000 times "a" to 50007 times
        // "h", so a mixed or cut-off result equals none of them.
        versions.push_back(std::string(50000 + i, static_cast<char>('a' + i)));
        files.push_back(writeFile("v" + std::to_string(i), versions.back()));
    }
    // curl sends these bodies form-encoded: they are still taken as the object's bytes.
    std::vector<std::thread> writers;
    // Sized before the threads start, so each thread writes only its own element and needs no
    // lock.
    std::vector<int> statuses(8);
    for (int i = 0; i < 8; ++i) {
        // `i` is captured by value because the loop goes on changing it while the threads run.
        writers.emplace_back([&, i] {
            const auto out = put(a, objectKey, files[i], sseHeaders(key));
            statuses[i] = statusOf(out);
            if (statuses[i] != 200) ADD_FAILURE() << out;
        });
    }
    // The statuses may be read, and the surviving object judged, only once all writers are done.
    for (auto& writer : writers) writer.join();
    for (int status : statuses) EXPECT_EQ(status, 200);
    const std::string read = bodyOf(signedCurl(a, sseHeaders(key), objectKey));
    EXPECT_NE(std::find(versions.begin(), versions.end(), read), versions.end())
        << "one writer's bytes whole, never a mix";
    EXPECT_EQ(blobFiles(test_.dataDir()).size(), 1u) << "every replaced file was removed";
}

TEST_P(ObjectServiceTest, BodiesPastTheLimitAreRefusedInS3sShape) {
    const TemporaryCredentials a = newIdentity();
    const std::string key = randomBytes(32);
    const std::string objectKey = a.identityId + "/big.bin";
    // One byte past the limit is read and refused; far past it is refused from its length.
    for (const size_t size : {size_t{ObjectService::kMaxObjectBytes + 1},
                              size_t{ObjectService::kMaxObjectBytes + (1 << 20)}}) {
        // The sizes are the limit plus 1 and the limit plus 1048576 bytes; both must give the same
        // answer.
        const auto file = writeFile("big", std::string(size, 'x'));
        const auto out = put(a, objectKey, file, sseHeaders(key));
        // S3 answers EntityTooLarge with status 400, not with HTTP's own 413.
        EXPECT_EQ(statusOf(out), 400) << size;
        EXPECT_NE(out.find("<Code>EntityTooLarge</Code>"), std::string::npos) << out.substr(0, 300);
    }
    // A refused upload must leave no file behind, not even a partial one.
    EXPECT_TRUE(blobFiles(test_.dataDir()).empty());
}

TEST_P(ObjectServiceTest, TheServersOwnPresignedReadsReachAnyKeyUntilTheyExpire) {
    const TemporaryCredentials a = newIdentity();
    const std::string key = randomBytes(32);
    const std::string objectKey = a.identityId + "/shared/report.pdf";
    ASSERT_EQ(statusOf(put(a, objectKey, writeFile("r", "report bytes"), sseHeaders(key))), 200);

    // Good for 60 seconds. The requests below carry no --user or token: the query string holds the
    // whole signature.
    const std::string url = objects_->presignedGetUrl(test_.url(), kBucket, objectKey, 60);
    auto out = test_.curl(sseHeaders(key) + " " + shellQuote(url)).out;
    EXPECT_EQ(statusOf(out), 200) << out;
    EXPECT_EQ(bodyOf(out), "report bytes");
    EXPECT_EQ(statusOf(test_.curl(shellQuote(url)).out), 400) << "still needs the object's key";
    out = test_.curl("-X PUT --data-binary x" + sseHeaders(key) + " " + shellQuote(url)).out;
    EXPECT_EQ(statusOf(out), 403) << "the server's credentials only read";
    // One second past the URL's 60, so the same URL that just worked must now be refused.
    test_.server().clock().setOffsetSeconds(61);
    out = test_.curl(sseHeaders(key) + " " + shellQuote(url)).out;
    EXPECT_EQ(statusOf(out), 403) << out;
    // One second more than kMaxPresignSeconds, which is 604800, or seven days.
    EXPECT_THROW(objects_->presignedGetUrl(test_.url(), kBucket, objectKey, 604801),
                 std::invalid_argument);
}

// Runs each TEST_P of the fixture once per back end. The parameter becomes part of the test's
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ObjectServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// awscli against the object store, with an identity's temporary credentials from the pool,
// also asked through awscli (SQLite: the back ends are covered above).
class ObjectsWithAwscli : public ObjectServiceTest {
protected:
    void SetUp() override {
        // Checked before the base SetUp, so no server or store is set up just to be skipped.
        if (runCommand("aws --version >/dev/null 2>&1").status != 0) {
            GTEST_SKIP() << "awscli is not installed (scripts/setup installs it)";
        }
        ObjectServiceTest::SetUp();
        // By default awscli may put the bucket into the host name, which would not reach a server
        // on a local address; path style keeps it in the path, where the routes expect it.
        config_ = writeFile("aws-config", "[default]\nregion = local-1\ns3 =\n"
                                          "    addressing_style = path\n");
    }

    std::string aws(const std::string& arguments, const TemporaryCredentials* c = nullptr) const {
        // env -i drops the developer's own AWS variables, and HOME and the two file settings keep
        // awscli away from a personal configuration. PATH is passed on so that the tool is still
        // found.
        std::string environment = "env -i PATH=\"$PATH\" HOME=" + shellQuote(folder_.path()) +
                                  " AWS_CONFIG_FILE=" + shellQuote(config_.string()) +
                                  " AWS_SHARED_CREDENTIALS_FILE=/dev/null";
        // Without credentials the command must carry --no-sign-request, as the two pool requests
        // in awsIdentity do.
        if (c != nullptr) {
            environment += " AWS_ACCESS_KEY_ID=" + shellQuote(c->accessKeyId) +
                           " AWS_SECRET_ACCESS_KEY=" + shellQuote(c->secretKey) +
                           " AWS_SESSION_TOKEN=" + shellQuote(c->sessionToken);
        }
        // Standard error is merged into the output because awscli reports a refusal's code there,
        // and the tests search for it.
        return environment + " aws --endpoint-url " + shellQuote(test_.url()) +
               " --ca-bundle " + shellQuote(test_.caFile()) + " " + arguments + " 2>&1";
    }
    // The same two steps as newIdentity, through awscli and unsigned, as the caller has no
    // credentials yet. The checks are EXPECT because googletest's ASSERT macros can't be used in a
    // function that returns a value.
    TemporaryCredentials awsIdentity() const {
        const auto id = runCommand(aws("cognito-identity get-id --no-sign-request "
                                       "--identity-pool-id " + std::string(kPool)));
        EXPECT_EQ(id.status, 0) << id.out;
        TemporaryCredentials c;
        c.identityId = json::parse(id.out)["IdentityId"];
        const auto got = runCommand(aws("cognito-identity get-credentials-for-identity "
                                        "--no-sign-request --identity-id " + c.identityId));
        EXPECT_EQ(got.status, 0) << got.out;
        const json credentials = json::parse(got.out)["Credentials"];
        c.accessKeyId = credentials["AccessKeyId"];
        c.secretKey = credentials["SecretKey"];
        c.sessionToken = credentials["SessionToken"];
        return c;
    }
    static std::string sse(const std::string& key) {
        return " --sse-customer-algorithm AES256 --sse-customer-key " + shellQuote(key);
    }

    std::filesystem::path config_;
};

TEST_P(ObjectsWithAwscli, MovesAnObjectBothWaysAndRefusesWhatS3Refuses) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "awscli runs on one back end";
    const TemporaryCredentials a = awsIdentity();
    const TemporaryCredentials b = awsIdentity();
    // awscli takes the key as text and sends its bytes base64-encoded.
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    const std::string objectKey = a.identityId + "/upload.bin";
    const std::string data = randomBytes(300000);
    const auto file = writeFile("upload.bin", data);
    const std::string target = " --bucket " + std::string(kBucket) + " --key " + objectKey;

    auto run = runCommand(aws("s3api put-object" + target + " --body " + shellQuote(file) +
                                  sse(key) + " --metadata device=pad --content-type text/plain",
                              &a));
    ASSERT_EQ(run.status, 0) << run.out;
    run = runCommand(aws("s3api head-object" + target + sse(key), &a));
    ASSERT_EQ(run.status, 0) << run.out;
    const json head = json::parse(run.out);
    EXPECT_EQ(head["ContentLength"], 300000);
    EXPECT_EQ(head["ContentType"], "text/plain");
    EXPECT_EQ(head["Metadata"]["device"], "pad");
    EXPECT_EQ(head["SSECustomerAlgorithm"], "AES256");
    const auto downloaded = folder_.path() / "downloaded.bin";
    // awscli writes the object to the file named last and prints only the metadata, so the bytes
    // are compared from the file.
    run = runCommand(aws("s3api get-object" + target + sse(key) + " " + shellQuote(downloaded),
                         &a));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(readWholeFile(downloaded) == data);

    // What curl writes, awscli reads.
    const std::string curlKey = a.identityId + "/from-curl.txt";
    // sseHeaders encodes the same 32 characters that awscli is given as text, so both tools
    // present one key.
    ASSERT_EQ(statusOf(put(a, curlKey, writeFile("c", "written by curl"),
                           sseHeaders(key))),
              200);
    run = runCommand(aws("s3api get-object --bucket " + std::string(kBucket) + " --key " +
                             curlKey + sse(key) + " " + shellQuote(downloaded),
                         &a));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(readWholeFile(downloaded), "written by curl");

    struct Refusal {
        const char* what;
        std::string command;
        const char* expected;  // the status and code awscli reports
    };
    // Leaves out the key options so that each case can add its own, or none.
    const std::string get = "s3api get-object" + target;
    const std::string out = " " + shellQuote((folder_.path() / "refused.bin").string());
    // Each case breaks one thing: a well-formed key that isn't the writer's, a key one byte short
    // of the 32 that AES-256 needs, and a missing key on a read and on a write.
    const std::vector<Refusal> refusals = {
        {"another key", get + sse("ffffffffffffffffffffffffffffffff") + out, "(AccessDenied)"},
        {"a 31-byte key", get + sse("0123456789abcdef0123456789ABCDE") + out,
         "(InvalidArgument)"},
        {"no SSE-C on a read", get + out, "(InvalidRequest)"},
        {"no SSE-C on a write",
         "s3api put-object --bucket " + std::string(kBucket) + " --key " + a.identityId +
             "/plain.bin --body " + shellQuote(file),
         "(InvalidRequest)"},
    };
    for (const auto& refusal : refusals) {
        run = runCommand(aws(refusal.command, &a));
        EXPECT_NE(run.status, 0) << refusal.what;
        EXPECT_NE(run.out.find(refusal.expected), std::string::npos) << refusal.what << ": " << run.out;
    }
    // Another identity reads and writes only under its own id.
    run = runCommand(aws(get + sse(key) + out, &b));
    EXPECT_NE(run.out.find("(AccessDenied)"), std::string::npos) << run.out;
    run = runCommand(aws("s3api put-object" + target + " --body " + shellQuote(file) + sse(key),
                         &b));
    EXPECT_NE(run.out.find("(AccessDenied)"), std::string::npos) << run.out;
    // A key whose MD5 does not match (awscli always sends the right one).
    auto reply = signedCurl(a, sseHeaders(key, "another key's digest"), objectKey);
    EXPECT_EQ(statusOf(reply), 400);
    EXPECT_NE(reply.find("<Code>InvalidArgument</Code>"), std::string::npos) << reply;

    // awscli's presigned URL reads until it expires.
    run = runCommand(aws("s3 presign s3://" + std::string(kBucket) + "/" + objectKey +
                             " --expires-in 1",
                         &a));
    ASSERT_EQ(run.status, 0) << run.out;
    // Drops the newline awscli prints after the URL; it would otherwise be quoted into the curl
    // command as part of the address.
    const std::string url = run.out.substr(0, run.out.find_last_not_of("\n") + 1);
    reply = test_.curl(sseHeaders(key) + " " + shellQuote(url)).out;
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_TRUE(bodyOf(reply) == data);
    // Puts the server past the URL's one second of life without a sleep.
    test_.server().clock().setOffsetSeconds(5);
    reply = test_.curl(sseHeaders(key) + " " + shellQuote(url)).out;
    EXPECT_EQ(statusOf(reply), 403) << reply;
    // Back to the real time, so the signed request below isn't refused for its date instead of for
    // the altered bytes.
    test_.server().clock().setOffsetSeconds(0);

    // A flipped byte in the stored file: the object is refused, never served altered.
    for (const auto& blob : blobFiles(test_.dataDir())) {
        std::string sealed = readWholeFile(blob).value();
        // Passes over the small object curl wrote, 15 bytes before sealing, so that the file
        // altered is the 300000-byte upload read next.
        if (sealed.size() < 1000) continue;
        // Flips a single bit in the middle. AES-GCM's tag covers all of the ciphertext, so this is
        // enough to make opening it fail.
        sealed[sealed.size() / 2] ^= 0x20;
        std::ofstream(blob, std::ios::binary | std::ios::trunc) << sealed;
    }
    run = runCommand(aws(get + sse(key) + " " + shellQuote(downloaded), &a));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("(InternalError)"), std::string::npos) << run.out;
    // The file last received curl's text, so it could equal `data` only if the object had been
    // served after all.
    EXPECT_FALSE(readWholeFile(downloaded) == data);

    // No key, secret, token or signature in the request log.
    const std::string log = readWholeFile(test_.server().requestLog().file()).value();
    // The customer key is looked for both as text and in base64, the form its header carries. The
    // signature is what follows "X-Amz-Signature=" in the URL, a name 16 characters long with its
    // equals sign.
    for (const std::string& secret :
         {a.secretKey, a.sessionToken, b.secretKey, base64Encode(key), key,
          url.substr(url.find("X-Amz-Signature=") + 16)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// The awscli fixture inherits the back-end parameter and needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Backends, ObjectsWithAwscli, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

// Each chunk is a hexadecimal size, CRLF, that many bytes and CRLF; a chunk of size 0 ends the
// data, and trailers may follow before the blank line. Here 5 bytes "hello" and 6 bytes " world"
// join to the 11 bytes of "hello world".
TEST(AwsChunked, DecodesWholeBodiesAndRefusesBrokenOnes) {
    const auto body = decodeAwsChunked(
        "5\r\nhello\r\n6\r\n world\r\n0\r\nx-amz-checksum-crc32:DUoRhQ==\r\n\r\n");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->bytes, "hello world");
    EXPECT_EQ(body->trailers.at("x-amz-checksum-crc32"), "DUoRhQ==");
    EXPECT_EQ(trailerChecksumMatches("x-amz-checksum-crc32", "DUoRhQ==", "hello world"), true);
    // One changed letter in the data must make the same checksum fail.
    EXPECT_EQ(trailerChecksumMatches("x-amz-checksum-crc32", "DUoRhQ==", "hello worle"), false);
    // CRC-32C of "123456789" is E3069283.
    EXPECT_EQ(trailerChecksumMatches("x-amz-checksum-crc32c", base64Encode("\xe3\x06\x92\x83"),
                                     "123456789"),
              true);
    // A checksum name the function doesn't know must not pass as a match.
    EXPECT_FALSE(trailerChecksumMatches("x-amz-checksum-md7", "x", "a"));
    // An empty object is valid: the closing chunk alone, with no trailers.
    EXPECT_EQ(decodeAwsChunked("0\r\n\r\n")->bytes, "");
    // In turn: 4 bytes where 5 are declared, no CRLF after the data, a chunk extension, bytes
    // after the end, no closing chunk, a size that isn't hexadecimal, a size far beyond the data
    // that follows, and empty input, which lacks even the closing chunk.
    for (const char* broken : {"5\r\nhell\r\n0\r\n\r\n", "5\r\nhello0\r\n\r\n",
                               "5;chunk-signature=ab\r\nhello\r\n0\r\n\r\n",
                               "5\r\nhello\r\n0\r\n\r\nmore", "5\r\nhello\r\n", "zz\r\n",
                               "fffffffffffffffff\r\nx\r\n0\r\n\r\n", ""}) {
        EXPECT_FALSE(decodeAwsChunked(broken)) << broken;
    }
}

}  // namespace
}  // namespace orvc
