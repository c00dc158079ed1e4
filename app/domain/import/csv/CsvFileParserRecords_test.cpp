// The CSV file import records on a template profile: records follow the content, files
// without a record are checked against the ledger once, the records file survives a torn write
// and two writers at once.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/CsvFileRecords.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/PropertyList.h"

namespace orv {
namespace {

// Runs against the real records file in the profile's documents folder. The dictionary behind it
// is one per process, so each test forgets it before and after; otherwise a test could be answered
// from the memory of the one before.
class CsvFileRecordsTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        CsvFileParser::forgetPreferenceDictionary();
        std::filesystem::create_directories(DatabaseProvider::documentsPath());
        // Calls through this interface take the same path as the statement list. The assertion
        // stops the test early when no implementation has been registered.
        records = CsvFileRecords::shared();
        ASSERT_TRUE(records);
    }
    void TearDown() override {
        CsvFileParser::forgetPreferenceDictionary();
        RegistrationTest::TearDown();
    }

    // Opening truncates, so reusing a name replaces the content. The temporary stream closes at
    // the end of the statement, which puts the bytes on disk before a caller hashes the file.
    std::filesystem::path document(const std::string& name, const std::string& text) {
        const auto path = DatabaseProvider::documentsPath() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A CSV import of the line stored in the ledger under the line's plain MD5.
    void storeImportOf(const std::string& line) {
        // The import id has to equal the MD5 that checkFileImported takes of each data line,
        // because that lookup alone links a file to the ledger.
        auto account = addAccount("wallet", Balance::kCashFlow, 0);
        auto t = transaction(Transaction::kExpense, 5);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setImportType(Transaction::kImportCSV);
        t->setImportId(HashFunctions::md5(line));
        t->setCashFlow(account);
        ASSERT_TRUE(transactions->addObject(t).ok());
    }

    // Reads past the dictionary in memory. A missing or unreadable file gives an empty dictionary,
    // so a size check fails rather than crashes.
    fnd::Value::Dictionary onDisk() {
        auto read = fnd::PropertyList::readFile(DatabaseProvider::csvPreferencePath());
        return read && read->dictionary() ? *read->dictionary() : fnd::Value::Dictionary{};
    }

    std::shared_ptr<CsvFileRecords> records;
    const std::string content = "Date,Memo,Amount\n2024-01-02,Shop,-5\n2024-01-03,Bar,7\n";
};

TEST_F(CsvFileRecordsTest, RecordsBelongToTheContent) {
    const auto first = document("first.csv", content);
    const auto second = document("second.csv", content);
    // The answer is an optional, so EXPECT_FALSE here means that there is no record at all. A
    // recorded "not imported" would hold a value and fail this line.
    EXPECT_FALSE(records->recordedImported(first));
    CsvFileParser parser(first, provider);
    ASSERT_TRUE(parser.createPreferenceOfCsvFile(true));
    EXPECT_EQ(records->recordedImported(second), true);

    // Renamed, the file keeps its record; changed, it has none.
    std::filesystem::rename(first, DatabaseProvider::documentsPath() / "renamed.csv");
    EXPECT_EQ(records->recordedImported(DatabaseProvider::documentsPath() / "renamed.csv"), true);
    // Overwriting second.csv gives it another MD5, and the lookup under the new key finds nothing.
    const auto changed = document("second.csv", content + "2024-01-04,Tea,-1\n");
    EXPECT_FALSE(records->recordedImported(changed));

    // The file on disk says the same as the dictionary in memory.
    const auto disk = onDisk();
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk.begin()->first, HashFunctions::md5(content));
    // The name is the one from the time of recording. Renaming the file on disk does not touch the
    // record.
    EXPECT_EQ(*disk.begin()->second.find("fileName")->string(), "first.csv");
}

TEST_F(CsvFileRecordsTest, FilesWithoutARecordAreCheckedOnceAgainstTheLedger) {
    const auto fresh = document("fresh.csv", content);
    EXPECT_FALSE(CsvFileParser::checkFileImported(fresh, provider));
    EXPECT_EQ(records->recordedImported(fresh), false);  // NO is recorded too

    // This line is also in fresh.csv, yet the record of that file stays at false, because
    // recordedImported reads the record and does not ask the ledger again.
    storeImportOf("2024-01-03,Bar,7");
    // The spaces around the line must be gone before hashing, or its MD5 would differ from the
    // stored import id. One matching line is enough; the second row is unknown to the ledger.
    const auto seen = document("seen.csv", "Date,Memo,Amount\n  2024-01-03,Bar,7  \n2024-01-09,x,1\n");
    EXPECT_TRUE(CsvFileParser::checkFileImported(seen, provider));
    EXPECT_EQ(records->recordedImported(seen), true);

    // Deleting the record lets the same content be checked anew.
    records->deletePreferenceOfCsvFile(fresh);
    EXPECT_FALSE(records->recordedImported(fresh));
    EXPECT_EQ(onDisk().size(), 1u);
}

TEST_F(CsvFileRecordsTest, ImportedCountsOnlyWhenItsNumberIsOne) {
    const auto file = document("file.csv", content);
    const std::string key = HashFunctions::fileMD5(file);
    // The expected answers follow recordSaysImported: the value must be a number and equal 1. So 2
    // and the text "1" both read as not imported, though the record exists.
    struct Case {
        fnd::Value imported;
        std::optional<bool> answer;
    };
    const Case cases[] = {{fnd::Value(true), true},          {fnd::Value::integer(1), true},
                          {fnd::Value::integer(2), false},   {fnd::Value(false), false},
                          {fnd::Value("1"), false}};
    for (const auto& c : cases) {
        fnd::Value::Dictionary record{{"fileName", fnd::Value("file.csv")}, {"imported", c.imported}};
        fnd::Value::Dictionary dictionary{{key, fnd::Value(record)}};
        ASSERT_TRUE(fnd::PropertyList::writeFile(fnd::Value(dictionary),
                                                 DatabaseProvider::csvPreferencePath()).ok());
        // The file was written behind the dictionary's back and its path is unchanged, so without
        // this the loader would keep answering from the previous case.
        CsvFileParser::forgetPreferenceDictionary();
        EXPECT_EQ(records->recordedImported(file), c.answer);
    }
}

TEST_F(CsvFileRecordsTest, ATornWriteKeepsTheOldRecords) {
    const auto file = document("file.csv", content);
    CsvFileParser(file, provider).createPreferenceOfCsvFile(true);
    // A crash mid-write leaves a torn temporary file beside the records.
    std::ofstream(DatabaseProvider::csvPreferencePath().string() + ".tmp", std::ios::binary)
        << "<?xml version=\"1.0\"?><plist><dict><key>ab";
    CsvFileParser::forgetPreferenceDictionary();
    EXPECT_EQ(records->recordedImported(file), true);
    const auto other = document("other.csv", "a,b\n1,2\n");
    // The leftover temporary file must not block the next write, which needs the same replacement
    // step to succeed.
    EXPECT_TRUE(CsvFileParser(other, provider).createPreferenceOfCsvFile(false));
    EXPECT_EQ(onDisk().size(), 2u);

    // A records file no reader accepts: nothing is stored and the file stays as it was, until
    // it reads again.
    std::ofstream(DatabaseProvider::csvPreferencePath(), std::ios::binary | std::ios::trunc)
        << "<plist><dict><key>torn";
    CsvFileParser::forgetPreferenceDictionary();
    EXPECT_FALSE(records->recordedImported(file));
    // Loading fails first, so the change is refused before anything is written. Starting from an
    // empty dictionary instead would overwrite the unreadable file.
    EXPECT_FALSE(CsvFileParser(file, provider).createPreferenceOfCsvFile(true));
    std::ifstream torn(DatabaseProvider::csvPreferencePath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(torn), {}), "<plist><dict><key>torn");
}

TEST_F(CsvFileRecordsTest, TwoWritersAtOnceLoseNoRecord) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 40; ++i) {
        // The number in the text makes 40 different contents and so 40 keys. Equal contents would
        // share one record and spoil the count below.
        files.push_back(document("f" + std::to_string(i) + ".csv", "a,b\n" + std::to_string(i) + ",x\n"));
    }
    // Parity 0 writes files 0, 2, 4 and so on, parity 1 the odd ones, so the threads never write
    // the same key and only the shared dictionary is contended.
    auto write = [&](int parity) {
        for (int i = parity; i < 40; i += 2) {
            CsvFileParser(files[static_cast<size_t>(i)], provider).createPreferenceOfCsvFile(i % 3 == 0);
        }
    };
    std::thread one(write, 0);
    std::thread two(write, 1);
    one.join();
    two.join();
    // Each write stores a whole dictionary. If two writers copied the same state, the later one
    // would drop the other's record and fewer than 40 would remain.
    EXPECT_EQ(onDisk().size(), 40u);
    CsvFileParser::forgetPreferenceDictionary();
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(records->recordedImported(files[static_cast<size_t>(i)]), i % 3 == 0) << i;
    }
}

}  // namespace
}  // namespace orv
