/*
 * Tests the configuration store on real files in a sandboxed data folder: saving and reading back,
 * refused input, foreign files, reading beside a writer, and a folder that cannot be made. Most
 * tests go through the store's own methods, while the fixture's helpers write or count files
 * directly, to set up states the store would not produce and to check what reached the disk. The
 * store is built anew for each test, after the sandbox is ready.
 */
#include "platform/widgetkit/WidgetConfigurationStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/foundation/testing/TestSandbox.h"

namespace wk {
namespace {

class WidgetConfigurationStoreTest : public fnd::testing::SandboxTest {
protected:
    // The store of the test's own data folder, made once that folder is set.
    void SetUp() override {
        SandboxTest::SetUp();
        store = WidgetConfigurationStore();
    }
    // Goes around the store's validation, so a test can plant content that save would refuse.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(store.folder());
        std::ofstream(store.folder() / name) << text;
    }
    // A folder that does not exist sets ec and counts as 0, so this works before the first save.
    size_t filesInFolder() const {
        std::error_code ec;
        size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(store.folder(), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it) {
            ++count;
        }
        return count;
    }

    // Starts with an empty path because the default constructor would ask for the data folder
    // before SetUp has prepared it.
    WidgetConfigurationStore store{std::filesystem::path()};
};

TEST_F(WidgetConfigurationStoreTest, APlacementReadsBackAndIsTheUsersAlone) {
    const WidgetConfiguration placed{"w1", "Orvane_Goals_Widget", WidgetFamily::systemMedium,
                                     R"({"goal":{"identifier":"a b","profileId":"P"}})"};
    EXPECT_EQ(store.folder(), root() / "Library" / "WidgetKit" / "Configurations");
    ASSERT_TRUE(store.save(placed));
    // The comparison includes the intent's text. It holds because the literal already has sorted
    // keys and no extra spacing, the form the store writes.
    EXPECT_EQ(store.configuration("w1"), placed);
    struct stat info {};
    ASSERT_EQ(::stat((store.folder() / "w1.json").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type: the owner may read and write,
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new choice replaces the old one whole.
    WidgetConfiguration changed = placed;
    changed.intentParameters = "{}";
    ASSERT_TRUE(store.save(changed));
    EXPECT_EQ(store.configurations(), std::vector<WidgetConfiguration>{changed});
}

// An instance id names a file: anything but a plain name is refused and nothing is written.
TEST_F(WidgetConfigurationStoreTest, OnlyPlainIdsAndWholeConfigurationsArePlaced) {
    struct Case {
        std::string identifier;
        std::string kind;
        std::string parameters;
        int64_t code;
    };
    // The first seven fail on the id, with 129 characters being one over the limit. The last three
    // have a good id but an empty kind, a list for parameters, or JSON that is cut off.
    const Case cases[] = {
        {"", "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {"..", "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {".hidden", "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {"../escape", "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {"a/b", "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {"a b", "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {std::string(129, 'x'), "K", "{}", WidgetConfigurationStore::kErrorBadIdentifier},
        {"ok", "", "{}", WidgetConfigurationStore::kErrorBadConfiguration},
        {"ok", "K", "[]", WidgetConfigurationStore::kErrorBadConfiguration},
        {"ok", "K", "{\"goal\":", WidgetConfigurationStore::kErrorBadConfiguration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier + " " + c.parameters);
        auto saved = store.save({c.identifier, c.kind, WidgetFamily::systemSmall, c.parameters});
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().domain, WidgetConfigurationStore::kErrorDomain);
        EXPECT_EQ(saved.error().code, c.code);
    }
    // Checked before the valid save below, so a count of zero shows that no refused case left a
    // file.
    EXPECT_EQ(filesInFolder(), 0u);
    EXPECT_FALSE(std::filesystem::exists(root() / "Library" / "escape.json"));
    // Exactly 128 characters is the longest id allowed.
    ASSERT_TRUE(store.save({std::string(128, 'x'), "K", WidgetFamily::systemSmall, "{}"}));
    EXPECT_FALSE(store.remove("../x").ok());
    EXPECT_TRUE(store.remove("never-placed").ok());
}

// What another program or a hand left in the folder is not a placement.
TEST_F(WidgetConfigurationStoreTest, FilesThatAreNoPlacementArePassedOver) {
    ASSERT_TRUE(store.save({"good", "K", WidgetFamily::systemSmall, "{}"}));
    // Each file fails at a different point: JSON cut short, an id that differs from the file name,
    // an unknown family, an intent that is a list, and lastly a name without the .json ending.
    write("half.json", R"({"identifier":"half","kind":"K","fam)");
    write("renamed.json", R"({"identifier":"other","kind":"K","family":"systemSmall","intent":{}})");
    write("tiny.json", R"({"identifier":"tiny","kind":"K","family":"systemTiny","intent":{}})");
    write("listed.json", R"({"identifier":"listed","kind":"K","family":"systemSmall","intent":[]})");
    write("notes.txt", "x");
    const auto placed = store.configurations();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].identifier, "good");
}

// A widget re-placed again and again while another reader lists the placements: every read
// sees one whole placement, never none or half of one.
TEST_F(WidgetConfigurationStoreTest, AReaderBesideAWriterSeesWholePlacements) {
    // Some 4000 characters make the file long enough that a partial write would have a chance to
    // be seen.
    const std::string parameters = R"({"goal":{"identifier":")" + std::string(4000, 'g') + "\"}}";
    // Placed before the writer starts, so even the first read must find a widget.
    ASSERT_TRUE(store.save({"w", "K", WidgetFamily::systemSmall, parameters}));
    std::thread writer([this, &parameters] {
        for (int i = 0; i < 200; ++i) {
            // The family alternates from one save to the next while the parameters stay the same,
            // so the reader can check them whichever version it meets.
            const auto family = i % 2 ? WidgetFamily::systemMedium : WidgetFamily::systemSmall;
            ASSERT_TRUE(store.save({"w", "K", family, parameters}));
        }
    });
    int whole = 0;
    for (int i = 0; i < 200; ++i) {
        auto placed = store.configurations();
        // Counted rather than asserted in the loop, so a failed read does not leave the test
        // before the writer is joined.
        whole += placed.size() == 1 && placed[0].intentParameters == parameters ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(whole, 200);
}

// Where the folder cannot be made, placing fails and says so; nothing is half-written.
TEST_F(WidgetConfigurationStoreTest, APlacementThatCannotBeWrittenFails) {
    std::filesystem::create_directories(store.folder().parent_path());
    // A regular file now has the folder's name, so the folder can be neither created nor listed.
    // The temporary stream closes at the end of the statement, before save runs.
    std::ofstream(store.folder()) << "a file in the folder's place";
    EXPECT_FALSE(store.save({"w", "K", WidgetFamily::systemSmall, "{}"}).ok());
    EXPECT_TRUE(store.configurations().empty());
    EXPECT_FALSE(store.configuration("w"));
}

}  // namespace
}  // namespace wk
