#pragma once

// Test support of the cloud-service two-instance cases: what an instance's engine store holds,
// its `cloud status` and ledger, and the pair of alice's two devices most cases start from.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The rows a query answers on the engine's store of a program (read-only, a short wait for the
// running program's lock), each row's columns joined by "|".
inline std::vector<std::string> storeRows(const std::filesystem::path& dataFolder,
                                          const std::string& sql) {
    std::vector<std::string> rows;
    const auto found = readRows(dataFolder / "Documents" / ".ovc" / "syncStore.db", sql);
    if (!found) {
        ADD_FAILURE() << "the store of " << dataFolder << " does not answer " << sql;
        return rows;
    }
    for (const auto& columns : *found) {
        std::string row;
        for (size_t column = 0; column < columns.size(); ++column) {
            row +=
                (column ? "|" : "") + (columns[column] == "NULL" ? std::string() : columns[column]);
        }
        rows.push_back(row);
    }
    return rows;
}

// The answer's JSON of `cloud status`; null when the answer is not "ok {...}".
inline nlohmann::json cloudStatusOf(AppInstance& instance) {
    const auto reply = instance.send("cloud status");
    if (reply.answer.rfind("ok {", 0) != 0) {
        return nlohmann::json();
    }
    return nlohmann::json::parse(reply.answer.substr(3), nullptr, false);
}

// The text of the first shown view whose id is `id` in an instance's tree; none when it shows
// no such view.
inline std::optional<std::string> shownText(AppInstance& instance, const std::string& id) {
    const auto tree = nlohmann::json::parse(instance.send("tree").answer, nullptr, false);
    std::function<std::optional<std::string>(const nlohmann::json&)> find = [&](const nlohmann::json& node) -> std::optional<std::string> {
        if (!node.is_object() || node.value("hidden", false)) return std::nullopt;
        if (node.value("id", "") == id) {
            std::string text = node.contains("attributes") ? node["attributes"].value("text", "") : std::string();
            // The tree writes texts quoted.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
            return text;
        }
        if (node.contains("subviews")) {
            for (const auto& child : node["subviews"]) {
                if (auto found = find(child)) return found;
            }
        }
        return std::nullopt;
    };
    return tree.is_discarded() ? std::nullopt : find(tree);
}

inline bool holds(AppInstance& instance, const std::string& key, const std::string& amount) {
    const auto ledger = ledgerOf(instance);
    const auto found = ledger.find(key);
    return found != ledger.end() && found->second == amount;
}

// Two devices of one user on the cloud service, A and B, not started: `startPair` starts them.
class CloudServicePairFixture : public ::testing::Test {
protected:
    void TearDown() override {
        for (AppInstance* instance : {a.get(), b.get()}) {
            if (instance && instance->running()) {
                instance->quit();
            }
            if (instance && HasFailure()) {
                std::cout << "--- " << instance->name() << "\n";
                for (const auto& line : logLines(*instance)) {
                    if (line.find("OVC") != std::string::npos ||
                        line.find("ERROR") != std::string::npos ||
                        line.find("WARN") != std::string::npos) {
                        std::cout << line << "\n";
                    }
                }
            }
        }
    }

    // A starts on a new folder and types an expense, B starts on a copy of that first start
    // without A's keychain (a device of its own holding the same first profile, as after a
    // restore); both sign in as the harness user `login` through the More tab, A first,
    // and turn the switch on. `signedIn` is called after each has signed in.
    void startPair(const std::filesystem::path& config, const std::string& login,
                   const std::function<void(AppInstance&)>& signedIn = {}) {
        a = std::make_unique<AppInstance>("A", folder.path() / "a", config);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", config);
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_FALSE(okValue(a->send("txn add 1 first").answer).empty());
        ASSERT_EQ(a->quit(), 0);
        std::filesystem::copy(a->dataFolder(), b->dataFolder(),
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(b->dataFolder() / "Library" / "Keychains");
        for (AppInstance* instance : {a.get(), b.get()}) {
            ASSERT_TRUE(instance->start()) << instance->error();
            ASSERT_TRUE(instance->signIn(CloudServer::userEmail(login), CloudServer::userPassword()))
                << instance->error();
            if (signedIn) {
                signedIn(*instance);
            }
            ASSERT_EQ(instance->send("cloud on").answer, "ok");
        }
        alignClocks();
    }

    // Signing in through the screens moves each instance's clock by its own taps, A's and B's
    // by different amounts: both are put in one second, so that a change made on one after a
    // change on the other is also dated after it (the conflict rule compares the dates).
    void alignClocks() {
        constexpr std::string_view at = "error: the clock is at ";
        double latest = 0;
        const auto note = [&](const std::string& answer) {
            if (answer.rfind(at, 0) == 0) {
                latest = std::max(latest, std::strtod(answer.c_str() + at.size(), nullptr));
            }
        };
        // A move back is refused with the clock's moment.
        for (AppInstance* instance : {a.get(), b.get()}) {
            note(instance->send("clock set 0").answer);
        }
        // Each command may itself move a clock on a little: a refused moment is tried again
        // past the clock that refused it.
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::string second = std::to_string(static_cast<long long>(std::ceil(latest)) + 5);
            bool set = true;
            for (AppInstance* instance : {a.get(), b.get()}) {
                const std::string answer = instance->send("clock set " + second).answer;
                if (answer != "ok") {
                    note(answer);
                    set = false;
                }
            }
            if (set) {
                return;
            }
        }
        ADD_FAILURE() << "the two clocks could not be put in one second";
    }

    // Turns both clocks a second at a time, asking both engines to sync at each step (all but
    // `unasked`, whose engine runs when its own timers say), until `done` holds or
    // `wallSeconds` passed; whether it held. An instance that is not running is left alone.
    bool waitUntil(const std::function<bool()>& done, double wallSeconds = 60,
                   const AppInstance* unasked = nullptr) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            for (AppInstance* instance : {a.get(), b.get()}) {
                if (!instance->running()) {
                    continue;
                }
                if (instance->send("advance 1").answer != "ok" ||
                    (instance != unasked && instance->send("cloud sync").answer != "ok")) {
                    return false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The engine of each instance has ended an iteration that succeeded, runs none and has
    // none asked for.
    bool bothIdle() {
        for (AppInstance* instance : {a.get(), b.get()}) {
            const auto status = cloudStatusOf(*instance);
            if (!status.is_object() || status.value("running", true) ||
                status.value("needsSynchronize", true) || status.value("status", 0) != 1) {
                return false;
            }
        }
        return true;
    }

    // Quits both instances and compares their folders.
    ProfileComparison quitAndCompare() {
        EXPECT_EQ(a->quit(), 0);
        EXPECT_EQ(b->quit(), 0);
        return ProfileComparison::compare(a->dataFolder(), b->dataFolder());
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
};

}  // namespace orv::testing
