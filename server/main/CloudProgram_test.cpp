#include "server/main/CloudProgram.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <thread>

#include "server/common/CloudServer.h"
#include "server/common/HttpExchange.h"
#include "server/common/testing/CommandRun.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/Migrator.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::runCommand;
using testing::shellQuote;

// orvane-cloud started as a child process, its output in files.
class ProgramProcess {
public:
    ProgramProcess(const std::filesystem::path& folder, const std::vector<std::string>& args)
        : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int outFd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            std::vector<char*> argv{const_cast<char*>(ORVANE_CLOUD_PROGRAM)};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(ORVANE_CLOUD_PROGRAM, argv.data());
            ::_exit(127);
        }
    }
    ~ProgramProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The first line of standard output, once written (10 s at most).
    std::string firstLine() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const auto text = readWholeFile(out_).value_or("");
            if (const auto end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
            if (hasExited()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }
    bool hasExited() {
        if (exited_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exited_;
    }
    // Sends `signal` and answers the exit status (-1 when it did not exit within 12 s).
    int stopWith(int signal) {
        ::kill(pid_, signal);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
        while (std::chrono::steady_clock::now() < until) {
            if (hasExited()) return status_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    std::string out() const { return readWholeFile(out_).value_or(""); }
    std::string err() const { return readWholeFile(err_).value_or(""); }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

std::string statusLine(const std::string& curlOut) {
    return curlOut.substr(curlOut.rfind('\n') + 1);
}

std::string bodyOf(const std::string& curlOut) {
    return curlOut.substr(0, curlOut.rfind('\n'));
}

// The program as a user and an app instance meet it, from start to SIGTERM; then every secret
// the run handed out is searched for in its log, standard output and standard error.
TEST(CloudProgram, ServesIdentitiesSignedCallsAndFaultsThenStopsOnSigterm) {
    testing::TemporaryFolder folder;
    const auto data = folder.path() / "data";
    ProgramProcess program(folder.path(),
                           {"--data", data.string(), "--listen", "127.0.0.1:0", "--allow-test-logins"});
    const std::string line = program.firstLine();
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
          "CLOUD_SERVICES_TEST_LOGINS", "CLOUDKIT_API_TOKEN", "ConsentLogBaseURL"}) {
        EXPECT_TRUE(config.contains(key)) << key;
    }
    EXPECT_EQ(config.size(), 16u);
    // The hosted sign-in's domain is the server's own origin, without the scheme.
    EXPECT_EQ("https://" + config["AWS_WEB_DOMAIN"].get<std::string>(), url);
    EXPECT_EQ(config["AWS_REGION"], "local-1");
    EXPECT_EQ(config["AWS_USER_POOL_APP_CLIENT_SECRET"], "");
    EXPECT_EQ(config["AWS_ENDPOINT_URL"], url + "/api");
    EXPECT_EQ(config["CLOUD_SERVICES_URL"], url);
    EXPECT_EQ(config["ConsentLogBaseURL"], url + "/api/v1");
    EXPECT_EQ(config["CLOUD_SERVICES_TEST_LOGINS"], "test.orvane-cloud");
    const std::string ca = config["CLOUD_SERVICES_CA_FILE"];
    EXPECT_TRUE(std::filesystem::path(ca).is_absolute());
    EXPECT_EQ(json::parse(readWholeFile(data / "listen.json").value())["url"], url);

    // A second server on the same folder is refused.
    const auto second = runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                   shellQuote(data.string()) + " 2>&1");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("another server is running"), std::string::npos) << second.out;

    const std::string curl = "curl -sS --max-time 10 --cacert " + shellQuote(ca) + " -w '\\n%{http_code}' ";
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
    for (const json& logins : {json(nullptr), json{{"test.orvane-cloud", "dana"}}}) {
        json request = {{"IdentityPoolId", pool}};
        if (!logins.is_null()) request["Logins"] = logins;
        const std::string id = identityCall("GetId", request)["IdentityId"];
        json credentialsRequest = {{"IdentityId", id}};
        if (!logins.is_null()) credentialsRequest["Logins"] = logins;
        const json credentials =
            identityCall("GetCredentialsForIdentity", credentialsRequest)["Credentials"];
        secrets.push_back(credentials["SecretKey"]);
        secrets.push_back(credentials["SessionToken"]);
        issued.push_back({{"id", id}, {"credentials", credentials}});
    }

    // Signed by curl's SigV4: whoami names the identity; one altered byte is refused.
    const auto whoami = [&](const json& c, bool alter) {
        std::string secret = c["SecretKey"];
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
        EXPECT_EQ(statusLine(whoami(one["credentials"], true)), "403");
    }
    EXPECT_EQ(json::parse(bodyOf(whoami(issued[1]["credentials"], false)))["subject"], "dana");

    // A control fault fails the next two calls; the third passes.
    const std::string token = readWholeFile(data / "control.token").value().substr(0, 64);
    secrets.push_back(token);
    const std::string control = curl + "-H " + shellQuote("Authorization: Bearer " + token) + " ";
    const auto armed = runCommand(control + "--data-binary " +
                                  shellQuote(R"({"match": {"path": "/_test/whoami"}, "action": "status", "status": 500, "times": 2})") +
                                  " " + shellQuote(url + "/control/v1/faults"));
    ASSERT_EQ(statusLine(armed.out), "200") << armed.out;
    EXPECT_EQ(statusLine(whoami(issued[0]["credentials"], false)), "500");
    EXPECT_EQ(statusLine(whoami(issued[0]["credentials"], false)), "500");
    EXPECT_EQ(statusLine(whoami(issued[0]["credentials"], false)), "200");
    EXPECT_EQ(statusLine(runCommand(curl + shellQuote(url + "/control/v1/health")).out), "401");

    // The object store keeps the bucket of the configuration, sealed under the caller's key.
    const json& owner = issued[0];
    const std::string objectKey = randomBytes(32);
    const std::string objectUrl = url + "/" + config["AWS_S3_BUCKET"].get<std::string>() + "/" +
                                  percentEncode(owner["id"].get<std::string>(), false) +
                                  "/note.txt";
    secrets.push_back(base64Encode(objectKey));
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
    EXPECT_EQ(runCommand(s3 + shellQuote(objectUrl)).out, "kept sealed\n200");

    // A device registers, holds its stream open and receives a control push.
    const auto device = runCommand(curl + "-X POST " + shellQuote(url + "/push/v1/devices"));
    ASSERT_EQ(statusLine(device.out), "200") << device.out << program.err();
    const json registered = json::parse(bodyOf(device.out));
    secrets.push_back(registered["token"]);
    secrets.push_back(registered["secret"]);
    auto stream = std::async(std::launch::async, [&] {
        return runCommand("curl -sS -N --max-time 3 --cacert " + shellQuote(ca) + " -H " +
                          shellQuote("Authorization: Bearer " +
                                     registered["secret"].get<std::string>()) +
                          " " + shellQuote(url + "/push/v1/stream"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto pushed = runCommand(
        control + "--data-binary " +
        shellQuote(json{{"token", registered["token"]}, {"payload", {{"kvs", 1}}}}.dump()) + " " +
        shellQuote(url + "/control/v1/push"));
    EXPECT_EQ(statusLine(pushed.out), "200") << pushed.out;
    const std::string streamed = stream.get().out;
    EXPECT_NE(streamed.find(R"("payload":{"kvs":1})"), std::string::npos) << streamed;

    // The private database: --icloud-account makes the account once and a device token each
    // time, both answered by the running server; the tokens stay out of the log.
    const auto printAccount = [&] {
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
    EXPECT_NE(first["ICLOUD_ACCOUNT"]["WebAuthToken"], again["ICLOUD_ACCOUNT"]["WebAuthToken"]);
    EXPECT_EQ(first["CLOUDKIT_API_TOKEN"], config["CLOUDKIT_API_TOKEN"]);
    std::string callerName;
    for (const json& printedAccount : {first, again}) {
        const std::string webAuth = printedAccount["ICLOUD_ACCOUNT"]["WebAuthToken"];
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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stopWith(SIGTERM), 0) << program.err();
    EXPECT_GE(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(500));
    const std::string finished = running.get();
    EXPECT_EQ(statusLine(finished), "200") << finished;
    EXPECT_EQ(program.out().find("cut"), std::string::npos) << program.out();
    EXPECT_NE(program.out().find("stopped"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(data / "listen.json"));

    // The secret scan: none of the run's secrets appears in the log, the output or the errors.
    const std::string masterKey = readWholeFile(data / "keys" / "master.key").value();
    const std::string seen = readWholeFile(data / "logs" / "requests.jsonl").value() +
                             program.out() + program.err() + printed.out + second.out;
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
    const std::string curl = "curl -sS --max-time 30 --cacert " +
                             shellQuote((data / "tls" / "ca.pem").string()) + " -w '\\n%{http_code}' ";
    const std::string token = readWholeFile(data / "control.token").value().substr(0, 64);
    const auto armed = runCommand(curl + "-H " + shellQuote("Authorization: Bearer " + token) +
                                  " --data-binary " +
                                  shellQuote(R"({"match": {"service": "identity"}, "action": "delay", "ms": 30000})") +
                                  " " + shellQuote(url + "/control/v1/faults"));
    ASSERT_EQ(statusLine(armed.out), "200") << armed.out;
    auto running = std::async(std::launch::async, [&] {
        return runCommand(curl + "-H 'X-Amz-Target: AWSCognitoIdentityService.GetId' " +
                          "--data-binary '{}' " + shellQuote(url + "/") + " 2>&1");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stopWith(SIGTERM), 0) << program.err();
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_GE(took, std::chrono::seconds(CloudServer::kStopSeconds) - std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::seconds(CloudServer::kStopSeconds + 2));
    EXPECT_NE(program.out().find("stopped (requests still running were cut)"), std::string::npos)
        << program.out();
    EXPECT_NE(running.get().status, 0) << "the held request was cut";
    EXPECT_FALSE(std::filesystem::exists(data / "listen.json"));
}

TEST(CloudProgram, RefusesBadCommandLines) {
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
    EXPECT_FALSE(parsed->printClientConfig);
}

TEST(CloudProgram, IdsAreMadeOnceAndPrintedWithoutAServerOnlyForAGivenPort) {
    testing::TemporaryFolder folder;
    const ServerIds first = loadOrMakeServerIds(folder.path(), "local-1");
    const ServerIds again = loadOrMakeServerIds(folder.path(), "local-1");
    EXPECT_EQ(first.identityPoolId, again.identityPoolId);
    EXPECT_EQ(first.bucket, again.bucket);
    EXPECT_EQ(first.identityPoolId.rfind("local-1:", 0), 0u);

    const std::string program = std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                shellQuote(folder.path().string()) + " --print-client-config";
    EXPECT_EQ(runCommand(program + " 2>/dev/null").status, 1);
    const auto printed = runCommand(program + " --listen 127.0.0.1:9443");
    ASSERT_EQ(printed.status, 0);
    EXPECT_EQ(json::parse(printed.out)["AWS_ENDPOINT_URL"], "https://127.0.0.1:9443/api");
    EXPECT_EQ(json::parse(printed.out)["CLOUD_SERVICES_TEST_LOGINS"], "");
}

TEST(CloudProgram, AStoreNewerThanTheProgramRefusesToStart) {
    testing::TemporaryFolder folder;
    {
        auto store = SqlStore::open("", folder.path());
        Migrator(*store).migrate("identity", {{1, "a", "CREATE TABLE a (x BIGINT);"},
                                              {99, "future", "CREATE TABLE b (x BIGINT);"}},
                                 0);
    }
    const auto result = runCommand(std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                                   shellQuote(folder.path().string()) + " 2>&1");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("newer than this program"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace orvc
