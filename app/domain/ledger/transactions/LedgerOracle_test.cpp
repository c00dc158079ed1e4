#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/testing/LedgerOracle.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestRunner.h"

namespace orv {
namespace {

using testing::OracleHold;

// Kinds of work the walk leaves out until the registration, the recount and the stored rows
// agree on them; a kind leaves this list once the figures it moves agree everywhere. Every
// kind runs today; a walk can still hold some back by hand (ORVANE_ORACLE_HOLD) to tell
// which kind a mismatch comes from.
const std::set<OracleHold> kHeldUntilFiguresAgree = {};

// The walk's seed and length: fixed for every build, or from the environment for longer runs
// (ORVANE_ORACLE_SEED, ORVANE_ORACLE_STEPS, ORVANE_ORACLE_RUNS consecutive seeds from the
// first, ORVANE_ORACLE_HOLD and ORVANE_ORACLE_RELEASE comma-separated lists of kinds to hold
// back or let in, or "all").
struct OracleRuns {
    uint32_t firstSeed = 20240615;
    int runs = 1;
    testing::OracleOptions options;
};

std::optional<std::string> oracleEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

OracleRuns oracleRunsFromEnvironment() {
    OracleRuns runs;
    // A short walk by default; ORVANE_LONG_TESTS walks ten times as far.
    runs.options.steps = fnd::testing::testSize(300, 3000);
    runs.options.held = kHeldUntilFiguresAgree;
    if (auto seed = oracleEnvironment("ORVANE_ORACLE_SEED")) {
        runs.firstSeed = static_cast<uint32_t>(std::stoul(*seed));
    }
    if (auto steps = oracleEnvironment("ORVANE_ORACLE_STEPS")) {
        runs.options.steps = std::stoi(*steps);
    }
    if (auto count = oracleEnvironment("ORVANE_ORACLE_RUNS")) {
        runs.runs = std::stoi(*count);
    }
    runs.options.trace = oracleEnvironment("ORVANE_ORACLE_TRACE").has_value();
    // Each names held kinds, comma-separated, or "all".
    const auto eachNamed = [](const std::string& names, const auto& apply) {
        std::stringstream list(names);
        std::string name;
        while (std::getline(list, name, ',')) {
            for (OracleHold hold : testing::allOracleHolds()) {
                if (name == "all" || name == testing::oracleHoldName(hold)) {
                    apply(hold);
                }
            }
        }
    };
    if (auto released = oracleEnvironment("ORVANE_ORACLE_RELEASE")) {
        eachNamed(*released, [&](OracleHold hold) { runs.options.held.erase(hold); });
    }
    if (auto held = oracleEnvironment("ORVANE_ORACLE_HOLD")) {
        eachNamed(*held, [&](OracleHold hold) { runs.options.held.insert(hold); });
    }
    return runs;
}

// Each walk on a profile of its own made from the template, at a fixed "now" in UTC.
class LedgerOracleTest : public testing::OracleWalkTest {
protected:
    std::optional<std::string> walk(const testing::OracleOptions& options, const std::string& key) {
        if (key != currentKey) {
            openProfile(key);
            currentKey = key;
        }
        testing::LedgerOracle oracle(options, provider, databasePath(key),
                                     [this] { return openProfile(currentKey); });
        oracle.prepare();
        if (HasFatalFailure()) {
            return "the walk could not start";
        }
        return oracle.run();
    }

    std::string currentKey = profileKey;
};

TEST_F(LedgerOracleTest, FiguresInMemoryAfterReopeningAndFromTheRowsAgree) {
    const OracleRuns runs = oracleRunsFromEnvironment();
    for (int run = 0; run < runs.runs; ++run) {
        testing::OracleOptions options = runs.options;
        options.seed = runs.firstSeed + static_cast<uint32_t>(run);
        const auto mismatch = walk(options, run == 0 ? profileKey : fnd::makeUUIDString());
        EXPECT_FALSE(mismatch) << *mismatch;
    }
}

}  // namespace
}  // namespace orv
