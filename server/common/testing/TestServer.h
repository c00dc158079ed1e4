#pragma once

// A CloudServer on a free loopback port in a temporary data folder, with an HTTPS client that
// trusts its authority and calls for the control endpoint.

#include <httplib.h>

#include <memory>
#include <string>

#include "server/common/CloudServer.h"
#include "server/common/testing/CommandRun.h"
#include "server/store/AtomicFile.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc::testing {

class TestServer {
public:
    // `settings`: the text of DIR/orvane-cloud.json, written before the server starts.
    // `keepAliveSeconds`: the idle kept-alive connections' time-out.
    explicit TestServer(const std::string& settings = {}, int keepAliveSeconds = 5) {
        if (!settings.empty()) writeFileAtomically(folder_.path() / "orvane-cloud.json", settings);
        ServerOptions options;
        options.dataDir = folder_.path();
        options.workers = 4;
        options.keepAliveSeconds = keepAliveSeconds;
        server_ = std::make_unique<CloudServer>(options);
    }
    ~TestServer() { server_.reset(); }

    CloudServer& server() { return *server_; }
    const std::filesystem::path& dataDir() const { return folder_.path(); }
    int start() { return server_->start(); }
    std::string url() const { return server_->url(); }
    std::string caFile() const { return server_->caFile().string(); }
    std::string controlToken() const {
        return readWholeFile(server_->controlTokenFile()).value().substr(0, 64);
    }

    // A client over TLS that checks the server's certificate against the authority.
    std::unique_ptr<httplib::SSLClient> client() const {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port());
        client->set_ca_cert_path(caFile().c_str());
        client->enable_server_certificate_verification(true);
        client->set_connection_timeout(5, 0);
        client->set_read_timeout(5, 0);
        return client;
    }
    httplib::Headers controlHeaders() const {
        return {{"Authorization", "Bearer " + controlToken()}};
    }
    httplib::Result control(const std::string& method, const std::string& path,
                            const std::string& body = {}) const {
        auto c = client();
        const std::string full = "/control/v1" + path;
        if (method == "GET") return c->Get(full.c_str(), controlHeaders());
        if (method == "DELETE") return c->Delete(full.c_str(), controlHeaders());
        return c->Post(full.c_str(), controlHeaders(), body, "application/json");
    }

    // curl with the authority; answers its exit status and the body followed by a line
    // holding the status code.
    CommandResult curl(const std::string& arguments) const {
        return runCommand("curl -sS --max-time 10 --cacert " + shellQuote(caFile()) +
                          " -w '\\n%{http_code}' " + arguments + " 2>&1");
    }

private:
    TemporaryFolder folder_;
    std::unique_ptr<CloudServer> server_;
};

}  // namespace orvc::testing
