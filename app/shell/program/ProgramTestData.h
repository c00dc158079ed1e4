#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/foundation/testing/PipedProgram.h"

// Data folders prepared for the program tests that drive the running program.
namespace orv::testing {

// The app-wide settings file of the data folder `data`.
inline std::filesystem::path settingsFileIn(const std::filesystem::path& data) {
    return data / "Library" / "Application Support" / "com.kestrix.Orvane" / ".userDefaults.plist";
}

// App-wide settings in the data folder that say the first-run help guide and the start-up
// request for sales and promotions were already shown and the consent to the one purpose active
// by default (online banking) was given, so that a test of other screens starts on the tabs
// instead of on a prompt.
// seedFirstRunGuideShown does it only for a folder that does not exist yet.
inline void writeFirstRunGuideShown(const std::filesystem::path& data) {
    std::error_code error;
    const std::filesystem::path file = settingsFileIn(data);
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>firstRunGuideShowed</key>\n\t<true/>\n"
           "\t<key>SalesAndPromotionsRequestShown</key>\n\t<true/>\n"
           "\t<key>Online Banking_Accept_Version</key>\n\t<integer>1</integer>\n"
           "\t<key>Online Banking_Accept_isSentToServer</key>\n\t<true/>\n"
           "</dict>\n</plist>\n";
}

inline void seedFirstRunGuideShown(const std::filesystem::path& data) {
    std::error_code error;
    if (!std::filesystem::exists(data, error)) {
        writeFirstRunGuideShown(data);
    }
}

// What a program run printed, and how it ended.
struct ProgramRun {
    int status = -1;
    std::string output;
};

// Feeds `input` to a started program, closes it, and collects what the program prints until
// it ends, with its exit status.
inline ProgramRun finishRun(const fnd::testing::PipedProgram& program, const std::string& input) {
    ProgramRun run;
    if (program.pid < 0) {
        return run;
    }
    // The commands are short: the pipe takes them whole before the program reads.
    [[maybe_unused]] auto written = ::write(program.input, input.data(), input.size());
    ::close(program.input);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(program.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(program.output);
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// How often `text` occurs in the log files of the data folder.
inline size_t occurrencesInLogs(const std::filesystem::path& folder, const std::string& text) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".log") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        const std::string all = content.str();
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++count;
        }
    }
    return count;
}

}  // namespace orv::testing
