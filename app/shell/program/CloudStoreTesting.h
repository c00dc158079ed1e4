#pragma once

// Test support for the program beside a cloud server: one answer of the running server's
// store, read beside it; the program's lines for an input; the data folder's configuration of
// the server's services.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv::testing {

// The first column of the first row the query answers on a SQLite file, as text; "" when the
// file cannot be read or the query answers no row.
inline std::string firstTextAnswer(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string answer;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

// The first column of the first row the query answers on the server's SQLite store, "" when
// none.
inline std::string cloudStoreAnswer(const fnd::testing::CloudServerProcess& server,
                                    const std::string& sql) {
    return firstTextAnswer(server.dataFolder() + "/data/store.db", sql);
}

// Every line the program printed for the input, until it ended (which must be cleanly).
inline std::vector<std::string> cloudSessionLines(const std::vector<std::string>& arguments,
                                                  const std::string& input) {
    auto program = fnd::testing::startPipedProgram(ORVANE_BINARY, arguments, {},
                                                   {"DISPLAY=", "WAYLAND_DISPLAY="});
    [[maybe_unused]] auto written = ::write(program.input, input.data(), input.size());
    ::close(program.input);
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(program.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
    }
    ::close(program.output);
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The answers ("ok …", "error: …") among the lines after the launch picture.
inline std::vector<std::string> cloudSessionAnswers(const std::vector<std::string>& lines) {
    std::vector<std::string> answers;
    bool launched = false;
    for (const auto& line : lines) {
        launched = launched || line.rfind("snapshot ", 0) == 0;
        if (launched && (line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0)) {
            answers.push_back(line);
        }
    }
    return answers;
}

// The cloud-services configuration of `server` as `--cloud-config` takes it, written in `folder`
// ("C.json").
inline std::filesystem::path writeCloudConfig(const fnd::testing::CloudServerProcess& server,
                                              const std::filesystem::path& folder) {
    nlohmann::json settings = nlohmann::json::object();
    for (const char* key : {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID",
                            "AWS_USER_POOL_APP_CLIENT_ID", "AWS_ENDPOINT_URL", "AWS_PINPOINT_APP_ID",
                            "AWS_S3_BUCKET", "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
        settings[key] = server.clientConfig(key);
    }
    const std::filesystem::path config = folder / "C.json";
    std::ofstream(config) << settings.dump();
    return config;
}

// The password this run's users are made with: random, never written into the program.
inline const std::string& cloudTestPassword() {
    static const std::string password = [] {
        std::random_device device;
        std::string made = "Pw-";
        for (int i = 0; i < 24; ++i) made.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[device() % 36]);
        return made;
    }();
    return password;
}

// Makes NAME@example.com a confirmed user of the server's pool (through its control endpoint),
// with cloudTestPassword(), its address verified when asked (online banking needs that); the host
// line that signs that user in.
inline std::string makeCloudUser(const fnd::testing::CloudServerProcess& server, const std::string& name,
                                 bool emailVerified = false) {
    nlohmann::json attributes = {{"email", name + "@example.com"}, {"name", name}};
    if (emailVerified) attributes["email_verified"] = "true";
    const nlohmann::json body = {{"attributes", attributes}, {"password", cloudTestPassword()}};
    EXPECT_EQ(server.control("POST", "/identity/users", body.dump()).status, 200) << name;
    return "cloud signin " + name + "@example.com " + cloudTestPassword();
}

}  // namespace orv::testing
