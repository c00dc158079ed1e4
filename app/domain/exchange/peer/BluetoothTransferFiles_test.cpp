/*
 * Runs transfer files through real folders in a temporary profile and checks names, sizes and
 * bytes. The usual path is writeData or splitBackup into the send folder, receiveFile for each
 * file found there, then a join in the receive folder, so one test covers both ends of a transfer.
 * The fixture gives each test its own empty folders, and tests with several cases clear them
 * between cases because the cases reuse file names.
 */
#include "app/domain/exchange/peer/BluetoothTransferFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

fnd::Data bytesOfLength(size_t length) {
    // The bytes run 7, 38, 69 and so on, wrapping at 256. As 31 is odd, all 256 values appear
    // before the pattern repeats, so neighbouring bytes differ and a byte lost in the middle shows
    // up in a comparison.
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return fnd::Data(std::move(bytes));
}

// A folder that cannot be listed gives the same empty list as an empty folder. The tests compare
// the result element by element with lists in name order.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    auto names = fnd::FileManager::defaultManager().contentsOfDirectory(folder);
    return names ? names.value() : std::vector<std::string>{};
}

size_t sizeOf(const std::filesystem::path& file) {
    return static_cast<size_t>(std::filesystem::file_size(file));
}

class BluetoothTransferFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BluetoothTransferFiles::createPath(files.sendPath());
        BluetoothTransferFiles::createPath(files.receivePath());
    }
    // Must stay declared before `files`, whose initialiser reads profile.path(); members are
    // initialised in order of declaration.
    fnd::testing::TemporaryFolder profile;
    // The order is that of the tables, not of the alphabet: planItem comes last although it sorts
    // before transactions.
    BluetoothTransferFiles files{profile.path(), {"category", "transactions", "planItem"}};
};

TEST_F(BluetoothTransferFilesTest, DataFilesAreWholeBelowOnePartAndCutIntoPartsFromIt) {
    struct SplitCase {
        size_t length;
        std::vector<std::pair<std::string, size_t>> files;
    };
    // The cases sit on both sides of the limit of 8192. A file of exactly 8192 bytes is already a
    // part, numbered 0, and no empty part follows it; 8193 bytes leave a second part of one byte,
    // and no bytes at all still make a whole file.
    const std::vector<SplitCase> cases = {
        {8191, {{"transactions_0.plist", 8191}}},
        {8192, {{"transactions_0_0.plist", 8192}}},
        {8193, {{"transactions_0_0.plist", 8192}, {"transactions_0_1.plist", 1}}},
        {0, {{"transactions_0.plist", 0}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.length);
        // Each case writes table transactions with index 0, so the whole file of the first case
        // would otherwise be counted among the parts of the second.
        BluetoothTransferFiles::clearPath(files.sendPath());
        ASSERT_TRUE(files.writeData(bytesOfLength(testCase.length), "transactions", 0));
        std::vector<std::pair<std::string, size_t>> written;
        for (const auto& name : namesIn(files.sendPath())) written.emplace_back(name, sizeOf(files.sendPath() / name));
        EXPECT_EQ(written, testCase.files);
    }
}

TEST_F(BluetoothTransferFilesTest, PartsSentAndReceivedJoinBackIntoTheSameFile) {
    // 3 * 8192 + 100 is 24676 bytes, which makes parts 0 to 2 full and part 3 hold 100 bytes. With
    // the two short files, six files go across.
    const fnd::Data original = bytesOfLength(3 * 8192 + 100);
    ASSERT_TRUE(files.writeData(original, "transactions", 0));
    ASSERT_TRUE(files.writeData(bytesOfLength(10), "transactions", 1));
    ASSERT_TRUE(files.writeData(bytesOfLength(20), "category", 0));
    auto& manager = fnd::FileManager::defaultManager();
    for (const auto& name : namesIn(files.sendPath())) {
        ASSERT_TRUE(files.receiveFile(name, manager.contentsOfFile(files.sendPath() / name).value())) << name;
    }
    ASSERT_TRUE(files.concatenationUnarchiveFile());
    // Only whole names are left: the four parts were deleted once joined, and the files that
    // arrived whole stayed as they were.
    EXPECT_EQ(namesIn(files.receivePath()),
              (std::vector<std::string>{"category_0.plist", "transactions_0.plist", "transactions_1.plist"}));
    EXPECT_EQ(manager.contentsOfFile(files.receivePath() / "transactions_0.plist").value().vector(),
              original.vector());
    // The list's table order, then the index: not the order the file system lists.
    std::vector<std::string> applied;
    for (const auto& path : files.receivedDataFiles()) applied.push_back(path.filename().string());
    EXPECT_EQ(applied, (std::vector<std::string>{"category_0.plist", "transactions_0.plist", "transactions_1.plist"}));
}

TEST_F(BluetoothTransferFilesTest, OnlyNamesOfTheListsTablesAndBackupPiecesAreTaken) {
    struct NameCase {
        const char* name;
        bool accepted;
    };
    // Indexes run from 0 to 9999 and have a single spelling, so 10000, a leading zero and a minus
    // sign are refused. A backup piece needs exactly ten digits, which rules out 3 and 11, and its
    // base name may hold spaces but no folder step or leading dot.
    const std::vector<NameCase> cases = {
        {"transactions_0.plist", true},
        {"transactions_9999.plist", true},
        {"transactions_12_3.plist", true},
        {"category_0_9999.plist", true},
        {"My profile 2026.back.0000000003", true},
        {"transactions_10000.plist", false},
        {"transactions_0_10000.plist", false},
        {"transactions_01.plist", false},
        {"transactions_-1.plist", false},
        {"transactions_0_1_2.plist", false},
        {"payee_0.plist", false},
        {"transactions.plist", false},
        {"../transactions_0.plist", false},
        {"transactions_0.plist/..", false},
        {"../../etc/x.back.0000000001", false},
        {".hidden.back.0000000001", false},
        {"b.back.123", false},
        {"b.back.00000000001", false},
        {"", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(files.isAcceptedName(testCase.name), testCase.accepted);
        // receiveFile has to come to the same decision as isAcceptedName, and for an accepted name
        // the write must succeed too.
        EXPECT_EQ(files.receiveFile(testCase.name, fnd::Data::fromString("x")), testCase.accepted);
    }
    // Nothing landed outside the receive folder.
    EXPECT_TRUE(namesIn(files.sendPath()).empty());
    // A name such as "../transactions_0.plist" would land here, one level above the receive
    // folder, so the profile folder may hold nothing but the two sync folders.
    for (const auto& entry : std::filesystem::directory_iterator(profile.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "SyncFilesSend" || name == "SyncFilesReceive") << name;
    }
}

TEST_F(BluetoothTransferFilesTest, JoiningStopsAtTheFirstMissingIndexAndRefusesAnOversizedFile) {
    ASSERT_TRUE(files.receiveFile("transactions_0.plist", fnd::Data::fromString("whole")));
    // Index 1 is missing: index 2's parts are never joined.
    ASSERT_TRUE(files.receiveFile("transactions_2_0.plist", fnd::Data::fromString("a")));
    // A gap in the indexes is not a failure: the join returns true and leaves the later part in
    // place.
    ASSERT_TRUE(files.concatenationUnarchiveFile());
    EXPECT_EQ(namesIn(files.receivePath()),
              (std::vector<std::string>{"transactions_0.plist", "transactions_2_0.plist"}));

    BluetoothTransferFiles::clearPath(files.receivePath());
    // 129 parts of 8192 bytes pass 1 MiB.
    const fnd::Data part = bytesOfLength(8192);
    // Parts 0 to 127 add up to exactly 1048576 bytes, which is still allowed; part 128 takes the
    // sum over the limit.
    for (int k = 0; k <= 128; ++k) ASSERT_TRUE(files.receiveFile("planItem_0_" + std::to_string(k) + ".plist", part));
    EXPECT_FALSE(files.concatenationUnarchiveFile());
    EXPECT_FALSE(std::filesystem::exists(files.receivePath() / "planItem_0.plist"));
}

TEST_F(BluetoothTransferFilesTest, BackupsTravelAsNumberedPiecesAndJoinBackWhole) {
    // The zero padding makes name order equal to number order: without it, piece 12 would sort
    // before piece 3.
    EXPECT_EQ(BluetoothTransferFiles::rightName("b.back", 3), "b.back.0000000003");
    EXPECT_EQ(BluetoothTransferFiles::rightName("b.back", 12), "b.back.0000000012");
    EXPECT_EQ(BluetoothTransferFiles::rightName("b.back", -1), "");
    struct PieceCase {
        size_t length;
        std::vector<size_t> pieces;
    };
    // 16384 bytes fill two pieces and are closed by an empty one, an empty backup is a single
    // empty piece, and 9000 bytes leave 808 for the last.
    for (const auto& testCase : std::vector<PieceCase>{{16384, {8192, 8192, 0}}, {0, {0}}, {9000, {8192, 808}}}) {
        SCOPED_TRACE(testCase.length);
        BluetoothTransferFiles::clearPath(files.sendPath());
        // The first case leaves three pieces and the second sends only one, so leftovers would be
        // joined into the wrong backup.
        BluetoothTransferFiles::clearPath(files.receivePath());
        const auto backup = profile.path() / "Home.back";
        const fnd::Data original = bytesOfLength(testCase.length);
        ASSERT_TRUE(fnd::FileManager::defaultManager().writeAtomically(backup, original).ok());
        ASSERT_TRUE(files.splitBackup(backup));
        std::vector<size_t> sizes;
        auto names = namesIn(files.sendPath());
        for (const auto& name : names) sizes.push_back(sizeOf(files.sendPath() / name));
        EXPECT_EQ(sizes, testCase.pieces);
        // Received in reverse: joining sorts them.
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            ASSERT_TRUE(files.receiveFile(*it, fnd::FileManager::defaultManager().contentsOfFile(files.sendPath() / *it).value()));
        }
        auto joined = files.joinBackupPieces();
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joined->filename(), "Home.back");
        EXPECT_EQ(fnd::FileManager::defaultManager().contentsOfFile(*joined).value().vector(), original.vector());
    }
    BluetoothTransferFiles::clearPath(files.receivePath());
    EXPECT_FALSE(files.joinBackupPieces().has_value());
}

}  // namespace
}  // namespace orv
