/*
 * Runs an https server inside the process that answers GET requests from a table of pages and
 * records what was asked. The constructor does the whole start in order: temporary folder,
 * certificates, server object, handler, port, then the listening thread; a failed step sets
 * startError_ and ends it there. Handler calls and the public methods meet in Impl, where one
 * mutex guards the pages and both request logs.
 */
#include "platform/web/testing/ScriptedPageServer.h"

#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace web::testing {

struct ScriptedPageServer::Impl {
    Impl(const std::string& certificate, const std::string& key)
        : server(certificate.c_str(), key.c_str()) {}
    httplib::SSLServer server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Page> pages;
    std::vector<std::string> requests;
    std::vector<std::string> userAgents;
};

ScriptedPageServer::Page ScriptedPageServer::html(std::string body) {
    Page page;
    page.body = std::move(body);
    return page;
}

ScriptedPageServer::Page ScriptedPageServer::redirect(const std::string& location, int status) {
    Page page;
    page.status = status;
    page.contentType = "text/plain";
    page.headers.emplace_back("Location", location);
    return page;
}

namespace {

bool runQuietly(const std::string& command) {
    // The shell's exit status decides the result, so a missing program counts as a failure just
    // like a command that fails.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

ScriptedPageServer::ScriptedPageServer() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "web-scripted-pages-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. folder_ is set only after it succeeds,
    // so the destructor removes only a folder made here.
    if (::mkdtemp(pattern.data()) == nullptr) {
        startError_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    caFile_ = folder_ + "/ca.pem";
    const std::string caKey = folder_ + "/ca.key";
    const std::string key = folder_ + "/server.key";
    const std::string request = folder_ + "/server.csr";
    const std::string certificate = folder_ + "/server.pem";
    const std::string extensions = folder_ + "/server.ext";
    // The unnamed stream closes at the end of this statement, so the extensions are on disk before
    // openssl reads them.
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                 "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    const std::string curve = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    // Three dependent steps: a self-signed authority, a server key with its signing request, then
    // the certificate signed by that authority. The || chain stops at the first failure.
    if (!runQuietly("openssl req -x509 " + curve + "-subj /CN=scripted-pages-authority -days 2 -keyout " +
                    caKey + " -out " + caFile_) ||
        !runQuietly("openssl req " + curve + "-subj /CN=127.0.0.1 -keyout " + key + " -out " + request) ||
        !runQuietly("openssl x509 -req -in " + request + " -CA " + caFile_ + " -CAkey " + caKey +
                    " -CAcreateserial -days 2 -extfile " + extensions + " -out " + certificate)) {
        startError_ = "the openssl program could not make the certificates";
        return;
    }
    impl_ = std::make_unique<Impl>(certificate, key);
    if (!impl_->server.is_valid()) {
        startError_ = "the server did not take its certificate";
        impl_.reset();
        return;
    }
    Impl* impl = impl_.get();
    // A client's idle connection holds stop() no longer than this.
    impl->server.set_keep_alive_timeout(1);
    impl->server.Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
        Page page;
        bool found = false;
        {
            // The lock covers only the logging and the page copy, so a delayed page does not block
            // setPage() or other requests. Both logs grow under the same lock, which keeps their
            // indexes matched.
            std::lock_guard lock(impl->mutex);
            impl->requests.push_back(request.target);
            impl->userAgents.push_back(request.get_header_value("User-Agent"));
            // The lookup ignores the query: "/a?x=1" is logged whole but finds the page set for
            // "/a".
            const auto it = impl->pages.find(request.path);
            if (it != impl->pages.end()) {
                page = it->second;
                found = true;
            }
        }
        if (!found) {
            page.status = 404;
            page.body = "<html><head><title>Not Found</title></head><body>Not found.</body></html>";
        }
        if (page.delaySeconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(page.delaySeconds));
        }
        response.status = page.status;
        for (const auto& [name, value] : page.headers) response.set_header(name, value);
        response.set_content(page.body, page.contentType.c_str());
    });
    // Binding before the thread starts makes the port known once the constructor returns.
    port_ = impl->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        startError_ = "no loopback port";
        port_ = 0;
        return;
    }
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // Waits for the listening thread to come up, giving up after 5000 sleeps of 1 ms.
    for (int i = 0; i < 5000 && !impl->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScriptedPageServer::~ScriptedPageServer() {
    if (impl_) {
        // stop() makes listen_after_bind() return so that join() can finish; the thread uses Impl,
        // so it must end before impl_ is released.
        impl_->server.stop();
        if (impl_->thread.joinable()) impl_->thread.join();
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string ScriptedPageServer::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

void ScriptedPageServer::setPage(const std::string& path, Page page) {
    // Needs impl_, which stays null if the folder or certificate steps failed. A path set twice
    // keeps the later page.
    std::lock_guard lock(impl_->mutex);
    impl_->pages[path] = std::move(page);
}

void ScriptedPageServer::clearPages() {
    std::lock_guard lock(impl_->mutex);
    impl_->pages.clear();
}

std::vector<std::string> ScriptedPageServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<std::string> ScriptedPageServer::userAgents() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->userAgents;
}

}  // namespace web::testing
