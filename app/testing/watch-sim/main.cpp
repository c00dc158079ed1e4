// orvane-watch-sim [--data DIR]: plays the companion watch application against the program
// running on the data folder, one command a line on standard input (see README.md).

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/testing/watch-sim/WatchSimulator.h"
#include "platform/foundation/Sandbox.h"

int main(int argc, char** argv) {
    const auto dataFolder = fnd::Sandbox::resolveRoot(argc, argv);
    std::mutex output;
    orv::WatchSimulator simulator(dataFolder, [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    for (std::string line; std::getline(std::cin, line);) {
        if (!simulator.handle(line)) break;
    }
    return 0;
}
