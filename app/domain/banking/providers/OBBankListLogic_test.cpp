/*
 * Runs the shared bank list logic against zip archives in a sandbox folder, with a small
 * line-based text format standing in for a provider's own. The fixture holds one settings store
 * per test, and each logic built on it shares the list cached there but starts without a search
 * index. Archives are copied into the logic's download folder before a load, because the load
 * removes the file it reads. The tests cover failed loads, loads racing with a search, the order
 * of preferred banks, and when a search may run in place.
 */
#include "app/domain/banking/providers/OBBankListLogic.h"

#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/testing/BankListArchives.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// An entry of a line "banks", then lines "<code>|<name>"; anything else fails the whole entry.
fnd::Result<OBBankListLogic::BankList> listedBanksOf(const std::string& entry) {
    OBBankListLogic::BankList banks;
    std::istringstream lines(entry);
    std::string header;
    // An empty entry fails here too, since getline then reads nothing.
    if (!std::getline(lines, header) || header != "banks") {
        return fnd::Error("BankListTest", 1, {{fnd::kLocalizedDescriptionKey, "no list"}});
    }
    for (std::string line; std::getline(lines, line);) {
        // The first bar splits the line, so a name may hold further bars but a code can't. A blank
        // line has no bar and fails the entry.
        const auto bar = line.find('|');
        if (bar == std::string::npos) {
            return fnd::Error("BankListTest", 1,
                              {{fnd::kLocalizedDescriptionKey, "no bar in " + line}});
        }
        // "alpha_0|Alpha Bank 0" becomes code "alpha_0" and name "Alpha Bank 0". The 7 is the same
        // source number that logic() passes.
        banks.push_back(
            banking::OBBank::bankWithBankCode(line.substr(0, bar), line.substr(bar + 1), 7));
    }
    // An entry of the header alone gives an empty list, which is a success and not an error.
    return banks;
}

std::vector<std::string> listedCodes(const OBBankListLogic::BankList& banks) {
    std::vector<std::string> result;
    for (const auto& bank : banks)
        result.push_back(bank->bankCode());
    return result;
}

class OBBankListLogicTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        store_ = std::make_unique<OVUserDefaults>(
            OVUserDefaultsFile::initWithFile(root() / "settings.plist"));
        zips_ = root() / "zips";
        std::filesystem::create_directories(zips_);
        // Two lists of 300 banks, no name of one found by the other's word.
        ASSERT_TRUE(testing::writeBankListArchives(zips_, "make_list_zips.py", R"PY(
ENTRY = "banks.txt"
def rec(code, name=None):
    return code + "|" + (name or ("Bank " + code))
def items(*records):
    return "\n".join(("banks",) + records)
write("alpha.zip", [(ENTRY, items(*[rec("alpha_%d" % i, "Alpha Bank %d" % i) for i in range(300)]))])
write("beta.zip", [(ENTRY, items(*[rec("beta_%d" % i, "Beta Savings %d" % i) for i in range(300)]))])
)PY"));
    }
    void TearDown() override {
        // The store works on a file inside the sandbox, so it is released before the base class
        // tears that down.
        store_.reset();
        SandboxTest::TearDown();
    }

    // The logic gets a bare pointer to the store, so it must be gone before TearDown resets the
    // store; the tests keep it in a local for that reason.
    std::unique_ptr<OBBankListLogic> logic() {
        return std::make_unique<OBBankListLogic>(
            7, OBBankListLogic::Description{"ListProvider", "banks.txt", "ListBankLists", "list"},
            listedBanksOf, store_.get());
    }

    // Copies an archive into the download folder, as a download leaves it there.
    std::filesystem::path downloaded(const OBBankListLogic& banks, const std::string& name,
                                     int copy = 0) {
        std::filesystem::create_directories(banks.downloadFolder());
        // The copy number keeps names apart: copy 3 of "alpha.zip" lands as "3-alpha.zip".
        const auto target = banks.downloadFolder() / (std::to_string(copy) + "-" + name);
        std::filesystem::copy_file(zips_ / name, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    std::unique_ptr<OVUserDefaults> store_;
    std::filesystem::path zips_;
};

TEST_F(OBBankListLogicTest, AListLoadsSearchesAndRefusesWhatIsNotWhole) {
    testing::LogCapture log;
    auto banks = logic();
    int calls = 0;
    banks->loadBanksFromFile(downloaded(*banks, "twice.zip"),
                             [&](const auto& list, const auto& error) {
                                 ++calls;
                                 ASSERT_TRUE(list);
                                 EXPECT_FALSE(error);
                                 EXPECT_EQ(listedCodes(*list), std::vector<std::string>{"first"});
                             });
    // The checks inside the completion prove nothing if it never runs, so the count is checked as
    // well.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains("ListProvider: End load banks"));
    EXPECT_EQ(listedCodes(banks->searchBanks(std::string("bank first"))),
              std::vector<std::string>{"first"});

    // A refused or unconvertible entry ends with an error; an unreadable archive or a missing
    // entry ends with neither list nor error.
    struct Case {
        const char* zip;
        bool withError;
    };
    for (const Case& c : {Case{"no-items.zip", true}, Case{"huge.zip", true},
                          Case{"short.zip", true}, Case{"long.zip", true}, Case{"cut.zip", false},
                          Case{"text.zip", false}, Case{"no-entry.zip", false}}) {
        SCOPED_TRACE(c.zip);
        int refusals = 0;
        banks->loadBanksFromFile(downloaded(*banks, c.zip),
                                 [&](const auto& list, const auto& error) {
                                     ++refusals;
                                     EXPECT_FALSE(list);
                                     EXPECT_EQ(error.has_value(), c.withError);
                                 });
        EXPECT_EQ(refusals, 1);
        // The list from the first load must survive each failure, in the cache here and in the
        // index just below.
        EXPECT_EQ(listedCodes(banks->banksCache().cachedBanks()),
                  std::vector<std::string>{"first"});
        EXPECT_EQ(listedCodes(banks->searchBanks(std::string("bank"))),
                  std::vector<std::string>{"first"});
        EXPECT_TRUE(std::filesystem::is_empty(banks->downloadFolder()));
    }
}

// Two loads of different lists at once, and a first search beside them that makes the index
// from the cache: after all three, the index a search reads holds the list the cache (and its
// file) holds, whichever load wrote last.
TEST_F(OBBankListLogicTest, TwoLoadsAtOnceLeaveTheCacheAndTheIndexAgreeing) {
    // Which load writes last depends on timing, so the race is repeated to meet different orders.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // A logic made afresh over the list the last round left: its index is not made yet.
        auto banks = logic();
        // One count for each of the three threads; with a larger number they would all wait
        // forever.
        std::latch start(3);
        auto loadOne = [&](const std::string& zip) {
            // The copy is made before the latch, so file copying doesn't spread out the start of
            // the loads.
            const auto file = downloaded(*banks, zip, round);
            start.arrive_and_wait();
            banks->loadBanksFromFile(file,
                                     [](const auto& list, const auto&) { ASSERT_TRUE(list); });
        };
        std::thread alpha(loadOne, "alpha.zip");
        std::thread beta(loadOne, "beta.zip");
        // The result is ignored because it depends on how far the loads have come; the search is
        // here to make the index while they write.
        std::thread searcher([&] {
            start.arrive_and_wait();
            (void)banks->searchBanks(std::string("bank"));
        });
        alpha.join();
        beta.join();
        searcher.join();

        const auto cached = listedCodes(banks->banksCache().cachedBanks());
        // Exactly 300 shows that one list replaced the other; a merge of both would give 600.
        ASSERT_EQ(cached.size(), 300u);
        EXPECT_EQ(listedCodes(banks->searchBanks(std::string(""))), cached);
        // The first code tells which load won. If it is "alpha_0", the index must find 300 banks
        // for "alpha" and none for "beta".
        const bool alphaCached = cached.front() == "alpha_0";
        EXPECT_EQ(banks->searchBanks(std::string("alpha")).size(), alphaCached ? 300u : 0u);
        EXPECT_EQ(banks->searchBanks(std::string("beta")).size(), alphaCached ? 0u : 300u);
        // A new cache object over the same store shows what was stored, not just what the logic
        // holds in memory.
        EXPECT_EQ(listedCodes(OBBankCache(7, *store_).cachedBanks()), cached);
    }
}

TEST_F(OBBankListLogicTest, PreferredBanksFollowTheStoredOrder) {
    auto banks = logic();
    banks->replaceBanks({banking::OBBank::bankWithBankCode("a", "A", 7),
                         banking::OBBank::bankWithBankCode("b", "B", 7)});
    OBLoginsDataManagerV2 logins(*store_, "List");
    // The stored order differs from the cached order a, b, so the expected b, a can only follow
    // the profile's order. "gone" is in no cached list and drops out.
    for (const char* code : {"b", "gone", "a"})
        logins.addPreferredBank(code, "profile-1");
    EXPECT_EQ(listedCodes(banks->preferredBanks(&logins, "profile-1")),
              (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(banks->preferredBanks(&logins, "profile-2").empty());
    EXPECT_TRUE(banks->preferredBanks(nullptr, "profile-1").empty());
    EXPECT_EQ(banks->cachedBank("b")->name(), "B");
    EXPECT_FALSE(banks->cachedBank("gone"));
}

// A search may run on the screen's thread only once the index is made (making it reads the
// whole cache) and while the list is no longer than a quick search covers.
TEST_F(OBBankListLogicTest, AListFindsInPlaceOnceItsIndexIsMadeAndWhileItIsShortEnough) {
    auto banks = logic();
    // Writing straight to the cache bypasses replaceBanks, so a list is cached while no index
    // exists yet.
    banks->banksCache().cacheBankArray({banking::OBBank::bankWithBankCode("a", "Alpha", 7)});
    EXPECT_FALSE(banks->canFindBanksInPlace());
    // This search makes the index as a side effect, which is what turns the next answer to true.
    EXPECT_EQ(banks->findBanks("alp").size(), 1u);
    EXPECT_TRUE(banks->canFindBanksInPlace());

    OBBankListLogic::BankList many;
    // The "<=" adds one bank more than the limit: 100001 for a limit of 100000.
    for (size_t i = 0; i <= OBBankListLogic::kMaximumBanksFoundInPlace; ++i)
        many.push_back(banking::OBBank::bankWithBankCode(std::to_string(i), "B", 7));
    banks->replaceBanks(many);
    EXPECT_FALSE(banks->canFindBanksInPlace());
    // Exactly 100000 banks remain, and the limit itself still counts as short enough.
    many.pop_back();
    banks->replaceBanks(many);
    EXPECT_TRUE(banks->canFindBanksInPlace());
}

}  // namespace
}  // namespace orv
