#include "platform/web/OpenURLChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace web {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kChannelSchemes = {"orvane-saltedge", "orvane-plaid"};

std::string declaredURLOfLength(size_t length) {
    std::string url = "orvane-saltedge://localhost?connection_id=1&pad=";
    url.append(length - url.size(), 'p');
    return url;
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// A runtime folder of the test's own, so that no socket of a running program is touched.
class OpenURLChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = fs::temp_directory_path() / ("web-runtime-" + std::to_string(::getpid()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        previousRuntime = previous ? previous : "";
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        dataFolder = runtime / "data";
    }
    void TearDown() override {
        if (previousRuntime.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
        }
        std::error_code ignored;
        fs::remove_all(runtime, ignored);
    }
    std::unique_ptr<OpenURLChannel> listen(std::string* error = nullptr) {
        return OpenURLChannel::listen(dataFolder, kChannelSchemes,
                                      [this](const std::string& url) {
                                          EXPECT_TRUE(fnd::isMainThread());
                                          delivered.push_back(url);
                                      },
                                      error);
    }

    // Before the scope, which runs the deliveries still queued as the test ends.
    std::vector<std::string> delivered;
    ui::testing::EnvironmentScope environment;
    fs::path runtime;
    std::string previousRuntime;
    fs::path dataFolder;
};

// Run by the test below in a process of its own: sends what the parent expects, in order.
TEST(OpenURLChannelSender, DISABLED_SendsTheTableOfURLs) {
    const fs::path data = fnd::testing::childEnvironment("WEB_CHANNEL_DATA");
    ASSERT_FALSE(data.empty());
    using Result = OpenURLChannel::SendResult;
    const std::pair<std::string, Result> sends[] = {
        {"orvane-saltedge://localhost?connection_id=1", Result::delivered},
        {"ORVANE-PLAID://localhost/oauth?state=s", Result::delivered},
        {"https://127.0.0.1/phish", Result::refused},
        {"file:///etc/passwd", Result::refused},
        {declaredURLOfLength(OpenURLChannel::kMaximumURLLength), Result::delivered},
        {declaredURLOfLength(OpenURLChannel::kMaximumURLLength + 1), Result::refused},
        {declaredURLOfLength(64 * 1024), Result::refused},
        {"orvane-saltedge://localhost?a=1\nb", Result::refused},
        {"", Result::refused},
    };
    for (const auto& [url, expected] : sends) {
        SCOPED_TRACE(url.substr(0, 60));
        EXPECT_EQ(OpenURLChannel::send(data, url), expected);
    }
}

TEST_F(OpenURLChannelTest, AnotherProcessDeliversDeclaredURLsOnceAndTheRestIsRefused) {
    auto channel = listen();
    ASSERT_TRUE(channel);
    EXPECT_EQ(modeOf(runtime / "orvane"), 0700u);
    EXPECT_EQ(modeOf(channel->path()), 0600u);
    EXPECT_TRUE(S_ISSOCK([&] {
        struct stat status {};
        ::lstat(channel->path().c_str(), &status);
        return status.st_mode;
    }()));
    fnd::testing::ChildTestProcess sender("OpenURLChannelSender.DISABLED_SendsTheTableOfURLs",
                                          {{"WEB_CHANNEL_DATA", dataFolder.string()}});
    ASSERT_TRUE(sender.wait());
    fnd::RunLoop::main().runUntil([this] { return delivered.size() >= 3; }, 5);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<std::string>{"orvane-saltedge://localhost?connection_id=1",
                                                   "ORVANE-PLAID://localhost/oauth?state=s",
                                                   declaredURLOfLength(OpenURLChannel::kMaximumURLLength)}));
    // The socket goes with the channel.
    const fs::path path = channel->path();
    channel.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(OpenURLChannel::send(dataFolder, "orvane-saltedge://localhost"),
              OpenURLChannel::SendResult::noInstance);
}

TEST_F(OpenURLChannelTest, OneInstanceListensPerDataFolderAndALeftSocketIsTakenOver) {
    auto first = listen();
    ASSERT_TRUE(first);
    std::string error;
    EXPECT_FALSE(listen(&error));
    EXPECT_NE(error.find("another instance"), std::string::npos) << error;
    // Another data folder has a socket of its own.
    auto other = OpenURLChannel::listen(runtime / "other", kChannelSchemes, [](const std::string&) {});
    ASSERT_TRUE(other);
    EXPECT_NE(other->path(), first->path());
    // The same folder named another way is the same socket.
    EXPECT_EQ(OpenURLChannel::socketPath(runtime / "x" / ".." / "data"), first->path());
    const fs::path path = first->path();
    first.reset();

    // A socket an ended instance left behind (bound, never removed) answers nothing.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(OpenURLChannel::send(dataFolder, "orvane-saltedge://localhost"),
              OpenURLChannel::SendResult::noInstance);
    auto taken = listen();
    ASSERT_TRUE(taken);
    EXPECT_EQ(OpenURLChannel::send(dataFolder, "orvane-saltedge://localhost"),
              OpenURLChannel::SendResult::delivered);
    taken.reset();

    // A plain file at the socket's path is not removed.
    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(listen(&error));
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(OpenURLChannelTest, TheSocketFolderMustBeTheUsersAlone) {
    // Too open: narrowed.
    fs::create_directories(runtime / "orvane");
    fs::permissions(runtime / "orvane", fs::perms::all);
    ASSERT_TRUE(listen());
    EXPECT_EQ(modeOf(runtime / "orvane"), 0700u);

    // A link in the folder's place is refused, wherever it points.
    fs::remove_all(runtime / "orvane");
    fs::create_directories(runtime / "elsewhere");
    fs::create_directory_symlink(runtime / "elsewhere", runtime / "orvane");
    std::string error;
    EXPECT_FALSE(listen(&error));
    EXPECT_NE(error.find("not a folder of this user"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(runtime / "elsewhere"));
}

TEST(OpenURLChannelNames, DeclaredSchemesAndLoggedPartsOfAURL) {
    const std::pair<std::string, std::string> logged[] = {
        {"orvane-saltedge://localhost?connection_id=1", "orvane-saltedge://localhost"},
        {"https://user:secret@bank.test:8443/oauth?code=abc#x", "https://bank.test"},
        {"mailto:someone@bank.test", "mailto:"},
        {"no scheme at all", "(no URL)"},
    };
    for (const auto& [url, shown] : logged) EXPECT_EQ(loggableURL(url), shown) << url;

    using Check = std::pair<std::string, bool>;
    for (const auto& [url, accepted] : {Check{"orvane-saltedge://x", true}, Check{"Orvane-Plaid:x", true},
                                        Check{"orvane-saltedgex://x", false}, Check{"//x", false},
                                        Check{"orvane-saltedge://a b", false}}) {
        EXPECT_EQ(OpenURLChannel::acceptable(url, kChannelSchemes), accepted) << url;
    }
}

}  // namespace
}  // namespace web
