// Reading CSV files: the quoting table (the same table Python's csv module is checked against),
// encodings with and without byte-order marks, line ends, and the files that are refused.

#include "app/import/csv/CsvReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/StringEncoding.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reduces a result to bare fields so a whole table can be compared in one EXPECT_EQ. Raw text and
// line numbers are dropped here, so tests that care about them look at the records directly.
Rows fieldsOf(const CsvReader::Result& result) {
    Rows rows;
    for (const auto& record : result.records) {
        rows.push_back(record.fields);
    }
    return rows;
}

class CsvReaderTest : public fnd::testing::SandboxTest {
protected:
    // Binary mode keeps "\r\n" and zero bytes exactly as given on every platform. The stream is a
    // temporary, so the file is flushed and closed before the path is returned and a reader sees
    // all of it. Writing the same name again replaces the old content, which lets the loops below
    // reuse one name.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(CsvReaderTest, QuotingTableAgreesWithPythonCsv) {
    std::ifstream in(std::string(ORVANE_CSV_TESTDATA) + "/quoting-table.json");
    ASSERT_TRUE(in);
    const auto table = nlohmann::json::parse(in);
    // Guards the loop: an empty or cut-down table would otherwise pass without checking anything.
    ASSERT_GE(table.size(), 10u);
    for (const auto& c : table) {
        const auto result = CsvReader::readText(c["text"].get<std::string>());
        ASSERT_TRUE(result.ok()) << c["name"];
        EXPECT_EQ(fieldsOf(result), c["rows"].get<Rows>()) << c["name"];
    }
}

TEST_F(CsvReaderTest, RecordsKeepTheirRawTextAndFirstLine) {
    const auto result =
        CsvReader::readText("  a,\"one  \r\n   two\",c  \n\"/n\"x\",y\n/n\"q,r\"\n12\n");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.records.size(), 4u);
    EXPECT_EQ(result.records[0].rawText, "a,\"one two\",c");
    EXPECT_EQ(result.records[0].line, 1u);
    EXPECT_EQ(result.records[1].line, 3u);
    // A line starting with /n" loses the /n; then it is wrapped whole in quotes.
    EXPECT_EQ(result.records[2].fields, (std::vector<std::string>{"q", "r"}));
    // Three characters are below the minimum of four, so the text stays as it is.
    EXPECT_EQ(CsvReader::prepareLine("/n\""), "/n\"");
    // The outer blanks go first, which brings "/n" to the start, where it can be recognised and
    // dropped.
    EXPECT_EQ(CsvReader::prepareLine(" /n\"ab\" "), "\"ab\"");
}

TEST_F(CsvReaderTest, SeparatorIsTheMostFrequentOverTheWholeFile) {
    struct Case {
        const char* text;
        const char* separator;
    };
    // In the first case ";" occurs four times and "," once. In the quoted case the two ";" inside
    // the quotes outvote the one "," outside, although that comma is the only separator a
    // quote-aware count would find.
    const Case cases[] = {
        {"a;b;c\n1,2;3;4\n", ";"},
        {"a,b\tc\n", ","},        // a tie goes to the comma
        {"a;b\tc\td\n", "\t"},
        {"\"x;y;z\",1\n", ";"},   // quoted parts count
        {"plain\n", ","},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvReader::detectSeparator(c.text), c.separator) << c.text;
    }
}

// The same two-row table in every encoding, with and without a mark.
TEST_F(CsvReaderTest, EncodingsWithAndWithoutByteOrderMarks) {
    // Each accented letter here exists in all the encodings below. The three ";" outnumber the one
    // ",", so the comma inside the quotes must survive as part of its field.
    const std::string text = "Name;Note\r\nCafé;\"Über, größer\"\r\nJosé;naïve\r\n";
    const Rows expected = {{"Name", "Note"}, {"Café", "Über, größer"}, {"José", "naïve"}};
    struct Case {
        const char* name;
        uint64_t encoding;
        bool mark;
        std::vector<uint64_t> detected;
    };
    using E = uint64_t;
    // For these letters Windows-1252 and ISO-8859-1 produce identical bytes (é is 0xE9 in both),
    // so the two cannot be told apart and either answer is accepted. The other encodings must be
    // detected exactly.
    const Case cases[] = {
        {"UTF-8", fnd::StringEncoding::UTF8, false, {fnd::StringEncoding::UTF8}},
        {"UTF-8 with mark", fnd::StringEncoding::UTF8, true, {fnd::StringEncoding::UTF8}},
        {"UTF-16LE", fnd::StringEncoding::UTF16LittleEndian, false,
         {fnd::StringEncoding::UTF16LittleEndian}},
        {"UTF-16LE with mark", fnd::StringEncoding::UTF16LittleEndian, true,
         {fnd::StringEncoding::UTF16LittleEndian}},
        {"UTF-16BE", fnd::StringEncoding::UTF16BigEndian, false,
         {fnd::StringEncoding::UTF16BigEndian}},
        {"UTF-16BE with mark", fnd::StringEncoding::UTF16BigEndian, true,
         {fnd::StringEncoding::UTF16BigEndian}},
        {"Windows-1252", fnd::StringEncoding::WindowsCP1252, false,
         {E(fnd::StringEncoding::WindowsCP1252), E(fnd::StringEncoding::ISOLatin1)}},
        {"ISO-8859-1", fnd::StringEncoding::ISOLatin1, false,
         {E(fnd::StringEncoding::WindowsCP1252), E(fnd::StringEncoding::ISOLatin1)}},
    };
    for (const auto& c : cases) {
        auto bytes = fnd::encodeString(text, c.encoding, c.mark);
        ASSERT_TRUE(bytes) << c.name;
        // The length is passed explicitly because UTF-16 text contains zero bytes, at which a
        // plain C string would end.
        const std::string raw(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
        const auto result = CsvReader::readFile(write("enc.csv", raw));
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.failure->reason;
        EXPECT_EQ(fieldsOf(result), expected) << c.name;
        EXPECT_NE(std::find(c.detected.begin(), c.detected.end(), result.encoding),
                  c.detected.end())
            << c.name << " read as " << result.encoding;
        // The mark is no part of the text.
        EXPECT_EQ(result.records[0].rawText, "Name;Note") << c.name;
    }
}

TEST_F(CsvReaderTest, LineEndsOfFourAndEightLines) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        for (int lines : {4, 8}) {
            std::string text;
            for (int i = 0; i < lines; ++i) {
                // The "0" before the day number gives valid two-digit days only while i + 1 stays
                // below 10, which holds for up to 8 lines.
                text += "2024-01-0" + std::to_string(i + 1) + ",row " + std::to_string(i) + "," +
                        std::to_string(i * 10) + end;
            }
            const auto result = CsvReader::readFile(write("ends.csv", text));
            ASSERT_TRUE(result.ok());
            // The text ends with a line end, and that must not add an empty record.
            ASSERT_EQ(result.records.size(), static_cast<size_t>(lines));
            EXPECT_EQ(result.records.back().fields[1], "row " + std::to_string(lines - 1));
            EXPECT_EQ(result.records.back().line, static_cast<size_t>(lines));
        }
    }
}

TEST_F(CsvReaderTest, RefusedFilesSayWhyAndWhere) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t line;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"quote left open", "a,b\nc,\"open\nd,e\n", 2, "not closed"},
        {"invalid UTF-16", std::string("\xFF\xFE" "a\0,\0b\0\n\0c\0,\0\x00\xDC\n\0", 18), 2,
         "not valid UTF-16LE"},
        {"NUL character", std::string("a,b\nc,d\n\0,e\n", 12), 3, "NUL"},
        {"invalid UTF-8 after a mark", "\xEF\xBB\xBF" "a,b\nc,\xC3\x28\n", 2, "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        const auto result = CsvReader::readFile(write("bad.csv", c.bytes));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.failure->line, c.line) << c.name << ": " << result.failure->reason;
        EXPECT_NE(result.failure->reason.find(c.reasonPart), std::string::npos)
            << c.name << ": " << result.failure->reason;
        // Good records before the bad line are not handed out either; a refused file yields
        // nothing.
        EXPECT_TRUE(result.records.empty()) << c.name;
    }
}

TEST_F(CsvReaderTest, FilesAbove64MiBAreRefusedUnread) {
    const auto path = write("big.csv", "a,b\n");
    // Grows the file to one byte over the limit without writing the content here. The added bytes
    // read as zeros, so the check for "64 MiB" in the reason matters: a NUL refusal would not
    // satisfy it.
    std::filesystem::resize_file(path, CsvReader::kMaxFileBytes + 1);
    const auto result = CsvReader::readFile(path);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.failure->reason.find("64 MiB"), std::string::npos);
    // The path lies beneath a regular file, so it cannot be opened; this must come back as a
    // failure.
    EXPECT_FALSE(CsvReader::readFile(write("gone.csv", "") / "missing").ok());
}

TEST_F(CsvReaderTest, LongLinesStayWhole) {
    // A field of 100,000 characters must come back at full length, and the second record must
    // still start in the right place.
    std::string memo(100000, 'x');
    const auto result = CsvReader::readText("a," + memo + ",c\n1,2,3\n");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[0].fields[1].size(), memo.size());
}

}  // namespace
}  // namespace orv
