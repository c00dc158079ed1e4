#pragma once

// Links handed to the running program: `orvane --open-url URL` (the desktop's scheme handler)
// sends the URL over a Unix socket that the running instance of the same data folder listens
// on, one socket per data folder in "$XDG_RUNTIME_DIR/orvane/" (a folder of the user's alone,
// 0700; the socket 0600). The listener takes a URL only from a process of its own user, of at
// most kMaximumURLLength bytes and of a scheme the bundle declares, and hands it to the
// application's open-URL path on the main queue. Neither side logs more of a URL than its
// scheme and host.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fnd {
class Bundle;
}

namespace web {

// The URL schemes the bundle declares: "SALTEDGE_CUSTOM_URL_SCHEME",
// "SALTEDGE_PARTNERS_CUSTOM_URL_SCHEME", "PLAID_CUSTOM_URL_SCHEME" and those of its URL types
// ("CFBundleURLTypes"), lower case, each once.
std::vector<std::string> bundleURLSchemes(const fnd::Bundle& bundle);

// "scheme://host" of `url`, the most of it a log may show; "(no URL)" when it has no scheme.
std::string loggableURL(const std::string& url);

// Hands `url` to the application delegate's applicationOpenURLOptions, on the main queue (as
// the system does for a link the user opened), unless a web view showing its page in the
// desktop's browser watches its scheme (WebView::offerWatchedURL): that view's policy has it.
void openURLInApplication(const std::string& url);

class OpenURLChannel {
public:
    static constexpr size_t kMaximumURLLength = 8 * 1024;

    enum class SendResult {
        delivered,
        // The running instance would not take it (a scheme it does not declare, too long).
        refused,
        // No instance listens for that data folder.
        noInstance,
    };

    // "$XDG_RUNTIME_DIR/orvane" ("/tmp/orvane-<uid>" without a runtime folder).
    static std::filesystem::path socketFolder();
    // The socket of `dataFolder` in socketFolder(), named after its absolute path.
    static std::filesystem::path socketPath(const std::filesystem::path& dataFolder);
    // Whether `url` may be handed over: at most kMaximumURLLength bytes, no control
    // characters or blanks, and a scheme among `schemes`.
    static bool acceptable(const std::string& url, const std::vector<std::string>& schemes);

    // Sends `url` to the instance listening for `dataFolder`; `error` says why, when it is not
    // delivered.
    static SendResult send(const std::filesystem::path& dataFolder, const std::string& url,
                           std::string* error = nullptr);

    using Handler = std::function<void(const std::string& url)>;
    // Listens for `dataFolder` until destroyed, handing each acceptable URL to `handler` on
    // the main queue. None, with `error` set, when the folder is not the user's alone, another
    // instance listens already or no socket can be made.
    static std::unique_ptr<OpenURLChannel> listen(const std::filesystem::path& dataFolder,
                                                  std::vector<std::string> schemes,
                                                  Handler handler, std::string* error = nullptr);
    ~OpenURLChannel();
    OpenURLChannel(const OpenURLChannel&) = delete;
    OpenURLChannel& operator=(const OpenURLChannel&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    OpenURLChannel(std::filesystem::path path, int listener, std::vector<std::string> schemes,
                   Handler handler);
    void serve();
    void answer(int connection);

    std::filesystem::path path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<std::string> schemes_;
    Handler handler_;
    std::thread thread_;
};

}  // namespace web
