#pragma once

// Test support of the iCloud two-instance cases: an instance's `icloud status` and the records
// of an iCloud account as the server's control lists them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"

namespace orv::testing {

// The answer's JSON of `icloud status`; null when the answer is not "ok {...}".
inline nlohmann::json icloudStatusOf(AppInstance& instance) {
    const auto reply = instance.send("icloud status");
    if (reply.answer.rfind("ok {", 0) != 0) {
        return nlohmann::json();
    }
    return nlohmann::json::parse(reply.answer.substr(3), nullptr, false);
}

// Items in every send queue of the instance's profiles.
inline int icloudQueuedItems(const nlohmann::json& status) {
    int count = 0;
    if (status.is_object() && status["queued"].is_object()) {
        for (const auto& [key, items] : status["queued"].items()) {
            count += items.get<int>();
        }
    }
    return count;
}

// A record of an account as the server's control list shows it.
struct ServerRecord {
    std::string name;
    std::string type;
    nlohmann::json fields;
    // A field's value as text (JSON for what is not a string), "" without one.
    std::string field(const std::string& key) const {
        const auto found = fields.find(key);
        if (found == fields.end() || !found->contains("value")) {
            return {};
        }
        const auto& value = (*found)["value"];
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
};

// Every record of the iCloud account.
inline std::vector<ServerRecord> serverRecordsOf(const CloudServer& server,
                                                 const std::string& account) {
    std::vector<ServerRecord> records;
    const auto reply = server.control("GET", "/icloud/" + account + "/records");
    EXPECT_EQ(reply.status, 200) << reply.body;
    const auto body = nlohmann::json::parse(reply.body, nullptr, false);
    if (!body.is_object() || !body["records"].is_array()) {
        return records;
    }
    for (const auto& record : body["records"]) {
        records.push_back({record.value("recordName", ""), record.value("recordType", ""),
                           record.value("fields", nlohmann::json::object())});
    }
    return records;
}

}  // namespace orv::testing
