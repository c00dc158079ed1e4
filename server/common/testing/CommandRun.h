#pragma once

// Runs a command of the test-time oracles (python3 with botocore, curl, openssl) and answers
// its exit status and standard output.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvc::testing {

struct CommandResult {
    int status = -1;
    std::string out;
};

inline std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

// Runs `command` through the shell; `input`, when given, is its standard input.
inline CommandResult runCommand(const std::string& command, const std::string& input = {}) {
    std::string line = command;
    std::filesystem::path inputFile;
    if (!input.empty()) {
        inputFile = std::filesystem::temp_directory_path() /
                    ("orvc-input-" + std::to_string(::getpid()) + "-" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(&line)));
        std::ofstream(inputFile, std::ios::binary) << input;
        line += " < " + shellQuote(inputFile.string());
    }
    CommandResult result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!inputFile.empty()) std::filesystem::remove(inputFile);
    return result;
}

// A python3 that has botocore (scripts/setup installs python3-botocore), or "".
inline std::string pythonWithBotocore() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (runCommand(std::string(python) + " -c 'import botocore' 2>/dev/null").status == 0) {
            return python;
        }
    }
    return {};
}

}  // namespace orvc::testing
