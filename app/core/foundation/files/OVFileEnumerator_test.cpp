/*
 * Runs the enumerator over a small real tree in a temporary folder and checks which items come
 * out, at which level, and when the error handler is called. The fixture builds the tree anew for
 * each test; walk gathers a whole enumeration into a map, so the order in which the file system
 * lists entries does not matter. The error tests build an enumerator directly, with a handler that
 * records or counts its calls.
 */
#include "app/core/foundation/files/OVFileEnumerator.h"

#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class OVFileEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root() / "a" / "b");
        fs::create_directories(root() / "empty");
        // Lies beside root, not below it, so far.txt can only turn up if the walk follows the
        // link.
        fs::create_directories(folder_.path() / "outside");
        touch(root() / "top.txt");
        touch(root() / ".hidden");
        touch(root() / "a" / "one.txt");
        touch(root() / "a" / "b" / "two.txt");
        touch(folder_.path() / "outside" / "far.txt");
        fs::create_directory_symlink(folder_.path() / "outside", root() / "link");
    }
    static void touch(const fs::path& path) { std::ofstream(path) << "x"; }
    fs::path root() const { return folder_.path() / "root"; }

    // Every item the walk yields, relative to the root, with its level.
    std::map<std::string, uint64_t> walk(DirectoryEnumerationOptions options) {
        auto enumerator = OVFilesUtils::fileEnumeratorAtURL(root(), std::nullopt, options, nullptr);
        std::map<std::string, uint64_t> items;
        while (auto item = enumerator->nextObject()) {
            // The level belongs to the item just returned, so it is read before the next call to
            // nextObject.
            items[item->lexically_relative(root()).string()] = enumerator->level();
        }
        return items;
    }

    fnd::testing::TemporaryFolder folder_;
};

TEST_F(OVFileEnumeratorTest, YieldsFilesAtEveryDepthButNeverFolders) {
    using Items = std::map<std::string, uint64_t>;
    // Items of root have level 1, those of a level 2 and those of a/b level 3; the folder named
    // empty adds nothing, and link appears without far.txt.
    EXPECT_EQ(
        walk(DirectoryEnumerationNone),
        (Items{{".hidden", 1}, {"a/b/two.txt", 3}, {"a/one.txt", 2}, {"link", 1}, {"top.txt", 1}}));
    EXPECT_EQ(walk(DirectoryEnumerationSkipsHiddenFiles),
              (Items{{"a/b/two.txt", 3}, {"a/one.txt", 2}, {"link", 1}, {"top.txt", 1}}));
    // The link to a folder stays because it is an item, while a and empty are dropped unentered.
    EXPECT_EQ(walk(DirectoryEnumerationSkipsSubdirectoryDescendants),
              (Items{{".hidden", 1}, {"link", 1}, {"top.txt", 1}}));
    EXPECT_EQ(walk(DirectoryEnumerationSkipsSubdirectoryDescendants |
                   DirectoryEnumerationSkipsHiddenFiles),
              (Items{{"link", 1}, {"top.txt", 1}}));
}

TEST_F(OVFileEnumeratorTest, AlwaysAsksForTheDirectoryKey) {
    OVFileEnumerator none(root(), std::nullopt, DirectoryEnumerationNone, nullptr);
    EXPECT_EQ(none.keys(), (std::vector<std::string>{kURLIsDirectoryKey}));
    // The folder key is appended after the caller's keys, and not a second time when it is already
    // there.
    OVFileEnumerator some(root(), std::vector<std::string>{"NSURLFileSizeKey"},
                          DirectoryEnumerationNone, nullptr);
    EXPECT_EQ(some.keys(), (std::vector<std::string>{"NSURLFileSizeKey", kURLIsDirectoryKey}));
    OVFileEnumerator already(root(), std::vector<std::string>{kURLIsDirectoryKey},
                             DirectoryEnumerationNone, nullptr);
    EXPECT_EQ(already.keys().size(), 1u);
}

TEST_F(OVFileEnumeratorTest, ErrorHandlerDecidesWhetherTheWalkGoesOn) {
    fs::create_directories(root() / "flat");
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        touch(root() / "flat" / name);
    }
    for (bool goOn : {true, false}) {
        std::vector<std::pair<fs::path, int64_t>> errors;
        OVFileEnumerator enumerator(root() / "flat", std::nullopt, DirectoryEnumerationNone,
                                    [&](const fs::path& item, const fnd::Error& error) {
                                        errors.emplace_back(item, error.code);
                                        return goOn;
                                    });
        // The listing is already read; the item vanishes before it is asked about.
        fs::remove(root() / "flat" / "2.txt");
        std::set<std::string> seen;
        while (auto item = enumerator.nextObject()) {
            seen.insert(item->filename().string());
        }
        ASSERT_EQ(errors.size(), 1u) << goOn;
        EXPECT_EQ(errors[0].first.filename(), "2.txt");
        EXPECT_EQ(errors[0].second, 260);
        // With false the walk ends at 2.txt, and how many files came before it depends on the
        // listing order, so seen is checked only when the walk goes on.
        if (goOn) {
            EXPECT_EQ(seen, (std::set<std::string>{"1.txt", "3.txt"}));
        }
        // An ended walk stays ended, whether it ran out or was stopped.
        EXPECT_EQ(enumerator.nextObject(), std::nullopt);
        // Put back so that the second round starts with all three files again.
        touch(root() / "flat" / "2.txt");
    }
}

TEST_F(OVFileEnumeratorTest, MissingFolderReportsAndYieldsNothing) {
    int calls = 0;
    OVFileEnumerator enumerator(root() / "missing", std::nullopt, DirectoryEnumerationNone,
                                [&](const fs::path&, const fnd::Error& error) {
                                    ++calls;
                                    EXPECT_EQ(error.code, 260);
                                    return true;
                                });
    // The one report came from the constructor; asking for an item adds no second one.
    EXPECT_EQ(enumerator.nextObject(), std::nullopt);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orv
