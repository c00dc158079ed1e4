/*
 * Checks the statement parser against readings it has no part in: the printed output of ofxdump,
 * Python's xml.etree and plain SQL counts. Fixture files and statements built in the tests go
 * through parse(), and its lines are flattened to LineFields, sorted and compared with the other
 * reader's. The tests share a fixture class that gives a profile with two accounts, wallet and
 * savings, and a temporary folder for written files. Import recognition is tested by storing
 * transactions first and then parsing a statement that names them. The programs ofxdump and
 * python3 and a POSIX shell have to be present.
 */
#include "app/domain/import/ofx/OfxFileParser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv {
namespace {

const std::filesystem::path kTestData = ORVANE_OFX_TESTDATA;

// One statement line as an independent reader, or the parser, gives it.
struct LineFields {
    // etreeReading fills these strings by position in a braced list, so a change of their order
    // has to be made there too. The amount stands apart with a default because that list leaves it
    // out.
    std::string fitid, trntype, sic, payeeid, name, memo, checknum, day;
    double amount = 0;

    // Puts the whole line into one text, so that a single comparison covers the fields and a
    // failure shows them together. The amount is printed with the stream's six significant digits,
    // so -42.1 and -42.10 read the same.
    std::string describe() const {
        std::ostringstream out;
        out << fitid << " | " << trntype << " | " << amount << " | " << sic << " | " << payeeid
            << " | " << name << " | " << memo << " | " << checknum << " | " << day;
        return out.str();
    }
};

// Joins the words of a text with single blanks and drops blanks at both ends: "  A   B " becomes
// "A B", and a text of blanks alone becomes empty. It takes the padding out of ofxdump's output
// before keys and names are compared.
std::string joinBlanks(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Accounts and ledger balances stand in the order ofxdump prints them. The tests pair entry i with
// statement i of the parser, or the last entry with the parser's own account id and balance.
struct OracleReading {
    std::vector<LineFields> lines;
    std::vector<std::string> accounts;
    std::vector<double> ledgerBalances;
};

// ofxdump's reading of a file. Its dates are UTC instants with the file's offsets applied; only
// their day is compared. It prints an empty SIC as 0 and leaves out an empty type.
OracleReading ofxdumpReading(const std::filesystem::path& path) {
    OracleReading reading;
    // The command goes through a shell with the path in single quotes, so the path must not hold
    // one itself. Error output is dropped: a failed run gives an empty reading, which is why the
    // tests look for the program first.
    std::istringstream out(
        fnd::testing::commandOutput("ofxdump '" + path.string() + "' 2>/dev/null"));
    std::string line;
    // Points at the last element of reading.lines while a transaction block is read, and is null
    // in other blocks. Adding an element may move the vector's storage, so the pointer is taken
    // anew right after each emplace_back.
    LineFields* current = nullptr;
    while (std::getline(out, line)) {
        // A line that begins with "ofx_proc_" opens a new block. Clearing current first keeps the
        // keys of an account or statement block from being written into the transaction before it;
        // only a transaction block sets it again.
        if (line.rfind("ofx_proc_", 0) == 0) {
            current = nullptr;
            if (line.rfind("ofx_proc_transaction", 0) == 0) {
                reading.lines.emplace_back();
                current = &reading.lines.back();
            }
            continue;
        }
        // Splits at the first colon that a blank follows, so the colons inside a time such as
        // 12:00:00 stay in the value. A key printed with nothing after its colon has no such place
        // and carries no value; the FITID then stays empty.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) {
            if (current && line.find("Financial institution's ID for this transaction:") !=
                               std::string::npos) {
                current->fitid = "";
            }
            continue;
        }
        std::string key = joinBlanks(line.substr(0, colon));
        std::string value = line.substr(colon + 2);
        // These two are taken before the check of current, because they belong to a statement and
        // not to a transaction line.
        if (key == "Account #") {
            reading.accounts.push_back(value);
        } else if (key == "Ledger balance") {
            reading.ledgerBalances.push_back(std::stod(value));
        }
        if (!current) {
            continue;
        }
        if (key == "Financial institution's ID for this transaction") {
            current->fitid = value;
        } else if (key == "Transaction type") {
            // Keeps the part before the colon, so a value of the form "DEBIT: some text" gives
            // "DEBIT". Without a colon find answers npos and the whole value is kept.
            current->trntype = value.substr(0, value.find(':'));
        } else if (key == "Total money amount") {
            current->amount = std::stod(value);
        } else if (key == "Standard Industrial Code") {
            current->sic = value == "0" ? "" : value;
        } else if (key == "Payee_id") {
            current->payeeid = value;
        } else if (key == "Name of payee or transaction description") {
            current->name = joinBlanks(value);
        } else if (key == "Extra transaction information (memo)") {
            current->memo = joinBlanks(value);
        } else if (key == "Check number") {
            current->checknum = value;
        } else if (key == "Date posted") {
            // The format needs the blanks joined, and text after the year, such as a zone name, is
            // left unread. "Fri Jan 5 12:00:00 2024" fills tm_year with 124 and tm_mon with 0,
            // which the print below turns into 20240105. A fixture line so close to midnight that
            // its offset moves it to another UTC day would not compare equal with the parser's
            // day, which ignores the offset.
            std::tm tm{};
            std::istringstream when(joinBlanks(value));
            when >> std::get_time(&tm, "%a %b %d %H:%M:%S %Y");
            // Three ints take at most 11 characters each, so 33 and the closing zero fit in 40
            // even when the fields hold odd values.
            char day[40];
            std::snprintf(day, sizeof day, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday);
            current->day = day;
        }
    }
    return reading;
}

// Python's xml.etree reading of an XML statement: each STMTTRN's fields, blanks joined.
std::vector<LineFields> etreeReading(const std::filesystem::path& path) {
    // The script prints one row for each STMTTRN, with nine values in the order of its tags list
    // and a 0x1F character between them. A missing or empty element gives an empty value, so the
    // positions hold. Splitting and joining the text also removes line breaks, which keeps a row
    // on one line. Writing UTF-8 bytes to stdout.buffer makes the result independent of the locale
    // Python runs under.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "tags = ['FITID','TRNTYPE','TRNAMT','SIC','PAYEEID','NAME','MEMO','CHECKNUM','DTPOSTED']\n"
        "for st in root.iter('STMTTRN'):\n"
        "    vals = []\n"
        "    for tag in tags:\n"
        "        e = st.find(tag)\n"
        "        vals.append('' if e is None or e.text is None else ' '.join(e.text.split()))\n"
        "    sys.stdout.buffer.write(('\\x1f'.join(vals) + '\\n').encode('utf-8'))\n";
    const std::filesystem::path scriptPath = path.parent_path() / "etree_reading.py";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts. It is written beside the statement file, so that folder has to be
    // writable.
    std::ofstream(scriptPath) << script;
    std::istringstream out(fnd::testing::commandOutput("python3 '" + scriptPath.string() + "' '" +
                                                       path.string() + "'"));
    std::vector<LineFields> lines;
    std::string row;
    while (std::getline(out, row)) {
        std::vector<std::string> values;
        size_t start = 0;
        // Splits by hand so that empty values survive, the last one included: A, separator,
        // separator, B gives three values, the middle one empty. The piece after the last
        // separator is pushed before the loop ends.
        while (true) {
            const size_t at = row.find('\x1f', start);
            values.push_back(row.substr(start, at == std::string::npos ? std::string::npos
                                                                      : at - start));
            if (at == std::string::npos) {
                break;
            }
            start = at + 1;
        }
        // Nine is the number of tags in the script. A row of another size is not a statement line
        // and would be read past its end below.
        if (values.size() != 9) {
            continue;
        }
        // The list leaves out values[2], the amount, which is set on its own as a number. The
        // posting date is cut to its first eight digits, so 20240105120000 gives 20240105; a
        // shorter text is taken as it is.
        LineFields fields{values[0], values[1], values[3], values[4], values[5],
                          values[6], values[7], values[8].substr(0, 8)};
        fields.amount = std::stod(values[2]);
        lines.push_back(fields);
    }
    return lines;
}

// Gives the tests two cash-flow accounts, of which only wallet starts with a statement account id,
// 00012345. A statement of that id therefore binds to wallet. Account keys matter to the tests,
// since a line's key ends in one: 00012345#T1001#wallet.
class OfxParserTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        // The base class comes first, because the provider, the account helpers and profileKey
        // used below are its own.
        RegistrationTest::SetUp();
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('USD', 'Dollar', '$', 1, 0, 1)"),
                  SQLITE_DONE);
        wallet = addAccount("wallet", Balance::kCashFlow, 0);
        wallet->setName("Wallet");
        wallet->setOfxAccountId("00012345");
        ASSERT_TRUE(balances->editObject(wallet).ok());
        savings = addAccount("savings", Balance::kCashFlow, 0);
        lines = provider->getLogic<OfxLogic>();
        // The profile key in the name keeps the files of one profile's run apart from those of
        // another.
        folder = std::filesystem::temp_directory_path() / ("ofx-" + profileKey);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        RegistrationTest::TearDown();
    }

    // Binary mode keeps the bytes as given, so the CR LF pairs and single-byte characters of a
    // test statement reach the parser unchanged. An earlier file of the same name is cut to
    // nothing first, which lets loops reuse one name for case after case. The stream closes within
    // its statement, so the file is complete when the path is returned.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::unique_ptr<OfxFileParser> parserOf(const std::filesystem::path& path) {
        return std::make_unique<OfxFileParser>(path, provider);
    }
    // Turns the date back into a day in the local zone, the same zone in which the parser reads
    // the file's wall-clock time. The day printed is thus the one written in the file, whatever
    // zone the test runs in.
    static std::string dayOf(const std::optional<fnd::Date>& date) {
        if (!date) {
            return "none";
        }
        const std::time_t seconds = static_cast<std::time_t>(date->timeIntervalSince1970());
        std::tm local{};
        localtime_r(&seconds, &local);
        char day[40];
        std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        return day;
    }
    // The parser's lines as the oracles print them: the FITID without its repeat suffix, the
    // signed statement amount.
    static std::vector<LineFields> fieldsOf(const OfxFileParser& parser) {
        std::vector<LineFields> out;
        for (const auto& pair : parser.transactions()) {
            auto line = std::dynamic_pointer_cast<Ofx>(pair->statementLine());
            LineFields fields;
            // Cuts the suffix given to repeated FITIDs, so A1#2 becomes A1 as the other readers
            // print it. A FITID that ends in "#" and digits in the file itself would be cut as
            // well, so fixtures compared this way should not hold one.
            fields.fitid = std::regex_replace(line->FITID(), std::regex("#[0-9]+$"), "");
            fields.trntype = line->TRTYPE();
            // Taken from the statement line, which keeps the sign of the file. The transaction's
            // own amount has been made positive and would not match what the other readers give.
            fields.amount = line->sum();
            fields.sic = line->SIC();
            fields.payeeid = line->PAYEEID();
            fields.name = line->PAYEE();
            fields.memo = line->MEMO();
            fields.checknum = pair->transaction()->checkNumber();
            fields.day = dayOf(line->date());
            out.push_back(fields);
        }
        return out;
    }
    // Takes both lists by value because it sorts them: the parser answers oldest first, the other
    // readers in file order. Amount and memo join the sort because lines may share a FITID, as the
    // three A1 lines of creditline.ofx do.
    static void expectSameLines(std::vector<LineFields> ours, std::vector<LineFields> oracle,
                                const std::string& what) {
        auto order = [](const LineFields& a, const LineFields& b) {
            return std::tie(a.fitid, a.amount, a.memo) < std::tie(b.fitid, b.amount, b.memo);
        };
        std::sort(ours.begin(), ours.end(), order);
        std::sort(oracle.begin(), oracle.end(), order);
        // Ends this helper when the sizes differ, before the loop indexes both lists by the same
        // i. The calling test goes on after it.
        ASSERT_EQ(ours.size(), oracle.size()) << what;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].describe(), oracle[i].describe()) << what << " line " << i;
        }
    }
    // Imports every line of a parse as the import would: the transaction and its stored line.
    void storeAsImports(const OfxFileParser& parser) {
        for (const auto& pair : parser.transactions()) {
            auto t = pair->transaction();
            // The pair's own account comes first, and the parser's account stands in when the pair
            // has none. The transaction needs it before it is stored.
            t->setCashFlow(pair->ofxCashFlow() ? pair->ofxCashFlow() : parser.balance());
            ASSERT_TRUE(transactions->addObject(t).ok());
            ASSERT_TRUE(lines->addObject(std::dynamic_pointer_cast<Ofx>(pair->statementLine())).ok());
        }
    }
    // Every table's row count, as plain SQL reads them.
    std::map<std::string, int64_t> tableCounts() {
        std::map<std::string, int64_t> counts;
        // The names are gathered and the statement finalised before the counting starts, so no
        // count runs while the list of tables is still being read.
        std::vector<std::string> tables;
        StatementPtr statement =
            provider->prepareStatement("SELECT name FROM sqlite_master WHERE type = 'table'");
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            tables.push_back(statementColumnString(keep, 0));
        }
        provider->sqlite_finalize(keep);
        for (const auto& table : tables) {
            counts[table] = count("SELECT COUNT(*) FROM `" + table + "`");
        }
        return counts;
    }

    std::shared_ptr<Balance> wallet, savings;
    std::shared_ptr<OfxLogic> lines;
    std::filesystem::path folder;
};

TEST_F(OfxParserTest, FixturesAgreeWithTheIndependentReaders) {
    // Without this check a missing program would show up as an empty reading and a puzzling
    // difference in line counts further down. The ASSERT ends the test here with the real reason.
    ASSERT_FALSE(fnd::testing::commandOutput("command -v ofxdump").empty())
        << "ofxdump is missing (scripts/setup)";
    struct Fixture {
        const char* file;
        const char* account;
        double balance;  // the card balance sign is the parser's own
        size_t lines;
    };
    // The expected values are written out next to the comparison with ofxdump, so an error that
    // both readers share still shows. The line count is that of the whole file: bank-card.qfx
    // holds two statements, and its 4 covers both, while its account and balance are those of the
    // second.
    const std::vector<Fixture> fixtures = {
        {"bank-1252.ofx", "00012345", -250, 3},
        {"bank.xml.ofx", "00012345", -250, 3},
        // The card statement's balance is what is owed: positive (ofxdump gives it as written).
        {"bank-card.qfx", "4111-CARD", 250, 4},
        {"creditline.ofx", "LINE-5", -33, 3},
        {"empty-cdata.xml.ofx", "EMPTY-1", -4, 3},
    };
    for (const auto& fixture : fixtures) {
        const auto path = kTestData / fixture.file;
        auto parser = parserOf(path);
        ASSERT_TRUE(parser->parse()) << fixture.file << ": "
                                     << (parser->lastError() ? parser->lastError()->cause : "");
        const auto ours = fieldsOf(*parser);
        EXPECT_EQ(ours.size(), fixture.lines) << fixture.file;
        const OracleReading oracle = ofxdumpReading(path);
        expectSameLines(ours, oracle.lines, std::string(fixture.file) + " / ofxdump");
        ASSERT_FALSE(oracle.accounts.empty()) << fixture.file;
        // accountId() is that of the last statement in the file, so it is held against the last
        // account printed. The emptiness check above is needed because back() on an empty vector
        // is undefined.
        EXPECT_EQ(parser->accountId(), oracle.accounts.back()) << fixture.file;
        EXPECT_EQ(parser->accountId(), fixture.account) << fixture.file;
        ASSERT_FALSE(parser->statements().empty()) << fixture.file;
        // ofxdump gives the balance as written. For the card statement that is -250, which turns
        // into the 250 owed; a bank balance of -250 keeps its sign, and so does the credit line's
        // -33, whose statement is not marked as a card.
        const double written = oracle.ledgerBalances.back();
        EXPECT_DOUBLE_EQ(parser->availableBalanceSum(),
                         parser->statements().back().creditCard && written < 0 ? -written
                                                                               : written)
            << fixture.file;
        EXPECT_DOUBLE_EQ(parser->availableBalanceSum(), fixture.balance) << fixture.file;
        // Only the fixtures with ".xml." in their name are well-formed XML. The SGML ones leave
        // their value elements open, which an XML parser refuses.
        if (std::string(fixture.file).find(".xml.") != std::string::npos) {
            expectSameLines(ours, etreeReading(path), std::string(fixture.file) + " / etree");
        }
    }
    // The SGML fixture and its XML twin give the same lines, period and balance.
    auto sgml = parserOf(kTestData / "bank-1252.ofx");
    auto xml = parserOf(kTestData / "bank.xml.ofx");
    ASSERT_TRUE(sgml->parse() && xml->parse());
    expectSameLines(fieldsOf(*sgml), fieldsOf(*xml), "SGML and XML");
    EXPECT_EQ(sgml->dateStart(), xml->dateStart());
    EXPECT_EQ(sgml->dateEnd(), xml->dateEnd());
    EXPECT_EQ(sgml->availableBalanceDate(), xml->availableBalanceDate());
}

TEST_F(OfxParserTest, ParsedLinesArePreparedKeyedAndSortedOldestFirst) {
    auto parser = parserOf(kTestData / "bank-1252.ofx");
    ASSERT_TRUE(parser->parse());
    EXPECT_TRUE(parser->imported());
    EXPECT_FALSE(parser->parsing());
    // The statement carries 00012345, the id that SetUp gave to wallet, so the parser finds the
    // account without being told.
    EXPECT_EQ(parser->balance(), wallet);
    EXPECT_EQ(parser->accountType(), "CHECKING");
    EXPECT_EQ(dayOf(parser->dateStart()), "20240101");
    EXPECT_EQ(dayOf(parser->dateEnd()), "20240131");
    const auto& pairs = parser->transactions();
    ASSERT_EQ(pairs.size(), 3u);
    for (size_t i = 1; i < pairs.size(); ++i) {
        // Both dates are dereferenced, so this works only while each line of the fixture has a
        // date that reads. Equal dates are allowed.
        EXPECT_LE(*pairs[i - 1]->transaction()->date(), *pairs[i]->transaction()->date());
    }
    // An expense of 42.10: positive amount, expense type, import marks, memo and key.
    auto first = pairs[0];
    auto t = first->transaction();
    EXPECT_FALSE(first->imported());
    EXPECT_FALSE(first->selected());
    EXPECT_FALSE(first->income());
    // The file holds -42.10. Both sums are positive after preparation, and the sign lives on in
    // income() and in the transaction type.
    EXPECT_DOUBLE_EQ(first->sum(), 42.10);
    EXPECT_DOUBLE_EQ(t->sum(), 42.10);
    EXPECT_EQ(t->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(t->transactionClassType(), Transaction::kClassImported);
    EXPECT_EQ(t->importType(), Transaction::kImportOFX);
    // The import id is made of the statement account id, the FITID and the key of the import
    // account, joined by "#".
    EXPECT_EQ(t->importId(), std::optional<std::string>("00012345#T1001#wallet"));
    // C3 A9 is the UTF-8 form of the accented letter, which code page 1252 writes as the single
    // byte E9. A mix-up of character sets would show here.
    EXPECT_EQ(t->description(), "Groceries Caf\xC3\xA9");
    // The offset is cut off: the wall-clock time in the device's zone.
    const auto posted = OVDateTexts::parseOfxDate("20240105120000");
    EXPECT_EQ(t->date(), posted);
    // The payee without noise and without a stored payee is a new one of that name.
    ASSERT_TRUE(t->payee());
    EXPECT_EQ(t->payee()->name(), "Corner Market");
    // The income line.
    EXPECT_TRUE(pairs[1]->income());
    EXPECT_EQ(pairs[1]->transaction()->transactionTypeIdentifier(), Transaction::kIncome);
    EXPECT_EQ(pairs[2]->transaction()->checkNumber(), "1001");
}

// The statement parsed again after its lines were stored as imports comes back all imported,
// with the stored transactions and nothing selected, into Wallet and into another account.
TEST_F(OfxParserTest, AStatementImportedBeforeComesBackImported) {
    auto first = parserOf(kTestData / "bank-1252.ofx");
    ASSERT_TRUE(first->parse());
    storeAsImports(*first);
    // The second round hands the statement account id from wallet to savings. The stored import
    // ids still end in "#wallet", so the lines can be found only by the part before the import
    // account, 00012345 and the FITID.
    for (const auto& account : {wallet, savings}) {
        if (account == savings) {
            // wallet gives up the id before savings takes it, so at no time do two accounts carry
            // the same one and the binding stays clear.
            wallet->setOfxAccountId("");
            ASSERT_TRUE(balances->editObject(wallet).ok());
            savings->setOfxAccountId("00012345");
            ASSERT_TRUE(balances->editObject(savings).ok());
        }
        auto again = parserOf(kTestData / "bank-1252.ofx");
        ASSERT_TRUE(again->parse());
        EXPECT_EQ(again->balance(), account);
        ASSERT_EQ(again->transactions().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const auto& pair = again->transactions()[i];
            EXPECT_TRUE(pair->imported()) << account->name() << " " << i;
            EXPECT_FALSE(pair->selected());
            // The pair must hold the very transaction stored in the first parse, not a new one
            // with equal fields; the primary key tells them apart.
            EXPECT_EQ(pair->transaction()->primaryKey(),
                      first->transactions()[i]->transaction()->primaryKey());
        }
    }
}

// Credit-line lines that reuse one FITID: A1, A1, A1 read as A1, A1#1, A1#2, each under a unique
// key; imported once, the same file comes back imported by content.
TEST_F(OfxParserTest, RepeatedFitidsGetUniqueKeysAndSuffixes) {
    auto parser = parserOf(kTestData / "creditline.ofx");
    ASSERT_TRUE(parser->parse());
    std::vector<std::string> fitids, keys;
    for (const auto& pair : parser->transactions()) {
        auto line = std::dynamic_pointer_cast<Ofx>(pair->statementLine());
        fitids.push_back(line->FITID());
        keys.push_back(line->primaryKey());
        EXPECT_TRUE(line->isCreditLine());
        // The repeated mark is gone once a pair has its unique key, and the transaction's import
        // id follows the new key.
        EXPECT_FALSE(pair->repeated());
        EXPECT_EQ(pair->transaction()->importId(), std::optional<std::string>(line->primaryKey()));
    }
    EXPECT_EQ(fitids, (std::vector<std::string>{"A1", "A1#1", "A1#2"}));
    // The suffixes #1 and #2 go into the FITID only: the key keeps the plain A1, then the import
    // account, then a 36-character id that makes it unique. The account part is left open in the
    // pattern, since LINE-5 is bound to neither account.
    const std::regex unique("LINE-5#A1#[a-z]+#[0-9A-F-]{36}");
    for (const auto& key : keys) {
        EXPECT_TRUE(std::regex_match(key, unique)) << key;
    }
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u);
    storeAsImports(*parser);
    auto again = parserOf(kTestData / "creditline.ofx");
    ASSERT_TRUE(again->parse());
    for (const auto& pair : again->transactions()) {
        EXPECT_TRUE(pair->imported());
    }
}

// A refused or failed parse writes nothing and keeps the earlier results.
TEST_F(OfxParserTest, RefusedFilesChangeNothing) {
    auto parser = parserOf(kTestData / "bank-1252.ofx");
    ASSERT_TRUE(parser->parse());
    // Counted after the good parse and before the refused ones, so a difference at the end can
    // only come from the refusals.
    const auto before = tableCounts();
    const int64_t entries = journalRows();
    struct Case {
        const char* name;
        std::string bytes;
        const char* stage;
    };
    // Ten thousand bytes is one more than kMaxValueTokenBytes allows. The value sits in CODE
    // because that is an element the walk reads.
    std::string longValue = "OFXHEADER:100\n\n<OFX><CODE>" + std::string(10000, '0');
    // The stage names how far the reading came. Text that is no OFX stops at "form". A sign-on
    // code of 15500 and a missing code both stop at "status". The last case ends inside an open
    // STMTTRN and is refused at "line"; a file cut between two lines is accepted, as
    // StatementEdgeCases shows.
    const std::vector<Case> cases = {
        {"not a statement", "Date,Amount\n", "form"},
        {"a sign-on refused", "OFXHEADER:100\n\n<OFX><CODE>15500<ACCTID>1", "status"},
        {"no status code", "OFXHEADER:100\n\n<OFX><ACCTID>1</OFX>", "status"},
        {"a value token over 9999 bytes", longValue, "value"},
        {"cut inside a line",
         "OFXHEADER:100\n\n<OFX><CODE>0<ACCTID>1<DTSTART>20240101<DTEND>20240102<BANKTRANLIST>"
         "<STMTTRN><TRNAMT>5<FITID>X",
         "line"},
    };
    for (const auto& c : cases) {
        // Each case gets a new parser, so an error, a flag or lines left by the case before cannot
        // make this one pass.
        parser = parserOf(write("refused.ofx", c.bytes));
        EXPECT_FALSE(parser->parse()) << c.name;
        ASSERT_TRUE(parser->lastError()) << c.name;
        EXPECT_EQ(parser->lastError()->stage, c.stage) << c.name << ": " << parser->lastError()->cause;
        EXPECT_TRUE(parser->transactions().empty()) << c.name;
        EXPECT_FALSE(parser->parsing()) << c.name;
    }
    EXPECT_EQ(tableCounts(), before);
    EXPECT_EQ(journalRows(), entries);
    // A stopped parser answers NO with its reason, whenever the stop came.
    parser = parserOf(kTestData / "bank-1252.ofx");
    // The stop comes before parse() is called. It must still count, so parse() may not clear the
    // flag when it starts.
    parser->stopParsing();
    EXPECT_FALSE(parser->parse());
    ASSERT_TRUE(parser->lastError());
    EXPECT_NE(parser->lastError()->cause.find("stopped"), std::string::npos);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A whole SGML statement file around the given lines.
std::string sgmlFile(const std::string& lines,
                     const std::string& balances =
                         "<LEDGERBAL><BALAMT>-250.00<DTASOF>20240131</LEDGERBAL>",
                     const std::string& account =
                         "<BANKACCTFROM><ACCTID>E1<ACCTTYPE>CHECKING</BANKACCTFROM>",
                     const std::string& period = "<DTSTART>20240101<DTEND>20240131",
                     const std::string& messages = "BANKMSGSRSV1") {
    // The value elements are left open, as SGML allows, and the containers are closed. The first
    // CODE is the sign-on's and the second the statement's, which matters to a case that replaces
    // the first one found. The response element stays STMTTRNRS whatever `messages` says, so a
    // card statement is told by its message set and account element.
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\nCHARSET:1252\r\n\r\n<OFX><SIGNONMSGSRSV1><SONRS>"
           "<STATUS><CODE>0</STATUS></SONRS></SIGNONMSGSRSV1><" +
           messages + "><STMTTRNRS><STATUS><CODE>0</STATUS><STMTRS>" + account +
           "<BANKTRANLIST>" + period + "\r\n" + lines + "</BANKTRANLIST>" + balances +
           "</STMTRS></STMTTRNRS></" + messages + "></OFX>\r\n";
}

// The fields are given as open elements, so the last one is ended by the closing STMTTRN. A case
// uses this to place an empty MEMO directly before the end of a line.
std::string lineOf(const std::string& fields) {
    return "<STMTTRN>" + fields + "</STMTTRN>\r\n";
}

std::shared_ptr<Ofx> recordOf(const std::shared_ptr<OfxTransaction>& pair) {
    return std::dynamic_pointer_cast<Ofx>(pair->statementLine());
}

// The edge cases of statement reading, one file each.
TEST_F(OfxParserTest, StatementEdgeCases) {
    using Check = std::function<void(const OfxFileParser&)>;
    // check runs for refused files too, so a case that must not parse can look at lastError() in
    // the same way as a good one looks at its lines.
    struct Case {
        const char* name;
        std::string file;
        bool parses;
        Check check;
    };
    // Records a failure unless the file gave exactly one line, and still hands back the first one
    // when there are more.
    auto only = [](const OfxFileParser& p) -> std::shared_ptr<OfxTransaction> {
        EXPECT_EQ(p.transactions().size(), 1u);
        return p.transactions().empty() ? nullptr : p.transactions().front();
    };
    auto amountOf = [&](const std::string& text) {
        return sgmlFile(lineOf("<TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>" + text + "<FITID>A"));
    };
    auto expectAmount = [&](double amount) {
        // Captures by copy, because `amount` is a parameter that is gone by the time the loop at
        // the end of the test calls the check.
        return [=](const OfxFileParser& p) {
            if (auto pair = only(p)) {
                EXPECT_DOUBLE_EQ(recordOf(pair)->sum(), amount);
            }
        };
    };
    // A time of 12:00:00 and not midnight, so the cases that compare with it prove that the time
    // of day is kept along with the day.
    const auto noon = OVDateTexts::parseOfxDate("20240105120000");
    // Builds the one-line twin of the fixture: the header up to the first "<" keeps its line
    // breaks, since each header entry needs its own line, and CR and LF are dropped from the rest.
    const std::string flat = [] {
        std::ifstream in(kTestData / "bank-1252.ofx", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t body = bytes.find('<');
        std::string out = bytes.substr(0, body);
        for (size_t i = body; i < bytes.size(); ++i) {
            if (bytes[i] != '\r' && bytes[i] != '\n') {
                out += bytes[i];
            }
        }
        return out;
    }();
    // In the amounts the last of "," and "." is the decimal point, so 1,234.56 and 1.234,56 both
    // give 1234.56. The euro case is written as two literals because "\x800" would be read as one
    // longer escape. The length limit holds for a token and not for the whole value: two words of
    // 9999 bytes and the blank between them make a memo of 19999 bytes that is accepted, while one
    // word of 10000 is refused.
    const std::vector<Case> cases = {
        {"a file on one line reads as the indented one", flat, true,
         [&](const OfxFileParser& p) {
             // The expected lines come from the fixture in its original layout, read by the same
             // parser, so line breaks are the one thing that differs.
             auto indented = parserOf(kTestData / "bank-1252.ofx");
             ASSERT_TRUE(indented->parse());
             expectSameLines(fieldsOf(p), fieldsOf(*indented), "one line");
         }},
        {"blanks in a name join", sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A<NAME>A   B")),
         true, [&](const OfxFileParser& p) { EXPECT_EQ(recordOf(only(p))->PAYEE(), "A B"); }},
        {"an empty memo before the end of the line",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A<NAME>N<MEMO>")), true,
         [&](const OfxFileParser& p) { EXPECT_EQ(recordOf(only(p))->MEMO(), ""); }},
        {"an empty FITID before a name",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID><NAME>Shop")), true,
         [&](const OfxFileParser& p) {
             // An empty element must not take the text of the next one. "Shop" stays the name, and
             // the key keeps an empty middle part between its two "#".
             auto line = recordOf(only(p));
             EXPECT_EQ(line->FITID(), "");
             EXPECT_EQ(line->PAYEE(), "Shop");
             EXPECT_EQ(line->primaryKey(), "E1##wallet");
         }},
        {"an empty type keeps the date after it",
         sgmlFile(lineOf("<TRNTYPE><DTPOSTED>20240105120000<TRNAMT>-1<FITID>A")), true,
         [&](const OfxFileParser& p) {
             // The same rule for TRNTYPE: if the empty type swallowed what follows, the line would
             // lose its date.
             auto line = recordOf(only(p));
             EXPECT_EQ(line->TRTYPE(), "");
             EXPECT_EQ(line->date(), noon);
         }},
        {"a decimal comma", amountOf("-12,50"), true, expectAmount(-12.5)},
        {"grouping commas", amountOf("1,234.56"), true, expectAmount(1234.56)},
        {"grouping points", amountOf("1.234,56"), true, expectAmount(1234.56)},
        {"a dollar sign", amountOf("$12.00"), true, expectAmount(12)},
        {"a doubled minus", amountOf("--5"), true, expectAmount(-5)},
        {"a euro sign before 0", amountOf("\x80" "0"), true, expectAmount(0)},
        {"milliseconds and an offset",
         sgmlFile(lineOf("<DTPOSTED>20240105120000.000[-5:EST]<TRNAMT>-1<FITID>A")), true,
         [&](const OfxFileParser& p) { EXPECT_EQ(recordOf(only(p))->date(), noon); }},
        // Lines whose date cannot be read are kept without one (first), never dated today.
        {"six digits leave the line without a date",
         sgmlFile(lineOf("<DTPOSTED>202401<TRNAMT>-1<FITID>A") +
                  lineOf("<DTPOSTED>20240105<TRNAMT>-2<FITID>B")),
         true,
         [&](const OfxFileParser& p) {
             // 202401 has no day, so line A has no date. It comes before line B, because undated
             // lines are sorted to the front.
             ASSERT_EQ(p.transactions().size(), 2u);
             EXPECT_EQ(recordOf(p.transactions()[0])->FITID(), "A");
             EXPECT_FALSE(p.transactions()[0]->transaction()->date());
             EXPECT_EQ(recordOf(p.transactions()[1])->FITID(), "B");
         }},
        {"no date element leaves the line without a date",
         sgmlFile(lineOf("<TRNAMT>-1<FITID>A")), true,
         [&](const OfxFileParser& p) {
             // Both the statement line and the transaction made from it must be without a date, so
             // that no default slips in between the two.
             EXPECT_FALSE(recordOf(only(p))->date());
             EXPECT_FALSE(only(p)->transaction()->date());
         }},
        {"an unreadable posted date takes the available date",
         sgmlFile(lineOf("<DTPOSTED>x<DTAVAIL>20240105120000<TRNAMT>-1<FITID>A")), true,
         [&](const OfxFileParser& p) { EXPECT_EQ(recordOf(only(p))->date(), noon); }},
        {"the posted date wins over an earlier available date",
         sgmlFile(lineOf("<DTAVAIL>20240101<DTPOSTED>20240105120000<TRNAMT>-1<FITID>A")), true,
         [&](const OfxFileParser& p) { EXPECT_EQ(recordOf(only(p))->date(), noon); }},
        {"an unreadable posted date after the available one leaves the line without a date",
         sgmlFile(lineOf("<DTAVAIL>20240101<DTPOSTED>x<TRNAMT>-1<FITID>A")), true,
         [&](const OfxFileParser& p) { EXPECT_FALSE(only(p)->transaction()->date()); }},
        {"two lines of one FITID",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A") +
                  lineOf("<DTPOSTED>20240106<TRNAMT>-2<FITID>A")),
         true,
         [&](const OfxFileParser& p) {
             // The first line keeps its bare FITID and the second becomes A#1. The key of the
             // first has to change as well: both are unique keys, so neither line keeps the plain
             // one they shared.
             ASSERT_EQ(p.transactions().size(), 2u);
             auto a = recordOf(p.transactions()[0]);
             auto b = recordOf(p.transactions()[1]);
             EXPECT_EQ(a->FITID(), "A");
             EXPECT_EQ(b->FITID(), "A#1");
             EXPECT_TRUE(OfxLine::isRepeatedKey(a->primaryKey()));
             EXPECT_TRUE(OfxLine::isRepeatedKey(b->primaryKey()));
             EXPECT_NE(a->primaryKey(), b->primaryKey());
         }},
        {"a card statement's negative balance is turned",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A"),
                  "<LEDGERBAL><BALAMT>-250.00<DTASOF>20240131</LEDGERBAL>",
                  "<CCACCTFROM><ACCTID>C1</CCACCTFROM>", "<DTSTART>20240101<DTEND>20240131",
                  "CREDITCARDMSGSRSV1"),
         true, [&](const OfxFileParser& p) { EXPECT_DOUBLE_EQ(p.availableBalanceSum(), 250); }},
        {"the available balance first wins",
         sgmlFile("", "<AVAILBAL><BALAMT>10<DTASOF>20240130</AVAILBAL><LEDGERBAL><BALAMT>20"
                      "<DTASOF>20240131</LEDGERBAL>"),
         true,
         [&](const OfxFileParser& p) {
             // The order in the file decides, not the kind or the date: the available balance of
             // 10 stands first and wins over a ledger balance dated a day later. The next case
             // turns the order round and gets 20.
             EXPECT_DOUBLE_EQ(p.availableBalanceSum(), 10);
             EXPECT_EQ(dayOf(p.availableBalanceDate()), "20240130");
         }},
        {"the ledger balance first wins",
         sgmlFile("", "<LEDGERBAL><BALAMT>20<DTASOF>20240131</LEDGERBAL><AVAILBAL><BALAMT>10"
                      "<DTASOF>20240130</AVAILBAL>"),
         true, [&](const OfxFileParser& p) { EXPECT_DOUBLE_EQ(p.availableBalanceSum(), 20); }},
        {"cut off between two lines",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A")).substr(
             0, sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A")).find("</BANKTRANLIST>")),
         true, [&](const OfxFileParser& p) { EXPECT_EQ(p.transactions().size(), 1u); }},
        {"no period takes the line dates",
         sgmlFile(lineOf("<DTPOSTED>20240109<TRNAMT>-1<FITID>A") +
                      lineOf("<DTPOSTED>20240103<TRNAMT>-1<FITID>B"),
                  "<LEDGERBAL><BALAMT>1<DTASOF>20240131</LEDGERBAL>",
                  "<BANKACCTFROM><ACCTID>E1</BANKACCTFROM>", ""),
         true,
         [&](const OfxFileParser& p) {
             // With no DTSTART and DTEND the period runs from the earliest to the latest line
             // date. The file gives the 9th before the 3rd, so the order of the lines cannot be
             // taken for the period.
             EXPECT_EQ(dayOf(p.dateStart()), "20240103");
             EXPECT_EQ(dayOf(p.dateEnd()), "20240109");
         }},
        {"a long text the walk skips has no limit",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A<REFNUM>" + std::string(20000, 'r'))),
         true, [&](const OfxFileParser& p) { EXPECT_EQ(p.transactions().size(), 1u); }},
        {"a long value the walk reads refuses the file",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A<MEMO>" + std::string(10000, 'm'))),
         false,
         [&](const OfxFileParser& p) { EXPECT_EQ(p.lastError()->stage, "value"); }},
        {"a value token of 9999 bytes is read",
         sgmlFile(lineOf("<DTPOSTED>20240105<TRNAMT>-1<FITID>A<MEMO>" + std::string(9999, 'm') +
                         " " + std::string(9999, 'm'))),
         true,
         [&](const OfxFileParser& p) { EXPECT_EQ(recordOf(only(p))->MEMO().size(), 19999u); }},
        {"a status code other than 0", sgmlFile("").replace(sgmlFile("").find("<CODE>0"), 7, "<CODE>2000"),
         false,
         [&](const OfxFileParser& p) { EXPECT_EQ(p.lastError()->stage, "status"); }},
    };
    // The cases share one file name, and each writes its file anew and reads it with its own
    // parser. The trace puts the case name on failures raised inside the check functions, which do
    // not know it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = parserOf(write("edge.ofx", c.file));
        EXPECT_EQ(parser->parse(), c.parses)
            << (parser->lastError() ? parser->lastError()->cause : "");
        c.check(*parser);
    }
}

// Files of every common shape a bank writes, each against ofxdump's reading of it: an XML
// declaration over leaf elements left open, two statements of two accounts, lines whose
// posting date cannot be read, a bank's refusal, a file of balances alone.
TEST_F(OfxParserTest, StatementsOfEveryCommonShape) {
    ASSERT_FALSE(fnd::testing::commandOutput("command -v ofxdump").empty())
        << "ofxdump is missing (scripts/setup)";
    struct Statement {
        std::string accountId;
        bool creditCard;
        double balance;
        size_t lines;
    };
    struct Fixture {
        const char* file;
        std::vector<Statement> statements;
        // Lines kept without a date.
        size_t undated;
        // The reason of a refusal; empty when the file reads.
        std::string refusal;
    };
    // The statements are listed in file order with the balance the parser should give. In
    // two-statements.ofx the bank's 3971 stays as written, and the card's 500 is the amount owed.
    // A fixture with a refusal text has no statements, since its parse must fail.
    const std::vector<Fixture> fixtures = {
        {"xml-open-leaves.ofx", {{"30004-00012345", false, 1826.60, 2}}, 0, ""},
        {"two-statements.ofx",
         {{"55501234", false, 3971, 3}, {"4111222233334444", true, 500, 3}},
         0,
         ""},
        {"undated-lines.ofx", {{"DATES-7", false, -60, 5}}, 4, ""},
        {"status-2000.ofx", {}, 0, "The bank answered 2000: General Server Error"},
        {"balances-only.ofx", {}, 0, "This file holds balances but no transactions."},
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        const auto path = kTestData / fixture.file;
        auto parser = parserOf(path);
        const OracleReading oracle = ofxdumpReading(path);
        // For a refused file the bank's or the parser's reason is compared word for word. That
        // ofxdump finds no line either shows that the refusal loses nothing.
        if (!fixture.refusal.empty()) {
            EXPECT_FALSE(parser->parse());
            ASSERT_TRUE(parser->lastError());
            EXPECT_EQ(parser->lastError()->cause, fixture.refusal);
            EXPECT_TRUE(oracle.lines.empty());
            continue;
        }
        ASSERT_TRUE(parser->parse()) << (parser->lastError() ? parser->lastError()->cause : "");
        // Both sizes are asserted before the loop, which uses one index for the parser's
        // statements, the expected ones and ofxdump's accounts.
        ASSERT_EQ(parser->statements().size(), fixture.statements.size());
        ASSERT_EQ(oracle.accounts.size(), fixture.statements.size());
        size_t lines = 0;
        for (size_t i = 0; i < fixture.statements.size(); ++i) {
            const auto& ours = parser->statements()[i];
            const auto& expected = fixture.statements[i];
            EXPECT_EQ(ours.accountId, expected.accountId);
            EXPECT_EQ(ours.accountId, oracle.accounts[i]);
            EXPECT_EQ(ours.creditCard, expected.creditCard);
            EXPECT_DOUBLE_EQ(ours.balance, expected.balance);
            // ofxdump gives the balance as written; a card's is what is owed here.
            EXPECT_DOUBLE_EQ(ours.balance, expected.creditCard ? -oracle.ledgerBalances[i]
                                                               : oracle.ledgerBalances[i]);
            EXPECT_EQ(ours.transactions.size(), expected.lines);
            for (const auto& line : ours.transactions) {
                // Each line has to carry the account id of its own statement. Taking the parser's
                // accountId() would give the lines of the first statement the id of the last.
                EXPECT_EQ(recordOf(line)->accountId(), expected.accountId);
            }
            lines += ours.transactions.size();
        }
        // The lines of the statements add up to those of the whole file, so no line is dropped or
        // counted in two statements.
        EXPECT_EQ(parser->transactions().size(), lines);
        size_t undated = 0;
        for (const auto& pair : parser->transactions()) {
            undated += pair->transaction()->date() ? 0 : 1;
        }
        EXPECT_EQ(undated, fixture.undated);
        // Line by line as ofxdump reads them; the day only where both read a date (ofxdump
        // dates an impossible day as the day it rolls over to, and a missing one 1970).
        auto ours = fieldsOf(*parser);
        auto theirs = oracle.lines;
        // Once a fixture holds an undated line, the days are cleared on both sides for the whole
        // file, and the comparison rests on the other fields. The count of undated lines above
        // covers the dates in that case.
        if (fixture.undated > 0) {
            for (auto* side : {&ours, &theirs}) {
                for (auto& line : *side) {
                    line.day.clear();
                }
            }
        }
        expectSameLines(ours, theirs, std::string(fixture.file) + " / ofxdump");
    }
}

// A bank statement followed by a card statement: the lines of both, the account and balance of
// the second; the card statement is known as one (its message set opens during the status
// search), so its balance is what is owed.
TEST_F(OfxParserTest, TwoStatementsOfOneFile) {
    auto parser = parserOf(kTestData / "bank-card.qfx");
    ASSERT_TRUE(parser->parse());
    EXPECT_EQ(parser->transactions().size(), 4u);
    EXPECT_EQ(parser->accountId(), "4111-CARD");
    EXPECT_DOUBLE_EQ(parser->availableBalanceSum(), 250);
    std::set<std::string> accounts;
    for (const auto& pair : parser->transactions()) {
        accounts.insert(recordOf(pair)->accountId());
    }
    // The parser's own account id is the second statement's, yet the lines of the first still name
    // CHK-9. Lines filed under the last account would leave one entry in this set.
    EXPECT_EQ(accounts, (std::set<std::string>{"CHK-9", "4111-CARD"}));
}

// Payee matching of new lines: a stored payee by name (letter case aside), else the text
// without dates, the amount and masked card numbers.
TEST_F(OfxParserTest, PayeesOfNewLines) {
    auto payees = provider->getLogic<PayeeLogic>();
    for (const char* name : {"Corner Market", "Book Shop"}) {
        auto payee = Payee::create();
        payee->setName(name);
        ASSERT_TRUE(payees->addObject(payee).ok());
    }
    struct Case {
        const char* name;
        double amount;
        const char* payee;
        const char* cleaned;  // the line's PAYEE afterwards
        const char* expected;  // the payee's name, "" for none
        bool stored;           // an existing payee
    };
    // With the amount -42.10 the text "BOOK SHOP 20240203 42.10" loses the date and the number,
    // and the rest finds the stored "Book Shop". "NEW SHOP 20240203" is shortened in the same way
    // but finds nobody, and because something was left out no payee is made of it. "Fresh Bakery"
    // holds nothing to leave out and becomes a new payee.
    const std::vector<Case> cases = {
        {"a stored payee, letter case aside", -5, "corner market", "corner market",
         "Corner Market", true},
        {"a date and the amount are left out", -42.10, "BOOK SHOP 20240203 42.10", "BOOK SHOP",
         "Book Shop", true},
        {"noise and no stored payee", -42.10, "NEW SHOP 20240203", "NEW SHOP", "", false},
        {"a masked card number", -1, "STREAM 123456++++++7890", "STREAM", "", false},
        {"no noise: a new payee", -1, "Fresh Bakery", "Fresh Bakery", "Fresh Bakery", false},
        {"an amount of 0 empties the text", 0, "Some Shop", "", "", false},
    };
    for (const auto& c : cases) {
        // The pair is built by hand and given straight to insertData. The parser's path names a
        // file that is not written, which works because parse() is not called. The signed amount
        // goes into both the line and the transaction, as from a read statement.
        auto pair = std::make_shared<OfxTransaction>();
        auto line = Ofx::create();
        line->setPAYEE(c.payee);
        line->setSum(c.amount);
        pair->setStatementLine(line);
        pair->transaction()->setSum(c.amount);
        OfxFileParser parser(folder / "none.ofx", provider);
        parser.insertData(pair);
        EXPECT_EQ(line->PAYEE(), c.cleaned) << c.name;
        auto payee = pair->transaction()->payee();
        EXPECT_EQ(payee ? payee->name() : "", c.expected) << c.name;
        if (payee) {
            // The name alone cannot tell a stored payee from a new one, since a new payee takes
            // its name from the text. Searching again by name and comparing primary keys does: for
            // "Fresh Bakery" nothing stored has the new payee's key.
            auto stored = payees->searchPayee(payee->name(), false);
            EXPECT_EQ(stored && stored->primaryKey() == payee->primaryKey(), c.stored) << c.name;
        }
    }
}

// A parse searches each payee text once; every line still gets what a line read alone gets:
// the same payee (its own record of it), the same cleaned text, no payee after noise.
TEST_F(OfxParserTest, LinesOfOnePayeeInOneParseGetWhatEachGetsAlone) {
    auto payees = provider->getLogic<PayeeLogic>();
    for (const char* name : {"Corner Market", "Book Shop"}) {
        auto payee = Payee::create();
        payee->setName(name);
        // The email marks a payee that came from the profile, because one made from a line's text
        // has none. The comparisons at the end of the test rely on it.
        payee->setEmail(std::string(name) + "@example.com");
        ASSERT_TRUE(payees->addObject(payee).ok());
    }
    struct Line {
        const char* payee;
        const char* amount;
    };
    // Texts repeat on purpose, so later lines meet a search already made. "Book Shop 20240203
    // 42.10" comes with two amounts: at -42.10 the number is the line's amount and is left out, at
    // -9.00 it is not. The outcome depends on the amount too, so an answer kept for the raw text
    // alone would be wrong for one of them.
    const std::vector<Line> statement = {
        {"corner market", "-5.00"},
        {"Book Shop 20240203 42.10", "-42.10"},
        {"CORNER MARKET", "-7.00"},
        {"Book Shop 20240203 42.10", "-9.00"},
        {"Fresh Bakery", "-3.00"},
        {"corner market", "-6.00"},
        {"Book Shop 20240203 42.10", "-42.10"},
        {"Fresh Bakery", "-4.00"},
        {"Book Shop", "-1.00"},
    };
    std::string body;
    for (size_t i = 0; i < statement.size(); ++i) {
        // Line i is dated i + 1 January, with a zero in front up to the 9th, so P0 falls on
        // 20240101 and P8 on 20240109. Rising dates keep the oldest-first order equal to the order
        // of `statement`, which the loop below indexes side by side.
        body += lineOf("<TRNTYPE>DEBIT<DTPOSTED>202401" + std::string(i < 9 ? "0" : "") +
                       std::to_string(i + 1) + "<TRNAMT>" + statement[i].amount + "<FITID>P" +
                       std::to_string(i) + "<NAME>" + statement[i].payee);
    }
    auto parser = parserOf(write("payees.ofx", sgmlFile(body)));
    ASSERT_TRUE(parser->parse());
    ASSERT_EQ(parser->transactions().size(), statement.size());
    // Holds the addresses of the payee objects seen so far. The parser keeps its pairs alive
    // through the loop, so an address cannot be used again by a later object.
    std::set<const Payee*> records;
    for (size_t i = 0; i < statement.size(); ++i) {
        SCOPED_TRACE(statement[i].payee + std::string(" ") + statement[i].amount);
        const auto& together = parser->transactions()[i];  // oldest first: file order here
        // The reference answer: the same text and amount prepared by a parser that runs no parse
        // and so has no kept searches to draw on.
        auto alone = std::make_shared<OfxTransaction>();
        auto line = Ofx::create();
        line->setPAYEE(statement[i].payee);
        alone->setStatementLine(line);
        alone->transaction()->setSum(std::stod(statement[i].amount));
        OfxFileParser single(folder / "none.ofx", provider);
        single.insertData(alone);
        EXPECT_EQ(recordOf(together)->PAYEE(), line->PAYEE());
        const auto expected = alone->transaction()->payee();
        const auto got = together->transaction()->payee();
        ASSERT_EQ(got != nullptr, expected != nullptr);
        if (!got) {
            continue;
        }
        EXPECT_EQ(got->name(), expected->name());
        EXPECT_EQ(got->email(), expected->email());
        // A stored payee, known by its email, must have the same key both times. A new one is
        // created separately for each line, so the two "Fresh Bakery" objects compared here must
        // have different keys.
        EXPECT_EQ(got->primaryKey() == expected->primaryKey(), expected->email() != "");
        // Two lines may mean the same payee but must not hold the same object, or a change made
        // through one line would show in the other.
        EXPECT_TRUE(records.insert(got.get()).second) << "a payee record shared between lines";
    }
}

// Plain lines (their own FITID, no credit line) are answered from the statement account's
// stored import ids, read once for the file: each answer must be the one a look-up of the
// line's short key gives, counted here by plain SQL. With more of the account's imports stored
// than the file could need, the lines are looked up one by one, with the same answers.
TEST_F(OfxParserTest, StoredImportsAreFoundAsALookUpOfEachLineFindsThem) {
    struct Stored {
        const char* importId;
        int importType;
        int transactionType;
        int deleted;
        int hidden;
    };
    const std::vector<Stored> stored = {
        {"ACC#F1#wallet", 1, 1, 0, 0},       // the same line
        {"ACC#F2#savings", 1, 1, 0, 0},      // imported into another account
        {"ACC#F10#wallet", 1, 1, 0, 0},      // "F1" begins its FITID
        {"ACC#a#b#wallet", 1, 1, 0, 0},      // a FITID holding "#"
        {"ACC#g1#wallet", 1, 1, 0, 0},       // another letter case
        {"ACC#R1#wallet#5D2F", 1, 1, 0, 0},  // a unique key
        {"ACC#D1#wallet", 1, 1, 1, 0},       // deleted
        {"ACC#H1#wallet", 1, 1, 0, 1},       // hidden
        {"ACC#C1#wallet", 2, 1, 0, 0},       // a CSV import
        {"ACC#T1#wallet", 1, 7, 0, 0},       // a type no statement line matches
        {"AC#X1#wallet", 1, 1, 0, 0},        // another statement account
        {"ACC2#Y1#wallet", 1, 1, 0, 0},      // another statement account
    };
    // Counts across all uses of `store`, the 400 rows added later included, so each row gets a
    // primary key of its own.
    int row = 0;
    auto store = [&](const std::string& importId, int importType, int type, int deleted,
                     int hidden) {
        // 1704456000 is noon UTC on 5 January 2024, and the sum is 5: the day and amount of the
        // lines in the file below. Lines such as F and N1 still have to come out as new, so an
        // equal day and amount must not be enough for a match.
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                       "`transactionType`, `cashFlowPrimaryKey`, `transactionClassType`, "
                       "`importId`, `importType`, `isDeleted`, `isHidden`) VALUES ('stored-" +
                       std::to_string(row++) + "', 5, 1704456000, " + std::to_string(type) +
                       ", 'wallet', 3, '" + importId + "', " + std::to_string(importType) + ", " +
                       std::to_string(deleted) + ", " + std::to_string(hidden) + ")"),
                  SQLITE_DONE);
    };
    for (const auto& s : stored) {
        store(s.importId, s.importType, s.transactionType, s.deleted, s.hidden);
    }
    // The FITIDs probe the edges of the key comparison. F begins F1 and F10 but has no import of
    // its own, G1 differs from the stored g1 in letter case, and a#b holds the separator itself.
    // F2 is stored under savings and counts all the same.
    const std::vector<std::pair<std::string, bool>> fitids = {
        {"F1", true},  {"F2", true},  {"F10", true}, {"a#b", true}, {"g1", true},
        {"R1", true},  {"F", false},  {"G1", false}, {"D1", false}, {"H1", false},
        {"C1", false}, {"T1", false}, {"X1", false}, {"Y1", false}, {"N1", false},
    };
    std::string body;
    for (size_t i = 0; i < fitids.size(); ++i) {
        body += lineOf("<TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-5.00<FITID>" + fitids[i].first +
                       "<NAME>Shop " + std::to_string(i));
    }
    const auto file = write("stored.ofx", sgmlFile(body, "",
                                                   "<BANKACCTFROM><ACCTID>ACC<ACCTTYPE>CHECKING"
                                                   "</BANKACCTFROM>"));
    auto expectAnswers = [&](const std::string& round) {
        SCOPED_TRACE(round);
        auto parser = parserOf(file);
        ASSERT_TRUE(parser->parse());
        ASSERT_EQ(parser->transactions().size(), fitids.size());
        // The lines share one date, so the test finds them by FITID instead of relying on their
        // order.
        std::map<std::string, std::shared_ptr<OfxTransaction>> byFitid;
        for (const auto& pair : parser->transactions()) {
            byFitid[recordOf(pair)->FITID()] = pair;
        }
        for (const auto& [fitid, imported] : fitids) {
            ASSERT_TRUE(byFitid.count(fitid)) << fitid;
            const auto& pair = byFitid[fitid];
            // The closing "#" is part of the short key: ACC#F1# does not match ACC#F10#wallet,
            // which the bare ACC#F1 would.
            const std::string shortKey = "ACC#" + fitid + "#";
            // Compares a prefix of the exact length of the short key. LIKE would not do here,
            // because SQLite's LIKE ignores the case of ASCII letters and G1 would then find g1.
            const int64_t found =
                count("SELECT COUNT(*) FROM `transactions` WHERE substr(`importId`, 1, " +
                      std::to_string(shortKey.size()) + ") = '" + shortKey +
                      "' AND `importType` = 1 AND `isDeleted` = 0 AND `isHidden` = 0 AND "
                      "`transactionType` NOT IN (7, 8)");
            // The parser is checked twice, against the SQL count and against the table above, so a
            // mistake in the query or in the table shows as a disagreement.
            EXPECT_EQ(pair->imported(), found > 0) << fitid;
            EXPECT_EQ(pair->imported(), imported) << fitid;
            if (pair->imported()) {
                // The stored transaction stands in the pair.
                EXPECT_EQ(pair->transaction()->importId().value_or("").rfind(shortKey, 0), 0u)
                    << fitid;
                EXPECT_EQ(pair->transaction()->primaryKey().rfind("stored-", 0), 0u) << fitid;
            } else {
                // A line found nowhere keeps its own key as the import id of its new transaction.
                EXPECT_EQ(pair->transaction()->importId(),
                          std::optional<std::string>(recordOf(pair)->lineKey()))
                    << fitid;
            }
        }
    };
    expectAnswers("the account's ids read once");
    // One transaction around the 400 inserts spares a commit for each row. They are Z1000 to Z1399
    // under the same statement account and match no line of the file, so the answers must stay as
    // they were.
    ASSERT_TRUE(provider->beginTransaction());
    for (int i = 0; i < 400; ++i) {
        store("ACC#Z" + std::to_string(1000 + i) + "#wallet", 1, 1, 0, 0);
    }
    ASSERT_TRUE(provider->commitTransaction());
    expectAnswers("more stored imports than the file could need");
}

// A parse beside another connection's open write reads what is committed, and holds no lock
// once it is done: the other connection's commit goes through while the parser still lives,
// and the next parse sees the committed import.
TEST_F(OfxParserTest, AParseBesideAnotherWriterLeavesItsCommitFree) {
    const auto path = provider->databasePath();
    ASSERT_TRUE(path);
    const auto file =
        write("beside.ofx", sgmlFile(lineOf("<TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-5.00"
                                            "<FITID>N1<NAME>Shop"),
                                     "", "<BANKACCTFROM><ACCTID>ACC</BANKACCTFROM>"));
    // An earlier import under the statement account, so the parse has stored ids to read.
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `date`, `transactionType`, "
                   "`importId`, `importType`) VALUES ('earlier', 1704456000, 1, "
                   "'ACC#E0#wallet', 1)"),
              SQLITE_DONE);
    // A plain SQLite connection of its own, which stands for another writer to the same database.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path->string().c_str(), &other), SQLITE_OK);
    // With no waiting time a lock conflict is reported at once, so a lock left behind by the
    // parser shows as a failed COMMIT and not as a wait.
    sqlite3_busy_timeout(other, 0);
    // BEGIN IMMEDIATE takes the write lock straight away. The inserted row belongs to the very
    // line the file holds, ACC and N1, but stays unseen by other connections until the COMMIT.
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO `transactions` (`primaryKey`, `date`, "
                           "`transactionType`, `importId`, `importType`) VALUES ('other-1', "
                           "1704456000, 1, 'ACC#N1#wallet', 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // This parser stays in scope over the COMMIT below. A read statement it had left open could
    // keep a shared lock and make that COMMIT answer busy, so its being alive is part of the test.
    auto during = parserOf(file);
    ASSERT_TRUE(during->parse());
    ASSERT_EQ(during->transactions().size(), 1u);
    EXPECT_FALSE(during->transactions()[0]->imported());
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // A new parser reads the stored ids afresh. The line now comes back with the other
    // connection's transaction, and no answer from before the commit is reused.
    auto after = parserOf(file);
    ASSERT_TRUE(after->parse());
    ASSERT_EQ(after->transactions().size(), 1u);
    EXPECT_TRUE(after->transactions()[0]->imported());
    EXPECT_EQ(after->transactions()[0]->transaction()->primaryKey(), "other-1");
}

}  // namespace
}  // namespace orv
