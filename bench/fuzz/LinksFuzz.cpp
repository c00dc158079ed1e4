// A seeded mutation loop over answers of the links service: mutated answers are parsed as JSON
// until `inputs` of them parsed, and each that parses goes through
// VersionChecker::checkRecievedResponse over a scratch settings file (in memory where /dev/shm
// exists, since every answer writes the file through). The program stops at the first crash (the sanitizers report it), at a notice
// posted for an answer of another shape than the service's, and at a settings file that such
// an answer changed. Not a CTest test: run it by hand, best in an address,undefined build:
//
//     links_fuzz [answers applied=100000] [seed=1]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/support/VersionChecker.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

const char* const kSeeds[] = {
    R"({"data":[{"key":"orvane_orvanedesktop","link":"https://example.test/d","state":"ok"}]})",
    R"({"data":[{"key":"orvane_orvanedesktop","link":"l","state":"wait","sale":"7/4/21"}]})",
    R"({"data":[{"key":"other","link":"x","state":"ok"},{"key":"orvane_orvanedesktop","state":"ok","sale":"12/31/99"}]})",
    R"({"data":[]})",
    R"({"data":{"key":"orvane_orvanedesktop"}})",
    R"([{"key":"orvane_orvanedesktop"}])",
};

const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "1e999",
                               "-0", "\"data\"", "\"key\"", "\"link\"", "\"state\"", "\"sale\"",
                               "\"orvane_orvanedesktop\"", "\"wait\"", "\"showed\"", "\"defer\"",
                               "\"13/45/21\"", "\"2/29/23\"", "\\u0000", "\\ud800", "\xC3",
                               "\xFF", "[[[[[[[[[[", "0.5", "\"7/4/21\""};

std::string mutate(std::string bytes, std::mt19937_64& random) {
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
        const size_t size = bytes.size();
        auto at = [&] { return size == 0 ? 0 : static_cast<size_t>(random() % (size + 1)); };
        switch (random() % 8) {
            case 0:
                if (size) bytes[random() % size] = static_cast<char>(random() & 0xFF);
                break;
            case 1:
                bytes.insert(at(), 1, static_cast<char>(random() & 0xFF));
                break;
            case 2:
                if (size) {
                    const size_t from = random() % size;
                    bytes.erase(from, 1 + random() % std::min<size_t>(16, size - from));
                }
                break;
            default:
                bytes.insert(at(), kTokens[random() % (sizeof kTokens / sizeof *kTokens)]);
                break;
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path scratch = base / ("links_fuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    fnd::Sandbox::setRoot(scratch);
    fnd::RunLoop::main().bindCurrentThread();
    orv::OVUserDefaults::resetStandardUserDefaults();
    auto& defaults = orv::OVUserDefaults::standardUserDefaults();
    auto& checker = orv::VersionChecker::sharedInstance();

    long posted = 0;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        orv::VersionChecker::kNotification, [&](const fnd::Notification&) { ++posted; });

    std::mt19937_64 random(seed);
    long parsed = 0;
    long wellFormed = 0;
    long tried = 0;
    int status = 0;
    while (parsed < inputs && tried < 100 * inputs) {
        ++tried;
        const std::string seedText = kSeeds[random() % (sizeof kSeeds / sizeof *kSeeds)];
        const std::string text = mutate(seedText, random);
        fnd::Result<fnd::Value> answer = orv::OVJSONSerialization::JSONObjectWithData(
            fnd::Data(std::vector<uint8_t>(text.begin(), text.end())));
        if (!answer.ok()) {
            continue;
        }
        ++parsed;
        // Now and then the state starts over, so every path of the answer is reached.
        if (random() % 50 == 0) {
            for (const auto& [key, value] : defaults.dictionaryRepresentation()) {
                defaults.removeObjectForKey(key);
            }
        }
        const bool shaped = orv::VersionChecker::isWellFormedResponse(answer.value());
        wellFormed += shaped ? 1 : 0;
        const auto before = defaults.dictionaryRepresentation();
        const long postedBefore = posted;
        checker.checkRecievedResponse(answer.value());
        fnd::RunLoop::main().runUntilIdle();
        if (!shaped && (posted != postedBefore || defaults.dictionaryRepresentation() != before)) {
            std::fprintf(stderr, "links_fuzz: an answer of another shape changed something: %s\n",
                         text.c_str());
            status = 1;
            break;
        }
    }
    fnd::NotificationCenter::defaultCenter().removeObserver(observer);
    std::printf("links_fuzz: %ld mutated answers, %ld parsed and applied, %ld of the service's "
                "shape, %ld notices\n",
                tried, parsed, wellFormed, posted);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
