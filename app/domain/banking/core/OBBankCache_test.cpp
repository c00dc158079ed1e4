/*
 * Checks the bank list cache against real files in a sandbox and a settings store of its own. Each
 * test builds one or more caches on that store; a second cache for the same source starts with
 * empty memory and so plays the part of a restarted app. The tests cover naming, round trips, the
 * single file read, bad input, freshness by calendar day, failed writes and concurrent use.
 */
#include "app/domain/banking/core/OBBankCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using CachedBank = banking::OBBank;
using fnd::testing::atOffset;

// Gives each test a settings file under the sandbox root, so that the update times of one test do
// not reach another. The base class sets up first because the store's path needs root(), and the
// store is released before the sandbox is torn down.
class OBBankCacheTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        store_ = std::make_unique<OVUserDefaults>(
            OVUserDefaultsFile::initWithFile(root() / "settings.plist"));
    }
    void TearDown() override {
        store_.reset();
        SandboxTest::TearDown();
    }
    std::shared_ptr<CachedBank> bank(const std::string& code, OBBankSource source = 1) {
        // The default source 1 matches the Saltedge caches; tests on source 3 pass it explicitly
        // so that bank and cache agree.
        auto made = CachedBank::bankWithBankCode(code, "Bank " + code, source);
        made->setCountryCode(std::string("DE"));
        return made;
    }
    std::unique_ptr<OVUserDefaults> store_;
};

TEST_F(OBBankCacheTest, FilesAndKeysAreNamedBySource) {
    const struct {
        OBBankSource source;
        const char *file, *key;
    } rows[] = {{1, ".Saltedge_BankList.string", "kOBBankListCacheUpdateDate_Saltedge"},
                {2, ".SaltedgePartners_BankList.string",
                 "kOBBankListCacheUpdateDate_SaltedgePartners"},
                {3, ".Plaid_BankList.string", "kOBBankListCacheUpdateDate_Plaid"}};
    for (const auto& row : rows) {
        OBBankCache cache(row.source, *store_);
        EXPECT_EQ(cache.path(), fnd::Sandbox::documents() / row.file);
        EXPECT_EQ(OBBankCache::lastUpdateKeyForBankSource(row.source), row.key);
    }
}

// With neither a stamp nor a file, the missing time alone makes the list due, and the failed read
// gives an empty list instead of an error.
TEST_F(OBBankCacheTest, ANewInstallationNeedsAnUpdateAndHasNoBanks) {
    OBBankCache cache(1, *store_);
    EXPECT_TRUE(cache.needUpdate());
    EXPECT_TRUE(cache.cachedBanks().empty());
    EXPECT_EQ(cache.lastUpdateDate(), std::nullopt);
}

TEST_F(OBBankCacheTest, TheListIsWrittenAsAPropertyListAndReadBackAfterARestart) {
    {
        OBBankCache cache(1, *store_);
        auto oauth = bank("b2");
        oauth->setMode(std::string("oauth"));
        // The kept flag is set along with the mode, so that the OAuth answer survives without a
        // provider record.
        oauth->setCachedIsOAuth(true);
        const std::vector<std::shared_ptr<CachedBank>> banks{bank("b1"), oauth, bank("b3")};
        cache.cacheBankArray(banks);
        // The same objects, not banks rebuilt from the file.
        const auto cached = cache.cachedBanks();
        ASSERT_EQ(cached.size(), 3u);
        for (size_t i = 0; i < banks.size(); ++i) {
            EXPECT_EQ(cached[i].get(), banks[i].get());
        }
    }
    // An independent reading of the file: the banks' dictionaries in order.
    const auto file = fnd::PropertyList::readFile(fnd::Sandbox::documents() /
                                                  ".Saltedge_BankList.string");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->isArray());
    ASSERT_EQ(file->count(), 3u);
    // Interactive HTML and instruction were not set on this bank, so their keys are absent from
    // the expected form.
    EXPECT_EQ((*file->array())[1],
              fnd::Value::dictionary({{"name", "Bank b2"},
                                      {"bankCode", "b2"},
                                      {"source", 1},
                                      {"countryCode", "DE"},
                                      {"isOAuth", true},
                                      {"mode", "oauth"}}));

    // This cache has read nothing yet, so its list has to come from the file the first one wrote.
    OBBankCache restarted(1, *store_);
    const auto read = restarted.cachedBanks();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->bankCode(), "b1");
    EXPECT_EQ(read[1]->bankCode(), "b2");
    EXPECT_TRUE(read[1]->isOAuth());
    EXPECT_EQ(read[2]->countryCode(), "DE");
    // Another source's cache has its own file.
    EXPECT_TRUE(OBBankCache(3, *store_).cachedBanks().empty());
}

// The first call finds no file and remembers the empty list. A second cache then writes the same
// file, which the first must not notice.
TEST_F(OBBankCacheTest, TheFileIsReadAtMostOnce) {
    OBBankCache cache(3, *store_);
    EXPECT_TRUE(cache.cachedBanks().empty());
    // A file that appears later is not read: the memory list stands until it is replaced.
    OBBankCache(3, *store_).cacheBankArray({bank("ins_1", 3)});
    EXPECT_TRUE(cache.cachedBanks().empty());
    // With the file gone, the one bank seen next can't be left over from the other cache's write.
    std::filesystem::remove(cache.path());
    cache.cacheBankArray({bank("ins_2", 3)});
    ASSERT_EQ(cache.cachedBanks().size(), 1u);
    EXPECT_EQ(cache.cachedBanks()[0]->bankCode(), "ins_2");
}

TEST_F(OBBankCacheTest, BadDictionariesAreSkippedAndAnUnreadableFileGivesNoBanks) {
    // The first dictionary has no source and still makes a bank; the text entry and the dictionary
    // without a code are dropped, which leaves one of three.
    OBBankCache cache(1, *store_);
    ASSERT_TRUE(fnd::PropertyList::writeFile(
                    fnd::Value::array({fnd::Value::dictionary({{"name", "A"}, {"bankCode", "a"}}),
                                       fnd::Value("not a bank"),
                                       fnd::Value::dictionary({{"name", "No code"}})}),
                    cache.path())
                    .ok());
    ASSERT_EQ(cache.cachedBanks().size(), 1u);
    std::ofstream(cache.path(), std::ios::trunc) << "<plist><array><dict>";
    // The XML is cut off in mid-element. A new cache is used because the earlier one already holds
    // its list in memory and would not read the file again.
    EXPECT_TRUE(OBBankCache(1, *store_).cachedBanks().empty());
}

// The clock is set by hand. A list written at 23:59 is due one minute later, while one written at
// 00:01 stays fresh through 23:59:59, so the calendar day decides and not the age.
TEST_F(OBBankCacheTest, AListIsFreshUntilTheNextLocalMidnight) {
    fnd::testing::DateEnvironment environment("Europe/Berlin", "de_DE",
                                              atOffset(1, 2024, 1, 9, 23, 59));
    OBBankCache late(1, *store_);
    late.cacheBankArray({bank("b")});
    EXPECT_FALSE(late.needUpdate());
    environment.setNow(atOffset(1, 2024, 1, 10, 0, 0));
    EXPECT_TRUE(late.needUpdate());

    environment.setNow(atOffset(1, 2024, 1, 10, 0, 1));
    late.cacheBankArray({bank("b")});
    environment.setNow(atOffset(1, 2024, 1, 10, 23, 59, 59));
    EXPECT_FALSE(late.needUpdate());
    environment.setNow(atOffset(1, 2024, 1, 11, 0, 0));
    EXPECT_TRUE(late.needUpdate());

    // Exactly the start of today counts as fresh; whole seconds are kept.
    late.saveLastUpdateDate(fnd::Date(atOffset(1, 2024, 1, 11).timeIntervalSince1970() + 0.7));
    // The fraction 0.7 is floored away, so the stamp equals midnight exactly, and the strict
    // comparison leaves the list fresh.
    EXPECT_EQ(late.lastUpdateDate(), atOffset(1, 2024, 1, 11));
    EXPECT_FALSE(late.needUpdate());
}

TEST_F(OBBankCacheTest, AFailedWriteLeavesTheListDueForAnUpdate) {
    OBBankCache cache(1, *store_);
    // The file's place is taken by a folder, so the rename that finishes the write fails
    // (as a read-only Documents folder does for a user other than root).
    std::filesystem::create_directories(cache.path() / "taken");
    // The memory list is replaced before the write is tried, so the bank is served although no
    // update time is stored.
    cache.cacheBankArray({bank("b1")});
    EXPECT_TRUE(cache.needUpdate());
    EXPECT_EQ(cache.lastUpdateDate(), std::nullopt);
    // The memory list still serves this run.
    EXPECT_EQ(cache.cachedBanks().size(), 1u);
    // Root ignores permission bits, so the read-only folder would not stop its write. Mode 0500
    // denies creating files in the folder, and 0700 restores access so that later cleanup can
    // work.
    if (::geteuid() != 0) {
        std::filesystem::remove_all(cache.path());
        ::chmod(fnd::Sandbox::documents().c_str(), 0500);
        cache.cacheBankArray({bank("b2")});
        ::chmod(fnd::Sandbox::documents().c_str(), 0700);
        EXPECT_TRUE(cache.needUpdate());
    }
}

// One thread swaps two lists while another reads. The banks of a list share the first letter of
// their codes, so a mixed list could show up as differing first letters at its ends.
TEST_F(OBBankCacheTest, ReadersAndAWriterShareOneCache) {
    OBBankCache cache(1, *store_);
    std::vector<std::shared_ptr<CachedBank>> a{bank("a1"), bank("a2")};
    std::vector<std::shared_ptr<CachedBank>> b{bank("b1"), bank("b2"), bank("b3")};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20; ++i) {
            // Even rounds write b and odd rounds write a. The last round is 19, so list a with its
            // two banks is what remains after the join.
            cache.cacheBankArray(i % 2 ? a : b);
        }
        done = true;
    });
    while (!done) {
        const auto seen = cache.cachedBanks();
        // Always one whole list, never a mixture.
        ASSERT_TRUE(seen.empty() || seen.size() == 2 || seen.size() == 3);
        if (!seen.empty()) {
            EXPECT_EQ(seen[0]->bankCode()[0], seen.back()->bankCode()[0]);
        }
    }
    writer.join();
    EXPECT_EQ(cache.cachedBanks().size(), 2u);
}

}  // namespace
}  // namespace orv
