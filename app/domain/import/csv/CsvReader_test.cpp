// Reading CSV files: the quoting table (the same table Python's csv module is checked against),
// encodings with and without byte-order marks, line ends, and the files that are refused.

#include "app/domain/import/csv/CsvReader.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/StringEncoding.h"
#include "platform/foundation/testing/TestSandbox.h"

// The test program counts the bytes its objects hold (everything made with new: strings,
// vectors), so that a test can tell what a reader held at most.
namespace csv_heap {

// Bytes are counted as malloc_usable_size reports them, which can be more than was asked for.
// Adding and subtracting use the same measure, so a block that is freed takes off exactly what it
// put on.
std::atomic<size_t> inUse{0};
// Raised by allocate and never lowered by release; only a new HeapPeak sets it back.
std::atomic<size_t> peak{0};

// Backs all the new operators below. The plain forms pass alignment 0 and so take the malloc
// branch. aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up:
// 100 bytes at alignment 64 give (100 + 63) / 64 * 64 = 128. A size of 0 is raised to 1, because
// malloc(0) may return null and that would be taken for a lack of memory.
void* allocate(size_t size, size_t alignment) {
    void* bytes = alignment > alignof(std::max_align_t)
                      ? std::aligned_alloc(alignment, (std::max<size_t>(size, 1) + alignment - 1) /
                                                          alignment * alignment)
                      : std::malloc(std::max<size_t>(size, 1));
    // The throwing forms of new must not return null; the nothrow forms catch this exception and
    // turn it into null.
    if (!bytes) {
        throw std::bad_alloc();
    }
    // fetch_add returns the total before the addition, so the block's size is added once more to
    // get the total that includes it.
    const size_t now = inUse.fetch_add(malloc_usable_size(bytes)) + malloc_usable_size(bytes);
    size_t seen = peak.load();
    // Raises the peak without a lock. A failed exchange loads the current peak into seen, so the
    // loop ends either when this total is stored or when another thread has stored one at least as
    // high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return bytes;
}

// Serves all the delete operators, since free takes blocks from malloc and from aligned_alloc
// alike. Deleting null is allowed and must leave the count alone.
void release(void* bytes) noexcept {
    if (bytes) {
        // The size has to be read before free, after which the block may no longer be asked about.
        inUse.fetch_sub(malloc_usable_size(bytes));
        std::free(bytes);
    }
}

}  // namespace csv_heap

// These replacements hold for the whole test program. New and delete have to be replaced together:
// a block from one allocator released by another would break the count or the heap.
void* operator new(size_t size) { return csv_heap::allocate(size, 0); }
void* operator new[](size_t size) { return csv_heap::allocate(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) {
    return csv_heap::allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return csv_heap::allocate(size, static_cast<size_t>(alignment));
}
// A nothrow new reports failure by null, and an exception leaving a noexcept function would end
// the program.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return csv_heap::allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return csv_heap::allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* bytes) noexcept { csv_heap::release(bytes); }
void operator delete[](void* bytes) noexcept { csv_heap::release(bytes); }
// The size passed by the compiler is ignored, because the count works with the usable size read
// from the block itself.
void operator delete(void* bytes, size_t) noexcept { csv_heap::release(bytes); }
void operator delete[](void* bytes, size_t) noexcept { csv_heap::release(bytes); }
void operator delete(void* bytes, std::align_val_t) noexcept { csv_heap::release(bytes); }
void operator delete[](void* bytes, std::align_val_t) noexcept { csv_heap::release(bytes); }
void operator delete(void* bytes, size_t, std::align_val_t) noexcept { csv_heap::release(bytes); }
void operator delete[](void* bytes, size_t, std::align_val_t) noexcept {
    csv_heap::release(bytes);
}

namespace orv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The most the objects of the program held since it was made.
class HeapPeak {
public:
    // Starts the peak at what is in use now, so the value read later includes what was already
    // held and a test has to take that off. The counter is shared: a second HeapPeak resets what
    // the first one is watching.
    HeapPeak() { csv_heap::peak.store(csv_heap::inUse.load()); }
    size_t peak() const { return csv_heap::peak.load(); }
};

// Splits the records into plain nested vectors, so that one comparison covers all rows and fields
// of a result.
Rows fieldsOf(const CsvReader::Result& result) {
    Rows rows;
    for (const auto& record : result.records) {
        rows.push_back(record.fields());
    }
    return rows;
}

class CsvReaderTest : public fnd::testing::SandboxTest {
protected:
    // Binary mode keeps line ends and NUL bytes as given. The stream is a temporary that closes at
    // the end of its statement, so the file is complete before the path is returned. Writing to
    // the same name again replaces the file.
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
    // An empty table would let the loop below pass without checking a single case.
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
    // The blanks at both ends are gone, and the break inside the quotes, together with the blanks
    // around it, has become one space.
    EXPECT_EQ(result.records[0].rawText, "a,\"one two\",c");
    EXPECT_EQ(result.records[0].line, 1u);
    EXPECT_EQ(result.records[1].line, 3u);
    // A line starting with /n" loses the /n; then it is wrapped whole in quotes.
    EXPECT_EQ(result.records[2].fields(), (std::vector<std::string>{"q", "r"}));
    // The prefix stays when nothing follows its quote; with text after it, as in the next check,
    // the outer blanks and the /n go and the quote stays.
    EXPECT_EQ(CsvReader::prepareLine("/n\""), "/n\"");
    EXPECT_EQ(CsvReader::prepareLine(" /n\"ab\" "), "\"ab\"");
}

TEST_F(CsvReaderTest, SeparatorIsTheMostFrequentOverTheWholeFile) {
    struct Case {
        const char* text;
        const char* separator;
    };
    const Case cases[] = {
        {"a;b;c\n1,2;3;4\n", ";"},
        {"a,b\tc\n", ","},        // a tie goes to the comma
        {"a;b\tc\td\n", "\t"},
        {"\"x;y;z\",1\n", ";"},   // quoted parts count
        {"plain\n", ","},
    };
    // In the first case the semicolon wins by 4 to 1 over both lines, and in the quoted case by 2
    // to 1, although both its semicolons are inside quotes. Text without a separator falls back to
    // the comma.
    for (const auto& c : cases) {
        EXPECT_EQ(CsvReader::detectSeparator(c.text), c.separator) << c.text;
    }
}

// The same two-row table in every encoding, with and without a mark.
TEST_F(CsvReaderTest, EncodingsWithAndWithoutByteOrderMarks) {
    // The comma inside the quoted note occurs once against three semicolons, so the semicolon is
    // still detected and the comma stays part of the value.
    const std::string text = "Name;Note\r\nCafé;\"Über, größer\"\r\nJosé;naïve\r\n";
    const Rows expected = {{"Name", "Note"}, {"Café", "Über, größer"}, {"José", "naïve"}};
    struct Case {
        const char* name;
        uint64_t encoding;
        bool mark;
        // The encodings accepted as the answer. The accented letters of the text have the same
        // bytes in Windows-1252 and ISO-8859-1, so nothing in the file tells these two apart and
        // either one passes.
        std::vector<uint64_t> detected;
    };
    using E = uint64_t;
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
        // The length is passed along because UTF-16 text holds zero bytes, at which a string built
        // from the pointer alone would end.
        const std::string raw(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
        const auto result = CsvReader::readFile(write("enc.csv", raw));
        // The message is built only when the check fails, so failure is not touched for a result
        // that is ok.
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.failure->reason;
        EXPECT_EQ(fieldsOf(result), expected) << c.name;
        EXPECT_NE(std::find(c.detected.begin(), c.detected.end(), result.encoding),
                  c.detected.end())
            << c.name << " read as " << result.encoding;
        // The mark is no part of the text.
        EXPECT_EQ(result.records[0].rawText, "Name;Note") << c.name;
    }
}

// Each line, the last one too, ends with the mark under test, so the record count also shows that
// the final line end adds no empty record.
TEST_F(CsvReaderTest, LineEndsOfFourAndEightLines) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        for (int lines : {4, 8}) {
            std::string text;
            for (int i = 0; i < lines; ++i) {
                // The day is a single digit after the fixed 0, which holds up to 9 lines; the
                // longest text here has 8.
                text += "2024-01-0" + std::to_string(i + 1) + ",row " + std::to_string(i) + "," +
                        std::to_string(i * 10) + end;
            }
            const auto result = CsvReader::readFile(write("ends.csv", text));
            ASSERT_TRUE(result.ok());
            ASSERT_EQ(result.records.size(), static_cast<size_t>(lines));
            EXPECT_EQ(result.records.back().fields()[1], "row " + std::to_string(lines - 1));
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
    // The line expected for an open quote is the one where it opens, not the end of the file. Byte
    // strings with NULs carry their length (18 and 12), or they would be cut at the first one. The
    // UTF-16 case holds a low surrogate on its own; in the last case 0xC3 needs a continuation
    // byte and 0x28 is none. The mark matters there, since unmarked text that is not UTF-8 may be
    // read as Windows-1252.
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
        // Rows read before the fault are not handed out either, so a caller cannot import half a
        // file.
        EXPECT_TRUE(result.records.empty()) << c.name;
    }
}

TEST_F(CsvReaderTest, FilesAbove64MiBAreRefusedUnread) {
    const auto path = write("big.csv", "a,b\n");
    // Growing the file fills it with zero bytes up to one byte above the limit. The reason must
    // then name the size, not a NUL character.
    std::filesystem::resize_file(path, CsvReader::kMaxFileBytes + 1);
    const auto result = CsvReader::readFile(path);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.failure->reason.find("64 MiB"), std::string::npos);
    // A path below a regular file cannot be opened; that has to come back as a failed result as
    // well.
    EXPECT_FALSE(CsvReader::readFile(write("gone.csv", "") / "missing").ok());
}

// A long line stays whole however many values it holds; one value is read up to the longest a
// statement takes (a cell of megabytes would cost gigabytes to build the table from) and a
// longer one refuses the file, saying where.
TEST_F(CsvReaderTest, LongLinesStayWholeAndAValueIsBounded) {
    std::string wide;
    // Builds one line of 40 values of 5000 letters, about 200 KB. Each value is below the bound,
    // so only the length of the line is put to the test.
    for (int i = 0; i < 40; ++i) {
        wide.append(5000, static_cast<char>('a' + i % 26));
        wide += ',';
    }
    // Exactly the longest value allowed, which must still be read; the first refused case below
    // adds one byte to it.
    const std::string longest(CsvReader::kMaxValueBytes, 'x');
    auto result = CsvReader::readText("a," + longest + ",c\n" + wide + "\n1,2,3\n");
    ASSERT_TRUE(result.ok()) << result.failure->reason;
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(result.records[0].fields()[1].size(), longest.size());
    // The comma after the last value does not add a 41st field.
    EXPECT_EQ(result.records[1].fields().size(), 40u);

    struct Case {
        const char* name;
        std::string text;
        size_t line;
    };
    const std::vector<Case> cases = {
        {"plain", "a,b\n1," + longest + "x,3\n", 2},
        {"quoted, with line breaks", "a,b\n\n1,\"" + std::string(6000, 'q') + "\n" +
                                         std::string(6000, 'r') + "\",3\n",
         4},
        {"alone on its line", std::string(20 << 20, 'z'), 1},
    };
    for (const auto& c : cases) {
        result = CsvReader::readText(c.text);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.failure->line, c.line) << c.name << ": " << result.failure->reason;
        EXPECT_NE(result.failure->reason.find("longer than 9999 bytes"), std::string::npos)
            << c.name << ": " << result.failure->reason;
        EXPECT_TRUE(result.records.empty()) << c.name;
    }
}

// The file is read in parts: what the reader holds at most stays within a few times the file's
// size, for a file of many short rows (whose records would each cost more than their text
// held one by one) and in an encoding that is decoded (UTF-16).
TEST_F(CsvReaderTest, ReadingAFileHoldsAFewTimesItsSize) {
    std::string rows;
    rows.reserve(12 << 20);
    // A row takes about 26 bytes, so 12 MiB hold more than 400000 of them.
    for (int i = 0; rows.size() < (12u << 20); ++i) {
        rows += "2024-01-" + std::to_string(10 + i % 20) + ",Shop " + std::to_string(i % 97) +
                "," + std::to_string(i % 1000) + ".25\n";
    }
    const auto utf8 = write("rows.csv", rows);
    // Half of the text is enough here: ASCII doubles in UTF-16, so this file too comes to about 12
    // MiB. The cut may fall inside a row, which only shortens the last record.
    const auto utf16Bytes = fnd::encodeString(rows.substr(0, 6 << 20), fnd::StringEncoding::UTF16LittleEndian, true);
    ASSERT_TRUE(utf16Bytes);
    const auto utf16 = write("rows16.csv", std::string(reinterpret_cast<const char*>(utf16Bytes->bytes()),
                                                      utf16Bytes->length()));
    rows = std::string();
    for (const auto& path : {utf8, utf16}) {
        SCOPED_TRACE(path.filename().string());
        const size_t size = std::filesystem::file_size(path);
        // The test itself still holds memory, such as the encoded bytes; this is taken off the
        // peak further down.
        const size_t before = csv_heap::inUse.load();
        size_t peak = 0;
        {
            // Has to exist before the reading starts. The result lives in the same block, so its
            // records count towards the peak along with the working buffers.
            HeapPeak watch;
            const auto result = CsvReader::readFile(path);
            ASSERT_TRUE(result.ok());
            EXPECT_GT(result.records.size(), 100000u);
            peak = watch.peak();
        }
        // The inner min keeps the unsigned subtraction from wrapping if the peak were below the
        // starting value. For a file of 12 MiB the reader may hold just under 48 MiB on top of
        // what was there before.
        EXPECT_LT(peak - std::min(peak, before), 4 * size)
            << "peak " << peak << " over " << before << " for a file of " << size;
    }
}

}  // namespace
}  // namespace orv
