#include "platform/web/OpenURLChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalSocket.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/UniversalLinks.h"
#include "platform/web/WebView.h"

namespace web {

namespace open_url_detail {

constexpr const char* kDeliveredReply = "ok\n";
constexpr const char* kRefusedReply = "refused\n";
// How long one connection may take to send its URL or to be answered.
constexpr int kConnectionTimeoutMilliseconds = 2000;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return text;
}

// The scheme of `url` in lower case, empty when it has none.
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return lowered(url.substr(0, colon));
}

bool sockaddrFor(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Reads until the peer shuts its side or `limit` bytes came; false on a time-out or error.
bool readUpTo(int fd, std::string& out, size_t limit) {
    char buffer[1024];
    while (out.size() < limit) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kConnectionTimeoutMilliseconds);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, limit - out.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace open_url_detail

namespace oud = open_url_detail;

std::vector<std::string> bundleURLSchemes(const fnd::Bundle& bundle) {
    std::vector<std::string> schemes;
    const auto add = [&schemes](const std::string& scheme) {
        const std::string lower = oud::lowered(scheme);
        if (!lower.empty() && oud::schemeOf(lower + ":") == lower &&
            std::find(schemes.begin(), schemes.end(), lower) == schemes.end()) {
            schemes.push_back(lower);
        }
    };
    for (const char* key : {"SALTEDGE_CUSTOM_URL_SCHEME", "SALTEDGE_PARTNERS_CUSTOM_URL_SCHEME",
                            "PLAID_CUSTOM_URL_SCHEME"}) {
        add(bundle.objectForInfoDictionaryKey(key).stringOr(""));
    }
    if (const auto* types = bundle.objectForInfoDictionaryKey("CFBundleURLTypes").array()) {
        for (const auto& type : *types) {
            const fnd::Value* listed = type.find("CFBundleURLSchemes");
            const auto* names = listed ? listed->array() : nullptr;
            if (!names) continue;
            for (const auto& name : *names) {
                if (const auto* text = name.string()) add(*text);
            }
        }
    }
    return schemes;
}

std::string loggableURL(const std::string& url) {
    const std::string scheme = oud::schemeOf(url);
    if (scheme.empty()) return "(no URL)";
    std::string rest = url.substr(scheme.size() + 1);
    if (rest.compare(0, 2, "//") != 0) return scheme + ":";
    const size_t end = rest.find_first_of("/?#", 2);
    rest = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    // Neither a user nor a password, nor the port.
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    if (rest.empty() || rest[0] != '[') rest = rest.substr(0, rest.find(':'));
    return scheme + "://" + rest;
}

void openURLInApplication(const std::string& url) {
    fnd::DispatchQueue::main().async([url] {
        // A link of a scheme a web view watches is its page's, shown in the desktop's browser.
        if (WebView::offerWatchedURL(url)) return;
        ui::UniversalLinks::openIncomingURL(*ui::Application::sharedApplication(), url);
    });
}

std::filesystem::path OpenURLChannel::socketFolder() {
    return fnd::runtimeSocketFolder();
}

std::filesystem::path OpenURLChannel::socketPath(const std::filesystem::path& dataFolder) {
    return socketFolder() / (fnd::dataFolderSocketName(dataFolder) + ".socket");
}

bool OpenURLChannel::acceptable(const std::string& url, const std::vector<std::string>& schemes) {
    if (url.empty() || url.size() > kMaximumURLLength) return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    const std::string scheme = oud::schemeOf(url);
    return !scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

OpenURLChannel::SendResult OpenURLChannel::send(const std::filesystem::path& dataFolder, const std::string& url,
                                                std::string* error) {
    const auto path = socketPath(dataFolder);
    const int fd = fnd::connectToUnixSocket(path);
    if (fd < 0) {
        if (error) *error = "no running instance for this data folder";
        return SendResult::noInstance;
    }
    std::string reply;
    const bool sent = fnd::sendAllBytes(fd, url.data(), url.size()) && ::shutdown(fd, SHUT_WR) == 0 &&
                      oud::readUpTo(fd, reply, 64);
    ::close(fd);
    if (sent && reply == oud::kDeliveredReply) return SendResult::delivered;
    if (error) *error = sent ? "the running instance refused the URL" : "the running instance did not answer";
    return SendResult::refused;
}

std::unique_ptr<OpenURLChannel> OpenURLChannel::listen(const std::filesystem::path& dataFolder,
                                                       std::vector<std::string> schemes, Handler handler,
                                                       std::string* error) {
    const auto path = socketPath(dataFolder);
    if (!fnd::ensurePrivateFolder(path.parent_path(), error)) return nullptr;
    sockaddr_un address{};
    if (!oud::sockaddrFor(path, address)) {
        if (error) *error = "the socket path is too long";
        return nullptr;
    }
    // A socket left by an instance that ended is taken over; one that answers is another
    // instance's.
    if (const int other = fnd::connectToUnixSocket(path); other >= 0) {
        ::close(other);
        if (error) *error = "another instance listens for this data folder";
        return nullptr;
    }
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || ::unlink(path.c_str()) != 0) {
            if (error) *error = "a file that is no socket lies at the socket's path";
            return nullptr;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = "no socket";
        return nullptr;
    }
    // The folder is the user's alone; the socket's own mode says so too, from its first moment.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        if (error) *error = errno == EADDRINUSE ? "another instance listens for this data folder"
                                                : "the socket cannot be opened: " + std::string(std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<OpenURLChannel>(new OpenURLChannel(path, fd, std::move(schemes), std::move(handler)));
}

OpenURLChannel::OpenURLChannel(std::filesystem::path path, int listener, std::vector<std::string> schemes,
                               Handler handler)
    : path_(std::move(path)), listener_(listener), schemes_(std::move(schemes)), handler_(std::move(handler)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
}

OpenURLChannel::~OpenURLChannel() {
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    // Only our own socket is removed: another instance may have taken the path over since.
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path_.c_str());
    for (int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

void OpenURLChannel::serve() {
    for (;;) {
        pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int polled = ::poll(ready, wake_[0] >= 0 ? 2 : 1, -1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0 || (ready[1].revents & POLLIN) != 0) return;
        if ((ready[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void OpenURLChannel::answer(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        std::fprintf(stderr, "orvane: a link from another user was refused\n");
        return;  // closed unanswered
    }
    std::string url;
    // One byte past the limit tells an oversize URL from one of the limit.
    const bool whole = oud::readUpTo(connection, url, kMaximumURLLength + 1);
    // Another instance looking whether this one listens sends nothing.
    if (whole && url.empty()) return;
    if (!whole || !(acceptable(url, schemes_) || ui::UniversalLinks::isAssociated(url))) {
        fnd::sendAllBytes(connection, oud::kRefusedReply, std::strlen(oud::kRefusedReply));
        std::fprintf(stderr, "orvane: a link was refused (%s)\n", whole ? loggableURL(url).c_str() : "incomplete");
        return;
    }
    fnd::sendAllBytes(connection, oud::kDeliveredReply, std::strlen(oud::kDeliveredReply));
    fnd::DispatchQueue::main().async([handler = handler_, url] { handler(url); });
}

}  // namespace web
