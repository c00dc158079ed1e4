/*
 * Builds zip archives in a temporary root and checks what ThemePackageUnpacker makes of them.
 * CraftedPackage writes names, modes and checksums that ThemePackageWriter does not offer, while
 * the writer supplies the ordinary packages. A test closes its archive by leaving a block, unpacks
 * it into `themesRoot()`, then compares the error code and the sorted listing from `tree`. A
 * refused package has to leave that listing empty, even when good entries came before the bad one.
 */
#include "app/kit/themes/ThemePackageUnpacker.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/ThemePackageWriter.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "platform/foundation/FileManager.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The high byte 3 names Unix as the host that made the entry, so a reader takes the upper 16 bits
// of the external attributes as a file mode. The low byte 20 is zip version 2.0.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;

// Writes archives entry by entry with minizip, including entries a proper
// writer would never make: any name, stored or deflated, a Unix file type,
// and raw bytes with the size and checksum the header claims.
class CraftedPackage {
public:
    // Mode 0 creates the file anew, so a test that builds a second archive at the same path
    // replaces the first.
    explicit CraftedPackage(const fs::path& path) : zip_(zipOpen64(path.c_str(), 0)) {
        EXPECT_NE(zip_, nullptr);
    }
    // Closing writes the central directory, without which the archive can't be opened. The tests
    // therefore put each package in a block of its own that ends before `unpack` is called.
    ~CraftedPackage() { close(); }

    void file(const std::string& name, const std::string& bytes, uint32_t mode = 0100644) {
        open(name, Z_DEFLATED, 0, mode);
        EXPECT_EQ(zipWriteInFileInZip(zip_, bytes.data(), unsigned(bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip_), ZIP_OK);
    }
    // A stored entry holding nothing: compressed size 0.
    void emptyStored(const std::string& name, uint32_t mode = 0) {
        // Method 0 stores without compressing, so with no bytes written the compressed size is
        // exactly 0. A deflated entry would take two bytes even for empty content.
        open(name, 0, 0, mode);
        EXPECT_EQ(zipCloseFileInZip(zip_), ZIP_OK);
    }
    // Raw deflated bytes with the declared size and checksum of `claimed`.
    void raw(const std::string& name, const std::string& deflated, const std::string& claimed) {
        // With the raw flag set, minizip neither deflates nor checksums what it is given. The size
        // and checksum are handed over at the close instead, which is what lets them disagree with
        // the data.
        open(name, Z_DEFLATED, 1, 0100644);
        EXPECT_EQ(zipWriteInFileInZip(zip_, deflated.data(), unsigned(deflated.size())), ZIP_OK);
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(claimed.data()), unsigned(claimed.size()));
        EXPECT_EQ(zipCloseFileInZipRaw(zip_, claimed.size(), crc), ZIP_OK);
    }
    // A deflated entry of `size` zero bytes, written in pieces.
    void zeros(const std::string& name, uint64_t size) {
        open(name, Z_DEFLATED, 0, 0100644);
        const std::vector<char> chunk(1 << 20, 0);
        for (uint64_t done = 0; done < size; done += chunk.size()) {
            // The last piece may be short: a size of 1048577 is written as 1048576 bytes and then
            // 1.
            const auto n = unsigned(std::min<uint64_t>(chunk.size(), size - done));
            EXPECT_EQ(zipWriteInFileInZip(zip_, chunk.data(), n), ZIP_OK);
        }
        EXPECT_EQ(zipCloseFileInZip(zip_), ZIP_OK);
    }
    void close() {
        // Clearing the handle makes a second close harmless, so the destructor may run after an
        // explicit call.
        if (zip_ != nullptr) {
            EXPECT_EQ(zipClose(zip_, nullptr), ZIP_OK);
            zip_ = nullptr;
        }
    }

private:
    void open(const std::string& name, int method, int raw, uint32_t mode) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        // The Unix mode sits in the upper half: 0100644 is 0x81A4 and becomes 0x81A40000. The type
        // bits travel with it, so 0120777 marks a symbolic link.
        info.external_fa = uLong(mode) << 16;
        // Negative window bits give deflate data without the zlib header and trailer, as zip
        // entries hold it. `deflateRaw` uses the same setting, so its output fits a raw entry.
        ASSERT_EQ(
            zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    method, Z_DEFAULT_COMPRESSION, raw, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, 0),
            ZIP_OK);
    }
    zipFile zip_;
};

std::string deflateRaw(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The whole text is deflated by a single call with Z_FINISH, which reaches the end of the
    // stream only if the output buffer is large enough from the start.
    std::string out(compressBound(text.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = unsigned(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = unsigned(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; only the bytes actually produced belong to the
    // stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Every file and folder below `folder`, relative to it, links not followed.
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> items;
    std::error_code ec;
    // With an error code instead of exceptions, a folder that can't be opened gives the end
    // iterator at once and so an empty list.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // `is_directory` follows links, so the link test comes first; otherwise a link to a folder
        // would be listed with "/" like a real one.
        items.push_back(fs::relative(it->path(), folder).string() + (it->is_symlink()     ? "@"
                                                                     : it->is_directory() ? "/"
                                                                                          : ""));
    }
    // Directory iteration has no defined order, and the tests compare whole lists.
    std::sort(items.begin(), items.end());
    return items;
}

std::string readText(const fs::path& path) {
    auto data = fnd::FileManager::defaultManager().contentsOfFile(path);
    // The marker keeps an unreadable file from passing for an empty one in a comparison.
    return data ? data->toString() : "<unreadable>";
}

using testing::LogCapture;

// The package lies beside the themes root and not in it, so a listing of the root shows only what
// unpacking left there.
class ThemePackageUnpackerTest : public testing::ThemeTest {
protected:
    void SetUp() override {
        ThemeTest::SetUp();
        fs::create_directories(themesRoot());
    }
    fs::path package() const { return root() / "package.zip"; }
    fs::path themesRoot() const { return root() / "themes"; }
};

// Checks the naming rule by itself, without an archive. The first component must equal the theme
// exactly, which is why both "theme_30/x" and "theme/x" are skipped. Empty, "." and ".."
// components and backslashes rule a name out even where the resolved path would still lie inside
// the theme, as with "theme_3/./x".
TEST(ThemePackageEntryNames, OnlyPathsInsideTheThemeFolderAreUnpacked) {
    struct Case {
        const char* name;
        bool folder;
        const char* expected;  // null: skipped
    };
    // The flag says whether the entry is to become a folder. One trailing slash is accepted and
    // dropped for a folder, but the same name on a file is skipped.
    const Case cases[] = {
        {"theme_3/Colors.plist", false, "theme_3/Colors.plist"},
        {"theme_3/Images/a@2x.png", false, "theme_3/Images/a@2x.png"},
        {"theme_3/", true, "theme_3"},
        {"theme_3", true, "theme_3"},
        {"theme_3/Images/", true, "theme_3/Images"},
        {"theme_3", false, nullptr},          // a file in place of the folder
        {"theme_3/Images/", false, nullptr},  // a folder's name on a file
        {"", true, nullptr},
        {"/", true, nullptr},
        {"/etc/passwd", false, nullptr},
        {"/theme_3/x", false, nullptr},
        {"../escape", false, nullptr},
        {"theme_3/../escape", false, nullptr},
        {"theme_3/../../escape", false, nullptr},
        {"theme_3/Images/../../x", false, nullptr},
        {"theme_3/./x", false, nullptr},
        {"theme_3/..", true, nullptr},
        {"theme_3//x", false, nullptr},
        {"theme_3\\..\\x", false, nullptr},
        {"theme_3/a\\b", false, nullptr},
        {"theme_4/x", false, nullptr},
        {"theme_30/x", false, nullptr},
        {"theme/x", false, nullptr},
        {"x/theme_3/y", false, nullptr},
        {"theme_3/a//", true, nullptr},
    };
    for (const auto& c : cases) {
        const auto path = ThemePackageUnpacker::entryPath(c.name, "theme_3", c.folder);
        if (c.expected == nullptr) {
            EXPECT_EQ(path, std::nullopt) << c.name;
        } else {
            EXPECT_EQ(path, fs::path(c.expected)) << c.name;
        }
    }
    // The length is given because a C string would end at the NUL and leave "theme_3/a", an
    // acceptable name. The 11 bytes include the NUL and the "b" after it.
    const std::string withNul("theme_3/a\0b", 11);
    EXPECT_EQ(ThemePackageUnpacker::entryPath(withNul, "theme_3", false), std::nullopt);
}

// Entries that don't belong are skipped one by one while the good ones around them are still
// unpacked, so the call as a whole succeeds.
TEST_F(ThemePackageUnpackerTest, HostileEntriesWriteNothingOutsideTheThemeFolder) {
    const fs::path outside = root() / "outside";
    fs::create_directories(outside);
    const std::string absolute = (outside / "absolute.txt").string();
    {
        CraftedPackage zip(package());
        zip.file("theme_3/Colors.plist", "colours");
        zip.file("../escape.txt", "x");
        zip.file("theme_3/../../escape.txt", "x");
        // Seen from the themes root, this name climbs from theme_3/Images up to the test root and
        // down into the existing `outside` folder, so a write there would show in its listing.
        zip.file("theme_3/Images/../../../outside/escape.txt", "x");
        zip.file(absolute, "x");
        zip.file("theme_4/Colors.plist", "other theme");
        zip.file("theme_3\\..\\..\\escape.txt", "x");
        // A link, then a file meant to be written through it.
        zip.file("theme_3/Images", outside.string(), 0120777);
        zip.file("theme_3/Images/escape.txt", "through the link");
        zip.emptyStored("theme_3/../folder-escape/");
        zip.file("theme_3/Settings.plist", "settings");
    }
    // The app-wide settings file is written on a queue of its own: let it settle so that its
    // temporary files do not count as something the unpacker wrote.
    waitForSettingsWrites();
    // Taken after the archive is written, so the package itself and the empty `outside` folder are
    // in both listings.
    const auto before = tree(root());
    LogCapture log;

    ASSERT_TRUE(ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3"));

    // The link was skipped, so the file landed in a real folder of the theme.
    EXPECT_EQ(tree(themesRoot()),
              (std::vector<std::string>{"theme_3/", "theme_3/Colors.plist", "theme_3/Images/",
                                        "theme_3/Images/escape.txt", "theme_3/Settings.plist"}));
    EXPECT_EQ(readText(themesRoot() / "theme_3" / "Colors.plist"), "colours");
    waitForSettingsWrites();
    std::vector<std::string> after = tree(root());
    // The prefix also matches the "themes/" item itself. Dropping that subtree from both lists
    // leaves everything the unpacker must not touch.
    std::erase_if(after, [](const std::string& item) { return item.rfind("themes/", 0) == 0; });
    std::vector<std::string> expected = before;
    std::erase_if(expected, [](const std::string& item) { return item.rfind("themes/", 0) == 0; });
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(tree(outside).empty());
    EXPECT_TRUE(log.contains("ThemeManager: Skipped the package entry \"../escape.txt\""));
    EXPECT_TRUE(log.contains("links and special files are not unpacked"));
}

TEST_F(ThemePackageUnpackerTest, AnEntryCutShortOrFailingItsChecksumLeavesNoTheme) {
    const std::string text(5000, 'a');
    const std::string deflated = deflateRaw(text);
    struct Case {
        const char* what;
        std::string bytes;
        std::string claimed;
    };
    // Each case breaks one promise of the header. The second declares 5004 bytes where the data
    // inflates to 5000; the third has the right length and only the checksum differs; in the
    // fourth, the leading 0xff announces a reserved deflate block type.
    const Case cases[] = {
        {"deflated data cut in half", deflated.substr(0, deflated.size() / 2), text},
        {"more declared than the data holds", deflated, text + "tail"},
        {"checksum of other bytes", deflated, std::string(5000, 'b')},
        {"not deflated data at all", std::string(64, '\xff'), text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CraftedPackage zip(package());
            // Good entries stand on both sides of the damaged one, so the empty listing below also
            // covers files that precede the failure.
            zip.file("theme_3/Colors.plist", "colours");
            zip.raw("theme_3/Images/background.png", c.bytes, c.claimed);
            zip.file("theme_3/Settings.plist", "settings");
        }
        auto status = ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3");
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().code, kThemePackageDamagedError);
        // The streamed message is evaluated only when the expectation fails, so `front()` is not
        // called on an empty list.
        EXPECT_TRUE(tree(themesRoot()).empty()) << tree(themesRoot()).front();
    }
}

TEST_F(ThemePackageUnpackerTest, ATruncatedArchiveIsRefusedWithoutWritingAnything) {
    {
        CraftedPackage zip(package());
        zip.file("theme_3/Colors.plist", std::string(3000, 'c'));
    }
    const std::string whole = readText(package());
    // The end record of a zip without a comment takes 22 bytes, so cutting 30 removes it along
    // with the tail of the central directory. The entry's own data is untouched, yet the result is
    // an open error, not a damaged one.
    testing::writeText(package(), whole.substr(0, whole.size() - 30));
    auto status = ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, kThemePackageOpenError);
    EXPECT_TRUE(tree(themesRoot()).empty());
}

TEST_F(ThemePackageUnpackerTest, EntriesAreStreamedUpToALimit) {
    {
        CraftedPackage zip(package());
        zip.file("theme_3/Colors.plist", "colours");
        // One byte past the limit is refused, while the second half of the test accepts an entry
        // of exactly the limit.
        zip.zeros("theme_3/Images/huge.png", ThemePackageUnpacker::kMaximumEntrySize + 1);
    }
    // Zeros deflate to almost nothing: the limit holds on what is inflated.
    EXPECT_LT(fs::file_size(package()), uint64_t{1} << 20);
    auto status = ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, kThemePackageTooLargeError);
    EXPECT_TRUE(tree(themesRoot()).empty());

    {
        CraftedPackage zip(package());
        zip.zeros("theme_3/Images/largest.png", ThemePackageUnpacker::kMaximumEntrySize);
    }
    ASSERT_TRUE(ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3"));
    EXPECT_EQ(fs::file_size(themesRoot() / "theme_3" / "Images" / "largest.png"),
              ThemePackageUnpacker::kMaximumEntrySize);
}

TEST_F(ThemePackageUnpackerTest, TooManyEntriesAreRefused) {
    {
        CraftedPackage zip(package());
        // The inclusive bound makes one entry more than allowed: a maximum of 3 would give f0 to
        // f3. Empty folder entries keep the archive small.
        for (uint64_t i = 0; i <= ThemePackageUnpacker::kMaximumEntryCount; ++i) {
            zip.emptyStored("theme_3/f" + std::to_string(i) + "/");
        }
    }
    auto status = ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, kThemePackageTooLargeError);
    EXPECT_TRUE(tree(themesRoot()).empty());
}

TEST_F(ThemePackageUnpackerTest, EntriesOfCompressedSizeZeroBecomeFolders) {
    {
        CraftedPackage zip(package());
        zip.emptyStored("theme_3/");
        zip.emptyStored("theme_3/Images/");
        // The compressed size decides, not the missing slash, so this one is listed as the folder
        // "theme_3/empty.txt/".
        zip.emptyStored("theme_3/empty.txt");  // meant as an empty file
        zip.file("theme_3/Images/a.png", "png");
    }
    ASSERT_TRUE(ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3"));
    // Upper case sorts before lower case, hence "Images" ahead of "empty.txt".
    EXPECT_EQ(tree(themesRoot()),
              (std::vector<std::string>{"theme_3/", "theme_3/Images/", "theme_3/Images/a.png",
                                        "theme_3/empty.txt/"}));
}

TEST_F(ThemePackageUnpackerTest, APackageWithNothingForTheThemeIsAnError) {
    {
        CraftedPackage zip(package());
        zip.file("theme_4/Colors.plist", "colours");
    }
    auto status = ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3");
    ASSERT_FALSE(status);
    // Skipping foreign entries is tolerated only while something remains for the theme; here
    // nothing does.
    EXPECT_EQ(status.error().code, kThemePackageNoThemeError);
    EXPECT_TRUE(tree(themesRoot()).empty());
    EXPECT_FALSE(ThemePackageUnpacker::unpack(package(), themesRoot(), "../themes"));
    EXPECT_FALSE(ThemePackageUnpacker::unpack(root() / "missing.zip", themesRoot(), "theme_3"));
}

TEST_F(ThemePackageUnpackerTest, TwoUnpacksAtOnceLeaveOneWholeTheme) {
    {
        ThemePackageWriter writer(package());
        ASSERT_TRUE(writer.addFolder("theme_3"));
        // Each picture repeats one letter, so mixed or partial content would show: p0 holds "a",
        // p25 "z", p26 "a" again and p39 "n".
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(
                writer.addFile("theme_3/Images/p" + std::to_string(i) + ".png",
                               fnd::Data::fromString(std::string(20000, char('a' + i % 26)))));
        }
        ASSERT_TRUE(writer.close());
    }
    // The threads only count their successes; the expectations run after the joins, when nothing
    // is writing any more.
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            if (ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3")) {
                ++succeeded;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Meeting another unpack of the same theme is not an error: all four calls report success.
    EXPECT_EQ(succeeded, 4);
    const auto items = tree(themesRoot());
    ASSERT_EQ(items.size(), 42u);  // theme_3/, Images/ and 40 pictures: no temporary folders
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(
            readText(themesRoot() / "theme_3" / "Images" / ("p" + std::to_string(i) + ".png")),
            std::string(20000, char('a' + i % 26)));
    }
}

TEST_F(ThemePackageUnpackerTest, UnpackedFilesArePrivateAndAWriterLeavesNothingUnclosed) {
    {
        ThemePackageWriter writer(package());
        ASSERT_TRUE(writer.addFile("theme_3/Colors.plist", fnd::Data::fromString("c")));
        // Destroyed without close: no package, no partial file.
    }
    EXPECT_FALSE(fs::exists(package()));
    EXPECT_FALSE(fs::exists(package().string() + ".partial"));
    {
        ThemePackageWriter writer(package());
        ASSERT_TRUE(writer.addFile("theme_3/Colors.plist", fnd::Data::fromString("c")));
        ASSERT_TRUE(writer.addFile("theme_3/Images/a.png", fnd::Data::fromString("a")));
        ASSERT_TRUE(writer.close());
    }
    ASSERT_TRUE(ThemePackageUnpacker::unpack(package(), themesRoot(), "theme_3"));
    for (const char* item :
         {"theme_3", "theme_3/Colors.plist", "theme_3/Images", "theme_3/Images/a.png"}) {
        const auto mode = fs::status(themesRoot() / item).permissions();
        // The mask is octal 077, so 0600 passes and 0644 does not. The writer records 0644 for
        // these files by default, so the mode in the package is not the one they get on disk.
        EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << item;
    }
}

}  // namespace
}  // namespace orv
