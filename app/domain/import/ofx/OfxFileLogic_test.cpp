/*
 * Exercises the listing, recording and copying of statement files against a real documents folder.
 * The fixture links one account to an OFX account id, and each test writes files into the folder,
 * then asks the logic what it lists. Facts about OFX files live in a records file keyed by the MD5
 * of a file's bytes, so equal copies share what is known of them. CSV files are judged through a
 * shared records object instead, which a fake replaces. The last test covers documents handed over
 * by URL, copied into the same folder and found there by the same listing.
 */
#include "app/domain/import/ofx/OfxFileLogic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/import/ofx/CsvFileRecords.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/OfxFileRecords.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/PropertyList.h"

namespace orv {
namespace {

const std::filesystem::path kFileFixtures = ORVANE_OFX_TESTDATA;

// Reads in binary so that the bytes, and with them the hash a record is keyed by, stay exactly
// those on disk. A path that cannot be opened reads as an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// CSV records a test sets: "imported" per file name, and what a check would answer.
class FakeCsvRecords : public CsvFileRecords {
public:
    // Keyed by the file name with its extension, such as "done.csv", whatever folder the path
    // names.
    std::map<std::string, bool> records;
    bool checkAnswer = true;
    // Names in the order their records were dropped, so a test can see which deletions reached the
    // records.
    std::vector<std::string> deleted;

    // No entry answers nullopt, which differs from a recorded false: only the first leaves the
    // decision to checkFileImported.
    std::optional<bool> recordedImported(const std::filesystem::path& path) override {
        auto found = records.find(path.filename().string());
        return found == records.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    bool checkFileImported(const std::filesystem::path&) override { return checkAnswer; }
    void deletePreferenceOfCsvFile(const std::filesystem::path& path) override {
        deleted.push_back(path.filename().string());
    }
};

// The wallet account carries the OFX account id "00012345", the one the bank-1252.ofx fixture
// gives, so a file with those bytes can be matched to it.
class OfxFilesTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        // The base fixture comes first, because the account, the logics and the provider used
        // below are its members.
        RegistrationTest::SetUp();
        wallet = addAccount("wallet", Balance::kCashFlow, 0);
        wallet->setOfxAccountId("00012345");
        ASSERT_TRUE(balances->editObject(wallet).ok());
        files = provider->getLogic<OfxFileLogic>();
        ASSERT_TRUE(files);
        documents = DatabaseProvider::documentsPath();
        std::filesystem::create_directories(documents);
    }
    void TearDown() override {
        // The shared records outlive a test, so they are cleared here; otherwise a fake set by one
        // test would answer for CSV files in the next.
        CsvFileRecords::setShared(nullptr);
        RegistrationTest::TearDown();
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(documents / name, std::ios::binary) << bytes;
    }
    void putFixture(const std::string& name, const std::string& fixture) {
        put(name, fileBytes(kFileFixtures / fixture));
    }
    // An unreadable records file, or one that is not a dictionary, fails the test and yields an
    // empty dictionary, so the caller still runs on.
    fnd::Value::Dictionary records() {
        auto read = fnd::PropertyList::readFile(OfxFileRecords::path());
        EXPECT_TRUE(read && read->dictionary());
        return read && read->dictionary() ? *read->dictionary() : fnd::Value::Dictionary{};
    }
    // Indexing the result with a name that was not listed inserts a null pointer, so a test checks
    // the size before it dereferences entries.
    std::map<std::string, std::shared_ptr<OfxFile>> byName(
        const std::vector<std::shared_ptr<OfxFile>>& list) {
        std::map<std::string, std::shared_ptr<OfxFile>> out;
        for (const auto& file : list) {
            out[file->fileName()] = file;
        }
        return out;
    }
    // A list item is either an OFX file object or the bare name of a CSV file; both are reduced to
    // names here, with the order kept.
    static std::vector<std::string> namesOf(const OfxFileLogic::List& list) {
        std::vector<std::string> names;
        for (const auto& item : list) {
            if (const auto* file = std::get_if<std::shared_ptr<OfxFile>>(&item)) {
                names.push_back((*file)->fileName());
            } else {
                names.push_back(std::get<std::string>(item));
            }
        }
        return names;
    }

    std::shared_ptr<Balance> wallet;
    std::shared_ptr<OfxFileLogic> files;
    std::filesystem::path documents;
};

// The folder is not literally empty: it holds a dot file and a QIF file, and neither counts as a
// statement. A lookup by name is wider than the listing, since it still finds notes.qif, and
// answers null only for a file that does not exist.
TEST_F(OfxFilesTest, AnEmptyFolderGivesNoFilesAndAnEmptyRecordsFile) {
    put(".Data", "x");
    put("notes.qif", "!Type:Bank");
    EXPECT_EQ(files->getArrayOfOfxFiles(), std::nullopt);
    files->firstLoadOfOfxFiles();
    ASSERT_TRUE(OfxFileRecords::exists());
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(files->getArray().empty());
    EXPECT_EQ(files->getFileByName("notes.qif")->fileName(), "notes.qif");
    EXPECT_EQ(files->getFileByName("missing.ofx"), nullptr);
}

TEST_F(OfxFilesTest, RecordsFollowTheBytesOfAFileNotItsName) {
    putFixture("A.ofx", "bank-1252.ofx");
    putFixture("B.QFX", "bank-1252.ofx");
    putFixture("C.ofx", "creditline.ofx");
    put("x.qif", "!Type:Bank");
    files->firstLoadOfOfxFiles();
    // Four files give two records: A.ofx and B.QFX have the same bytes and share one, C.ofx has
    // its own, and x.qif gets none.
    EXPECT_EQ(records().size(), 2u);
    auto listed = byName(files->getArray());
    ASSERT_EQ(listed.size(), 3u);
    // The account id is compared as text, so its leading zeros must survive.
    EXPECT_EQ(listed["A.ofx"]->accountId(), std::optional<std::string>("00012345"));
    EXPECT_TRUE(listed["A.ofx"]->dateEnd());
    EXPECT_FALSE(listed["A.ofx"]->imported());
    EXPECT_EQ(listed["C.ofx"]->accountId(), std::optional<std::string>("LINE-5"));

    // The import of one copy records both: the same bytes share one record.
    OfxFileParser parser(documents / "A.ofx", provider);
    parser.setFileName("A.ofx");
    ASSERT_TRUE(parser.parse());
    ASSERT_TRUE(parser.createPreferenceOfOFXFile(true));
    listed = byName(files->getArray());
    EXPECT_TRUE(listed["A.ofx"]->imported());
    EXPECT_TRUE(listed["B.QFX"]->imported());
    // B.QFX was never parsed here; it reaches the wallet through the record it shares with A.ofx.
    // Comparing shared pointers asks for the very same account object, not an equal one.
    EXPECT_EQ(listed["B.QFX"]->balance(), wallet);
    EXPECT_FALSE(listed["C.ofx"]->imported());

    // Deleting a file keeps its record: the same bytes arriving again under another name are
    // listed with it.
    files->deleteObject(listed["A.ofx"]);
    // Both copies have to go, so that only the kept record can make Again.ofx count as imported.
    files->deleteObject(listed["B.QFX"]);
    EXPECT_FALSE(std::filesystem::exists(documents / "A.ofx"));
    putFixture("Again.ofx", "bank-1252.ofx");
    EXPECT_TRUE(files->getFileByName("Again.ofx")->imported());

    // The sorted list: new files then imported ones, latest end date first; a CSV file without
    // records is new.
    put("n.csv", "a,b\n");
    const auto sorted = files->getSortedArray();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(namesOf(sorted[0]), (std::vector<std::string>{"n.csv", "C.ofx"}));
    EXPECT_EQ(namesOf(sorted[1]), (std::vector<std::string>{"Again.ofx"}));
    // Once the records file exists, later files get no record from the first load.
    putFixture("Late.ofx", "bank-card.qfx");
    files->firstLoadOfOfxFiles();
    // The missing end date shows that Late.ofx has no record, although the file itself is found by
    // name.
    EXPECT_FALSE(files->getFileByName("Late.ofx")->dateEnd());
}

// The quick scan fills a file object from the raw text, without a full parse. It takes the account
// id only after a statement tag, and calls the file imported when a stored transaction matches
// both that account and one of the file's line ids.
TEST_F(OfxFilesTest, QuickScanReadsPeriodAccountAndEarlierImports) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> accountId;
        bool imported;
    };
    // The text ends in an open "<", so each case begins with the rest of its tag: "STMTTRNRS>"
    // completes "<STMTTRNRS>", or "CCSTMTTRNRS>" the card form.
    const std::string body = "OFXHEADER:100\n\n<OFX><CODE>0<";
    const std::vector<Case> cases = {
        {"a bank statement", body + "STMTTRNRS><ACCTID>S1<DTSTART>20240101<DTEND>20240131"
                                    "<FITID>F1<FITID>F2",
         "S1", true},
        {"a card statement", body + "CCSTMTTRNRS><ACCTID>S1<FITID>F9", "S1", false},
        {"an investment statement", body + "INVSTMTTRNRS><ACCTID>S2<FITID>F2", "S2", false},
        {"no statement tag", body + "ACCTID>S1<FITID>F1", std::nullopt, false},
        {"an account before the statement tag is not read",
         body + "ACCTID>S1<STMTTRNRS><FITID>F1", std::nullopt, false},
    };
    // An earlier import of S1's line F2, into any account.
    auto t = Transaction::create();
    t->setTransactionClassType(Transaction::kClassImported);
    t->setTransactionTypeIdentifier(Transaction::kExpense);
    t->setImportType(Transaction::kImportOFX);
    // The id joins account, line id and a further part with "#". The first case holds S1 with F1
    // and F2 and matches on F2; the card case has S1 but only F9, and the investment case has F2
    // but under S2, so neither matches.
    t->setImportId("S1#F2#some-account");
    ASSERT_TRUE(transactions->addObject(t).ok());
    for (const auto& c : cases) {
        put("scan.ofx", c.bytes);
        // A new object for each case, so that no account id or imported flag carries over from the
        // one before.
        auto file = OfxFile::create();
        file->setFileName("scan.ofx");
        OfxFileParser parser(documents / "scan.ofx", provider);
        parser.fillOfxFilePreferenceAndCreate(*file);
        EXPECT_EQ(file->accountId(), c.accountId) << c.name;
        EXPECT_EQ(file->imported(), c.imported) << c.name;
    }
}

// Two writers at once each add their records; none is lost and the file stays readable.
TEST_F(OfxFilesTest, TwoRecordWritersKeepEveryRecord) {
    constexpr int kPerWriter = 25;
    for (int i = 0; i < 2 * kPerWriter; ++i) {
        // The content differs with the number, because equal bytes would share a hash and the
        // count of 50 records below could not be reached.
        put("f" + std::to_string(i) + ".ofx", "content " + std::to_string(i));
    }
    auto writer = [](int first) {
        for (int i = first; i < first + kPerWriter; ++i) {
            fnd::Value::Dictionary record;
            // The record names its file but gives no hash, so the file has to be in the documents
            // folder before the record is added.
            record["fileName"] = fnd::Value("f" + std::to_string(i) + ".ofx");
            record["imported"] = fnd::Value(true);
            EXPECT_TRUE(OfxFileParser::addFileToDictionaryOfHashs(fnd::Value(record)));
        }
    };
    // The ranges do not overlap: one thread adds f0 to f24, the other f25 to f49. A writer that
    // saved a stale copy of the dictionary would drop the other's entries.
    std::thread a(writer, 0);
    std::thread b(writer, kPerWriter);
    a.join();
    b.join();
    const auto stored = records();
    EXPECT_EQ(stored.size(), static_cast<size_t>(2 * kPerWriter));
    for (int i = 0; i < 2 * kPerWriter; ++i) {
        EXPECT_TRUE(stored.count(HashFunctions::fileMD5(documents / ("f" + std::to_string(i) + ".ofx"))))
            << i;
    }
    // A records file that is not a dictionary is neither changed nor replaced.
    std::ofstream(OfxFileRecords::path()) << "not a property list";
    fnd::Value::Dictionary record;
    record["fileName"] = fnd::Value("f0.ofx");
    EXPECT_FALSE(OfxFileParser::addFileToDictionaryOfHashs(fnd::Value(record)));
    EXPECT_EQ(fileBytes(OfxFileRecords::path()), "not a property list");
    EXPECT_EQ(OfxFileParser::getPreferenceForOFXFilePath(documents / "f0.ofx"), std::nullopt);
}

// Index 0 of the answer holds new files and index 1 imported ones. A recorded value decides alone;
// unrecorded.csv has none, so the fake's checkAnswer of true puts it among the imported.
TEST_F(OfxFilesTest, CsvFilesFollowTheirRecords) {
    put("new.csv", "a");
    put("done.csv", "b");
    put("zero.csv", "c");
    put("unrecorded.csv", "d");
    // Without the CSV import's records every CSV file is new.
    auto lists = files->loadCsvFilesArray();
    EXPECT_EQ(lists[0].size(), 4u);
    EXPECT_TRUE(lists[1].empty());
    auto csv = std::make_shared<FakeCsvRecords>();
    csv->records = {{"new.csv", false}, {"done.csv", true}, {"zero.csv", false}};
    csv->checkAnswer = true;
    CsvFileRecords::setShared(csv);
    lists = files->loadCsvFilesArray();
    // Sorted first, as the test asks which files are in each list and not in which order.
    std::sort(lists[0].begin(), lists[0].end());
    std::sort(lists[1].begin(), lists[1].end());
    EXPECT_EQ(lists[0], (std::vector<std::string>{"new.csv", "zero.csv"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"done.csv", "unrecorded.csv"}));
    files->deleteCsvFile("done.csv");
    // Deleting a file that is not there leaves the records alone, so only done.csv shows up as
    // deleted.
    files->deleteCsvFile("missing.csv");
    EXPECT_FALSE(std::filesystem::exists(documents / "done.csv"));
    EXPECT_EQ(csv->deleted, (std::vector<std::string>{"done.csv"}));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A handed statement file is copied into the documents folder under a free name, which is
// answered and then found by the file list; a failed copy answers none and says why.
TEST_F(OfxFilesTest, OpenedDocumentsAreCopiedUnderFreeNames) {
    const auto inbox = std::filesystem::temp_directory_path() / ("ofx-inbox-" + profileKey);
    std::filesystem::create_directories(inbox);
    std::ofstream(inbox / "statement.ofx", std::ios::binary) << "OFXHEADER:100\n";
    std::ofstream(inbox / "bank export.csv", std::ios::binary) << "date;amount\n";
    const std::string base = "file://" + inbox.string() + "/";
    struct Case {
        std::string url;
        bool csv;
        std::optional<std::string> name;
    };
    // The order matters: the first case takes the name statement.ofx, which is why the second,
    // with the same URL, gets "statement 1.ofx". The third shows that %20 in a URL becomes a space
    // in the file name.
    const std::vector<Case> cases = {
        {base + "statement.ofx", false, "statement.ofx"},
        {base + "statement.ofx", false, "statement 1.ofx"},
        {base + "bank%20export.csv", true, "bank export.csv"},
        {base + "missing.ofx", false, std::nullopt},
        {base + "missing.csv", true, std::nullopt},
    };
    for (const auto& c : cases) {
        // A capture for each case, so that the warning checked below comes from this URL and not
        // an earlier one.
        testing::LogCapture log;
        const auto name = c.csv ? OfxFileLogic::handleDocumentOpenCsvURL(c.url)
                                : OfxFileLogic::handleDocumentOpenURL(c.url);
        EXPECT_EQ(name, c.name) << c.url;
        if (name) {
            EXPECT_TRUE(std::filesystem::is_regular_file(documents / *name)) << c.url;
        } else {
            EXPECT_EQ(log.flagOf(c.csv ? "OfxFileLogic: Failed to handle csv document openURL. "
                                         "Error: missing.csv"
                                       : "OfxFileLogic: Failed to handle document openURL. "
                                         "Error: missing.ofx"),
                      kLogFlagWarning)
                << c.url;
        }
    }
    EXPECT_TRUE(files->getFileByName("statement 1.ofx"));
    const auto listed = files->getArrayOfOfxFiles();
    ASSERT_TRUE(listed);
    // The two copies of statement.ofx; the copied CSV file is not part of this list.
    EXPECT_EQ(listed->size(), 2u);
    std::filesystem::remove_all(inbox);
}

}  // namespace
}  // namespace orv
