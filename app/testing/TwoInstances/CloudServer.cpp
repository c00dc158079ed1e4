/*
 * Runs a cloud service process for the two-instance tests, storing either in SQLite or in a
 * PostgreSQL schema made for that one server. startForEnvironment reads the store from the
 * environment and builds the object; the constructor makes the schema if one is needed, starts the
 * process on it and then adds the users. Calls made afterwards go through process_, which stays
 * null when the schema could not be made, so they check it first and answer an empty value, false
 * or 0 without it. The destructor ends the process before it drops the schema.
 */
#include "app/testing/TwoInstances/CloudServer.h"

#include <libpq-fe.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace orv::testing {
namespace {

// An unset variable and an empty one both come back as "", so callers need only test empty().
std::string postgresUri() {
    const char* uri = std::getenv("ORVANE_TEST_POSTGRES_URI");
    return uri ? uri : "";
}

// Runs one statement on the cluster; false when it could not.
bool runOnCluster(const std::string& statement) {
    // PQfinish below also runs after a failed connect, since libpq hands back an object to be
    // freed either way.
    PGconn* connection = PQconnectdb(postgresUri().c_str());
    bool done = false;
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult* result = PQexec(connection, statement.c_str());
        // PGRES_COMMAND_OK is the status of a statement that returns no rows, so a SELECT sent
        // through here would count as failed.
        done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(connection);
    return done;
}

// A schema name of letters and digits only, so that it goes into SQL and the URI as it is.
std::string newSchemaName() {
    // Six bytes become 12 hex digits, which with the 21-character prefix make 33 characters,
    // within PostgreSQL's usual 63-byte limit for names. All letters are lower case, so the
    // unquoted name in CREATE SCHEMA is not folded into another one.
    unsigned char bytes[6] = {};
    RAND_bytes(bytes, sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string name = "orvane_two_instances_";
    for (unsigned char byte : bytes) {
        name += digits[byte >> 4];
        name += digits[byte & 15];
    }
    return name;
}

}  // namespace

// Unset and empty both mean SQLite. `error` is written only when nullopt is returned.
std::optional<CloudServer::Store> CloudServer::storeFromEnvironment(std::string& error) {
    const char* named = std::getenv("ORVANE_TEST_STORE");
    const std::string store = named ? named : "sqlite";
    if (store == "sqlite" || store.empty()) {
        return Store::SQLite;
    }
    if (store != "postgres") {
        error = "ORVANE_TEST_STORE is \"sqlite\" or \"postgres\", not \"" + store + "\"";
        return std::nullopt;
    }
    if (postgresUri().empty()) {
        error = "ORVANE_TEST_STORE=postgres needs ORVANE_TEST_POSTGRES_URI (scripts/test-postgres)";
        return std::nullopt;
    }
    return Store::PostgreSQL;
}

// Only a PostgreSQL run without its URI is skipped. A misspelled store name gives no skip reason
// here, so that storeFromEnvironment reports it as an error instead of the test passing by
// unnoticed.
std::string CloudServer::skipReasonForEnvironment() {
    const char* named = std::getenv("ORVANE_TEST_STORE");
    if (named && std::string(named) == "postgres" && postgresUri().empty()) {
        return "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL run skips";
    }
    return {};
}

// A null result comes with either `skip` or `error` filled, and the caller has to look at `skip`
// first, because a skipped run leaves `error` untouched.
std::unique_ptr<CloudServer> CloudServer::startForEnvironment(std::string& skip, std::string& error) {
    skip = skipReasonForEnvironment();
    if (!skip.empty()) {
        return nullptr;
    }
    const auto store = storeFromEnvironment(error);
    if (!store) {
        return nullptr;
    }
    auto server = std::make_unique<CloudServer>(*store);
    if (server->url().empty()) {
        error = server->startError();
        return nullptr;
    }
    return server;
}

CloudServer::CloudServer(Store store) : store_(store) {
    std::vector<std::string> arguments;
    if (store == Store::PostgreSQL) {
        const std::string schema = newSchemaName();
        if (!runOnCluster("CREATE SCHEMA " + schema)) {
            startError_ = "no schema could be made on the PostgreSQL cluster";
            return;
        }
        // Set only once the schema exists, so the destructor drops nothing that this object did
        // not create.
        postgresSchema_ = schema;
        const std::string uri = postgresUri();
        // The schema is chosen through the connection options, with %3D standing for the "="
        // inside the value. A URI ending in "/test" gets "?options=...", while one ending in
        // "/test?sslmode=disable" already has a query and gets "&options=...".
        arguments = {"--store", uri + (uri.find('?') == std::string::npos ? "?" : "&") +
                                    "options=-csearch_path%3D" + schema};
    }
    process_ = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
    startError_ = process_->startError();
    if (!startError_.empty()) {
        return;
    }
    for (const char* name : kUserNames) {
        if (!makeUser(name)) {
            startError_ = std::string("the user ") + name + " could not be made";
            return;
        }
    }
}

// The name is put into the JSON unescaped, so it must hold no quote or backslash. email_verified
// is sent as the string "true" or "false", not as a JSON boolean.
bool CloudServer::makeUser(const std::string& name, bool emailVerified) {
    if (!process_) {
        return false;
    }
    const std::string body = std::string(R"({"attributes":{"email":")") + userEmail(name) +
                             R"(","name":")" + name + R"(","email_verified":")" +
                             (emailVerified ? "true" : "false") + R"("},"password":")" +
                             userPassword() + R"("})";
    return process_->control("POST", "/identity/users", body).status == 200;
}

// Made once per test program and then kept, so every user of every server in that run shares it,
// and expandSignIn yields the same password makeUser registered.
const std::string& CloudServer::userPassword() {
    static const std::string password = [] {
        unsigned char bytes[18] = {};
        RAND_bytes(bytes, sizeof bytes);
        std::string made = "Pw-";
        for (unsigned char b : bytes) {
            // The remainder picks one of the 36 characters: byte 255 gives 3, the letter "d".
            made.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[b % 36]);
        }
        return made;
    }();
    return password;
}

// Turns "cloud signin alice" into the same command with alice's e-mail and the shared password. An
// argument with "@" or a space already carries an address or a password and passes unchanged, as
// does any other command.
std::string CloudServer::expandSignIn(const std::string& command) {
    const std::string prefix = "cloud signin ";
    if (command.rfind(prefix, 0) != 0) {
        return command;
    }
    const std::string name = command.substr(prefix.size());
    if (name.empty() || name.find_first_of("@ ") != std::string::npos) {
        return command;
    }
    return prefix + userEmail(name) + " " + userPassword();
}

// The process goes first, since a server still at work could hold locks that keep DROP SCHEMA
// waiting. CASCADE is needed because the schema is no longer empty once it holds tables.
CloudServer::~CloudServer() {
    process_.reset();
    if (!postgresSchema_.empty()) {
        runOnCluster("DROP SCHEMA " + postgresSchema_ + " CASCADE");
    }
}

const std::string& CloudServer::url() const {
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    return process_ ? process_->url() : none;
}

std::optional<std::filesystem::path> CloudServer::writeClientConfig(
    const std::string& icloudAccount) {
    if (!process_ || process_->url().empty()) {
        return std::nullopt;
    }
    // A server that does not know the account option refuses it; the plain form serves then.
    auto config = process_->printClientConfig({"--icloud-account", icloudAccount});
    if (!config) {
        config = process_->printClientConfig({});
    }
    if (!config || config->empty()) {
        return std::nullopt;
    }
    // The account is part of the file name, so configurations for different accounts sit side by
    // side, while a second call for the same account replaces its file. The account must therefore
    // be usable in a file name.
    const std::filesystem::path file =
        std::filesystem::path(process_->dataFolder()) / ("client-" + icloudAccount + ".json");
    if (!fnd::FileManager::defaultManager()
             .writeAtomically(file, fnd::Data::fromString(*config))
             .ok()) {
        return std::nullopt;
    }
    return file;
}

std::string CloudServer::caFile() const {
    return process_ ? process_->caFile() : std::string();
}

std::string CloudServer::dataFolder() const {
    return process_ ? process_->dataFolder() : std::string();
}

std::string CloudServer::clientConfig(const std::string& key) const {
    return process_ ? process_->clientConfig(key) : std::string();
}

int CloudServer::requestsTo(const std::string& path, long long sinceId) const {
    return process_ ? process_->requestsTo(path, sinceId) : 0;
}

long long CloudServer::requestLogEnd() const {
    return process_ ? process_->requestLogEnd() : 0;
}

// Works byte by byte, so a space becomes %20 and a UTF-8 "é" becomes %C3%A9. The loop variable is
// unsigned because isalnum and the shift by 4 need a value from 0 to 255. keepSlashes suits a
// whole path, whose separators must survive.
std::string percentEncoded(const std::string& text, bool keepSlashes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' ||
            (keepSlashes && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Makes the request with the curl program. The URL with both tokens goes into a settings file read
// by -K, which keeps the tokens off the command line. The file names are fixed, so calls on one
// server must not overlap.
fnd::testing::CloudServerProcess::Reply CloudServer::privateDatabaseGet(
    const std::string& call, const std::string& webAuthToken) const {
    fnd::testing::CloudServerProcess::Reply reply;
    if (!process_ || process_->url().empty()) {
        return reply;
    }
    const std::filesystem::path folder(process_->dataFolder());
    const std::filesystem::path settings = folder / "private-call.curl";
    const std::filesystem::path answer = folder / "private-call.out";
    {
        // The inner block closes the stream, so the settings are fully written before curl reads
        // them.
        std::ofstream out(settings, std::ios::binary | std::ios::trunc);
        out << "url = \"" << process_->url() << "/database/1/"
            << clientConfig("ICLOUD_CONTAINER_IDENTIFIER") << "/development/private/" << call
            << "?ckAPIToken=" << percentEncoded(clientConfig("CLOUDKIT_API_TOKEN"))
            << "&ckWebAuthToken=" << percentEncoded(webAuthToken) << "\"\n";
    }
    std::filesystem::permissions(settings, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    // The body goes to the answer file through -o, which leaves only the HTTP status on the pipe.
    const std::string command = "curl -sS --max-time 15 --cacert '" + process_->caFile() +
                                "' -o '" + answer.string() + "' -w '%{http_code}' -K '" +
                                settings.string() + "'";
    std::string status;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            status += buffer;
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(settings);
    std::ifstream in(answer, std::ios::binary);
    reply.body.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(answer);
    // When curl could not be run the text is empty, and without an HTTP response it is "000"; both
    // become status 0.
    reply.status = std::atoi(status.c_str());
    return reply;
}

fnd::testing::CloudServerProcess::Reply CloudServer::control(const std::string& method,
                                                             const std::string& path,
                                                             const std::string& body) const {
    return process_ ? process_->control(method, path, body)
                    : fnd::testing::CloudServerProcess::Reply{};
}

}  // namespace orv::testing
