#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace web::testing {

// An https server on 127.0.0.1, at a port the system picks, answering scripted pages by path.
// Its certificate (for 127.0.0.1 and localhost) comes from an authority made for the server
// alone (by the openssl program, in a temporary folder removed with the server): clients
// trust caFile() and nothing else. Listens from construction until destruction.
class ScriptedPageServer {
public:
    struct Page {
        int status = 200;
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
        std::vector<std::pair<std::string, std::string>> headers;
        // Held back this long before the reply is sent.
        double delaySeconds = 0;
    };
    static Page html(std::string body);
    static Page redirect(const std::string& location, int status = 302);

    ScriptedPageServer();
    ~ScriptedPageServer();
    ScriptedPageServer(const ScriptedPageServer&) = delete;
    ScriptedPageServer& operator=(const ScriptedPageServer&) = delete;

    // Empty when the server could not start; startError() then says why.
    const std::string& startError() const { return startError_; }
    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // "https://127.0.0.1:<port>".
    std::string baseURL() const;
    std::string url(const std::string& path) const { return baseURL() + path; }
    const std::string& caFile() const { return caFile_; }

    // Answers requests for `path` (without its query) with `page`; any other path gets 404.
    void setPage(const std::string& path, Page page);
    void clearPages();
    // The targets asked for so far (path and query), in order.
    std::vector<std::string> requests() const;
    // The "User-Agent" of each of those requests ("" when it sent none), in the same order.
    std::vector<std::string> userAgents() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string folder_;
    std::string caFile_;
    std::string startError_;
    int port_ = 0;
};

}  // namespace web::testing
