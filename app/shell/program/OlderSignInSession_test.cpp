// The older sign-in flow through the running program against orvane-cloud, as a person at the
// headless host goes through it: the More tab's account row opens registration; registering by
// e-mail (name, address, the password twice) ends on the welcome page, whose Continue with sync
// on closes the sheet and the row shows the name; signing in with "forgot" resets the password
// with the code from the server's outbox, and the new password signs in; a day later the More
// tab brings the e-mail reminder, whose Verify takes the code and the address reads verified.
// The same on a phone and on a pad.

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

// Whether any text of the subtree (labels, titles, fields) contains `text`.
bool showsText(const json& node, const std::string& text) {
    return node.dump().find(text) != std::string::npos;
}

// Run on a phone and on a pad (the parameter is the program's --device).
class OlderSignInSessionTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        server_.emplace();
        ASSERT_FALSE(server_->url().empty()) << server_->startError();
        data_ = folder_.path() / "data";
        orv::testing::seedFirstRunGuideShown(data_);
        config_ = orv::testing::writeCloudConfig(*server_, folder_.path());
    }
    std::unique_ptr<orv::testing::RunningProgram> start() {
        return std::make_unique<orv::testing::RunningProgram>(
            data_, std::vector<std::string>{}, std::vector<std::string>{"--cloud-config", config_.string(), "--device", GetParam()});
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
    // The code the server last sent to `address`, once one newer than `before` came.
    std::string codeAfter(orv::testing::RunningProgram& program, const std::string& address, int before) {
        for (int look = 0; look < kLooks && server_->messagesSentTo(address) <= before; ++look) program.send("advance 1");
        EXPECT_GT(server_->messagesSentTo(address), before) << "no code for " << address;
        return server_->lastCodeSentTo(address);
    }

    fnd::testing::TemporaryFolder folder_;
    std::optional<fnd::testing::CloudServerProcess> server_;
    fs::path data_;
    fs::path config_;
};

constexpr const char* kName = "Pat Lee";
constexpr const char* kEmail = "pat.lee@example.com";
constexpr const char* kPassword = "Passw0rd-One";
constexpr const char* kNewPassword = "Passw0rd-Two";

TEST_P(OlderSignInSessionTest, RegisterSignInWithAResetPasswordAndVerifyTheAddressFromTheReminder) {
    auto program = start();
    // The More tab's account row opens registration.
    must(*program, "tap tab.4");
    showing(*program, "more.account");
    must(*program, "tap more.account");
    showing(*program, "authSwitcher");
    showing(*program, "registration.showMore");

    // Registration by e-mail: the name and address, the password twice.
    must(*program, "tap registration.showMore");
    showing(*program, "registration.email");
    must(*program, "tap registration.email");
    showing(*program, "registrationData.name");
    must(*program, std::string("type registrationData.name ") + kName);
    must(*program, std::string("type registrationData.email ") + kEmail);
    must(*program, "tap registrationData.next");
    showing(*program, "registrationPassword.field");
    must(*program, std::string("type registrationPassword.field ") + kPassword);
    must(*program, "tap registrationPassword.next");
    must(*program, std::string("type registrationPassword.field ") + kPassword);
    must(*program, "tap registrationPassword.next");
    const json welcome = showing(*program, "welcome.continue");
    ASSERT_TRUE(findNode(welcome, "welcome.sync"));
    EXPECT_TRUE(showsText(*findNode(welcome, "welcome.sync"), "\"on\":\"YES\"") ||
                showsText(*findNode(welcome, "welcome.sync"), "YES"))
        << "a new profile starts with sync on: " << findNode(welcome, "welcome.sync")->dump();
    must(*program, "tap welcome.continue");
    gone(*program, "authSwitcher");
    treeWhen(*program, [](const json& tree) {
        const json* row = findNode(tree, "more.account");
        return row && showsText(*row, kName);
    }, "the account row with the name");
    const std::string status = program->send("cloud status");
    EXPECT_NE(status.find("\"enabled\":true"), std::string::npos) << status;

    // Signed out, the sign-in path with "forgot" resets the password with the outbox code.
    must(*program, "cloud signout");
    must(*program, "tap more.account");
    showing(*program, "registration.showMore");
    must(*program, "tap registration.showMore");
    must(*program, "tap registration.email");
    showing(*program, "registrationData.signIn");
    must(*program, "tap registrationData.signIn");
    showing(*program, "signInForm.email");
    must(*program, std::string("type signInForm.email ") + kEmail);
    must(*program, "tap signInForm.forgot");
    const json recovery = showing(*program, "recoveryEmail.email");
    EXPECT_TRUE(showsText(*findNode(recovery, "recoveryEmail.email"), kEmail)) << "the address from the form";
    const int before = server_->messagesSentTo(kEmail);
    must(*program, "tap recoveryEmail.continue");
    showing(*program, "groupedCode.field");
    const std::string code = codeAfter(*program, kEmail, before);
    ASSERT_EQ(code.size(), 6u) << code;
    must(*program, "type groupedCode.field " + code);
    must(*program, "tap groupedCode.next");
    showing(*program, "newPassword.password");
    must(*program, std::string("type newPassword.password ") + kNewPassword);
    must(*program, std::string("type newPassword.retype ") + kNewPassword);
    must(*program, "tap newPassword.reset");
    showing(*program, "Done");
    must(*program, "tap Done");
    gone(*program, "authSwitcher");
    // The new password signs in; the old one no longer does.
    EXPECT_EQ(program->send(std::string("cloud signin ") + kEmail + " " + kPassword).rfind("error", 0), 0u);
    must(*program, std::string("cloud signin ") + kEmail + " " + kNewPassword);

    // A day later the More tab brings the reminder; Verify takes the code.
    must(*program, "tap tab.1");
    must(*program, "advance 86400");
    const int mails = server_->messagesSentTo(kEmail);
    must(*program, "tap tab.4");
    showing(*program, "verifyEmailAlert.verify");
    must(*program, "tap verifyEmailAlert.verify");
    showing(*program, "verifyCode.field");
    const std::string verification = codeAfter(*program, kEmail, mails);
    ASSERT_EQ(verification.size(), 6u) << verification;
    showing(*program, "verifyCode.resend");
    must(*program, "type verifyCode.field " + verification);
    showing(*program, "verifyCode.done");
    must(*program, "tap verifyCode.done");
    gone(*program, "verifyCode.field");
    // The record is saved as verified (written on the store's queue).
    std::string verified;
    for (int look = 0; look < kLooks && verified != "1"; ++look) {
        verified = orv::testing::firstTextAnswer((data_ / "Documents" / ".ovc" / "syncStore.db").string(),
                                                 "SELECT emailVerified FROM `user` WHERE loggedIn = 1");
        if (verified != "1") program->send("advance 1");
    }
    EXPECT_EQ(verified, "1");
    // The same day brings no second reminder.
    must(*program, "tap tab.1");
    must(*program, "tap tab.4");
    must(*program, "advance 2");
    const json after = json::parse(program->send("tree"), nullptr, false);
    EXPECT_FALSE(findNode(after, "verifyEmailAlert.verify"));
    EXPECT_EQ(program->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, OlderSignInSessionTest, ::testing::Values("phone", "pad"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
