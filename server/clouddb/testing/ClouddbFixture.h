/*
 * Sets up a ClouddbService over the store of the back end under test and gives the tests short
 * calls into it. Calls run in-process: `modify`, `save` and `lookupNames` go through `ck`, which
 * builds the path and tokens, and end in `raw`, which hands the request to the service and parses
 * the reply. `control` takes a separate way to the service's control calls. The clock and the push
 * sink are shared with the service by pointer, so a test can act on them while the service runs.
 */
#pragma once

// A private database over a test store (each back end), with devices of two accounts, a
// recording push sink and calls that answer parsed JSON.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/clouddb/ClouddbService.h"
#include "server/common/ServerClock.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc::testing {

// Keeps pushes in memory for a test to inspect. The mutex lets `send` and `take` run on different
// threads.
class RecordingPushSink : public CloudPushSink {
public:
    void send(const std::string& pushToken, const std::string& payload) override {
        std::lock_guard lock(mutex_);
        // Parsing here makes a payload that is not JSON throw at the moment it is sent.
        sent_.emplace_back(pushToken, nlohmann::json::parse(payload));
    }
    std::vector<std::pair<std::string, nlohmann::json>> take() {
        std::lock_guard lock(mutex_);
        // Hands over the list and leaves an empty one, so the next `take` answers just the pushes
        // sent since.
        return std::exchange(sent_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, nlohmann::json>> sent_;
};

// `body` is the parsed reply. From `raw`, a reply that is no JSON comes as a JSON string holding
// its text.
struct CkReply {
    int status = 0;
    nlohmann::json body;
};

class ClouddbTest : public StoreBackendTest {
protected:
    // The service is created with these two values and the paths are built from them, so both
    // sides always agree.
    static constexpr const char* kContainer = "iCloud.test.orvane";
    static constexpr const char* kApiToken = "api-token-of-the-test-container";

    void SetUp() override {
        StoreBackendTest::SetUp();
        // A skip in the base class's SetUp returns from that function alone. Without this check
        // the service would be built over a store that was not set up.
        if (IsSkipped())
            return;
        service_ = std::make_unique<ClouddbService>(
            store(), ClouddbOptions{kContainer, kApiToken, backend().folder()}, &clock_, &sink_);
        // Two devices of one account and one of another: enough to test what an account's devices
        // share and what a different account may see.
        danaPhone_ = service_->createDeviceToken("dana");
        danaPad_ = service_->createDeviceToken("dana");
        eli_ = service_->createDeviceToken("eli");
    }
    void TearDown() override {
        // The service was built over the store, so it goes before the base class takes the store
        // down.
        service_.reset();
        StoreBackendTest::TearDown();
    }

    // A private call of `device` ("GET" when `body` is null).
    CkReply ck(const ICloudAccountToken& device, const std::string& call,
               const nlohmann::json& body = nullptr, const std::string& query = {}) {
        // A null body means GET. An empty object is not null and is sent as a POST of "{}".
        return ckWith(*service_, device.webAuthToken, call, body, query);
    }
    CkReply ckWith(ClouddbService& service, const std::string& webAuthToken,
                   const std::string& call, const nlohmann::json& body = nullptr,
                   const std::string& query = {}) {
        // `query` is appended as it stands, so it must begin with "&". The token is
        // percent-encoded because a character such as "&" or "=" in it would split the query.
        const std::string path = std::string("/database/1/") + kContainer +
                                 "/development/private/" + call + "?ckAPIToken=" + kApiToken +
                                 "&ckWebAuthToken=" + percentEncode(webAuthToken, false) + query;
        return raw(service, body.is_null() ? "GET" : "POST", path,
                   body.is_null() ? std::string() : body.dump());
    }
    CkReply raw(ClouddbService& service, const std::string& method, const std::string& path,
                const std::string& body = {}) {
        const ClouddbReply reply = service.handle(method, path, {}, body);
        CkReply out;
        out.status = reply.status;
        // Parsed without exceptions: a failed parse gives a discarded value, which is replaced by
        // the text so that a failing test can still print it.
        out.body = nlohmann::json::parse(reply.body, nullptr, false);
        if (out.body.is_discarded())
            out.body = reply.body;
        return out;
    }
    CkReply control(const std::string& method, const std::string& path,
                    const nlohmann::json& body = nlohmann::json::object()) {
        const HttpResponse response = service_->control(method, path, body.dump());
        // An unparsable body stays a discarded value here, unlike in `raw`.
        return {response.status, nlohmann::json::parse(response.body, nullptr, false)};
    }

    static nlohmann::json record(const std::string& name, const std::string& type,
                                 const nlohmann::json& fields, const std::string& tag = {}) {
        nlohmann::json out = {{"recordName", name}, {"recordType", type}, {"fields", fields}};
        // Without a tag the member is left out altogether, not sent as an empty string.
        if (!tag.empty())
            out["recordChangeTag"] = tag;
        return out;
    }
    static nlohmann::json op(const std::string& type, const nlohmann::json& record) {
        return {{"operationType", type}, {"record", record}};
    }
    CkReply modify(const ICloudAccountToken& device, const std::vector<nlohmann::json>& operations,
                   const std::string& zone = "_defaultZone") {
        return ck(device, "records/modify",
                  {{"operations", nlohmann::json(operations)}, {"zoneID", {{"zoneName", zone}}}});
    }
    // Saves one record (forceReplace) and answers its reply.
    nlohmann::json save(const ICloudAccountToken& device, const std::string& name,
                        const std::string& type, const nlohmann::json& fields,
                        const std::string& zone = "_defaultZone") {
        const CkReply reply =
            modify(device, {op("forceReplace", record(name, type, fields))}, zone);
        // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.body["records"][0];
    }
    std::vector<std::string> lookupNames(const ICloudAccountToken& device,
                                         const std::vector<std::string>& names,
                                         const std::string& zone = "_defaultZone") {
        nlohmann::json asked = nlohmann::json::array();
        for (const auto& name : names)
            asked.push_back({{"recordName", name}});
        const CkReply reply =
            ck(device, "records/lookup", {{"records", asked}, {"zoneID", {{"zoneName", zone}}}});
        std::vector<std::string> out;
        for (const auto& item : reply.body["records"]) {
            // One entry per record of the reply, in its order: the error code if there is one,
            // else the name. Asking for a record that was never saved gives {"NOT_FOUND"}.
            out.push_back(item.contains("serverErrorCode")
                              ? item["serverErrorCode"].get<std::string>()
                              : item["recordName"].get<std::string>());
        }
        return out;
    }

    ServerClock clock_;
    RecordingPushSink sink_;
    // Declared after `clock_` and `sink_`, to which it holds pointers: members are destroyed in
    // reverse order, so the service goes first.
    std::unique_ptr<ClouddbService> service_;
    ICloudAccountToken danaPhone_;
    ICloudAccountToken danaPad_;
    ICloudAccountToken eli_;
};

}  // namespace orvc::testing
