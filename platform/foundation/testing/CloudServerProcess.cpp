/*
 * Runs the server program as a child process on a temporary folder and lets tests query it from
 * outside. The constructor creates the folder, starts the program and reads its address from the
 * first printed line; a failure on the way leaves url_ empty and sets startError_. Control calls
 * are built as shell commands for curl and authorised with a token read from the data folder,
 * while the message queries read the outbox files directly. The destructor ends the process before
 * it deletes the folder that process writes to.
 */
#include "platform/foundation/testing/CloudServerProcess.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/testing/PipedProgram.h"

namespace fnd::testing {

namespace cloud_process {

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace cloud_process

CloudServerProcess::CloudServerProcess(const std::vector<std::string>& arguments) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvane-cloud-test-XXXXXX").string();
    // mkdtemp() writes the final name over the X's in place, so `pattern` must be a writable
    // string. On failure folder_ stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        startError_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    const std::string data = folder_ + "/data";
    // Port 0 lets the system pick a free port, so servers of parallel tests do not collide; the
    // real port is known only from the line the program prints.
    std::vector<std::string> all{"--data", data, "--listen", "127.0.0.1:0", "--allow-test-logins"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The bound keeps index + 1 valid, so a trailing "--store" without a value is ignored. With
    // several, the last pair is kept.
    for (size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == "--store") {
            storeArguments_ = {arguments[index], arguments[index + 1]};
        }
    }
    PipedProgram program = startPipedProgram(ORVANE_CLOUD_PROGRAM, all, {});
    if (program.pid < 0) {
        startError_ = "the program could not be started";
        return;
    }
    // Stored before the output is read, so that the destructor also stops a program that printed
    // something unexpected.
    pid_ = program.pid;
    ::close(program.input);
    PipedLines lines(program.output);
    const auto line = lines.next(30);
    ::close(program.output);
    const std::string prefix = "listening ";
    // rfind() from position 0 can match only at the start, which makes it a prefix test. The rest
    // of the line, after "listening ", becomes url_.
    if (!line || line->rfind(prefix, 0) != 0) {
        startError_ = "the program printed " + line.value_or("nothing");
        return;
    }
    url_ = line->substr(prefix.size());
    // Read once here and kept, so clientConfig() starts no process. If the command fails the text
    // is empty and every key reads as "".
    config_ = printClientConfig({}).value_or("");
}

std::optional<std::string> CloudServerProcess::printClientConfig(
    const std::vector<std::string>& arguments) const {
    std::string command = std::string(ORVANE_CLOUD_PROGRAM) + " --data " +
                          cloud_process::quoted(folder_ + "/data") + " --print-client-config";
    for (const auto& argument : storeArguments_) {
        command += " " + cloud_process::quoted(argument);
    }
    for (const auto& argument : arguments) {
        command += " " + cloud_process::quoted(argument);
    }
    // Error output is dropped so that the returned text holds only what the program writes to
    // standard output.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

CloudServerProcess::~CloudServerProcess() {
    // The check matters beyond skipping work: kill() with pid -1 would signal every process this
    // user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // With WNOHANG, 0 means the child is still running. The loop ends when it has been reaped
        // or waitpid() fails, and otherwise polls every 10 ms until the deadline.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string CloudServerProcess::caFile() const { return folder_ + "/data/tls/ca.pem"; }

std::string CloudServerProcess::clientConfig(const std::string& key) const {
    // With exceptions turned off, unparsable text gives a discarded value, which is not an object
    // and so ends in the empty answer below.
    const auto config = nlohmann::json::parse(config_, nullptr, false);
    if (!config.is_object() || !config.contains(key) || !config[key].is_string()) {
        return {};
    }
    return config[key].get<std::string>();
}

CloudServerProcess::Reply CloudServerProcess::control(const std::string& method,
                                                      const std::string& path,
                                                      const std::string& body) const {
    // Only the first 64 characters go into the header; anything after them in the file, such as a
    // line end, is cut off.
    const std::string token = cloud_process::fileText(folder_ + "/data/control.token").substr(0, 64);
    // The -w format makes curl print a newline and the status code after the body, which the
    // parsing below relies on.
    std::string command = "curl -sS --max-time 15 --cacert " + cloud_process::quoted(caFile()) +
                          " -X " + method + " -H " +
                          cloud_process::quoted("Authorization: Bearer " + token) +
                          " -w '\\n%{http_code}'";
    // The body goes through a file: a large one would not fit on a command line.
    const std::string bodyFile = folder_ + "/control-body.json";
    if (!body.empty()) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before curl reads it.
        std::ofstream(bodyFile, std::ios::binary) << body;
        command += " -H 'Content-Type: application/json' --data-binary @" +
                   cloud_process::quoted(bodyFile);
    }
    command += " " + cloud_process::quoted(url_ + "/control/v1" + path);
    const std::string out = commandOutput(command);
    if (!body.empty()) {
        std::filesystem::remove(bodyFile);
    }
    Reply reply;
    // The last newline is the one curl added, so a body may contain newlines itself: {"a":1},
    // newline, 200 gives that body and status 200. Without any newline the reply keeps status 0.
    const auto end = out.rfind('\n');
    if (end == std::string::npos) {
        return reply;
    }
    reply.body = out.substr(0, end);
    reply.status = std::atoi(out.c_str() + end + 1);
    return reply;
}

bool CloudServerProcess::armFault(const std::string& json) const {
    return control("POST", "/faults", json).status == 200;
}

int CloudServerProcess::requestsTo(const std::string& path, long long sinceId) const {
    // A failed call leaves text that does not parse as an array, and the count is then 0, the same
    // as for no matching requests.
    const auto entries =
        nlohmann::json::parse(control("GET", "/requests?since=" + std::to_string(sinceId)).body,
                              nullptr, false);
    int count = 0;
    if (entries.is_array()) {
        for (const auto& entry : entries) {
            if (entry.value("path", "") == path) {
                ++count;
            }
        }
    }
    return count;
}

long long CloudServerProcess::requestLogEnd() const {
    const auto entries = nlohmann::json::parse(control("GET", "/requests?since=0").body, nullptr,
                                               false);
    // Stays 0 for an empty log. Taking this value before an action and passing it to requestsTo()
    // afterwards counts only what came in between.
    long long last = 0;
    if (entries.is_array()) {
        for (const auto& entry : entries) {
            last = std::max(last, entry.value("id", 0LL));
        }
    }
    return last;
}

namespace {

// Every outbox entry to `destination`, oldest first. Each entry names its destination, so the
// files are read whatever names the server gives them; one destination's entries share a file
// in the order they were sent.
std::vector<nlohmann::json> outboxEntriesTo(const std::string& dataFolder, const std::string& destination) {
    std::vector<nlohmann::json> entries;
    std::error_code ignored;
    const auto folder = std::filesystem::path(dataFolder) / "data" / "outbox";
    // Given an error code, the iterator of a folder that does not exist is simply at its end, so
    // no outbox means no entries instead of an exception.
    for (const auto& file : std::filesystem::directory_iterator(folder, ignored)) {
        std::ifstream in(file.path());
        for (std::string text; std::getline(in, text);) {
            auto entry = nlohmann::json::parse(text, nullptr, false);
            // Each line is parsed on its own, and one that is not a JSON object is skipped without
            // losing the others.
            if (entry.is_object() && entry.value("destination", "") == destination) entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace

std::string CloudServerProcess::lastCodeSentTo(const std::string& destination) const {
    const auto entries = outboxEntriesTo(folder_, destination);
    return entries.empty() ? std::string() : entries.back().value("code", "");
}

int CloudServerProcess::messagesSentTo(const std::string& destination) const {
    return static_cast<int>(outboxEntriesTo(folder_, destination).size());
}

}  // namespace fnd::testing
