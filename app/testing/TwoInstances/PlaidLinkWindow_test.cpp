// A Plaid bank connected through the program in its window against orvane-cloud's Plaid
// sandbox, as a person at a desktop connects it: `ob connect plaid` hands the Link page to the
// desktop's browser (a recording stand-in registered as the https handler), the person follows
// the sandbox's pages there, and each "plaidlink" link the pages send comes back through a
// second `orvane --open-url` process to the running window. The item's accounts are bound and
// loaded, and the ledger is compared with the relay's own record by SQL.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/testing/SessionDatabase.h"
#include "app/testing/TwoInstances/AppInstance.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHarbor = "ins_orv_harbor";
constexpr const char* kUserName = "plaidwindow";

ui::gtk::testing::VirtualDisplay* sharedDisplay(std::string& whyNot) {
    static std::string why;
    static auto* display = ui::gtk::testing::VirtualDisplay::start(1400, 1400, why).release();
    whyNot = why;
    return display;
}

nlohmann::json statusOf(const std::string& answer) {
    if (answer.rfind("ok ", 0) != 0) return nlohmann::json::object();
    return nlohmann::json::parse(answer.substr(3), nullptr, false);
}

std::string htmlUnescaped(std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                   {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

std::string percentEncoded(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// A page as the browser got it: its body, status and redirect.
struct Fetched {
    std::string body;
    int status = 0;
    std::string location;
};

// What a person's browser does with the sandbox's Link pages: fetches them over https with
// the server's authority trusted explicitly, submits the GET form of the button the person
// clicks, and hands every link of another scheme (a page's refresh or redirect) to the
// desktop, which runs the program's scheme handler.
class LinkBrowser {
public:
    LinkBrowser(std::string caFile, std::function<void(const std::string&)> handOver)
        : caFile_(std::move(caFile)), handOver_(std::move(handOver)) {}

    // Opens `address`, following https redirects; the page it ends on, its refresh handed over.
    std::optional<Fetched> open(std::string address) {
        for (int redirects = 0; redirects < 5; ++redirects) {
            const auto fetched = fetch(address);
            if (!fetched) return std::nullopt;
            current_ = address;
            if (fetched->status >= 300 && fetched->status < 400) {
                if (fetched->location.rfind("https://", 0) == 0) {
                    address = fetched->location;
                    continue;
                }
                handOver_(fetched->location);
                return fetched;
            }
            const std::string refresh = "<meta http-equiv=\"refresh\" content=\"0;url=";
            if (const size_t at = fetched->body.find(refresh); at != std::string::npos) {
                const size_t from = at + refresh.size();
                handOver_(htmlUnescaped(fetched->body.substr(from, fetched->body.find('"', from) - from)));
            }
            return fetched;
        }
        ADD_FAILURE() << "too many redirects from " << address;
        return std::nullopt;
    }

    // Clicks the submit button `id` of a GET form on `page`: the form's hidden inputs and the
    // button's own name and value go to its action, relative to the page's address.
    std::optional<Fetched> click(const Fetched& page, const std::string& id) {
        const std::string formStart = "<form method=\"get\" action=\"";
        for (size_t at = page.body.find(formStart); at != std::string::npos;
             at = page.body.find(formStart, at + 1)) {
            const size_t end = page.body.find("</form>", at);
            const std::string form = page.body.substr(at, end == std::string::npos ? end : end - at);
            std::string query;
            bool clicked = false;
            for (const std::string& tag : tags(form, "<button ")) {
                if (attribute(tag, "id") != id) continue;
                clicked = true;
                if (!attribute(tag, "name").empty()) {
                    query = percentEncoded(attribute(tag, "name")) + "=" +
                            percentEncoded(attribute(tag, "value"));
                }
            }
            if (!clicked) continue;
            for (const std::string& tag : tags(form, "<input ")) {
                if (attribute(tag, "type") != "hidden") continue;
                query = percentEncoded(attribute(tag, "name")) + "=" +
                        percentEncoded(attribute(tag, "value")) + (query.empty() ? "" : "&") + query;
            }
            const std::string base = current_.substr(0, current_.rfind('/', current_.find('?')) + 1);
            return open(base + attribute(form, "action") + "?" + query);
        }
        ADD_FAILURE() << "no button " << id << " on " << current_ << ":\n" << page.body;
        return std::nullopt;
    }

private:
    // The tags of `html` that start with `opening` ("<button "), each up to its ">".
    static std::vector<std::string> tags(const std::string& html, const std::string& opening) {
        std::vector<std::string> found;
        for (size_t at = html.find(opening); at != std::string::npos; at = html.find(opening, at + 1)) {
            found.push_back(html.substr(at, html.find('>', at) - at));
        }
        return found;
    }
    // The unescaped value of the attribute `name` in the first tag of `html`; "" without one.
    static std::string attribute(const std::string& html, const std::string& name) {
        const std::string opening = " " + name + "=\"";
        const size_t at = html.substr(0, html.find('>')).find(opening);
        if (at == std::string::npos) return "";
        const size_t from = at + opening.size();
        return htmlUnescaped(html.substr(from, html.find('"', from) - from));
    }

    std::optional<Fetched> fetch(const std::string& address) {
        const auto run = fnd::testing::runPipedProgram(
            "/usr/bin/env", {"curl", "-sS", "--max-time", "30", "--cacert", caFile_, "-w",
                             "\n%{http_code}\n%header{location}", address});
        if (run.status != 0) {
            ADD_FAILURE() << "the browser could not open " << address << ": " << run.output;
            return std::nullopt;
        }
        const size_t last = run.output.rfind('\n');
        const size_t before = last == std::string::npos ? last : run.output.rfind('\n', last - 1);
        if (before == std::string::npos) return std::nullopt;
        Fetched fetched;
        fetched.body = run.output.substr(0, before);
        fetched.status = std::atoi(run.output.substr(before + 1, last - before - 1).c_str());
        fetched.location = run.output.substr(last + 1);
        return fetched;
    }

    std::string caFile_;
    std::function<void(const std::string&)> handOver_;
    std::string current_;
};

class PlaidLinkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program that ended early fails the test, not the test program.
        std::signal(SIGPIPE, SIG_IGN);
        std::string whyNot;
        display_ = sharedDisplay(whyNot);
        if (!display_) {
            GTEST_SKIP() << "no X server for the window: " << whyNot;
        }
        server = std::make_unique<fnd::testing::CloudServerProcess>(
            std::vector<std::string>{"--plaid-sandbox", "--allow-test-logins"});
        ASSERT_FALSE(server->url().empty()) << server->startError();
        const fs::path config = writeCloudConfig(*server, folder.path());
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(config));
        for (const char* key : {"PLAID_LINK_HOST", "PLAID_REDIRECT_URI"}) {
            settings[key] = server->clientConfig(key);
        }
        std::ofstream(config) << settings.dump();
        signIn = makeCloudUser(*server, kUserName);

        // The runtime folder where the window listens for links, shared with the handler.
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous != nullptr) previousRuntime_ = previous;
        hadRuntime_ = previous != nullptr;
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);

        program = std::make_unique<AppInstance>("Plaid", folder.path() / "data", config);
        program->showInWindow(display_->name());
        program->setEnvironment(recordingBrowser());
        ASSERT_TRUE(program->start()) << program->error();
        ASSERT_EQ(program->send("cloud on").answer, "ok");
        ASSERT_EQ(program->send(signIn).answer, "ok");
        // The window runs on the wall clock: the sign-in's first pass of the cloud service runs
        // on while the commands answer. A person connects a bank once it ended.
        nlohmann::json cloud;
        ASSERT_TRUE(waitUntil([&] {
            cloud = statusOf(program->send("cloud status").answer);
            return cloud.value("available", false) && !cloud.value("running", true) &&
                   cloud.value("status", 0) == 1;
        })) << cloud.dump();
    }
    void TearDown() override {
        if (program && program->running()) {
            EXPECT_EQ(program->quit(), 0);
        }
        program.reset();
        server.reset();
        if (!display_) return;
        if (hadRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // The desktop's folders of the window: its https and http handler is a script writing
    // each address it is given to `browserOpened`.
    std::vector<std::string> recordingBrowser() {
        const fs::path desktop = folder.path() / "desktop";
        browserOpened = desktop / "opened.txt";
        fs::create_directories(desktop / "data" / "applications");
        fs::create_directories(desktop / "config");
        const fs::path script = desktop / "recording-browser";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << browserOpened.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(desktop / "data" / "applications" / "recording-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n";
        std::ofstream(desktop / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=recording-browser.desktop\n"
               "x-scheme-handler/http=recording-browser.desktop\n";
        const char* system = std::getenv("XDG_DATA_DIRS");
        return {"XDG_DATA_HOME=" + (desktop / "data").string(),
                "XDG_DATA_DIRS=" + (desktop / "data").string() + ":" +
                    (system && *system ? system : "/usr/local/share:/usr/share"),
                "XDG_CONFIG_HOME=" + (desktop / "config").string()};
    }

    // The addresses the window handed to the browser so far.
    std::vector<std::string> browserAddresses() const {
        std::vector<std::string> addresses;
        std::ifstream in(browserOpened);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) addresses.push_back(line);
        }
        return addresses;
    }

    // The desktop's scheme handler: `orvane --open-url URL` for the data folder, which hands
    // the link to the running window and ends.
    void handOver(const std::string& url) {
        handedOver.push_back(url);
        const auto run = fnd::testing::runPipedProgram(
            ORVANE_BINARY, {"--data", program->dataFolder().string(), "--open-url", url});
        EXPECT_EQ(run.status, 0) << url << ": " << run.output;
    }

    static bool waitUntil(const std::function<bool()>& done, double wallSeconds = 120) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The status once the connect or load has ended (left the states of a running one).
    nlohmann::json endedStatus() {
        nlohmann::json status;
        const bool ended = waitUntil([&] {
            status = statusOf(program->send("ob plaid status").answer);
            const auto state = status.value("state", std::string());
            return !state.empty() && state != "starting" && state != "link" && state != "exchanging" &&
                   state != "binding" && state != "loading";
        });
        EXPECT_TRUE(ended) << status.dump();
        return status;
    }

    // The program's log lines of the connection, for a failure's message.
    std::string bankingLog() const {
        std::string lines;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(
                 program->dataFolder() / "Library" / "Caches" / "Logs", error)) {
            std::ifstream log(entry.path());
            for (std::string line; std::getline(log, line);) {
                if (line.find("laid") != std::string::npos || line.find("OB") != std::string::npos) {
                    lines += line.substr(0, 400) + "\n";
                }
            }
        }
        return lines;
    }

    nlohmann::json control(const std::string& call, nlohmann::json body = nlohmann::json::object()) {
        body["email"] = std::string(kUserName) + "@example.com";
        body["item_id"] = itemId;
        const auto reply = server->control("POST", "/banking/plaid/" + call, body.dump());
        EXPECT_EQ(reply.status, 200) << call << ": " << reply.body;
        return nlohmann::json::parse(reply.body, nullptr, false);
    }
    std::multiset<std::string> relayLive() {
        std::multiset<std::string> ids;
        const auto oracle = control("item");
        for (const auto& transaction : oracle["transactions"]) {
            ids.insert(transaction["transaction_id"].get<std::string>() +
                       (transaction["pending"].get<bool>() ? " pending" : ""));
        }
        return ids;
    }
    fs::path profileDatabase() {
        const fs::path data = program->dataFolder();
        const Rows keys = query(data / "Documents" / ".accounts.sql", "SELECT `primaryKey` FROM `account`");
        EXPECT_EQ(keys.size(), 1u);
        return keys.size() == 1 ? data / "Documents" / ("." + keys[0][0]) / "database.sql" : fs::path();
    }
    std::multiset<std::string> ledgerLive() {
        std::multiset<std::string> ids;
        const fs::path database = profileDatabase();
        if (database.empty()) return ids;
        for (const auto& row :
             query(database,
                   "SELECT obTransactionId, isPending FROM transactions WHERE isDeleted = 0 AND "
                   "transactionClassType = 3 AND transactionType NOT IN (7, 8)")) {
            ids.insert(row[0] + (row[1] == "1" ? " pending" : ""));
        }
        return ids;
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<fnd::testing::CloudServerProcess> server;
    std::unique_ptr<AppInstance> program;
    std::string signIn;
    fs::path browserOpened;
    std::vector<std::string> handedOver;
    std::string itemId;
    ui::gtk::testing::VirtualDisplay* display_ = nullptr;

private:
    std::string previousRuntime_;
    bool hadRuntime_ = false;
};

TEST_F(PlaidLinkWindowTest, TheLinkPageGoesToTheBrowserAndItsReturnBindsAndLoadsTheAccounts) {
    ASSERT_EQ(program->send("ob connect plaid " + std::string(kHarbor)).answer, "ok");
    // The window hands Link's page to the browser: one address, on the Link host.
    std::vector<std::string> opened;
    ASSERT_TRUE(waitUntil([&] { return !(opened = browserAddresses()).empty(); }))
        << "the Link page never reached the browser; status "
        << program->send("ob plaid status").answer;
    ASSERT_EQ(opened.size(), 1u);
    const std::string linkHost = server->clientConfig("PLAID_LINK_HOST");
    ASSERT_EQ(opened[0].rfind("https://", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find(linkHost), std::string::npos) << opened[0] << " is not on " << linkHost;
    EXPECT_NE(opened[0].find("/link/v2/stable/link.html?"), std::string::npos) << opened[0];
    EXPECT_NE(opened[0].find("token="), std::string::npos) << opened[0];
    EXPECT_EQ(statusOf(program->send("ob plaid status").answer).value("state", std::string()), "link");
    // Meanwhile the window shows the panel that says where the page went, with its Cancel.
    EXPECT_TRUE(program->shows("web.panel.cancel"));

    // The person picks the bank, continues and connects in the browser; the pages' messages
    // and the final "connected" come back through the scheme handler.
    LinkBrowser browser(server->caFile(), [&](const std::string& url) { handOver(url); });
    auto page = browser.open(opened[0]);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    for (const std::string& button : {"ins-" + std::string(kHarbor), std::string("continue"),
                                      std::string("connect")}) {
        page = browser.click(*page, button);
        ASSERT_TRUE(page) << button;
    }
    ASSERT_FALSE(handedOver.empty());
    EXPECT_EQ(handedOver.back().rfind("plaidlink://connected?", 0), 0u) << handedOver.back();
    for (const std::string& url : handedOver) {
        EXPECT_EQ(url.rfind("plaidlink://", 0), 0u) << "only Link's messages come back: " << url;
    }

    auto status = endedStatus();
    ASSERT_EQ(status["state"], "loaded") << status.dump() << "\n" << bankingLog();
    EXPECT_EQ(status["bank"], kHarbor);
    EXPECT_EQ(status["link"], false) << "Link closes once the item is connected";
    EXPECT_FALSE(program->shows("web.panel.cancel")) << "the panel closes with Link";
    EXPECT_EQ(status["error"], nullptr);
    ASSERT_TRUE(status["item"].is_string()) << status.dump();
    itemId = status["item"].get<std::string>();
    ASSERT_EQ(status["accounts"].size(), 3u) << status.dump();
    ASSERT_EQ(status["loaded"].size(), 3u) << status.dump();
    for (const auto& key : status["accounts"]) {
        EXPECT_EQ(status["loaded"][key.get<std::string>()], "ok") << key;
    }
    const auto ledger = ledgerLive();
    EXPECT_EQ(ledger, relayLive());
    EXPECT_GT(ledger.size(), 200u);
    // The browser was handed Link's page once: the return came through the running window.
    EXPECT_EQ(browserAddresses().size(), 1u);
}

}  // namespace
}  // namespace orv::testing
