// The two-factor screens reached through the running program against orvane-cloud, as a person
// at the headless host reaches them: the welcome screen after a registration pairs an
// authenticator through its two-factor row (the QR code of the program's own picture read by
// zbarimg, the code from oathtool) and shares the recovery key, the user's record reading
// two-factor on in the server's pool and in the data folder's sync store; the More tab's
// two-factor entry opens the set-up or, once on, the settings, which turn it off only after the
// password and a fresh code.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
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
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How many times a step is looked for before the test gives up: each look lets a second of
// the virtual clock pass and waits for the program's answer, so this is generous under load.
constexpr int kLooks = 120;

// The first view of the tree whose id is `id`, depth first; null when none.
const json* findNode(const json& node, const std::string& id) {
    if (node.is_object()) {
        if (node.contains("id") && node["id"] == id && !node.value("hidden", false)) {
            return &node;
        }
        if (node.contains("subviews")) {
            for (const auto& child : node["subviews"]) {
                if (const json* found = findNode(child, id)) return found;
            }
        }
    }
    return nullptr;
}

// A label's text as the tree quotes it, without the quotes; none for another view.
std::optional<std::string> textOf(const json* node) {
    if (!node || !node->contains("attributes") || !(*node)["attributes"].contains("text")) {
        return std::nullopt;
    }
    std::string text = (*node)["attributes"]["text"];
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

bool isEnabled(const json* node) {
    return node && !(node->contains("attributes") && (*node)["attributes"].value("enabled", "") == "NO");
}

// Texts of every label in the tree.
void collectTexts(const json& node, std::vector<std::string>& texts) {
    if (auto text = textOf(&node)) texts.push_back(*text);
    if (node.is_object() && node.contains("subviews")) {
        for (const auto& child : node["subviews"]) collectTexts(child, texts);
    }
}

// The authenticator's code for the secret at `when` (seconds since 1970), from oathtool.
std::string totpCode(const std::string& secret, long long when) {
    return fnd::testing::commandOutput("oathtool --totp -b '" + secret + "' -N @" + std::to_string(when))
        .substr(0, 6);
}

// The text zbarimg reads in the picture at `path`, without the trailing newline.
std::string zbarimgReading(const fs::path& path) {
    std::string read = fnd::testing::commandOutput(std::string(ORVANE_ZBARIMG) + " --quiet --raw '" +
                                                   path.string() + "' 2>/dev/null");
    if (!read.empty() && read.back() == '\n') read.pop_back();
    return read;
}

std::string secretOfLink(const std::string& link) {
    const auto start = link.find("secret=");
    if (start == std::string::npos) return {};
    const auto end = link.find('&', start);
    return link.substr(start + 7, end == std::string::npos ? std::string::npos : end - start - 7);
}

// The first column of the first row the query answers on the data folder's sync store.
std::string syncStoreAnswer(const fs::path& data, const std::string& sql) {
    return orv::testing::firstTextAnswer((data / "Documents" / ".ovc" / "syncStore.db").string(), sql);
}

class TwoFactorSessionTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (fnd::testing::commandOutput("command -v oathtool").empty() || std::string(ORVANE_ZBARIMG).find("NOTFOUND") != std::string::npos) {
            GTEST_SKIP() << "oathtool and zbarimg are needed";
        }
        server_.emplace();
        ASSERT_FALSE(server_->url().empty()) << server_->startError();
        data_ = folder_.path() / "data";
        orv::testing::seedFirstRunGuideShown(data_);
        config_ = orv::testing::writeCloudConfig(*server_, folder_.path());
    }

    // The program on the test's device (a phone for the plain tests).
    std::unique_ptr<orv::testing::RunningProgram> start(const std::vector<std::string>& options = {}) {
        std::vector<std::string> all = {"--cloud-config", config_.string(), "--device", device()};
        all.insert(all.end(), options.begin(), options.end());
        return std::make_unique<orv::testing::RunningProgram>(data_, std::vector<std::string>{}, all);
    }

    // The key window's tree once `ready` holds for it, letting the virtual clock run a second
    // between looks (answers from the server come in on other threads); the last tree read.
    static json treeWhen(orv::testing::RunningProgram& program, const std::function<bool(const json&)>& ready) {
        json tree;
        for (int look = 0; look < kLooks; ++look) {
            tree = json::parse(program.send("tree"), nullptr, false);
            if (!tree.is_discarded() && ready(tree)) return tree;
            program.send("advance 1");
        }
        ADD_FAILURE() << "the awaited screen did not show: " << tree.dump().substr(0, 4000);
        return tree;
    }
    static json treeShowing(orv::testing::RunningProgram& program, const std::string& id) {
        return treeWhen(program, [&](const json& tree) { return findNode(tree, id) != nullptr; });
    }

    // The set-up on screen: waits for its secret, reads the QR code of the program's picture
    // and copies the key; answers the secret (the QR code's, which the copy must match).
    std::string readSetUp(orv::testing::RunningProgram& program) {
        const json shown = treeWhen(program, [](const json& tree) {
            const auto key = textOf(findNode(tree, "mfaSetup.key"));
            return key && !key->empty() && isEnabled(findNode(tree, "mfaSetup.next"));
        });
        const fs::path picture = folder_.path() / ("setup-" + std::to_string(++pictures_) + ".png");
        EXPECT_EQ(program.send("snapshot " + picture.string()), "ok " + picture.string());
        const std::string link = zbarimgReading(picture);
        EXPECT_EQ(link.rfind("otpauth://totp/", 0), 0u) << link;
        const std::string secret = secretOfLink(link);
        EXPECT_FALSE(secret.empty()) << link;
        EXPECT_EQ(textOf(findNode(shown, "mfaSetup.key")), std::optional<std::string>(secret));
        EXPECT_EQ(program.send("tap mfaSetup.copy"), "ok");
        EXPECT_EQ(program.send("pasteboard"), "ok " + json(secret).dump());
        return secret;
    }

    // Types `code` on the grouped-code step on screen and taps Next on the bar.
    static void enterCode(orv::testing::RunningProgram& program, const std::string& code) {
        treeShowing(program, "groupedCode.field");
        EXPECT_EQ(program.send("type groupedCode.field " + code), "ok");
        EXPECT_EQ(program.send("tap groupedCode.navigationNext"), "ok");
    }

    static std::string device() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info && info->value_param() ? GetParam() : "phone";
    }

    std::string serverSaysMFA(const std::string& email) {
        return orv::testing::cloudStoreAnswer(
            *server_, "SELECT mfa_enabled FROM user_pool_users WHERE email_key = '" + email + "'");
    }

    fnd::testing::TemporaryFolder folder_;
    std::optional<fnd::testing::CloudServerProcess> server_;
    fs::path data_;
    fs::path config_;
    int pictures_ = 0;
};

// The commands check what they need before any screen opens (on a phone).
using TwoFactorCommandsTest = TwoFactorSessionTest;
TEST_F(TwoFactorCommandsTest, TheCommandsAnswerBeforeASignInAndWithoutTheCloudServices) {
    {
        orv::testing::RunningProgram plain(data_);
        EXPECT_EQ(plain.send("cloud welcome"), "error: the cloud service is not configured");
        EXPECT_EQ(plain.send("cloud mfa"), "error: the cloud service is not configured");
        EXPECT_EQ(plain.send("cloud welcome now"), "error: usage: cloud welcome");
        EXPECT_EQ(plain.finish(), 0);
    }
    auto program = start();
    EXPECT_EQ(program->send("cloud welcome"), "error: No user is signed in");
    EXPECT_EQ(program->send("cloud mfa"), "error: No user is signed in");
    const json tree = json::parse(program->send("tree"), nullptr, false);
    EXPECT_EQ(findNode(tree, "welcome.mfa"), nullptr);
    EXPECT_EQ(findNode(tree, "mfaSetup.next"), nullptr);
    EXPECT_EQ(program->finish(), 0);
}

// After a registration: the welcome screen's two-factor row reads off, opens the set-up in a
// presented stack, and the paired authenticator's code turns two-factor sign-in on; the
// confirmed screen shows a key from the server and shares it; Done returns to the welcome
// screen, whose row now reads on and opens the settings.
TEST_P(TwoFactorSessionTest, TheWelcomeScreensTwoFactorRowPairsAnAuthenticator) {
    const std::string signIn = orv::testing::makeCloudUser(*server_, "alice");
    auto program = start();
    ASSERT_EQ(program->send(signIn), "ok");
    ASSERT_EQ(program->send("cloud welcome"), "ok");
    json tree = treeShowing(*program, "welcome.mfa");
    std::vector<std::string> texts;
    collectTexts(*findNode(tree, "welcome.mfa"), texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Disabled"), texts.end()) << ::testing::PrintToString(texts);
    ASSERT_NE(findNode(tree, "welcome.sync"), nullptr) << "after a registration: the sync row too";

    ASSERT_EQ(program->send("tap welcome.mfa"), "ok");
    const std::string secret = readSetUp(*program);
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(serverSaysMFA("alice@example.com"), "0") << "nothing is on before the code";

    ASSERT_EQ(program->send("tap mfaSetup.next"), "ok");
    enterCode(*program, totpCode(secret, std::time(nullptr)));
    tree = treeWhen(*program, [](const json& shown) {
        const auto key = textOf(findNode(shown, "mfaConfirmed.key"));
        return key && key->size() == 12;
    });
    const std::string key = textOf(findNode(tree, "mfaConfirmed.key")).value_or("");
    EXPECT_EQ(serverSaysMFA("alice@example.com"), "1");
    EXPECT_EQ(syncStoreAnswer(data_, "SELECT mfaEnabled FROM `user`"), "1") << "the stored record reads on";
    EXPECT_EQ(orv::testing::cloudStoreAnswer(*server_, "SELECT COUNT(*) FROM sync_recovery_codes"), "1");

    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << key;
    // Share: the share sheet opens over the stack, and closes again.
    ASSERT_EQ(program->send("tap mfaConfirmed.share"), "ok");
    treeShowing(*program, "share.close");
    ASSERT_EQ(program->send("tap share.close"), "ok");
    treeWhen(*program, [](const json& shown) { return !findNode(shown, "share.close"); });

    ASSERT_EQ(program->send("tap mfaConfirmed.done"), "ok");
    tree = treeWhen(*program, [](const json& shown) {
        return findNode(shown, "welcome.mfa") && !findNode(shown, "mfaConfirmed.done");
    });
    texts.clear();
    collectTexts(*findNode(tree, "welcome.mfa"), texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "On"), texts.end()) << ::testing::PrintToString(texts);
    ASSERT_EQ(program->send("tap welcome.mfa"), "ok");
    treeShowing(*program, "mfaSettings.switch");
    ASSERT_EQ(program->send("tap mfaSettings.close"), "ok");
    treeWhen(*program, [](const json& shown) { return !findNode(shown, "mfaSettings.switch"); });
    EXPECT_EQ(program->finish(), 0);
}

// Where the two-factor screens started from: the account screen on the menu's stack on a phone,
// the menu itself under the closed popover on a pad.
bool shownFrom(const json& shown) {
    return findNode(shown, "account.user") || findNode(shown, "more.account");
}

// The application's two-factor entry (as the what's-new link asks for it): the More tab comes
// forward with the account screen and the set-up over it; finished, the screen it started from
// is on top again. Asked again, the settings open; turning the switch off asks for the password
// (a wrong one is refused) and a fresh code, and only then is two-factor sign-in off.
TEST_P(TwoFactorSessionTest, TheMoreTabsTwoFactorEntrySetsUpAndTurnsOffWithThePasswordAndACode) {
    const std::string signIn = orv::testing::makeCloudUser(*server_, "bob");
    auto program = start();
    ASSERT_EQ(program->send(signIn), "ok");
    ASSERT_EQ(program->send("cloud mfa"), "ok");
    const std::string secret = readSetUp(*program);
    ASSERT_FALSE(secret.empty());
    ASSERT_NE(findNode(json::parse(program->send("tree"), nullptr, false), "mfaSetup.back"), nullptr)
        << "pushed: the back arrow, not Close";
    ASSERT_EQ(program->send("tap mfaSetup.next"), "ok");
    const long long paired = std::time(nullptr);
    enterCode(*program, totpCode(secret, paired));
    treeShowing(*program, "mfaConfirmed.done");
    EXPECT_EQ(serverSaysMFA("bob@example.com"), "1");
    ASSERT_EQ(program->send("tap mfaConfirmed.done"), "ok");
    treeWhen(*program, [](const json& shown) {
        return shownFrom(shown) && !findNode(shown, "mfaConfirmed.done");
    });

    ASSERT_EQ(program->send("cloud mfa"), "ok");
    treeShowing(*program, "mfaSettings.switch");
    ASSERT_EQ(program->send("tap mfaSettings.switch"), "ok");
    treeShowing(*program, "OK");
    ASSERT_EQ(program->send("tap OK"), "ok");
    treeShowing(*program, "mfaPassword.field");
    EXPECT_EQ(serverSaysMFA("bob@example.com"), "1") << "OK alone turns nothing off";
    ASSERT_EQ(program->send("type mfaPassword.field wrong-password"), "ok");
    ASSERT_EQ(program->send("tap mfaPassword.next"), "ok");
    // The refusal shows; the step stays for another try.
    treeShowing(*program, "AlertMessage");
    ASSERT_EQ(program->send("tap OK"), "ok");
    EXPECT_EQ(serverSaysMFA("bob@example.com"), "1");
    ASSERT_EQ(program->send("type mfaPassword.field " + orv::testing::cloudTestPassword()), "ok");
    ASSERT_EQ(program->send("tap mfaPassword.next"), "ok");
    // A code of the next time step: the server takes it and it is not the one just used.
    enterCode(*program, totpCode(secret, std::max<long long>(std::time(nullptr), paired) + 30));
    // Off: the flow ends on the menu it started from.
    treeWhen(*program, [](const json& shown) {
        return shownFrom(shown) && !findNode(shown, "mfaSettings.switch") &&
               !findNode(shown, "groupedCode.field");
    });
    for (int look = 0; look < kLooks && serverSaysMFA("bob@example.com") != "0"; ++look) {
        program->send("advance 1");
    }
    EXPECT_EQ(serverSaysMFA("bob@example.com"), "0");
    EXPECT_EQ(program->finish(), 0);
}

// On a phone and on a tablet (the welcome flow a form sheet there, the More menu scrolled to
// its account row first).
INSTANTIATE_TEST_SUITE_P(Devices, TwoFactorSessionTest, ::testing::Values("phone", "pad"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
