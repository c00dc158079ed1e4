#pragma once

// Test support for the data copy: an interface client that answers from a thread of its own as
// the gateway client does, recording what it was sent; zip archives read by Python's zipfile.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsArchiver.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv::testing {

// A TCP port that takes connections and never answers a byte.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Answers each request with the next scripted envelope (none left: a refused connection), on a
// thread of its own; keeps every request's parameters and the thread each reply ran on.
class ThreadedReplyClient : public OVAPIClientProtocol {
public:
    ~ThreadedReplyClient() override {
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    void answer(std::string envelope) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(envelope));
    }
    std::vector<fnd::Value::Dictionary> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::thread::id replyThread() const {
        std::lock_guard lock(mutex_);
        return replyThread_;
    }
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        std::optional<std::string> text;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request->parameters());
            if (!replies_.empty()) {
                text = replies_.front();
                replies_.pop_front();
            }
        }
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, response, text, completion] {
            {
                std::lock_guard inner(mutex_);
                replyThread_ = std::this_thread::get_id();
            }
            if (text) {
                response->initWithJSON(*OVJSON::jsonWithJSONString(*text));
            } else {
                response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
            }
            completion(response);
        });
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

private:
    mutable std::mutex mutex_;
    std::deque<std::string> replies_;
    std::vector<fnd::Value::Dictionary> sent_;
    std::vector<std::thread> threads_;
    std::thread::id replyThread_;
};

// What a command wrote to its standard output; none when it failed.
inline std::optional<std::string> commandOutput(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, read);
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

struct ArchiveOutcome {
    std::optional<std::filesystem::path> url;
    std::optional<fnd::Error> error;
};

// Archives `item` with an archiver of its own and turns the main queue until the completion
// has come (the downloads complete there).
inline ArchiveOutcome archiveOnMainQueue(const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item,
                                         double seconds = 20) {
    auto result = std::make_shared<std::optional<ArchiveOutcome>>();
    auto mutex = std::make_shared<std::mutex>();
    OVSDataSubjectRightsArchiver(nullptr).archiveItem(item, [result, mutex](const auto& url, const auto& error) {
        std::lock_guard lock(*mutex);
        *result = ArchiveOutcome{url, error};
    });
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            std::lock_guard lock(*mutex);
            return result->has_value();
        },
        seconds));
    std::lock_guard lock(*mutex);
    return result->value_or(ArchiveOutcome{});
}

// Every entry of a zip archive with its bytes, as Python's zipfile reads it (its CRC checks
// passed); none when the archive does not read.
inline std::optional<std::map<std::string, std::string>> zipEntriesByPython(const std::filesystem::path& archive) {
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    data = z.read(i)\n"
        "    sys.stdout.write('%s\\t%d\\t%s\\n' % (i.filename, len(data), data.hex()))\n";
    const std::filesystem::path scriptFile = archive.parent_path() / ".read-zip.py";
    {
        std::FILE* file = std::fopen(scriptFile.c_str(), "w");
        if (file == nullptr) {
            return std::nullopt;
        }
        std::fputs(script.c_str(), file);
        std::fclose(file);
    }
    const auto output =
        commandOutput("python3 '" + scriptFile.string() + "' '" + archive.string() + "'");
    std::filesystem::remove(scriptFile);
    if (!output) {
        return std::nullopt;
    }
    std::map<std::string, std::string> entries;
    size_t start = 0;
    while (start < output->size()) {
        const size_t end = output->find('\n', start);
        const std::string line = output->substr(start, end - start);
        start = end == std::string::npos ? output->size() : end + 1;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) {
            continue;
        }
        std::string bytes;
        const std::string hex = line.substr(tab2 + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        entries[line.substr(0, tab1)] = bytes;
    }
    return entries;
}

}  // namespace orv::testing
