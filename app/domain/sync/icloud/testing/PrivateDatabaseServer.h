#pragma once

// Test support: the private database of `orvane-cloud` for the channel's operations, either
// the built program over HTTPS ("process") or its handler in this process over SQLite
// ("sqlite"), with the server's control faults.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "platform/cloudkit/testing/ScriptedTransport.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/testing/StoreFixture.h"

namespace orv::testing {

// The in-process transport with a count of the calls by name ("records/query", ...) and a hook
// that runs before each call is served, given the call's name and its number among calls of
// that name (from 1).
class WatchedInProcessTransport : public ck::Transport {
public:
    explicit WatchedInProcessTransport(orvc::ClouddbService& service) : inner_(service) {}

    std::string baseURL() const { return inner_.baseURL(); }
    void setBeforeCall(std::function<void(const std::string&, int)> hook) {
        std::lock_guard lock(mutex_);
        beforeCall_ = std::move(hook);
    }
    int callsTo(const std::string& call) {
        std::lock_guard lock(mutex_);
        return counts_[call];
    }
    // How many "records/query" calls asked for records of that type.
    int queriesOf(const std::string& recordType) {
        std::lock_guard lock(mutex_);
        return queriesByType_[recordType];
    }
    void send(ck::TransportRequest request, Completion completion) override {
        const auto at = request.url.find("/private/");
        std::string call = at == std::string::npos ? "" : request.url.substr(at + 9);
        call = call.substr(0, call.find('?'));
        while (!call.empty() && call.back() == '/') {
            call.pop_back();
        }
        std::function<void(const std::string&, int)> hook;
        int number = 0;
        {
            std::lock_guard lock(mutex_);
            number = ++counts_[call];
            hook = beforeCall_;
            if (call == "records/query") {
                const std::string body = request.body.toString();
                const std::string key = "\"recordType\":\"";
                if (const auto at = body.find(key); at != std::string::npos) {
                    const auto start = at + key.size();
                    ++queriesByType_[body.substr(start, body.find('"', start) - start)];
                }
            }
        }
        if (hook) {
            hook(call, number);
        }
        inner_.send(std::move(request), std::move(completion));
    }

private:
    ck::testing::InProcessTransport inner_;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::map<std::string, int> queriesByType_;
    std::function<void(const std::string&, int)> beforeCall_;
};

class PrivateDatabaseServer {
public:
    static constexpr const char* kInProcessContainer = "iCloud.test.orvane";
    static constexpr const char* kInProcessApiToken = "in-process-api-token";

    // `mode` "process" or "sqlite"; device folders go under `root`.
    PrivateDatabaseServer(const std::string& mode, std::filesystem::path root)
        : root_(std::move(root)) {
        if (mode == "process") {
            process_ = std::make_unique<fnd::testing::CloudServerProcess>();
            if (process_->url().empty()) {
                startError_ = process_->startError();
                return;
            }
            url_ = process_->clientConfig("CLOUD_SERVICES_URL");
            ca_ = process_->caFile();
            apiToken_ = process_->clientConfig("CLOUDKIT_API_TOKEN");
            containerID_ = process_->clientConfig("ICLOUD_CONTAINER_IDENTIFIER");
            return;
        }
        store_ = std::make_unique<orvc::testing::BackendStore>(mode);
        service_ = std::make_unique<orvc::ClouddbService>(
            store_->store(),
            orvc::ClouddbOptions{kInProcessContainer, kInProcessApiToken, store_->folder()});
        transport_ = std::make_shared<WatchedInProcessTransport>(*service_);
        url_ = transport_->baseURL();
        apiToken_ = kInProcessApiToken;
        containerID_ = kInProcessContainer;
    }
    ~PrivateDatabaseServer() {
        databases_.clear();
        service_.reset();
        store_.reset();
        process_.reset();
    }
    PrivateDatabaseServer(const PrivateDatabaseServer&) = delete;
    PrivateDatabaseServer& operator=(const PrivateDatabaseServer&) = delete;

    bool inProcess() const { return service_ != nullptr; }
    // The in-process transport (none for the program).
    WatchedInProcessTransport* transport() const { return transport_.get(); }

    bool started() const { return startError_.empty(); }
    const std::string& startError() const { return startError_; }

    // The private database of the account `account` as the device `device` sees it.
    std::shared_ptr<ck::Database> database(const std::string& account, const std::string& device) {
        std::string webAuthToken;
        if (service_) {
            webAuthToken = service_->createDeviceToken(account).webAuthToken;
        } else {
            const auto reply =
                process_->control("POST", "/icloud/accounts", R"({"name":")" + account + R"("})");
            EXPECT_EQ(reply.status, 200) << reply.body;
            if (auto body = fnd::valueFromJSONText(reply.body)) {
                webAuthToken = (*body)["WebAuthToken"].stringOr("");
            }
        }
        const auto folder = root_ / device;
        const auto accountFile = folder / "Library/Preferences/iCloudAccount.plist";
        ck::testing::writeAccountFile(accountFile, account, webAuthToken);
        ck::ContainerConfiguration configuration;
        configuration.containerIdentifier = containerID_;
        configuration.serverURL = url_;
        configuration.trustedCertificatesFile = ca_;
        configuration.apiToken = apiToken_;
        configuration.accountFile = accountFile;
        configuration.assetCacheFolder =
            folder / "Library/Caches/CloudKit" / containerID_ / "Assets";
        configuration.accountCheckInterval = std::chrono::milliseconds(0);
        auto container = ck::Container::make(configuration, transport_);
        databases_.push_back(container->privateCloudDatabase());
        return databases_.back();
    }

    // Arms a control fault ({"kind":"ck-error"|"ck-partial", ...}); true when taken.
    bool armFault(const std::string& json) {
        if (service_) {
            return service_->control("POST", "/fault", json).status == 200;
        }
        return process_->control("POST", "/icloud/fault", json).status == 200;
    }

    // Sets the account's status as `account/status` answers it (0 to 3); true when taken.
    bool setAccountStatus(const std::string& account, int status) {
        const std::string body =
            R"({"account":")" + account + R"(","accountStatus":)" + std::to_string(status) + "}";
        if (service_) {
            return service_->control("POST", "/status", body).status == 200;
        }
        return process_->control("POST", "/icloud/status", body).status == 200;
    }

    // The records the server holds for the account (the control's record list): {"records":
    // [record with "recordName", "recordType", "fields", "environment"]} as JSON text.
    std::string recordList(const std::string& account) {
        if (service_) {
            return service_->control("GET", "/" + account + "/records", "").body;
        }
        return process_->control("GET", "/icloud/" + account + "/records").body;
    }

    // The account's records of one type by name, each as its "fields" (from the record list).
    std::map<std::string, fnd::Value> recordFields(const std::string& account,
                                                   const std::string& type) {
        std::map<std::string, fnd::Value> found;
        auto body = fnd::valueFromJSONText(recordList(account));
        EXPECT_TRUE(body);
        if (!body || !(*body)["records"].array()) {
            return found;
        }
        for (const auto& record : *(*body)["records"].array()) {
            if (record["recordType"].stringOr("") == type) {
                found[record["recordName"].stringOr("")] = record["fields"];
            }
        }
        return found;
    }

    // How many calls of that name ("subscriptions/modify") the server received so far.
    int callsTo(const std::string& call) {
        if (transport_) {
            return transport_->callsTo(call);
        }
        return process_->requestsTo("/database/1/" + containerID_ + "/development/private/" + call,
                                    0);
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<fnd::testing::CloudServerProcess> process_;
    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<orvc::ClouddbService> service_;
    std::shared_ptr<WatchedInProcessTransport> transport_;
    std::string url_, ca_, apiToken_, containerID_;
    std::string startError_;
    std::vector<std::shared_ptr<ck::Database>> databases_;
};

// A test on the private database of one account's device ("dana", "phone"), served as the
// test's parameter names it ("process" or "sqlite").
class PrivateDatabaseTest : public fnd::testing::SandboxTest,
                            public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        server_ = std::make_unique<PrivateDatabaseServer>(GetParam(), root());
        ASSERT_TRUE(server_->started()) << server_->startError();
        database_ = server_->database("dana", "phone");
    }
    void TearDown() override {
        database_.reset();
        server_.reset();
        SandboxTest::TearDown();
    }

    std::unique_ptr<PrivateDatabaseServer> server_;
    std::shared_ptr<ck::Database> database_;
};

}  // namespace orv::testing
