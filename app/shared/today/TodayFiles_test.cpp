/*
 * Checks the list and request files against a real file system, each file-using case in its own
 * temporary folder. The request cases drive append, claim and finish in one process, then in three
 * at once through child processes that run the disabled tests below. The last case compares
 * doubles bit for bit here and through an outside reader. The warning handler is shared by the
 * whole process, so the cases that set one clear it again.
 */
#include "app/shared/today/TodayFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/testing/PlistOracle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using fnd::Value;

// A missing item gives 0, which differs from each mode expected below, so a file that was not made
// fails the comparison too.
unsigned modeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// The cases sit on the edges of the rules: 255 bytes pass and 256 fail, and "..." passes though
// "." and ".." do not. The text with a NUL is built with an explicit length of 3, since a bare
// literal would end at the NUL and become the valid name "a".
TEST(TodayFilesNames, PlainNamesOnly) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"7A0C2D3E-1B2C-4D5E-8F90-A1B2C3D4E5F6", true},
        {"-", true},
        {"...", true},
        {"a b", true},
        {std::string(255, 'k'), true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\x7f", false},
        {std::string(256, 'k'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TodayFiles::isPlainName(c.name), c.plain) << c.name;
    }
    EXPECT_EQ(TodayFiles::profileFolder("/c", "P1"), fs::path("/c/P1"));
    // Both a key that would climb out of the container and an empty key must land in the "-"
    // folder.
    EXPECT_EQ(TodayFiles::profileFolder("/c", "../P1"), fs::path("/c/-"));
    EXPECT_EQ(TodayFiles::profileFolder("/c", ""), fs::path("/c/-"));
}

TEST(TodayFilesAvailability, FilesOnlyAndReadable) {
    fnd::testing::TemporaryFolder folder;
    const auto file = folder.path() / "notifications.xml";
    // Asked before the file is made, so this is the missing case; the next line covers a folder,
    // which could be opened but holds no file data.
    EXPECT_FALSE(TodayFiles::isFileDataAvailable(file));
    EXPECT_FALSE(TodayFiles::isFileDataAvailable(folder.path()));
    std::ofstream(file) << "x";
    EXPECT_TRUE(TodayFiles::isFileDataAvailable(file));
    // A file the process may not read (a superuser reads every file).
    ::chmod(file.c_str(), 0);
    EXPECT_EQ(TodayFiles::isFileDataAvailable(file), ::geteuid() == 0);
}

// Missing reads as empty quietly; unreadable or not an array reads as empty with a warning.
TEST(TodayFilesReading, MissingOrUnreadableReadsAsEmpty) {
    fnd::testing::TemporaryFolder folder;
    std::vector<std::string> warnings;
    // The handler records into a local vector by reference, so the number and order of the
    // warnings can be checked afterwards.
    TodayFiles::setWarningHandler([&](const std::string& text) { warnings.push_back(text); });
    EXPECT_TRUE(TodayFiles::readArray(folder.path() / "missing.xml").empty());
    EXPECT_TRUE(warnings.empty());
    // Cut off in the middle of its elements, so parsing itself fails. The dictionary file below
    // parses well and fails only on its root, which covers the other way to be unreadable.
    std::ofstream(folder.path() / "broken.xml") << "<plist><array><dict>";
    EXPECT_TRUE(TodayFiles::readArray(folder.path() / "broken.xml").empty());
    ASSERT_TRUE(fnd::PropertyList::writeFile(Value::dictionary({{"a", Value(1)}}),
                                             folder.path() / "dict.xml")
                    .ok());
    EXPECT_TRUE(TodayFiles::readArray(folder.path() / "dict.xml").empty());
    // Exactly two: the missing file added none, and the others warned once each in the order they
    // were read.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("broken.xml"), std::string::npos);
    EXPECT_NE(warnings[1].find("dict.xml"), std::string::npos);
    // Restores the default output, as the handler refers to a vector that ends with this test.
    TodayFiles::setWarningHandler({});
}

// The time has a fraction of .25, which a double holds exactly, so entries can be compared for
// equality after a round trip through text.
TodayActionEntry action(int64_t param) {
    return {TodayActionEntry::kReschedule, "PLAN", 1766170812.25, param};
}

// The first append makes the profile's folder (0700) and the file (0600); appends keep their
// order; a claim answers them all and leaves nothing behind once finished.
// Lists written together: each reads back whole, a replaced file keeps its mode and a new one
// is private; a list that cannot be written (its folder missing, a folder in its place) keeps
// what was there and stops none of the others; no temporary file is left behind.
TEST(TodayFilesWriting, ListsWrittenTogetherAreEachWholeAndKeepTheirModes) {
    fnd::testing::TemporaryFolder folder;
    const fs::path replaced = folder.path() / "category.xml";
    const fs::path fresh = folder.path() / "balance.xml";
    const fs::path blocked = folder.path() / "notifications.xml";
    const fs::path orphan = folder.path() / "missing" / "icons.xml";
    // Gives the file old content and then a mode of 0644, different from the 0600 of a new file,
    // so a kept mode can be told from the default.
    ASSERT_TRUE(TodayFiles::writeArray({Value("old")}, replaced).ok());
    ::chmod(replaced.c_str(), 0644);
    fs::create_directory(blocked);
    const Value::Array categories = {Value::dictionary({{"name", Value("Food")}}), Value(2.5)};
    const Value::Array accounts = {Value("Wallet"), Value(true)};
    // The two lists that must fail stand second and last, between and after good ones, so an early
    // stop or a status put at the wrong index would show.
    const auto results = TodayFiles::writeArrays({{replaced, categories},
                                                  {orphan, {Value(1)}},
                                                  {fresh, accounts},
                                                  {blocked, {Value(2)}}});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(results[0].ok());
    // No temporary file can be made in a folder that does not exist, while the last list fails
    // because its path is itself a folder.
    EXPECT_FALSE(results[1].ok());
    EXPECT_TRUE(results[2].ok());
    EXPECT_FALSE(results[3].ok());
    EXPECT_EQ(TodayFiles::readArray(replaced), categories);
    EXPECT_EQ(TodayFiles::readArray(fresh), accounts);
    EXPECT_EQ(modeOf(replaced), 0644u);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_TRUE(fs::is_directory(blocked));
    // The failed write must not have created the missing folder on the way.
    EXPECT_FALSE(fs::exists(orphan.parent_path()));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    // Compares the complete listing, dot files included, so a leftover such as
    // ".category.xml.tmp-" with its random ending would fail the test.
    EXPECT_EQ(names, (std::set<std::string>{"balance.xml", "category.xml", "notifications.xml"}));
    EXPECT_TRUE(TodayFiles::writeArrays({}).empty());
}

TEST(TodayFilesRequests, AppendThenClaim) {
    fnd::testing::TemporaryFolder container;
    const auto profile = container.path() / "P1";
    // The profile folder does not exist yet, so the first turn also covers making it, and the
    // other two cover reading back and extending the array.
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            TodayFiles::appendRequest(profile, TodayContract::kActionsFile, action(i).toValue())
                .ok());
    }
    EXPECT_EQ(modeOf(profile), 0700u);
    EXPECT_EQ(modeOf(profile / TodayContract::kActionsFile), 0600u);
    auto claimed = TodayFiles::claimRequests(profile, TodayContract::kActionsFile);
    ASSERT_TRUE(claimed.ok());
    EXPECT_EQ(decodeTodayEntries<TodayActionEntry>(*claimed, "actions.xml"),
              (std::vector<TodayActionEntry>{action(0), action(1), action(2)}));
    // The claim renamed the request file, so the next append starts a new one while the claimed
    // entries wait to be applied.
    EXPECT_FALSE(fs::exists(profile / TodayContract::kActionsFile));
    ASSERT_TRUE(TodayFiles::finishClaim(profile, TodayContract::kActionsFile).ok());
    EXPECT_FALSE(fs::exists(profile / "actions.xml.claimed"));
    // With both the request file and the claimed file gone, a claim is an empty success and not an
    // error.
    auto again = TodayFiles::claimRequests(profile, TodayContract::kActionsFile);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->empty());
    // A profile folder the extension never made has nothing to claim.
    auto none = TodayFiles::claimRequests(container.path() / "P2", TodayContract::kActionsFile);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

// The application stopped between claiming and applying: the next claim answers the earlier
// entries again, before the newer ones, in one file.
TEST(TodayFilesRequests, AnUnfinishedClaimIsAnsweredAgainBeforeNewerEntries) {
    fnd::testing::TemporaryFolder container;
    const auto profile = container.path() / "P1";
    ASSERT_TRUE(
        TodayFiles::appendRequest(profile, TodayContract::kActionsFile, action(1).toValue()).ok());
    // No finishClaim follows, which leaves the claimed file in place just as a stopped application
    // would.
    ASSERT_TRUE(TodayFiles::claimRequests(profile, TodayContract::kActionsFile).ok());
    ASSERT_TRUE(
        TodayFiles::appendRequest(profile, TodayContract::kActionsFile, action(2).toValue()).ok());
    // Now both files exist, so this claim takes the joining path: entry 1 from the claimed file,
    // then entry 2 from the newer one.
    auto claimed = TodayFiles::claimRequests(profile, TodayContract::kActionsFile);
    ASSERT_TRUE(claimed.ok());
    EXPECT_EQ(decodeTodayEntries<TodayActionEntry>(*claimed, "actions.xml"),
              (std::vector<TodayActionEntry>{action(1), action(2)}));
    // The newer file must be removed after the join, or its entry would be joined again by the
    // next claim.
    EXPECT_FALSE(fs::exists(profile / TodayContract::kActionsFile));
}

// A request file that cannot be read is kept aside, not written over, and appending goes on.
TEST(TodayFilesRequests, AnUnreadableRequestFileIsKeptAside) {
    fnd::testing::TemporaryFolder container;
    const auto profile = container.path() / "P1";
    // Made by hand, because the broken file has to be there before the first append.
    fs::create_directories(profile);
    std::ofstream(profile / TodayContract::kAddActionsFile) << "<plist><array>";
    // Swallows the expected warning so that it does not reach standard error.
    TodayFiles::setWarningHandler([](const std::string&) {});
    const TodayAddActionEntry added{"CAT", "ACC", 5.5, fnd::Date(1766170800)};
    ASSERT_TRUE(
        TodayFiles::appendRequest(profile, TodayContract::kAddActionsFile, added.toValue()).ok());
    TodayFiles::setWarningHandler({});
    size_t keptAside = 0;
    for (const auto& item : fs::directory_iterator(profile)) {
        // Adds 1 for each name with the prefix. Only the prefix is compared, as the rest of the
        // name is chosen when the file is moved.
        keptAside += item.path().filename().string().starts_with("addActions.xml.unreadable-");
    }
    EXPECT_EQ(keptAside, 1u);
    // The new file holds just the appended entry; nothing of the broken content is carried over.
    EXPECT_EQ(decodeTodayEntries<TodayAddActionEntry>(
                  TodayFiles::readArray(profile / TodayContract::kAddActionsFile), "x"),
              std::vector<TodayAddActionEntry>{added});
}

TEST(TodayFilesRequests, AppendFailsWhenTheFolderCannotBeMade) {
    fnd::testing::TemporaryFolder container;
    // A regular file stands where a parent folder is needed, so the profile folder cannot be made,
    // whatever rights the process has.
    std::ofstream(container.path() / "file") << "x";
    EXPECT_FALSE(TodayFiles::appendRequest(container.path() / "file" / "P1",
                                           TodayContract::kActionsFile, action(0).toValue())
                     .ok());
}

// Children of the three-process case: a writer appends its entries one by one; the claimer
// claims every 5 ms until both writers are done and nothing is left, and records what it took.
constexpr int kEntriesPerWriter = 1000;

// The DISABLED_ prefix keeps GoogleTest from running this in a normal run, where the environment
// values are not set. ThreeProcessesLoseNoEntry starts it by its full name.
TEST(TodayFilesRequestsChild, DISABLED_Writer) {
    const fs::path profile = fnd::testing::childEnvironment("TODAY_PROFILE");
    const std::string writer = fnd::testing::childEnvironment("TODAY_WRITER");
    for (int i = 0; i < kEntriesPerWriter; ++i) {
        // The entry carries its writer's name and its running number, from which the parent can
        // later check completeness and order for each writer.
        const TodayActionEntry entry{TodayActionEntry::kPaid, writer, double(i), i};
        ASSERT_TRUE(
            TodayFiles::appendRequest(profile, TodayContract::kActionsFile, entry.toValue()).ok());
    }
    // Written after the last append, so its presence means that nothing more will come from this
    // writer. It lies beside the profile folder, not in it.
    std::ofstream(profile.parent_path() / ("done-" + writer)) << "done";
}

TEST(TodayFilesRequestsChild, DISABLED_Claimer) {
    const fs::path profile = fnd::testing::childEnvironment("TODAY_PROFILE");
    Value::Array taken;
    // Bounds the loop in case a writer fails and leaves no marker. The steady clock is not moved
    // by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // The markers must be looked at before claiming. In the other order, a writer could append
        // its last entry and its marker after an empty claim, and the loop would end with that
        // entry left behind.
        const bool writersDone = fs::exists(profile.parent_path() / "done-A") &&
                                 fs::exists(profile.parent_path() / "done-B");
        auto claimed = TodayFiles::claimRequests(profile, TodayContract::kActionsFile);
        ASSERT_TRUE(claimed.ok());
        for (auto& entry : *claimed) {
            taken.push_back(std::move(entry));
        }
        ASSERT_TRUE(TodayFiles::finishClaim(profile, TodayContract::kActionsFile).ok());
        // Moving the entries out leaves the array's size as it was, so this still tells whether
        // the claim brought anything. Both conditions are needed, since a claim can be empty while
        // the writers are merely slow.
        if (writersDone && claimed->empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Hands the result to the parent process through a file, as the two share no memory.
    ASSERT_TRUE(TodayFiles::writeArray(taken, profile.parent_path() / "taken.xml").ok());
}

// Two writers append 1,000 entries each while a third process claims every 5 ms: every entry is
// claimed exactly once, in each writer's order, and none is left.
TEST(TodayFilesRequests, ThreeProcessesLoseNoEntry) {
    fnd::testing::TemporaryFolder container;
    const auto profile = container.path() / "P1";
    // Made before the children start, so the writers do not also compete to create it.
    fs::create_directories(profile);
    const std::string folder = profile.string();
    // Started first, so that its claims can overlap with the appending from the start.
    fnd::testing::ChildTestProcess claimer("TodayFilesRequestsChild.DISABLED_Claimer",
                                           {{"TODAY_PROFILE", folder}});
    fnd::testing::ChildTestProcess writerA("TodayFilesRequestsChild.DISABLED_Writer",
                                           {{"TODAY_PROFILE", folder}, {"TODAY_WRITER", "A"}});
    fnd::testing::ChildTestProcess writerB("TodayFilesRequestsChild.DISABLED_Writer",
                                           {{"TODAY_PROFILE", folder}, {"TODAY_WRITER", "B"}});
    // The writers are awaited before the claimer because it ends normally only after both have
    // left their markers.
    ASSERT_TRUE(writerA.wait());
    ASSERT_TRUE(writerB.wait());
    ASSERT_TRUE(claimer.wait());

    const auto taken = decodeTodayEntries<TodayActionEntry>(
        TodayFiles::readArray(container.path() / "taken.xml"), "taken.xml");
    std::map<std::string, std::vector<int64_t>> byWriter;
    for (const auto& entry : taken) {
        // Entries of the two writers may mix in any order, so they are split by writer before
        // their order is checked.
        byWriter[entry.pk].push_back(entry.param);
    }
    ASSERT_EQ(byWriter.size(), 2u);
    for (const auto& [writer, params] : byWriter) {
        ASSERT_EQ(params.size(), size_t(kEntriesPerWriter)) << writer;
        for (int i = 0; i < kEntriesPerWriter; ++i) {
            // Together with the size of 1000, number i at position i rules out loss, repetition
            // and reordering at once: a repeated entry would shift all that follow it.
            ASSERT_EQ(params[size_t(i)], i) << writer;
        }
    }
    EXPECT_FALSE(fs::exists(profile / TodayContract::kActionsFile));
    EXPECT_FALSE(fs::exists(profile / "actions.xml.claimed"));
}

// Reals read back bit for bit: a million random doubles (any finite bit pattern, and dates
// with fractions) written as property lists read back equal here and in python3's plistlib.
TEST(TodayFilesReals, AMillionRandomDoublesReadBackBitForBit) {
    fnd::testing::TemporaryFolder folder;
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<double> dates(0, 4.0e9);
    // 4 files of 250,000 values make the million while keeping each list to a moderate size.
    constexpr int kFiles = 4;
    constexpr int kPerFile = 250000;
    for (int f = 0; f < kFiles; ++f) {
        Value::Array reals;
        std::vector<double> raw;
        reals.reserve(kPerFile);
        raw.reserve(kPerFile);
        while (raw.size() < size_t(kPerFile)) {
            double d = 0;
            // Even positions take random bit patterns and odd ones take dates, so each file holds
            // 125,000 of each kind.
            if (raw.size() % 2 == 0) {
                const uint64_t bits = random();
                // Copies the bits unchanged into the double, where a conversion would give the
                // number's value instead.
                std::memcpy(&d, &bits, sizeof d);
                if (!std::isfinite(d)) {
                    // Infinities and NaN are skipped without adding to the list, so its size stays
                    // even and the same position draws new bits.
                    continue;
                }
            } else {
                d = dates(random);
            }
            raw.push_back(d);
            reals.push_back(Value::real(d));
        }
        const auto file = folder.path() / ("reals" + std::to_string(f) + ".xml");
        ASSERT_TRUE(TodayFiles::writeArray(reals, file).ok());
        const auto back = TodayFiles::readArray(file);
        ASSERT_EQ(back.size(), raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            // A whole number among the dates must still come back as a real and not as an integer.
            ASSERT_TRUE(back[i].isReal()) << i;
            // Compares bits because == treats 0.0 and -0.0 as equal and would miss a lost sign.
            ASSERT_TRUE(testing::sameBits(back[i].doubleValue(), raw[i])) << i << " " << raw[i];
        }
        // The raw doubles are stored next to the list as a reference that has not passed through
        // any text form.
        const auto binary = folder.path() / ("reals" + std::to_string(f) + ".bin");
        std::ofstream(binary, std::ios::binary)
            .write(reinterpret_cast<const char*>(raw.data()),
                   std::streamsize(raw.size() * sizeof(double)));
        // The stream above was a temporary, closed at the end of its statement, so the file is
        // complete before the oracle opens it. The count in the answer, "equal 250000", shows that
        // the full list was compared.
        EXPECT_EQ(testing::runPlistOracle("reals '" + file.string() + "' '" + binary.string() + "'"),
                  "equal " + std::to_string(kPerFile) + "\n");
    }
}

}  // namespace
}  // namespace orv
