/*
 * Runs a real server on the loopback address and checks what a client sees of it: certificates,
 * signature checks, routing, error shapes, faults, control calls, the request log and rate limits.
 * The fixture registers credentials, routes and a fault reply, then starts the server; the tests
 * call it through curl as a separate process, an in-process HTTP client, or a raw TLS connection
 * whose record sizes they choose. Tests may arm faults, move the clock or end the credentials
 * without undoing it, because a new fixture brings its own server. The TLS authority, the request
 * log and the rate limiter are also tested directly, without a server.
 */
#include "server/common/CloudServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "server/common/ErrorReplies.h"
#include "server/common/RequestLog.h"
#include "server/common/TlsAuthority.h"
#include "server/common/testing/TestServer.h"
#include "server/store/Digest.h"

namespace orvc {
namespace {

using testing::TestServer;
using testing::shellQuote;

// The resolver below knows this one credential, and signedCurl signs with it. The token belongs to
// it: a call signed with the right secret but sent without the token is refused.
constexpr const char* kServerKeyId = "ASIASERVERTEST00001";
constexpr const char* kServerSecret = "serverTestSecretKey0000000000000000000000";
constexpr const char* kServerToken = "server-test-session-token";

// Resolves the single test key. Its end is counted on the server's clock, so it can pass either
// because that clock moves or because expireAll() is called.
class ServerTestCredentials final : public CredentialResolver {
public:
    explicit ServerTestCredentials(const ServerClock& clock) : expiresAt_(clock.nowSeconds() + 3600) {}
    std::optional<IssuedCredential> find(const std::string& accessKeyId) override {
        if (accessKeyId != kServerKeyId) return std::nullopt;
        // The session token is handed out as the hex of its SHA-256, not in the clear. The
        // identity "local-1:caller" is what the tests later look for in replies and in the log.
        return IssuedCredential{kServerSecret, hexLower(sha256(kServerToken)), expiresAt_,
                                {"local-1:caller", "test.orvane-cloud", "bob"}};
    }
    // Moving the end to the present leaves the key known to find(), so the next signed call is
    // refused as expired and not as signed with an unknown key.
    void expireAll(std::int64_t now) override { expiresAt_ = now; }

private:
    // Atomic because the server's workers read it in find() while a control call served by another
    // worker may set it.
    std::atomic<std::int64_t> expiresAt_;
};

// Echoes what the server put into the request before calling the handler: a reply that names the
// identity shows that the signature check ran and filled in the caller.
HttpResponse whoamiReply(HttpRequest& request) {
    HttpResponse response;
    response.body = nlohmann::json{{"identityId", request.caller.identityId},
                                   {"bodyBytes", request.body.size()}}
                        .dump();
    return response;
}

// A TLS connection that writes the bytes it is given as records of the sizes it is told, and
// reads what the server answers until the server closes.
class RawTlsConnection {
public:
    // The && chain at the end stops at the first step that fails, so connected() is true only when
    // the TCP connect, the socket's hand-over and the TLS handshake all succeeded. Check it before
    // sending.
    RawTlsConnection(int port, const std::string& caFile) {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr);
        // With peer verification on, the handshake fails unless the server's certificate chains to
        // `caFile`, so connected() covers the trust in the certificate too.
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A read that gets nothing for ten seconds fails, so a server that never answers makes a
        // test fail and not hang.
        timeval limit{10, 0};
        ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ssl_ = SSL_new(context_);
        connected_ = ::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     SSL_set_fd(ssl_, sock_) == 1 && SSL_connect(ssl_) == 1;
    }
    ~RawTlsConnection() {
        // SSL_set_fd leaves the descriptor to its caller, so freeing the SSL object does not close
        // the socket and it needs its own close.
        SSL_free(ssl_);
        ::close(sock_);
        SSL_CTX_free(context_);
    }
    bool connected() const { return connected_; }
    // Each record holds `recordSize` bytes of `bytes` (the last one what is left).
    bool send(const std::string& bytes, size_t recordSize) {
        // One SSL_write makes one record as long as `recordSize` is at most 16384, the largest
        // payload TLS allows in a record. Ten bytes with a record size of 4 go out as 4, 4 and 2.
        for (size_t at = 0; at < bytes.size(); at += recordSize) {
            const auto size = static_cast<int>(std::min(recordSize, bytes.size() - at));
            // On a blocking socket SSL_write returns after the whole piece is written unless
            // partial writes are enabled, so any other count is a failure.
            if (SSL_write(ssl_, bytes.data() + at, size) != size) return false;
        }
        return true;
    }
    // One reply whose body holds `bodyBytes` bytes; what was read ("" when the server closed
    // first).
    std::string readReply(size_t bodyBytes) {
        std::string out;
        char buffer[4096];
        while (true) {
            // The body's length comes from the caller, not from Content-Length. The reply is
            // complete once the buffer holds the head, the 4 bytes of the blank line and the body;
            // waiting for a close instead would stall on a kept-alive connection.
            const size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos && out.size() >= head + 4 + bodyBytes) return out;
            const int count = SSL_read(ssl_, buffer, sizeof buffer);
            // The receive time-out ends up here as well, and a reply read in part is thrown away,
            // so the caller sees either a whole reply or "".
            if (count <= 0) return {};
            out.append(buffer, count);
        }
    }
    // Ends on the ten-second receive time-out as well as on a close, and keeps what was read. A
    // caller that must tell the two apart measures the time.
    std::string readUntilClosed() {
        std::string out;
        char buffer[4096];
        int count = 0;
        while ((count = SSL_read(ssl_, buffer, sizeof buffer)) > 0) out.append(buffer, count);
        return out;
    }

private:
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int sock_ = -1;
    bool connected_ = false;
};

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Stepping on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    // The status-line text searched for here cannot overlap itself.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A server with a signed route in each shape and an unsigned one.
class CloudServerTest : public ::testing::Test {
protected:
    // `settings` is the server's settings as JSON text. Derived fixtures pass it here because the
    // server is built together with the fixture, before SetUp runs.
    explicit CloudServerTest(const std::string& settings = {}, int keepAliveSeconds = 5)
        : test_(settings, keepAliveSeconds) {}
    void SetUp() override {
        // Made here and not in the constructor's initialisers: the member is declared before
        // test_, but it needs the clock of the server that test_ holds.
        credentials_ = std::make_unique<ServerTestCredentials>(test_.server().clock());
        auto& server = test_.server();
        server.setCredentialResolver(credentials_.get());
        // "*" takes a signature for any service, which lets the same route be called with both
        // "execute-api" and "s3" signatures.
        server.addRoute("GET", "/_test/echo", {"test", "echo", ErrorShape::Gateway, "*"},
                        whoamiReply);
        // Takes "execute-api" signatures only, so a call correctly signed for another service must
        // fail here.
        server.addRoute("POST", "/api/echo", {"gateway", "api", ErrorShape::Gateway, "execute-api"},
                        whoamiReply);
        // Unsigned, with a body of fixed size: readReply() has to be told the 1000 bytes, and the
        // "drop" fault needs a body long enough to be cut.
        server.addRoute("GET", "/api/open", {"gateway", "open", ErrorShape::Gateway, ""},
                        [](HttpRequest&) {
                            HttpResponse response;
                            response.body = std::string(1000, 'x');
                            return response;
                        });
        // Answers the digest of the body it received, so a lost, repeated or reordered byte shows
        // up without sending the body back.
        server.addRoute("POST", "/api/digest", {"gateway", "open", ErrorShape::Gateway, ""},
                        [](HttpRequest& request) {
                            HttpResponse response;
                            response.body = hexLower(sha256(request.body));
                            return response;
                        });
        server.addRoute("GET", "/bucket/*", {"objects", "objects", ErrorShape::S3Xml, "s3"},
                        whoamiReply);
        server.addRoute("GET", "/database/1/*", {"clouddb", "clouddb", ErrorShape::CloudKit, ""},
                        [](HttpRequest&) { return HttpResponse{}; });
        // Builds the reply from the error given when the fault was armed. An error without
        // "serverErrorCode" yields an empty code, not an exception.
        server.setServiceFaultReply("clouddb", [](const std::string& error) {
            const auto json = nlohmann::json::parse(error);
            return errorReply(ErrorShape::CloudKit, 409, json.value("serverErrorCode", ""),
                              "injected");
        });
        // Started last: the routes and fault replies sit in plain vectors that the workers read
        // once the server is serving.
        port_ = test_.start();
    }

    // Answers curl's output, which is the reply's body with the status on a last line of its own.
    // `extra` goes into the shell command as it stands, so callers quote it themselves; the other
    // parts are quoted here.
    std::string signedCurl(const std::string& service, const std::string& secret,
                           const std::string& pathAndQuery, const std::string& extra = {}) {
        const auto result = test_.curl(
            "--aws-sigv4 " + shellQuote("aws:amz:local-1:" + service) + " --user " +
            shellQuote(std::string(kServerKeyId) + ":" + secret) + " -H " +
            shellQuote(std::string("x-amz-security-token: ") + kServerToken) + " " + extra + " " +
            shellQuote(test_.url() + pathAndQuery));
        return result.out;
    }
    static int statusOf(const std::string& curlOut) {
        // Takes what follows the last newline: "{}\n403" gives 403. Newlines inside the body do no
        // harm, but output that does not end in a number makes stoi throw.
        return std::stoi(curlOut.substr(curlOut.rfind('\n') + 1));
    }

    // Declared first, so that it outlives the server's workers, which read it until the server
    // (test_) is destroyed.
    std::unique_ptr<ServerTestCredentials> credentials_;
    TestServer test_;
    int port_ = 0;
};

TEST_F(CloudServerTest, TlsTwelveAndUpOnlyWithACertificateOfItsAuthority) {
    const std::string connect = "openssl s_client -connect 127.0.0.1:" + std::to_string(port_) +
                                " -CAfile " + shellQuote(test_.caFile()) + " -verify_return_error";
    // The client is let to offer TLS 1.1 (security level 0), so only the server can refuse it.
    EXPECT_NE(testing::runCommand(connect + " -tls1_1 -cipher 'DEFAULT:@SECLEVEL=0' </dev/null "
                                            ">/dev/null 2>&1")
                  .status,
              0);
    // The same command with TLS 1.2 succeeds, which shows that the failure above comes from the
    // protocol version and not from the address or the authority file.
    EXPECT_EQ(testing::runCommand(connect + " -tls1_2 </dev/null >/dev/null 2>&1").status, 0);
    // Opened on the server's own data folder, to get at the paths of the files the server made
    // there.
    const TlsAuthority tls(test_.dataDir());
    EXPECT_EQ(testing::runCommand("openssl verify -CAfile " + shellQuote(tls.caCertificate()) +
                                  " " + shellQuote(tls.serverCertificate()))
                  .out,
              tls.serverCertificate().string() + ": OK\n");
    const auto text = testing::runCommand("openssl x509 -noout -text -in " +
                                          shellQuote(tls.serverCertificate()))
                          .out;
    // Clients reach the server by address or by name, and a certificate has to list the one they
    // used, so both must be present.
    EXPECT_NE(text.find("IP Address:127.0.0.1"), std::string::npos);
    EXPECT_NE(text.find("DNS:localhost"), std::string::npos);
    for (const auto& key : {tls.caKey(), tls.serverKey(), test_.server().controlTokenFile()}) {
        // Masking with perms::all leaves the nine permission bits, which must be exactly 0600: a
        // key or token that group or others could read fails the comparison.
        EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << key;
    }
}

TEST(TlsAuthority, ReissuesTheServerCertificateWhenItsEndIsNear) {
    testing::TemporaryFolder folder;
    TlsAuthority tls(folder.path());
    // The time is passed in, so the test can jump months ahead without waiting or touching a
    // clock.
    const std::int64_t now = 1'800'000'000;
    tls.ensure(now);
    const auto ca = readWholeFile(tls.caCertificate());
    const auto first = readWholeFile(tls.serverCertificate());
    // 300 + 97 and 370 + 27 both make 397 days, the life of the certificate from `now`. The two
    // calls place the renewal point between 97 and 27 days left without fixing it exactly.
    tls.ensure(now + 300LL * 86400);  // 97 days left: kept
    EXPECT_EQ(readWholeFile(tls.serverCertificate()), first);
    tls.ensure(now + 370LL * 86400);  // 27 days left: issued again by the same authority
    EXPECT_NE(readWholeFile(tls.serverCertificate()), first);
    // Clients trust the authority's certificate, so it has to survive a renewal; a new one would
    // make them refuse the server until they loaded it.
    EXPECT_EQ(readWholeFile(tls.caCertificate()), ca);
}

// curl's own SigV4 signer (--aws-sigv4), an independent one. curl 7.88 differs from the
// published algorithm in three ways, so its cases give the query already sorted, every name with
// "=", and an execute-api path without escapes: it signs the query in the order given, a bare
// name without "=", and the path as sent (not encoded a second time). botocore's table
// (SigV4Verifier_test) covers those forms.
TEST_F(CloudServerTest, CurlSignedCallsReachTheRouteAndAlteredOnesAreRefused) {
    struct CurlCase {
        const char* name;
        const char* service;
        const char* pathAndQuery;
        const char* extra;
    };
    const CurlCase verifying[] = {
        {"plain", "execute-api", "/_test/echo", ""},
        {"spaces, tilde, plus, non-ASCII, repeated and empty values in the query", "execute-api",
         "/_test/echo?a=1&a=2&e=&q=caf%C3%A9%20a%2Bb&t=~", ""},
        {"header with blank runs", "execute-api", "/_test/echo",
         "-H 'x-amz-meta-note:   several    blank   runs  '"},
        {"a JSON body", "execute-api", "/api/echo",
         "-H 'Content-Type: application/json' --data-binary '{\"a\": \"b  c\"}'"},
        {"s3 path with spaces, tilde, plus and non-ASCII", "s3",
         "/bucket/f%20o/~k%2By/caf%C3%A9.bin?versionId=1", ""},
        {"s3 scope on the test route", "s3", "/_test/echo?x=y", ""},
    };
    for (const auto& c : verifying) {
        const auto out = signedCurl(c.service, kServerSecret, c.pathAndQuery, c.extra);
        EXPECT_EQ(statusOf(out), 200) << c.name << ": " << out;
        // The status alone would not show who was recognised; the identity in the body proves that
        // the handler got the resolver's caller.
        EXPECT_NE(out.find("local-1:caller"), std::string::npos) << c.name;
    }

    // Altered one at a time.
    std::string wrong = kServerSecret;
    // Flips the lowest bit of one character, 'r' to 's', so the secret keeps its length and stays
    // printable and only the signature changes.
    wrong[5] ^= 1;
    auto out = signedCurl("execute-api", wrong, "/_test/echo");
    EXPECT_EQ(statusOf(out), 403) << out;
    EXPECT_NE(out.find("does not match"), std::string::npos);
    // Secret, token and region are right and the signature is valid for "s3"; only the route's
    // demand for "execute-api" refuses it.
    out = signedCurl("s3", kServerSecret, "/api/echo", "--data-binary '{}'");
    EXPECT_EQ(statusOf(out), 403) << "service: " << out;
    out = test_.curl("--aws-sigv4 'aws:amz:other-1:execute-api' --user " +
                     shellQuote(std::string(kServerKeyId) + ":" + kServerSecret) + " -H " +
                     shellQuote(std::string("x-amz-security-token: ") + kServerToken) + " " +
                     shellQuote(test_.url() + "/_test/echo"))
              .out;
    EXPECT_EQ(statusOf(out), 403) << "region: " << out;
    // The key and the signature are right here, so the refusal must come from the missing token,
    // and its message differs from that of a wrong signature.
    out = test_.curl("--aws-sigv4 'aws:amz:local-1:execute-api' --user " +
                     shellQuote(std::string(kServerKeyId) + ":" + kServerSecret) + " " +
                     shellQuote(test_.url() + "/_test/echo"))
              .out;
    EXPECT_EQ(statusOf(out), 403) << "token dropped: " << out;
    EXPECT_NE(out.find("security token included in the request is invalid"), std::string::npos);
    EXPECT_EQ(statusOf(test_.curl(shellQuote(test_.url() + "/_test/echo")).out), 403);
    // An expired credential: the next signed call is refused as expired.
    ASSERT_EQ(test_.control("POST", "/credentials/expire")->status, 200);
    // Comes last because the credential stays expired for the rest of the test.
    out = signedCurl("execute-api", kServerSecret, "/_test/echo");
    EXPECT_EQ(statusOf(out), 403);
    EXPECT_NE(out.find("expired"), std::string::npos) << out;
}

// The server reads a request however its bytes fall into TLS records: two requests sent in one
// record are both answered in order, a head sent a byte a record is read whole, and a body
// larger than a record arrives intact.
TEST_F(CloudServerTest, RequestsAreReadWhateverTheirTlsRecords) {
    const std::string open = "GET /api/open HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // "Connection: close" stands only in the last request: the first leaves the connection open
    // for the second, and the close after the second ends readUntilClosed().
    const std::string last =
        "GET /api/open HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // At 16384 bytes a record, 100000 bytes need at least seven records.
    const std::string body(100000, 'b');
    const std::string post = "POST /api/digest HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                             body;
    struct RecordCase {
        const char* name;
        std::string bytes;
        size_t recordSize;
        size_t replies;
        std::string expected;
    };
    const RecordCase cases[] = {
        {"two requests in one record", open + last, 4096, 2, "xxxxxxxxxx"},
        {"a byte a record", open + last, 1, 2, "xxxxxxxxxx"},
        {"a body over several records", post, 16384, 1, hexLower(sha256(body))},
    };
    for (const auto& c : cases) {
        RawTlsConnection connection(port_, test_.caFile());
        ASSERT_TRUE(connection.connected()) << c.name;
        ASSERT_TRUE(connection.send(c.bytes, c.recordSize)) << c.name;
        const auto started = std::chrono::steady_clock::now();
        const std::string replies = connection.readUntilClosed();
        // Three seconds is less than the five-second keep-alive. A server that waited on the
        // socket for bytes it had already taken in with an earlier record would answer late or not
        // at all, and overrun this.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.name;
        // One status line per reply; the bodies, a run of 'x' or a hex digest, cannot contain this
        // text.
        EXPECT_EQ(countOf(replies, "HTTP/1.1 "), c.replies) << c.name << ": " << replies;
        EXPECT_NE(replies.find(c.expected), std::string::npos) << c.name;
    }
}

// Idle kept-alive connections never keep a new client out, however long their time-out.
class LongKeepAliveServerTest : public CloudServerTest {
protected:
    LongKeepAliveServerTest() : CloudServerTest({}, 600) {}
};

// Every worker holds a connection that was served a request and sits idle (the server has four
// workers): a new client's call is answered at once all the same (without the yield, only once
// one idle connection's ten-minute time-out ran out, long after curl gave up).
TEST_F(LongKeepAliveServerTest, IdleKeptAliveConnectionsGiveTheirWorkersToANewClient) {
    const std::string open = "GET /api/open HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Holds the connections open until the test ends; one closed earlier would free its worker and
    // prove nothing.
    std::vector<std::unique_ptr<RawTlsConnection>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawTlsConnection>(port_, test_.caFile()));
        ASSERT_TRUE(idle.back()->connected()) << i;
        ASSERT_TRUE(idle.back()->send(open, 4096)) << i;
        // Reading the whole reply makes sure that the request has been served and the connection
        // is idle before the next one is opened.
        ASSERT_NE(idle.back()->readReply(1000).find("HTTP/1.1 200"), std::string::npos) << i;
    }
    const auto answered = test_.curl(shellQuote(test_.url() + "/api/open"));
    // This is curl's exit status, 0 when the transfer succeeded; the HTTP status is the last three
    // characters of the output.
    EXPECT_EQ(answered.status, 0) << answered.out;
    EXPECT_EQ(answered.out.substr(answered.out.size() - 3), "200") << answered.out;
}

TEST_F(CloudServerTest, ErrorRepliesTakeTheShapeOfEachClient) {
    auto client = test_.client();
    // The interface's gateway answers a path it does not serve as an unsigned call.
    auto api = client->Get("/api/none");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 403);
    EXPECT_EQ(nlohmann::json::parse(api->body),
              nlohmann::json::parse(R"({"message":"Missing Authentication Token"})"));
    // No route matches this path, and it is answered in the object store's XML form, unlike the
    // unknown path under "/api/" above.
    auto objects = client->Get("/nobucket/key");
    EXPECT_EQ(objects->status, 404);
    EXPECT_NE(objects->body.find("<Code>NoSuchBucket</Code>"), std::string::npos);
    auto clouddb = client->Get("/database/1/x/none");
    EXPECT_EQ(clouddb->status, 200);
    auto target = client->Post("/", {{"X-Amz-Target", "Nothing.Here"}}, "{}",
                               "application/x-amz-json-1.1");
    EXPECT_EQ(target->status, 400);
    EXPECT_EQ(nlohmann::json::parse(target->body)["__type"], "UnknownOperationException");
    // The route exists but wants an "s3" signature, so the refusal comes in that route's own
    // shape, XML and not JSON.
    auto unsignedObject = client->Get("/bucket/key");
    EXPECT_EQ(unsignedObject->status, 403);
    EXPECT_NE(unsignedObject->body.find("<Code>AccessDenied</Code>"), std::string::npos);
    // One byte over the limit. The call is unsigned as well, so 413 in place of 403 shows that the
    // size is checked before the signature.
    const std::string big(CloudServer::kMaxJsonBody + 1, ' ');
    auto tooBig = client->Post("/api/echo", big, "application/json");
    EXPECT_EQ(tooBig->status, 413);

    // Built directly, because no route of the fixture has this shape.
    const auto envelope = errorReply(ErrorShape::Envelope, 400, "Sync/ChainGuard", "m");
    EXPECT_EQ(nlohmann::json::parse(envelope.body),
              nlohmann::json::parse(
                  R"({"Status":1,"Response":null,"Error":{"ErrorType":"Sync/ChainGuard","Message":"m"}})"));
}

TEST_F(CloudServerTest, FaultsFailTheNextCallsThenStop) {
    auto armed = test_.control(
        "POST", "/faults",
        R"({"match": {"method": "GET", "path": "/api/*"}, "action": "status", "status": 503,
            "body": "{\"message\":\"down\"}", "times": 2})");
    ASSERT_EQ(armed->status, 200);
    const std::string id = nlohmann::json::parse(armed->body)["id"];
    EXPECT_NE(test_.control("GET", "/faults")->body.find("\"id\":\"" + id + "\""),
              std::string::npos);
    auto client = test_.client();
    // The fault has "times": 2, so the first two calls get its 503 and the third reaches the
    // handler.
    EXPECT_EQ(client->Get("/api/open")->status, 503);
    EXPECT_EQ(client->Get("/api/open")->status, 503);
    EXPECT_EQ(client->Get("/api/open")->status, 200);

    // "drop" cuts the reply: curl reports a transfer cut short.
    test_.control("POST", "/faults",
                  R"({"match": {"path": "/api/open"}, "action": "drop", "afterBytes": 10})");
    // This fault names no "times" and fires once, so the call after the cut one gets its full
    // reply. Status 18 is curl's code for a partial file.
    const auto cut = test_.curl(shellQuote(test_.url() + "/api/open"));
    EXPECT_EQ(cut.status, 18) << cut.out;
    EXPECT_EQ(client->Get("/api/open")->status, 200);

    // "delay" holds the reply; the log's "ms" shows it.
    test_.control("POST", "/faults",
                  R"({"match": {"path": "/api/open"}, "action": "delay", "ms": 40})");
    EXPECT_EQ(client->Get("/api/open")->status, 200);
    const auto logged = nlohmann::json::parse(test_.control("GET", "/requests?since=0")->body);
    // All three conditions are needed: the log also holds earlier calls to this path, some faulted
    // but not delayed and some with no fault at all.
    const auto delayed = std::find_if(logged.begin(), logged.end(), [](const nlohmann::json& e) {
        return e["path"] == "/api/open" && !e["fault"].is_null() && e["ms"].get<int>() >= 40;
    });
    EXPECT_NE(delayed, logged.end());
    // "status" with "ms" answers its status that late.
    test_.control("POST", "/faults",
                  R"({"match": {"path": "/api/open"}, "action": "status", "status": 503, "ms": 40})");
    EXPECT_EQ(client->Get("/api/open")->status, 503);
    const auto late = nlohmann::json::parse(test_.control("GET", "/requests?since=0")->body);
    // The two 503 replies from the start of the test are in this log too; the 40 ms tell the
    // delayed one from them.
    EXPECT_NE(std::find_if(late.begin(), late.end(),
                           [](const nlohmann::json& e) {
                               return e["path"] == "/api/open" && e["status"] == 503 &&
                                      e["ms"].get<int>() >= 40;
                           }),
              late.end());

    // "service": the error the service registered.
    test_.control("POST", "/faults",
                  R"({"match": {"service": "clouddb"}, "action": "service",
                      "error": {"serverErrorCode": "CONFLICT"}})");
    auto injected = client->Get("/database/1/x");
    EXPECT_EQ(injected->status, 409);
    EXPECT_EQ(nlohmann::json::parse(injected->body)["serverErrorCode"], "CONFLICT");

    // Removed faults fire no more; a malformed one is refused.
    test_.control("POST", "/faults", R"({"action": "status", "status": 500, "times": 5})");
    // The fault just armed has no "match", yet this control call still gets its 200: faults do not
    // hit the control endpoint, or they could block their own removal.
    EXPECT_EQ(test_.control("DELETE", "/faults")->status, 200);
    EXPECT_EQ(client->Get("/api/open")->status, 200);
    EXPECT_EQ(test_.control("POST", "/faults", R"({"action": "explode"})")->status, 400);
    EXPECT_EQ(test_.control("DELETE", "/faults/999")->status, 404);
}

TEST_F(CloudServerTest, ControlNeedsTheTokenAndMovesTheClock) {
    auto client = test_.client();
    EXPECT_EQ(client->Get("/control/v1/health")->status, 401);
    // A token that is sent but wrong gets the same 401 as no token at all.
    EXPECT_EQ(client->Get("/control/v1/health", {{"Authorization", "Bearer " + std::string(64, '0')}})
                  ->status,
              401);
    auto health = test_.control("GET", "/health");
    EXPECT_EQ(health->status, 200);
    const auto before = nlohmann::json::parse(health->body)["time"].get<std::int64_t>();
    EXPECT_EQ(test_.control("POST", "/clock", R"({"offsetSeconds": 3600})")->status, 200);
    const auto after =
        nlohmann::json::parse(test_.control("GET", "/health")->body)["time"].get<std::int64_t>();
    // Real time passes between the two readings, hence the tolerance of five seconds around the
    // hour.
    EXPECT_NEAR(after - before, 3600, 5);
    // The refused value must leave the hour's offset in place, since the signature check that
    // follows relies on it.
    EXPECT_EQ(test_.control("POST", "/clock", R"({"offsetSeconds": "x"})")->status, 400);
    // The signature check uses the server's time: an hour ahead, a fresh signature is skewed.
    EXPECT_EQ(statusOf(signedCurl("execute-api", kServerSecret, "/_test/echo")), 403);

    EXPECT_TRUE(isLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(isLoopbackAddress("::1"));
    // The IPv4-mapped form is how an IPv6 socket reports an IPv4 peer.
    EXPECT_TRUE(isLoopbackAddress("::ffff:127.0.0.1"));
    EXPECT_FALSE(isLoopbackAddress("10.0.0.1"));
    EXPECT_FALSE(isLoopbackAddress("1127.0.0.1"));
}

TEST_F(CloudServerTest, RequestLogMasksSecretsAndKeepsNoBodies) {
    auto client = test_.client();
    const std::string body = R"({"password": "body-secret-never-logged"})";
    // The path is served for GET only; the call is made for its log entry, and its reply is not
    // looked at.
    client->Post("/api/open?ckAPIToken=ck-secret-1&X-Amz-Signature=sig-secret-2&"
                 "refresh_token=tok-secret-3&page=2",
                 body, "application/json");
    signedCurl("execute-api", kServerSecret, "/_test/echo");
    const auto entries = nlohmann::json::parse(test_.control("GET", "/requests?since=0")->body);
    ASSERT_GE(entries.size(), 2u);
    // Parameter names, their order and harmless values are kept, so the entry still shows what was
    // asked.
    EXPECT_EQ(entries[0]["query"], "ckAPIToken=***&X-Amz-Signature=***&refresh_token=***&page=2");
    EXPECT_EQ(entries[1]["caller"], "local-1:caller");
    EXPECT_EQ(entries[1]["route"], "echo");
    const auto lastId = entries.back()["id"].get<std::uint64_t>();
    EXPECT_EQ(nlohmann::json::parse(
                  test_.control("GET", "/requests?since=" + std::to_string(lastId))->body)
                  .size(),
              1u);  // only the reading call itself

    // Reads the file itself, since a secret could be masked in the control endpoint's answer and
    // still stand on disk.
    const auto log = readWholeFile(test_.server().requestLog().file()).value();
    for (const std::string& secret : {std::string("ck-secret-1"), std::string("sig-secret-2"),
                                     std::string("tok-secret-3"), std::string("body-secret"),
                                     std::string(kServerSecret), std::string(kServerToken),
                                     test_.controlToken()}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // A name without "=" has no value to mask and passes through unchanged.
    EXPECT_EQ(maskedQuery("a=1&X-Amz-Security-Token=t&ckWebAuthToken=w&b"),
              "a=1&X-Amz-Security-Token=***&ckWebAuthToken=***&b");
    // A sign-in's state and the addresses that carry one, by their whole names only.
    EXPECT_EQ(maskedQuery("state=s&receivedRedirectUri=r&oauth_state_id=o&url=u&statement=1&return_url=2"),
              "state=***&receivedRedirectUri=***&oauth_state_id=***&url=***&statement=1&return_url=2");
}

TEST(RequestLog, AnswersEntriesAfterAnIdAndRotatesBySize) {
    testing::TemporaryFolder folder;
    RequestLog log(folder.path(), 400);
    // 3 is written before 2, as when the later request ends first. entriesSince(1) has to compare
    // ids and not cut at a position, and it answers in the order of writing: 3, 2, 4 and so on.
    for (const std::uint64_t id : {1, 3, 2, 4, 5, 6, 7, 8}) {
        RequestLogEntry entry;
        entry.id = id;
        entry.path = "/p" + std::to_string(id);
        log.write(entry);
    }
    // Requests end out of the order of their ids.
    std::vector<std::uint64_t> after;
    for (const auto& entry : nlohmann::json::parse(log.entriesSince(1))) after.push_back(entry["id"]);
    EXPECT_EQ(after, (std::vector<std::uint64_t>{3, 2, 4, 5, 6, 7, 8}));
    // Each line is over 100 bytes: a file holds at most three, the older ones move aside.
    std::string all;
    int files = 0;
    for (const char* name : {"requests.jsonl", "requests.1.jsonl", "requests.2.jsonl",
                             "requests.3.jsonl", "requests.4.jsonl"}) {
        const auto text = readWholeFile(folder.path() / name);
        // How many files there are depends on the length of the lines, so a missing one is skipped
        // and the count is checked below.
        if (!text) continue;
        ++files;
        EXPECT_LE(text->size(), 400u) << name;
        all += *text;
    }
    // Eight entries at no more than three a file need at least three files.
    EXPECT_GE(files, 3);
    // At most five moved-aside files are kept.
    testing::TemporaryFolder small;
    {
        // With a limit of one byte, any entry fills a file, so ten entries force more rotations
        // than there are files to keep.
        RequestLog tiny(small.path(), 1);
        for (std::uint64_t id = 1; id <= 10; ++id) tiny.write(RequestLogEntry{.id = id});
    }
    EXPECT_TRUE(std::filesystem::exists(small.path() / "requests.5.jsonl"));
    EXPECT_FALSE(std::filesystem::exists(small.path() / "requests.6.jsonl"));
    for (int id = 1; id <= 8; ++id) {
        // The quotes around the path make the match exact, and finding all eight shows that
        // rotation lost none of them.
        EXPECT_NE(all.find("\"/p" + std::to_string(id) + "\""), std::string::npos) << id;
    }
}

class RateLimitedServerTest : public CloudServerTest {
protected:
    // The limits belong to groups, not paths. "burst" is how many calls a full bucket allows at
    // once, "perSecond" how fast it refills.
    RateLimitedServerTest()
        : CloudServerTest(R"({"rateLimits": {"open": {"perSecond": 1, "burst": 2},
                                            "objects": {"perSecond": 1, "burst": 1},
                                            "clouddb": {"perSecond": 0.5, "burst": 1}}})") {}
};

TEST_F(RateLimitedServerTest, LimitedCallsGetTheirServicesFormAndRetryAfter) {
    auto client = test_.client();
    EXPECT_EQ(client->Get("/api/open")->status, 200);
    EXPECT_EQ(client->Get("/api/open")->status, 200);
    auto limited = client->Get("/api/open");
    EXPECT_EQ(limited->status, 429);
    // At one token a second, an empty bucket has its next token within a second, so the wait is
    // given as 1.
    EXPECT_EQ(limited->get_header_value("Retry-After"), "1");

    EXPECT_EQ(client->Get("/database/1/a")->status, 200);
    auto clouddb = client->Get("/database/1/a");
    EXPECT_EQ(clouddb->status, 503);
    EXPECT_EQ(nlohmann::json::parse(clouddb->body)["serverErrorCode"], "THROTTLED");
    // At 0.5 tokens a second a whole token takes two seconds. This shape carries the wait in the
    // body and answers 503, where the gateway answers 429.
    EXPECT_EQ(nlohmann::json::parse(clouddb->body)["retryAfter"], 2);

    EXPECT_EQ(statusOf(signedCurl("s3", kServerSecret, "/bucket/k")), 200);
    const auto slow = signedCurl("s3", kServerSecret, "/bucket/k");
    EXPECT_EQ(statusOf(slow), 503);
    EXPECT_NE(slow.find("<Code>SlowDown</Code>"), std::string::npos);

    // The buckets fill on the server's time.
    test_.control("POST", "/clock", R"({"offsetSeconds": 5})");
    // Five seconds at one token a second refill the bucket up to its burst of 2, with no real
    // waiting.
    EXPECT_EQ(client->Get("/api/open")->status, 200);
}

TEST(RateLimiter, RefusesMalformedSettings) {
    RateLimiter limiter;
    // In turn: an array instead of an object, limits that are no object, a rate of zero, under
    // which a bucket would never refill, and text that is not JSON.
    for (const char* settings : {"[]", "{\"rateLimits\": 3}",
                                 "{\"rateLimits\": {\"a\": {\"perSecond\": 0}}}", "{"}) {
        EXPECT_THROW(limiter.configure(settings), std::invalid_argument) << settings;
    }
    limiter.configure(R"({"rateLimits": {"a": {"perSecond": 2, "burst": 1}}})");
    EXPECT_EQ(limiter.take("p", "a", 0), 0);
    // Takes the caller, the group and the time in milliseconds, and answers the seconds to wait, 0
    // meaning allowed. After 100 ms at 2 a second the bucket holds 0.2; the missing 0.8 takes 400
    // ms, rounded up to 1.
    EXPECT_EQ(limiter.take("p", "a", 100), 1);
    EXPECT_EQ(limiter.take("q", "a", 100), 0);  // each caller has its own bucket
    // 600 ms after the first call 1.2 tokens have come in, capped at the burst of 1, which is
    // enough for one call.
    EXPECT_EQ(limiter.take("p", "a", 600), 0);
    // A group without settings is not limited, even for a caller whose other bucket has just been
    // emptied.
    EXPECT_EQ(limiter.take("p", "unlimited", 600), 0);
}

}  // namespace
}  // namespace orvc
