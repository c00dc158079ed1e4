/*
 * Runs the built orvane-cloud program as a child process and checks it from outside, through its
 * output, its HTTPS replies, its exit status and the files in its data folder. A test starts a
 * ProgramProcess, takes the server's address from the first output line, then sends requests with
 * curl through runCommand and splits each result with statusLine and bodyOf. The data folder is
 * the shared state: the CA file, the control token and the request log are read from it. Log scans
 * come after the requests they cover. Command-line parsing and the making of ids are also called
 * directly, without a child.
 */
#include "server/main/CloudProgram.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "server/common/CloudServer.h"
#include "server/common/HttpExchange.h"
#include "server/common/testing/CommandRun.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/Migrator.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"
#include "server/banking/BankingContext.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::runCommand;
using testing::shellQuote;

// orvane-cloud started as a child process, its output in files.
class ProgramProcess {
public:
    // Returns in the parent as soon as fork has, when the child may not have opened its files or
    // begun to listen. A test therefore waits in firstLine() before it sends a request.
    ProgramProcess(const std::filesystem::path& folder, const std::vector<std::string>& args)
        : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
        pid_ = ::fork();
        // Only the child enters here. execv returns only when it fails, and then _exit(127) ends
        // the child at once; falling out of the constructor instead would run the rest of the test
        // a second time in the copy.
        if (pid_ == 0) {
            // Files rather than pipes: the child can't block on a full pipe that nobody reads, and
            // the test can read the text repeatedly, even after the exit. O_TRUNC drops what an
            // earlier run left.
            const int outFd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            // execv wants a null-terminated array of char*, the program's own path first. The
            // casts only drop const; the strings belong to `args`, which outlives the call.
            std::vector<char*> argv{const_cast<char*>(ORVANE_CLOUD_PROGRAM)};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(ORVANE_CLOUD_PROGRAM, argv.data());
            ::_exit(127);
        }
    }
    // Ends the child when a failed ASSERT leaves the test early. A pid already reaped must not be
    // signalled, since the system may give the number to another process, and after a failed fork
    // pid_ is -1, which kill would take as every process it may signal.
    ~ProgramProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The first line of standard output, once written (10 s at most).
    std::string firstLine() {
        // The steady clock keeps the limit right when the system's time is changed during the
        // wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            // The child creates the file, so it may not exist yet; a missing file counts as no
            // text and is tried again.
            const auto text = readWholeFile(out_).value_or("");
            // Only a line with its newline counts, so a half-written address isn't returned.
            if (const auto end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
            // A program that refused to start ends the wait early; the empty answer then fails the
            // caller's check, which prints err().
            if (hasExited()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }
    // Asks without blocking: with WNOHANG waitpid answers 0 while the child runs and its pid once
    // it has ended. That call also reaps the child, so the result is kept in exited_ and status_;
    // a later waitpid would no longer find it.
    bool hasExited() {
        if (exited_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // A child ended by a signal has no exit status and gives -1, so it can't be taken for
            // a clean 0.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exited_;
    }
    // Sends `signal` and answers the exit status (-1 when it did not exit within 12 s).
    int stopWith(int signal) {
        ::kill(pid_, signal);
        // Twelve seconds leave two more than the ten the program grants to running requests, so a
        // stop that uses its full limit is still seen as an exit.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
        while (std::chrono::steady_clock::now() < until) {
            if (hasExited()) return status_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The child is still running here; the destructor kills it.
        return -1;
    }
    std::string out() const { return readWholeFile(out_).value_or(""); }
    std::string err() const { return readWholeFile(err_).value_or(""); }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    // Holds a result only once exited_ is true.
    int status_ = -1;
};

// curl is told to write a newline and the status code after the body, so the last newline divides
// them: "kept sealed\n200" gives "200". Without a newline rfind answers npos, npos + 1 wraps to 0
// and the whole text comes back.
std::string statusLine(const std::string& curlOut) {
    return curlOut.substr(curlOut.rfind('\n') + 1);
}

// Cuts at the last newline only, so newlines within the body stay: "a\nb\n200" gives "a\nb".
std::string bodyOf(const std::string& curlOut) {
    return curlOut.substr(0, curlOut.rfind('\n'));
}

// The program as a user and an app instance meet it, from start to SIGTERM; then every secret
// the run handed out is searched for in its log, standard output and standard error.
TEST(CloudProgram, ServesIdentitiesSignedCallsAndFaultsThenStopsOnSigterm) {
    testing::TemporaryFolder folder;
    const auto data = folder.path() / "data";
    // Port 0 lets the system choose a free port, so runs don't collide on a fixed one. The real
    // port is known only after the start, from the line read next.
    ProgramProcess program(folder.path(),
                           {"--data", data.string(), "--listen", "127.0.0.1:0", "--allow-test-logins"});
    const std::string line = program.firstLine();
    // rfind with position 0 tests only the start of the text, so it answers 0 exactly when the
    // line begins with this prefix.
    ASSERT_EQ(line.rfind("listening https://127.0.0.1:", 0), 0u) << line << program.err();
    const std::string url = line.substr(std::string("listening ").size());

    // The client configuration, from the running server.
    const auto printed = runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                    shellQuote(data.string()) + " --print-client-config");
    ASSERT_EQ(printed.status, 0) << printed.out;
    const json config = json::parse(printed.out);
    for (const char* key :
         {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID", "AWS_USER_POOL_APP_CLIENT_ID",
          "AWS_USER_POOL_APP_CLIENT_SECRET", "AWS_WEB_DOMAIN", "AWS_ENDPOINT_URL",
          "AWS_PINPOINT_APP_ID", "AWS_S3_BUCKET", "ICLOUD_CONTAINER_IDENTIFIER",
          "PUSH_CERTIFICATE_ID_FOR_SERVER", "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE",
          "CLOUD_SERVICES_TEST_LOGINS", "CLOUDKIT_API_TOKEN", "ConsentLogBaseURL", "PLAID_LINK_HOST",
          "PLAID_REDIRECT_URI"}) {
        EXPECT_TRUE(config.contains(key)) << key;
    }
    // The list above has 18 names, so this count together with the loop rules out any further key.
    // ICLOUD_ACCOUNT is not expected, as no account was asked for.
    EXPECT_EQ(config.size(), 18u);
    // The relay serves the Link pages and takes the OAuth redirect.
    EXPECT_EQ("https://" + config["PLAID_LINK_HOST"].get<std::string>(), url);
    EXPECT_EQ(config["PLAID_REDIRECT_URI"], url + "/connect/plaid/");
    // The hosted sign-in's domain is the server's own origin, without the scheme.
    EXPECT_EQ("https://" + config["AWS_WEB_DOMAIN"].get<std::string>(), url);
    EXPECT_EQ(config["AWS_REGION"], "local-1");
    EXPECT_EQ(config["AWS_USER_POOL_APP_CLIENT_SECRET"], "");
    EXPECT_EQ(config["AWS_ENDPOINT_URL"], url + "/api");
    EXPECT_EQ(config["CLOUD_SERVICES_URL"], url);
    EXPECT_EQ(config["ConsentLogBaseURL"], url + "/api/v1");
    EXPECT_EQ(config["CLOUD_SERVICES_TEST_LOGINS"], "test.orvane-cloud");
    const std::string ca = config["CLOUD_SERVICES_CA_FILE"];
    // A relative path would lead elsewhere from another working directory, and the client that
    // reads it has its own.
    EXPECT_TRUE(std::filesystem::path(ca).is_absolute());
    EXPECT_EQ(json::parse(readWholeFile(data / "listen.json").value())["url"], url);

    // A second server on the same folder is refused.
    const auto second = runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                   shellQuote(data.string()) + " 2>&1");
    // Status 1 means that the program could not start, as opposed to 2 for a bad command line. The
    // command joins standard error to the output, so the message is found there.
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("another server is running"), std::string::npos) << second.out;

    // The start of each curl call: it checks the server's certificate against the run's own CA and
    // adds the status code on a last line. The space at the end lets callers append their
    // arguments directly.
    const std::string curl = "curl -sS --max-time 10 --cacert " + shellQuote(ca) + " -w '\\n%{http_code}' ";
    // All identity operations go to the root path; the X-Amz-Target header chooses among them.
    // EXPECT is used because a fatal ASSERT can't stand in a lambda that returns a value.
    const auto identityCall = [&](const std::string& operation, const json& body) {
        const auto result = runCommand(
            curl + "-H 'Content-Type: application/x-amz-json-1.1' -H " +
            shellQuote("X-Amz-Target: AWSCognitoIdentityService." + operation) + " --data-binary " +
            shellQuote(body.dump()) + " " + shellQuote(url + "/"));
        EXPECT_EQ(statusLine(result.out), "200") << result.out;
        return json::parse(bodyOf(result.out));
    };
    const std::string pool = config["AWS_IDENTITY_POOL_ID"];
    std::vector<std::string> secrets;
    std::vector<json> issued;
    // The order matters later: issued[0] is the identity without a login, issued[1] the one signed
    // in as "dana".
    for (const json& logins : {json(nullptr), json{{"test.orvane-cloud", "dana"}}}) {
        json request = {{"IdentityPoolId", pool}};
        // Without a login the key is left out altogether, not sent as null.
        if (!logins.is_null()) request["Logins"] = logins;
        const std::string id = identityCall("GetId", request)["IdentityId"];
        json credentialsRequest = {{"IdentityId", id}};
        if (!logins.is_null()) credentialsRequest["Logins"] = logins;
        const json credentials =
            identityCall("GetCredentialsForIdentity", credentialsRequest)["Credentials"];
        // The secret key and the session token must stay out of the log. The access key id is not
        // gathered: a signed request carries it in clear text in its Authorization header.
        secrets.push_back(credentials["SecretKey"]);
        secrets.push_back(credentials["SessionToken"]);
        issued.push_back({{"id", id}, {"credentials", credentials}});
    }

    // Signed by curl's SigV4: whoami names the identity; one altered byte is refused.
    const auto whoami = [&](const json& c, bool alter) {
        std::string secret = c["SecretKey"];
        // An 'x' becomes 'y' and any other character becomes 'x', so the altered key differs from
        // the real one whatever its last character is.
        if (alter) secret.back() = secret.back() == 'x' ? 'y' : 'x';
        return runCommand(curl + "--aws-sigv4 'aws:amz:local-1:execute-api' --user " +
                          shellQuote(c["AccessKeyId"].get<std::string>() + ":" + secret) + " -H " +
                          shellQuote("x-amz-security-token: " + c["SessionToken"].get<std::string>()) +
                          " " + shellQuote(url + "/_test/whoami"))
            .out;
    };
    for (const json& one : issued) {
        const auto out = whoami(one["credentials"], false);
        ASSERT_EQ(statusLine(out), "200") << out;
        EXPECT_EQ(json::parse(bodyOf(out))["identityId"], one["id"]);
        // The access key id and session token are the genuine ones here, so the 403 can only come
        // from the signature.
        EXPECT_EQ(statusLine(whoami(one["credentials"], true)), "403");
    }
    EXPECT_EQ(json::parse(bodyOf(whoami(issued[1]["credentials"], false)))["subject"], "dana");

    // A control fault fails the next two calls; the third passes.
    const std::string token = readWholeFile(data / "control.token").value().substr(0, 64);
    secrets.push_back(token);
    const std::string control = curl + "-H " + shellQuote("Authorization: Bearer " + token) + " ";
    // The path in the match confines the fault to whoami, and "times" limits it to two calls. The
    // three calls after it run one after another, so the outcome of each is fixed.
    const auto armed = runCommand(control + "--data-binary " +
                                  shellQuote(R"({"match": {"path": "/_test/whoami"}, "action": "status", "status": 500, "times": 2})") +
                                  " " + shellQuote(url + "/control/v1/faults"));
    ASSERT_EQ(statusLine(armed.out), "200") << armed.out;
    EXPECT_EQ(statusLine(whoami(issued[0]["credentials"], false)), "500");
    EXPECT_EQ(statusLine(whoami(issued[0]["credentials"], false)), "500");
    EXPECT_EQ(statusLine(whoami(issued[0]["credentials"], false)), "200");
    // The same curl options without the bearer token: even the health call of the control
    // interface asks for it.
    EXPECT_EQ(statusLine(runCommand(curl + shellQuote(url + "/control/v1/health")).out), "401");

    // The object store keeps the bucket of the configuration, sealed under the caller's key.
    const json& owner = issued[0];
    // 32 raw bytes are the 256 bits an AES256 customer key needs.
    const std::string objectKey = randomBytes(32);
    const std::string objectUrl = url + "/" + config["AWS_S3_BUCKET"].get<std::string>() + "/" +
                                  percentEncode(owner["id"].get<std::string>(), false) +
                                  "/note.txt";
    // Kept in base64 because that is the form in which the key travels in the header, and so the
    // form a log would show.
    secrets.push_back(base64Encode(objectKey));
    // Signs for the service "s3" rather than "execute-api", as the service name is part of what
    // SigV4 signs. With encryption under a customer's key, the algorithm, the key and the MD5 of
    // its raw bytes go with every request, so the PUT and the GET share this prefix.
    const std::string s3 =
        curl + "--aws-sigv4 'aws:amz:local-1:s3' --user " +
        shellQuote(owner["credentials"]["AccessKeyId"].get<std::string>() + ":" +
                   owner["credentials"]["SecretKey"].get<std::string>()) +
        " -H " +
        shellQuote("x-amz-security-token: " +
                   owner["credentials"]["SessionToken"].get<std::string>()) +
        " -H 'x-amz-server-side-encryption-customer-algorithm: AES256' -H " +
        shellQuote("x-amz-server-side-encryption-customer-key: " + base64Encode(objectKey)) +
        " -H " +
        shellQuote("x-amz-server-side-encryption-customer-key-MD5: " +
                   base64Encode(md5(objectKey))) +
        " ";
    EXPECT_EQ(statusLine(runCommand(s3 + "-X PUT --data-binary 'kept sealed' " +
                                    shellQuote(objectUrl))
                             .out),
              "200");
    // Compares curl's whole output, body and status line together, so an extra or missing byte in
    // the object would show.
    EXPECT_EQ(runCommand(s3 + shellQuote(objectUrl)).out, "kept sealed\n200");

    // A device registers, holds its stream open and receives a control push.
    const auto device = runCommand(curl + "-X POST " + shellQuote(url + "/push/v1/devices"));
    ASSERT_EQ(statusLine(device.out), "200") << device.out << program.err();
    const json registered = json::parse(bodyOf(device.out));
    secrets.push_back(registered["token"]);
    secrets.push_back(registered["secret"]);
    // Runs on its own thread because curl holds the stream open until --max-time ends it after 3
    // s; for that reason its exit status isn't checked. -N makes curl write each piece as it
    // arrives. The future's destructor waits for the thread, so the captured locals stay valid if
    // the test returns early.
    auto stream = std::async(std::launch::async, [&] {
        return runCommand("curl -sS -N --max-time 3 --cacert " + shellQuote(ca) + " -H " +
                          shellQuote("Authorization: Bearer " +
                                     registered["secret"].get<std::string>()) +
                          " " + shellQuote(url + "/push/v1/stream"));
    });
    // Gives curl half a second to connect, so that the stream is open when the push is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto pushed = runCommand(
        control + "--data-binary " +
        shellQuote(json{{"token", registered["token"]}, {"payload", {{"kvs", 1}}}}.dump()) + " " +
        shellQuote(url + "/control/v1/push"));
    EXPECT_EQ(statusLine(pushed.out), "200") << pushed.out;
    // Waits until curl reaches its time limit, so the text holds everything received in those
    // three seconds.
    const std::string streamed = stream.get().out;
    EXPECT_NE(streamed.find(R"("payload":{"kvs":1})"), std::string::npos) << streamed;

    // The private database: --icloud-account makes the account once and a device token each
    // time, both answered by the running server; the tokens stay out of the log.
    const auto printAccount = [&] {
        // Starts the program a second time as a short-lived process on the same data folder, while
        // the server keeps running.
        const auto result = runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                       shellQuote(data.string()) +
                                       " --print-client-config --icloud-account dana");
        EXPECT_EQ(result.status, 0) << result.out;
        return json::parse(result.out);
    };
    const json first = printAccount();
    const json again = printAccount();
    EXPECT_EQ(first["ICLOUD_ACCOUNT"]["AccountIdentifier"],
              again["ICLOUD_ACCOUNT"]["AccountIdentifier"]);
    // Each print gives a new token for the same account; the loop below shows that both work.
    EXPECT_NE(first["ICLOUD_ACCOUNT"]["WebAuthToken"], again["ICLOUD_ACCOUNT"]["WebAuthToken"]);
    EXPECT_EQ(first["CLOUDKIT_API_TOKEN"], config["CLOUDKIT_API_TOKEN"]);
    std::string callerName;
    for (const json& printedAccount : {first, again}) {
        const std::string webAuth = printedAccount["ICLOUD_ACCOUNT"]["WebAuthToken"];
        // The token goes into the query of the address called below, so a log that kept whole
        // addresses would reveal it.
        secrets.push_back(webAuth);
        const auto caller = runCommand(
            curl + shellQuote(url + "/database/1/" +
                              config["ICLOUD_CONTAINER_IDENTIFIER"].get<std::string>() +
                              "/development/private/users/caller?ckAPIToken=" +
                              config["CLOUDKIT_API_TOKEN"].get<std::string>() +
                              "&ckWebAuthToken=" + webAuth));
        ASSERT_EQ(statusLine(caller.out), "200") << caller.out;
        const std::string name = json::parse(bodyOf(caller.out))["userRecordName"];
        EXPECT_EQ(name.size(), 33u);
        // Empty in the first round. In the second it holds the first token's user, so both tokens
        // must lead to the same record.
        if (!callerName.empty()) EXPECT_EQ(name, callerName);
        callerName = name;
    }

    // SIGTERM lets a running request finish: a call held by a delay fault still gets its reply,
    // and the program waits for it before it exits.
    const auto delayed = runCommand(control + "--data-binary " +
                                    shellQuote(R"({"match": {"path": "/_test/whoami"}, "action": "delay", "ms": 1500, "times": 1})") +
                                    " " + shellQuote(url + "/control/v1/faults"));
    ASSERT_EQ(statusLine(delayed.out), "200") << delayed.out;
    auto running = std::async(std::launch::async,
                              [&] { return whoami(issued[0]["credentials"], false); });
    // Lets the held call reach the server before the signal; a call that arrived after it would
    // not test the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stopWith(SIGTERM), 0) << program.err();
    // The call is held for 1500 ms and the signal comes about 500 ms in, so some 1000 ms remain.
    // Asking for only 500 leaves room for a slow start of curl, yet an exit that didn't wait would
    // fall below it.
    EXPECT_GE(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(500));
    const std::string finished = running.get();
    EXPECT_EQ(statusLine(finished), "200") << finished;
    // The word "cut" is part of the message for a stop that had to break off requests.
    EXPECT_EQ(program.out().find("cut"), std::string::npos) << program.out();
    EXPECT_NE(program.out().find("stopped"), std::string::npos);
    // The file gives the address of a running server, so none may be left after the stop.
    EXPECT_FALSE(std::filesystem::exists(data / "listen.json"));

    // The secret scan: none of the run's secrets appears in the log, the output or the errors.
    const std::string masterKey = readWholeFile(data / "keys" / "master.key").value();
    // Read after the exit, when the program writes no more. The output of printAccount is left out
    // because it shows its tokens on purpose. printed.out is included and holds the API token, so
    // that token is searched for in the log alone, further down.
    const std::string seen = readWholeFile(data / "logs" / "requests.jsonl").value() +
                             program.out() + program.err() + printed.out + second.out;
    // Without this an empty log would pass the whole scan, since nothing can be found in it.
    EXPECT_NE(seen.find("/_test/whoami"), std::string::npos) << "the log was written";
    for (const auto& secret : secrets) {
        EXPECT_EQ(seen.find(secret), std::string::npos) << "a secret reached the log or output";
    }
    EXPECT_EQ(seen.find(masterKey), std::string::npos);
    // The container's API token is printed for the client, never logged.
    EXPECT_EQ(readWholeFile(data / "logs" / "requests.jsonl")
                  .value()
                  .find(config["CLOUDKIT_API_TOKEN"].get<std::string>()),
              std::string::npos);
    // The same key as lower-case hex, the form in which bytes are often written to a log.
    EXPECT_EQ(seen.find(hexLower(masterKey)), std::string::npos);
}

// A request that outlasts the stop is cut after ten seconds: the program still exits 0.
TEST(CloudProgram, SigtermCutsARequestRunningPastTheLimit) {
    testing::TemporaryFolder folder;
    const auto data = folder.path() / "data";
    ProgramProcess program(folder.path(), {"--data", data.string(), "--listen", "127.0.0.1:0"});
    const std::string line = program.firstLine();
    ASSERT_EQ(line.rfind("listening https://127.0.0.1:", 0), 0u) << line << program.err();
    const std::string url = line.substr(std::string("listening ").size());
    // curl's own limit of 30 s lies well above the ten-second stop, so the server ends the call
    // and not curl.
    const std::string curl = "curl -sS --max-time 30 --cacert " +
                             shellQuote((data / "tls" / "ca.pem").string()) + " -w '\\n%{http_code}' ";
    const std::string token = readWholeFile(data / "control.token").value().substr(0, 64);
    // No "times" is given, and the delay of 30000 ms is three times the stop limit, so the request
    // can't finish by itself before the program cuts it.
    const auto armed = runCommand(curl + "-H " + shellQuote("Authorization: Bearer " + token) +
                                  " --data-binary " +
                                  shellQuote(R"({"match": {"service": "identity"}, "action": "delay", "ms": 30000})") +
                                  " " + shellQuote(url + "/control/v1/faults"));
    ASSERT_EQ(statusLine(armed.out), "200") << armed.out;
    auto running = std::async(std::launch::async, [&] {
        // The reply's content plays no part; the test looks only at whether curl fails.
        return runCommand(curl + "-H 'X-Amz-Target: AWSCognitoIdentityService.GetId' " +
                          "--data-binary '{}' " + shellQuote(url + "/") + " 2>&1");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stopWith(SIGTERM), 0) << program.err();
    const auto took = std::chrono::steady_clock::now() - signalled;
    // With a limit of 10 s the stop must take from 9.9 s to just under 12 s. The 100 ms below
    // allow for the limit and this measurement not starting at the same moment; the upper bound
    // equals the wait in stopWith.
    EXPECT_GE(took, std::chrono::seconds(CloudServer::kStopSeconds) - std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::seconds(CloudServer::kStopSeconds + 2));
    EXPECT_NE(program.out().find("stopped (requests still running were cut)"), std::string::npos)
        << program.out();
    // curl is not told to fail on HTTP errors, so any complete reply, even a 500, would give
    // status 0. A non-zero status means that the connection ended without one.
    EXPECT_NE(running.get().status, 0) << "the held request was cut";
    EXPECT_FALSE(std::filesystem::exists(data / "listen.json"));
}

TEST(CloudProgram, RefusesBadCommandLines) {
    // From the third row on, --data has its value, so the refusal must come from what follows it:
    // a missing port, a missing host, a port above 65535, a port that is no number, an unknown
    // option.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--data"},
        {"--data", "d", "--listen", "127.0.0.1"},
        {"--data", "d", "--listen", ":80"},
        {"--data", "d", "--listen", "127.0.0.1:70000"},
        {"--data", "d", "--listen", "127.0.0.1:x"},
        {"--data", "d", "--unknown"},
    };
    for (const auto& args : bad) {
        // New for each row, so a message left by the row before can't satisfy the check below.
        std::string error;
        EXPECT_EQ(parseProgramArguments(args, error), std::nullopt) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    const auto parsed = parseProgramArguments(
        {"--data", "d", "--listen", "localhost:8443", "--store", "sqlite:/x.db", "--allow-test-logins"},
        error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host, "localhost");
    EXPECT_EQ(parsed->port, 8443);
    EXPECT_EQ(parsed->storeUri, "sqlite:/x.db");
    EXPECT_TRUE(parsed->allowTestLogins);
    // A flag that isn't given keeps its default.
    EXPECT_FALSE(parsed->printClientConfig);
}

TEST(CloudProgram, IdsAreMadeOnceAndPrintedWithoutAServerOnlyForAGivenPort) {
    testing::TemporaryFolder folder;
    // Two calls on one folder: the second must read back what the first stored there. The program
    // started below works on the same folder.
    const ServerIds first = loadOrMakeServerIds(folder.path(), "local-1");
    const ServerIds again = loadOrMakeServerIds(folder.path(), "local-1");
    EXPECT_EQ(first.identityPoolId, again.identityPoolId);
    EXPECT_EQ(first.bucket, again.bucket);
    EXPECT_EQ(first.identityPoolId.rfind("local-1:", 0), 0u);

    const std::string program = std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                shellQuote(folder.path().string()) + " --print-client-config";
    // No server runs on the folder and no --listen is given, so there is no address to put into
    // the configuration. The message goes to /dev/null to keep the test's output short.
    EXPECT_EQ(runCommand(program + " 2>/dev/null").status, 1);
    const auto printed = runCommand(program + " --listen 127.0.0.1:9443");
    ASSERT_EQ(printed.status, 0);
    // Nothing listens on this port; the address is built from the command line alone.
    EXPECT_EQ(json::parse(printed.out)["AWS_ENDPOINT_URL"], "https://127.0.0.1:9443/api");
    // Without --allow-test-logins the key is still there, with an empty value.
    EXPECT_EQ(json::parse(printed.out)["CLOUD_SERVICES_TEST_LOGINS"], "");
}

TEST(CloudProgram, AStoreNewerThanTheProgramRefusesToStart) {
    testing::TemporaryFolder folder;
    {
        // Opens the store in the folder that the program is then started on. The inner block
        // closes it first, so the program finds a database that nobody else holds.
        auto store = SqlStore::open("", folder.path());
        // Records version 99 for "identity", a step the program doesn't know, as if a later
        // release had used this folder.
        Migrator(*store).migrate("identity", {{1, "a", "CREATE TABLE a (x BIGINT);"},
                                              {99, "future", "CREATE TABLE b (x BIGINT);"}},
                                 0);
    }
    const auto result = runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                   shellQuote(folder.path().string()) + " 2>&1");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("newer than this program"), std::string::npos) << result.out;
}

// A user's day with the Plaid side of orvane-cloud --plaid-sandbox, as a scripted client meets
// it: a link token, the pages to a public token, the exchange, accounts, a three-page first
// sync, changes from the cursor, a mutation error and its restart, a list window, ResetLogin
// and an update-mode token, a webhook on the device, the item removed. A second identity sees
// none of it, and python3 reads every reply as the program sent it.
class PlaidProgramDay : public ::testing::TestWithParam<std::string> {};

// Runs once for each store named at the end of the file. The steps build on each other: the item
// made by the exchange is used throughout, and each sync starts from the cursor of an earlier one.
TEST_P(PlaidProgramDay, AScriptedClientThroughAUsersDay) {
    // Declared before the program so that it is destroyed after it: the store stays available for
    // as long as the child may use it.
    testing::BackendStore backend(GetParam());
    if (!backend.available()) GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set";
    testing::TemporaryFolder folder;
    const auto data = folder.path() / "data";
    ProgramProcess program(folder.path(), {"--data", data.string(), "--listen", "127.0.0.1:0", "--store",
                                           backend.uri(), "--allow-test-logins", "--plaid-sandbox"});
    const std::string line = program.firstLine();
    ASSERT_EQ(line.rfind("listening https://127.0.0.1:", 0), 0u) << line << program.err();
    const std::string url = line.substr(std::string("listening ").size());
    const json config = json::parse(runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                               shellQuote(data.string()) + " --print-client-config").out);
    const std::string redirect = config["PLAID_REDIRECT_URI"];
    const std::string ca = config["CLOUD_SERVICES_CA_FILE"];
    const std::string curl = "curl -sS --max-time 10 --cacert " + shellQuote(ca) + " -w '\\n%{http_code}' ";
    const std::string token = readWholeFile(data / "control.token").value().substr(0, 64);
    std::vector<std::string> texts;  // every reply, for python3

    struct User {
        std::string id, key, secret, session;
    };
    // Two calls: GetId finds the identity for the login, then GetCredentialsForIdentity gives its
    // keys. Both must name the same login.
    const auto signIn = [&](const std::string& subject) {
        const auto identity = [&](const std::string& operation, const json& body) {
            return json::parse(bodyOf(runCommand(curl + "-H 'Content-Type: application/x-amz-json-1.1' -H " +
                                                 shellQuote("X-Amz-Target: AWSCognitoIdentityService." + operation) +
                                                 " --data-binary " + shellQuote(body.dump()) + " " + shellQuote(url + "/"))
                                          .out));
        };
        const json logins = {{"test.orvane-cloud", subject}};
        User user;
        user.id = identity("GetId", {{"IdentityPoolId", config["AWS_IDENTITY_POOL_ID"]}, {"Logins", logins}})["IdentityId"];
        const json c = identity("GetCredentialsForIdentity", {{"IdentityId", user.id}, {"Logins", logins}})["Credentials"];
        user.key = c["AccessKeyId"];
        user.secret = c["SecretKey"];
        user.session = c["SessionToken"];
        return user;
    };
    // Sends one signed call below /api and keeps its body for python3. The underscore is there
    // because `signed` is a C++ keyword. A null body sends no data at all, as the GET calls need.
    const auto signed_ = [&](const User& user, const std::string& method, const std::string& path, const json& body) {
        std::string command = curl + "-X " + method + " -H 'Content-Type: application/json' -H 'X-App-Version: 2.4' -H 'X-App-Platform: iOS' --aws-sigv4 'aws:amz:local-1:execute-api' --user " +
                              shellQuote(user.key + ":" + user.secret) + " -H " + shellQuote("x-amz-security-token: " + user.session) + " ";
        if (!body.is_null()) command += "--data-binary " + shellQuote(body.dump()) + " ";
        const auto out = runCommand(command + shellQuote(url + "/api" + path)).out;
        texts.push_back(bodyOf(out));
        // With false as third argument the parser answers a discarded value for text that isn't
        // JSON instead of throwing, so the failure shows at the check that uses it.
        return json::parse(bodyOf(out), nullptr, false);
    };
    // All provider calls share one address; APIRequest names the operation and Parameters holds
    // its arguments.
    const auto plaid = [&](const User& user, const std::string& call, const json& parameters) {
        return signed_(user, "POST", "/ob/plaid/request-to-provider/a", {{"APIRequest", call}, {"Parameters", parameters}});
    };
    // Acts on the Plaid sandbox from the test's side, with the control token in place of a user's
    // signature.
    const auto control = [&](const std::string& path, json body) {
        const auto out = runCommand(curl + "-H " + shellQuote("Authorization: Bearer " + token) + " --data-binary " +
                                    shellQuote(body.dump()) + " " + shellQuote(url + "/control/v1/banking/plaid" + path)).out;
        EXPECT_EQ(statusLine(out), "200") << path << out;
        return json::parse(bodyOf(out), nullptr, false);
    };
    const auto get = [&](const std::string& address) {
        const auto out = runCommand("curl -sS --max-time 10 --cacert " + shellQuote(ca) +
                                    " -w '\\n%{http_code}\\n%header{location}' " + shellQuote(address)).out;
        const size_t second = out.rfind('\n');
        return std::pair(out.substr(0, out.rfind('\n', second - 1)), out.substr(second + 1));
    };
    // Answers the first value of that name, or an empty string when the address has no query or
    // the name is missing.
    const auto queryValue = [](const std::string& address, const std::string& name) {
        const size_t q = address.find('?');
        for (const auto& [k, v] : parseQuery(q == std::string::npos ? "" : address.substr(q + 1))) {
            if (k == name) return v;
        }
        return std::string();
    };
    const User alice = signIn("alice");
    const User bob = signIn("bob");
    // The JSON library reads a braced list as an object only when each element is a pair that
    // begins with a string, so {"US", "CA"} becomes an array.
    const json parameters = {{"client_name", "Orvane"}, {"language", "en"}, {"country_codes", {"US", "CA"}},
                             {"products", {"transactions"}}, {"redirect_uri", redirect}};

    // Link: a token, the pages, the public token exchanged.
    const std::string link = signed_(alice, "POST", "/ob/plaid/access", {{"Parameters", parameters}})["Response"]["link_token"];
    const std::string pages = url + "/link/v2/stable/";
    const std::string linkQuery = "?token=" + percentEncode(link, false) + "&institution_id=ins_orv_harbor";
    EXPECT_NE(get(pages + "link.html?token=" + percentEncode(link, false)).first.find("id=\"ins-ins_orv_harbor\""), std::string::npos);
    EXPECT_NE(get(pages + "select" + linkQuery).first.find("SELECT_INSTITUTION"), std::string::npos);
    EXPECT_NE(get(pages + "credentials" + linkQuery).first.find("SUBMIT_CREDENTIALS"), std::string::npos);
    // The last page answers with a redirect to the app's own address scheme; the public token is
    // in its query.
    const std::string connected = get(pages + "done" + linkQuery).second;
    ASSERT_EQ(connected.rfind("plaidlink://connected?", 0), 0u) << connected;
    const json made = signed_(alice, "POST", "/ob/plaid/access/a",
                              {{"public_token", queryValue(connected, "public_token")}, {"institution_id", "ins_orv_harbor"}});
    const std::string item = made["Response"]["item_id"];
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}, {"account_ids", json::array()}})["Response"]["accounts"].size(), 3u);

    // The first sync in three pages, then the day's changes from its cursor.
    const auto loop = [&](std::string cursor, std::vector<size_t>* sizes) {
        json changes = {{"added", 0}, {"modified", 0}, {"removed", 0}, {"error", ""}};
        // Twenty pages are an upper limit, so a server that kept answering has_more couldn't hold
        // the test forever.
        for (int page = 0; page < 20; ++page) {
            const json r = plaid(alice, "Transactions/Sync", {{"item_id", item}, {"cursor", cursor}, {"count", 250}});
            if (r["Status"] != 0) {
                changes["error"] = r["Response"]["error_code"];
                return std::pair(changes, cursor);
            }
            const json& p = r["Response"];
            for (const char* kind : {"added", "modified", "removed"}) changes[kind] = changes[kind].get<size_t>() + p[kind].size();
            if (sizes) sizes->push_back(p["added"].size() + p["modified"].size() + p["removed"].size());
            cursor = p["next_cursor"];
            if (!p["has_more"].get<bool>()) break;
        }
        return std::pair(changes, cursor);
    };
    std::vector<size_t> sizes;
    // An empty cursor asks for the item's whole history: 600 transactions at 250 a page come as
    // 250, 250 and 100.
    const auto [all, c3] = loop("", &sizes);
    EXPECT_EQ(sizes, (std::vector<size_t>{250, 250, 100}));
    EXPECT_EQ(all["added"], 600);
    // A snapshot from before the changes; the ids to rename, remove and post are picked from it.
    const json before = control("/item", {{"identity", alice.id}, {"item_id", item}});
    std::string pending;
    for (const json& t : before["transactions"]) {
        if (t["pending"] == true) pending = t["transaction_id"];
    }
    // Three new transactions, the first of four changes whose sum is checked after the next sync.
    control("/transactions", {{"identity", alice.id}, {"item_id", item},
                              {"transactions", {{{"amount", 1.0}}, {{"amount", 2.0}}, {{"amount", 3.0}}}}});
    control("/modify", {{"identity", alice.id}, {"item_id", item}, {"transaction_id", before["transactions"][10]["transaction_id"]},
                        {"changes", {{"name", "RENAMED"}}}});
    control("/remove-transaction", {{"identity", alice.id}, {"item_id", item}, {"transaction_id", before["transactions"][20]["transaction_id"]}});
    control("/post-pending", {{"identity", alice.id}, {"item_id", item}, {"transaction_id", pending}});
    const auto [changes, c4] = loop(c3, nullptr);
    // Four added: the three new ones and the posted form of the pending one. One modified: the
    // rename. Two removed: the transaction at index 20 and the pending one that its posted form
    // replaces.
    EXPECT_EQ(changes, (json{{"added", 4}, {"modified", 1}, {"removed", 2}, {"error", ""}}));

    // A change after page 1 of a three-page loop: page 2 fails, the restart brings it all once.
    control("/generate", {{"identity", alice.id}, {"item_id", item}, {"count", 600}});
    control("/sync-fault", {{"identity", alice.id}, {"item_id", item}, {"kind", "change"}, {"page", 1}});
    // The pages read before the error don't count; the next line starts over from c4, where this
    // loop began.
    EXPECT_EQ(loop(c4, nullptr).first["error"], "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION");
    const auto [restarted, c5] = loop(c4, nullptr);
    EXPECT_EQ(restarted["error"], "");

    // A list window; ResetLogin and the repair through an update-mode token.
    const std::string today = bankingDayText(std::time(nullptr));
    const json window = plaid(alice, "Transactions/List", {{"item_id", item}, {"start_date", today}, {"end_date", today},
                                                          {"offset", 0}, {"account_ids", json::array()}});
    EXPECT_EQ(window["Status"], 0);
    const size_t total = window["Response"]["total_transactions"];
    std::set<std::string> listed;
    // Runs one page past the end. With a total of 250, the offsets 0, 100, 200 and 300 must give
    // 100, 100, 50 and 0 transactions.
    for (size_t offset = 0; offset < total + 100; offset += 100) {
        const json page = offset == 0 ? window : plaid(alice, "Transactions/List", {{"item_id", item}, {"start_date", today},
                                                                                   {"end_date", today}, {"offset", offset}});
        // The inner min keeps the unsigned subtraction from wrapping below zero once the offset
        // lies beyond the total.
        EXPECT_EQ(page["Response"]["transactions"].size(), std::min<size_t>(100, total - std::min(total, offset)));
        for (const json& t : page["Response"]["transactions"]) listed.insert(t["transaction_id"].get<std::string>());
    }
    // The set drops duplicates, so equal counts mean that no transaction came on two pages and
    // none was left out.
    EXPECT_EQ(listed.size(), total);
    EXPECT_EQ(plaid(alice, "Sandbox/Item/ResetLogin", {{"item_id", item}})["Status"], 0);
    // The reset login blocks the item's calls until it is repaired; the same call succeeds again
    // after the update-mode token has gone through the last page.
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}})["Error"]["ProviderError"]["error_code"], "ITEM_LOGIN_REQUIRED");
    json update = parameters;
    // Naming an existing item is what sets this request apart from the first link token.
    update["item_id"] = item;
    const std::string updateToken = plaid(alice, "LinkToken/UpdateMode", update)["Response"]["link_token"];
    EXPECT_EQ(get(pages + "done?token=" + percentEncode(updateToken, false)).second.rfind("plaidlink://connected?", 0), 0u);
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}})["Status"], 0);

    // The webhook reaches the device alice signed in with.
    const json device = json::parse(bodyOf(runCommand(curl + "-X POST " + shellQuote(url + "/push/v1/devices")).out));
    // Ties the device's push token to alice; the webhook below reaches the device by it.
    const json signedIn = signed_(alice, "POST", "/sync/signin",
            {{"CognitoUserId", "alice"},
             {"Device", {{"Id", "alice-phone"}, {"Name", "alice-phone"}, {"Type", "Linux"}, {"PushToken", device["token"]}}}});
    EXPECT_EQ(signedIn["Status"], 0) << signedIn.dump();
    EXPECT_EQ(signed_(alice, "POST", "/ob/plaid/request-to-provider/a",
                      {{"APIRequest", "Webhook/Update"}, {"Provider", "Plaid"}, {"Parameters", {{"item_id", item}}}})["Status"], 0);
    auto stream = std::async(std::launch::async, [&] {
        return runCommand("curl -sS -N --max-time 3 --cacert " + shellQuote(ca) + " -H " +
                          shellQuote("Authorization: Bearer " + device["secret"].get<std::string>()) + " " +
                          shellQuote(url + "/push/v1/stream"));
    });
    // The stream must be open before the webhook is fired.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(plaid(alice, "Sandbox/Item/FireWebhook", {{"item_id", item}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}, {"webhook_type", "ITEM"}})
                  ["Response"]["webhook_fired"], true);
    const std::string pushed = stream.get().out;
    EXPECT_NE(pushed.find("SYNC_UPDATES_AVAILABLE"), std::string::npos) << pushed;
    EXPECT_NE(pushed.find("ins_orv_harbor"), std::string::npos) << pushed;

    // Bob sees none of it; the item removed leaves the list.
    EXPECT_EQ(signed_(bob, "GET", "/ob/connections?Provider=Plaid", nullptr)["Error"]["ErrorType"], "ObBase/PlaidUserNotFound");
    // Bob uses alice's real item id and gets the same answer as for an item that was removed, so
    // the reply doesn't tell him that it exists.
    EXPECT_EQ(plaid(bob, "Accounts/List", {{"item_id", item}})["Error"]["ProviderError"]["error_code"], "ITEM_NOT_FOUND");
    // One item before the removal, so that the empty list afterwards shows the effect of
    // Item/Remove.
    EXPECT_EQ(signed_(alice, "GET", "/ob/connections?Provider=Plaid", nullptr)["Response"]["Items"].size(), 1u);
    EXPECT_EQ(plaid(alice, "Item/Remove", {{"item_id", item}})["Status"], 0);
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}})["Error"]["ProviderError"]["error_code"], "ITEM_NOT_FOUND");
    EXPECT_TRUE(signed_(alice, "GET", "/ob/connections?Provider=Plaid", nullptr)["Response"]["Items"].empty());

    // python3 reads every reply, and agrees on each one's status and Plaid error code.
    const auto file = folder.path() / "replies.jsonl";
    std::string lines, expected;
    for (const std::string& text : texts) {
        // Throws on a reply that isn't JSON, which fails the test here.
        const json r = json::parse(text);
        // python3 reads one reply per line, so this relies on each reply being JSON without line
        // breaks.
        lines += text + "\n";
        const json e = r.value("Error", json());
        // One array per reply, the status and the Plaid error code: a success with status 0 gives
        // [0,""]. The script builds the same pair by its own reading of the reply.
        expected += json{r["Status"], e.is_object() && e.contains("ProviderError") ? e["ProviderError"]["error_code"] : json("")}.dump() + "\n";
    }
    writeFileAtomically(file, lines, 0600);
    // The separators without spaces match what dump() writes, so the two texts can be compared
    // byte for byte.
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    r = json.loads(line)\n"
        "    e = r.get('Error') if isinstance(r.get('Error'), dict) else {}\n"
        "    print(json.dumps([r['Status'], e.get('ProviderError', {}).get('error_code', '')], separators=(',', ':')))\n";
    EXPECT_EQ(runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(file.string())).out, expected);

    // No token the day handed out reached the request log.
    const std::string log = readWholeFile(data / "logs" / "requests.jsonl").value_or("");
    // The link token, the update-mode token and the public token each went through the query of a
    // page or of a redirect, where a logged address would have shown them.
    for (const std::string& secret : {link, updateToken, queryValue(connected, "public_token")}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
    EXPECT_EQ(program.stopWith(SIGTERM), 0) << program.err();
}

// The same day must pass on both stores; the test skips a store that isn't available on the
// machine.
INSTANTIATE_TEST_SUITE_P(Stores, PlaidProgramDay, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
