// The cloud account screen through the running program against orvane-cloud, as a person at the
// headless host reaches it: with the account signed in on another device first, the More tab's
// account row opens the account screen (pushed on a phone, a popover from the row on a pad)
// listing both devices, this one first and not removable; the other device is removed after the
// confirmation; signing out through the screen closes it and leaves no user signed in and the
// cloud service off, the account row then opening the sign-in. The user's row opens the editing:
// the saved name reaches the server, and after a change of password only the new one signs in.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/RunningProgram.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How many looks a step gets before the test gives up: each lets a second of the virtual clock
// pass and waits for the program's answer, so this is generous under load.
constexpr int kLooks = 120;

const json* findNode(const json& node, const std::string& id) {
    if (node.is_object()) {
        if (node.contains("id") && node["id"] == id && !node.value("hidden", false)) return &node;
        if (node.contains("subviews")) {
            for (const auto& child : node["subviews"]) {
                if (const json* found = findNode(child, id)) return found;
            }
        }
    }
    return nullptr;
}

// Whether a label under the node shows exactly `text` (the tree quotes label texts).
bool showsText(const json& node, const std::string& text) {
    if (!node.is_object()) return false;
    const auto attributes = node.find("attributes");
    if (attributes != node.end() && attributes->is_object() && attributes->value("text", std::string()) == "\"" + text + "\"")
        return true;
    const auto subviews = node.find("subviews");
    if (subviews == node.end() || !subviews->is_array()) return false;
    for (const auto& child : *subviews) {
        if (showsText(child, text)) return true;
    }
    return false;
}

// Run on a phone and on a pad (the parameter is the program's --device).
class AccountScreenSessionTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        server_.emplace();
        ASSERT_FALSE(server_->url().empty()) << server_->startError();
        config_ = orv::testing::writeCloudConfig(*server_, folder_.path());
    }
    // The program on the test's device with its own data folder `name`.
    std::unique_ptr<orv::testing::RunningProgram> start(const std::string& name) {
        const fs::path data = folder_.path() / name;
        orv::testing::seedFirstRunGuideShown(data);
        return std::make_unique<orv::testing::RunningProgram>(
            data, std::vector<std::string>{}, std::vector<std::string>{"--cloud-config", config_.string(), "--device", GetParam()});
    }
    static json treeWhen(orv::testing::RunningProgram& program, const std::function<bool(const json&)>& ready,
                         const std::string& what) {
        json tree;
        for (int look = 0; look < kLooks; ++look) {
            tree = json::parse(program.send("tree"), nullptr, false);
            if (!tree.is_discarded() && ready(tree)) return tree;
            program.send("advance 1");
        }
        ADD_FAILURE() << what << " did not show: " << tree.dump().substr(0, 6000);
        return tree;
    }
    static json showing(orv::testing::RunningProgram& program, const std::string& id) {
        return treeWhen(program, [&](const json& tree) { return findNode(tree, id) != nullptr; }, id);
    }
    static void gone(orv::testing::RunningProgram& program, const std::string& id) {
        treeWhen(program, [&](const json& tree) { return findNode(tree, id) == nullptr; }, "the end of " + id);
    }
    // Sends a host line that must be answered "ok".
    static void must(orv::testing::RunningProgram& program, const std::string& line) {
        const std::string answer = program.send(line);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << line << ": " << answer;
    }

    fnd::testing::TemporaryFolder folder_;
    std::optional<fnd::testing::CloudServerProcess> server_;
    fs::path config_;
};

TEST_P(AccountScreenSessionTest, TheAccountRowOpensTheDevicesRemovesTheOtherAndSignsOut) {
    // A verified address: the account screen opens without the verification over it.
    const std::string signIn = orv::testing::makeCloudUser(*server_, "kim", true);
    {
        auto other = start("other");
        must(*other, signIn);
        EXPECT_EQ(other->finish(), 0);
    }
    auto program = start("data");
    must(*program, signIn);
    must(*program, "tap tab.4");
    const json signedIn = showing(*program, "more.account");
    EXPECT_TRUE(showsText(*findNode(signedIn, "more.account"), "kim")) << "the row names the signed-in user";
    must(*program, "tap more.account");

    // Both devices: this one first without a remove button, the other one removable.
    const json screen = showing(*program, "account.device.1.remove");
    EXPECT_TRUE(findNode(screen, "account.user"));
    EXPECT_TRUE(findNode(screen, "account.signOut"));
    EXPECT_FALSE(findNode(screen, "account.device.0.remove"));
    EXPECT_FALSE(findNode(screen, "account.device.2.remove"));
    EXPECT_EQ(findNode(screen, "account.back") != nullptr, std::string(GetParam()) == "phone")
        << "pushed on a phone, the popover's own root on a pad";

    // Removing the other device asks first; confirmed, only this device stays.
    must(*program, "tap account.device.1.remove");
    showing(*program, "account.device.remove.confirm");
    must(*program, "tap account.device.remove.confirm");
    gone(*program, "account.device.1.remove");
    const std::string userId =
        orv::testing::cloudStoreAnswer(*server_, "SELECT user_id FROM sync_users WHERE email_key = 'kim@example.com'");
    json devices;
    int removed = 0;
    for (int look = 0; look < kLooks; ++look) {
        devices = json::parse(server_->control("GET", "/sync/users/" + userId + "/devices").body, nullptr, false);
        removed = 0;
        if (devices.is_object() && devices.contains("Devices")) {
            for (const auto& device : devices["Devices"]) removed += device.value("Removed", false) ? 1 : 0;
        }
        if (removed > 0) break;
        program->send("advance 1");
    }
    EXPECT_EQ(removed, 1) << "the other device marked removed on the server: " << devices.dump();
    EXPECT_EQ(devices.value("Devices", json::array()).size(), 2u) << devices.dump();
    EXPECT_TRUE(findNode(showing(*program, "account.user"), "account.signOut"));

    // Signing out asks first; confirmed, no user is signed in and the cloud service is off.
    must(*program, "tap account.signOut");
    showing(*program, "account.signOut.confirm");
    must(*program, "tap account.signOut.confirm");
    std::string status;
    for (int look = 0; look < kLooks; ++look) {
        status = program->send("cloud status");
        if (status.find("\"enabled\":false") != std::string::npos) break;
        program->send("advance 1");
    }
    EXPECT_NE(status.find("\"enabled\":false"), std::string::npos) << status;
    // The account screen closes; the account row names no one any more and opens the sign-in.
    gone(*program, "account.user");
    const json menu = treeWhen(
        *program, [](const json& tree) { return findNode(tree, "more.account") != nullptr; }, "the account row");
    const json* row = findNode(menu, "more.account");
    ASSERT_TRUE(row);
    EXPECT_TRUE(showsText(*row, "Orvane account")) << row->dump().substr(0, 3000);
    EXPECT_FALSE(showsText(*row, "kim")) << "the signed-out user's name stays on the row";
    must(*program, "tap more.account");
    showing(*program, "authSwitcher");
    EXPECT_EQ(program->send("cloud mfa"), "error: No user is signed in");
    EXPECT_EQ(program->finish(), 0);
}

// The account row again: the user's row opens the editing, whose saved name reaches the server's
// pool; its password row changes the password, after which only the new one signs in.
TEST_P(AccountScreenSessionTest, TheAccountScreenEditsTheNameAndChangesThePassword) {
    const std::string signIn = orv::testing::makeCloudUser(*server_, "lee", true);
    const std::string newPassword = "Passw0rd-Three";
    auto program = start("data");
    must(*program, signIn);
    must(*program, "tap tab.4");
    showing(*program, "more.account");
    must(*program, "tap more.account");
    showing(*program, "account.user");

    must(*program, "tap account.user");
    showing(*program, "editProfile.name");
    must(*program, "type editProfile.name son");
    must(*program, "tap editProfile.save");
    gone(*program, "editProfile.save");
    showing(*program, "account.user");
    const std::string nameOnServer = "SELECT attributes FROM user_pool_users WHERE email_key = 'lee@example.com'";
    std::string attributes;
    for (int look = 0; look < kLooks; ++look) {
        attributes = orv::testing::cloudStoreAnswer(*server_, nameOnServer);
        if (attributes.find("\"leeson\"") != std::string::npos) break;
        program->send("advance 1");
    }
    EXPECT_NE(attributes.find("\"leeson\""), std::string::npos) << attributes;

    must(*program, "tap account.user");
    showing(*program, "editProfile.changePassword");
    must(*program, "tap editProfile.changePassword");
    showing(*program, "changePassword.old");
    must(*program, "type changePassword.old " + orv::testing::cloudTestPassword());
    must(*program, "type changePassword.new " + newPassword);
    must(*program, "type changePassword.repeat " + newPassword);
    must(*program, "tap changePassword.done");
    gone(*program, "changePassword.old");
    EXPECT_EQ(program->finish(), 0);

    // Another device: the old password is refused, the new one signs in.
    auto other = start("other");
    EXPECT_EQ(other->send("cloud signin lee@example.com " + orv::testing::cloudTestPassword()).rfind("error", 0), 0u);
    EXPECT_EQ(other->send("cloud signin lee@example.com " + newPassword), "ok");
    EXPECT_EQ(other->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, AccountScreenSessionTest, ::testing::Values("phone", "pad"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
