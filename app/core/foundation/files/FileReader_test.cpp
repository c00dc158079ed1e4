/*
 * Runs the line reader over small files in a temporary folder and compares lines, offsets and
 * lookup results with fixed expectations. Chunk sizes vary because they may change how often the
 * file is read but not what comes out. The UTF-16 tests check that line ends are matched on
 * character boundaries and that the byte order stated at the start reaches later lines. Others
 * cover trimming, searching, byte ranges and the bounded read for encoding detection.
 */
#include "app/core/foundation/files/FileReader.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/StringEncoding.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture for each test, so files of the same name in different tests do
// not meet.
class FileReaderTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = folder_.path() / name;
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before a reader measures the length. Binary mode keeps "\r\n" as written.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path write(const std::string& name, const fnd::Data& bytes) {
        return write(name, bytes.toString());
    }

    // Stops at the first none, which may also mean a line that did not decode; comparing the whole
    // list exposes such an early end.
    static std::vector<std::string> allLines(FileReader& reader) {
        std::vector<std::string> lines;
        while (auto line = reader.readLine()) {
            lines.push_back(*line);
        }
        return lines;
    }

    fnd::testing::TemporaryFolder folder_;
};

using Lines = std::vector<std::string>;

TEST_F(FileReaderTest, SplitsLinesKeepingDelimitersForEveryChunkSize) {
    struct Case {
        const char* what;
        std::string content;
        std::string delimiter;
        Lines expected;
    };
    // A delimiter at the very end closes its line and yields no empty line after it, whereas a
    // delimiter directly behind another forms a line of its own.
    const Case cases[] = {
        {"two lines", "a\nb", "\n", {"a\n", "b"}},
        {"empty file", "", "\n", {}},
        {"trailing delimiter", "a\n\nb\n", "\n", {"a\n", "\n", "b\n"}},
        {"cr lf", "ab\r\ncd\r\n", "\r\n", {"ab\r\n", "cd\r\n"}},
        {"lone cr stays in line", "x\r\r\ny", "\r\n", {"x\r\r\n", "y"}},
        // With small reads the delimiter falls across two of them.
        {"cr lf across reads", "abcde\r\nfghijk\r\n", "\r\n", {"abcde\r\n", "fghijk\r\n"}},
        {"multi-byte text",
         "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC",
         "\n",
         {"\xC3\xA9t\xC3\xA9\n", "\xE2\x82\xAC"}},
        {"no delimiter", "abc", ";", {"abc"}},
    };
    // The small sizes make lines grow over several reads; 4096 takes each file whole, so that the
    // reader must step back to just behind each delimiter.
    for (uint64_t chunk : {1u, 2u, 3u, 4096u}) {
        for (const auto& c : cases) {
            auto reader = FileReader::initWithFilePath(write("lines.txt", c.content));
            ASSERT_TRUE(reader);
            reader->setLineDelimiter(c.delimiter);
            reader->setChunkSize(chunk);
            EXPECT_EQ(allLines(*reader), c.expected) << c.what << ", chunk " << chunk;
            // Ending exactly at the file's size shows that bytes read ahead were neither skipped
            // nor counted twice.
            EXPECT_EQ(reader->currentOffset(), c.content.size()) << c.what;
            EXPECT_EQ(reader->totalFileLength(), c.content.size()) << c.what;
        }
    }
}

TEST_F(FileReaderTest, CannotOpenMissingFileOrFolder) {
    EXPECT_EQ(FileReader::initWithFilePath(folder_.path() / "missing.csv"), nullptr);
    // A folder can be opened read-only by the system call, so this case needs the reader's own
    // check.
    EXPECT_EQ(FileReader::initWithFilePath(folder_.path()), nullptr);
}

TEST_F(FileReaderTest, UndecodableLineEndsReading) {
    // The byte FF cannot occur in UTF-8, so the second line fails to decode although more text
    // follows.
    auto reader = FileReader::initWithFilePath(write("bad.txt", "ok\n\xFF\nmore\n"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->readLine(), "ok\n");
    EXPECT_EQ(reader->readLine(), std::nullopt);
}

// A header, a line whose characters hold the bytes 0A 00 at an odd offset,
// and the header text again as content; UTF-16 little-endian behind a mark.
fnd::Data utf16File() {
    // The mark and the 12 header characters fill 2 + 24 = 26 bytes. "A" takes 26 and 27, U+0A41 is
    // 41 0A at 28, and U+0100 is 00 01 at 30, so the false line end 0A 00 sits at 29.
    return *fnd::encodeString("Date;Amount\nA\u0A41\u0100\nbanana\nDate;Amount\n",
                              fnd::StringEncoding::UTF16LittleEndian, true);
}

TEST_F(FileReaderTest, FirstLineCarriesByteOrderToLaterLines) {
    const fs::path path = write("utf16.csv", utf16File());
    // The last line equals the header. Decoded behind the kept first line it holds that text
    // twice, and just one copy may be cut.
    const Lines expected = {"Date;Amount\n", "A\u0A41\u0100\n", "banana\n", "Date;Amount\n"};
    for (uint64_t chunk : {1u, 4096u}) {
        auto reader = FileReader::initWithFilePath(path);
        ASSERT_TRUE(reader);
        // This encoding names no byte order of its own, so the mark in the file has to decide it.
        reader->setEncoding(fnd::StringEncoding::Unicode);
        reader->setAppendFirstData(true);
        reader->setChunkSize(chunk);
        // The second line holds the bytes 0A 00 at an odd offset; only the
        // real line end splits it.
        EXPECT_EQ(allLines(*reader), expected) << chunk;
        ASSERT_TRUE(reader->firstData().has_value());
        // The kept bytes are the 2-byte mark plus 12 characters of 2 bytes each, 26 in all.
        EXPECT_EQ(reader->firstData()->length(), 2u + 2u * 12u);
        EXPECT_EQ(reader->firstData()->bytes()[0], 0xFF);
        EXPECT_EQ(reader->firstLine(), "Date;Amount\n");
    }
}

TEST_F(FileReaderTest, MarkedUnicodeFileReadsWithoutFirstData) {
    auto reader = FileReader::initWithFilePath(write("utf16.csv", utf16File()));
    ASSERT_TRUE(reader);
    reader->setEncoding(fnd::StringEncoding::Unicode);
    EXPECT_EQ(allLines(*reader),
              (Lines{"Date;Amount\n", "A\u0A41\u0100\n", "banana\n", "Date;Amount\n"}));
    // The leading bytes captured at opening are enough for the byte order, so nothing is kept
    // unless appendFirstData is set.
    EXPECT_FALSE(reader->firstData().has_value());
}

TEST_F(FileReaderTest, TrimmedLinesAndEnumerationStop) {
    // C2 A0 is a no-break space, which has to be trimmed along with the ASCII white space.
    auto reader = FileReader::initWithFilePath(write("trim.txt", "  a \r\n\tb\xC2\xA0\n\nc\n"));
    ASSERT_TRUE(reader);
    Lines seen;
    reader->enumerateLinesUsingBlock([&](const std::string& line, bool& stop) {
        seen.push_back(line);
        // Stops on the third line, the blank one, which shows that blank lines reach the block as
        // empty strings.
        stop = seen.size() == 3;
    });
    EXPECT_EQ(seen, (Lines{"a", "b", ""}));
    // Enumeration leaves the reader usable: the next read gives the line after the one that
    // stopped it.
    EXPECT_EQ(reader->readTrimmedLine(), "c");
    EXPECT_EQ(reader->readTrimmedLine(), std::nullopt);
}

TEST_F(FileReaderTest, ContainStringGivesIndexOfFirstTextFoundOnALine) {
    const std::string content = "header\n<BANKMSGSRSV1>\n<CREDITCARDMSGSRSV1>\n";
    struct Case {
        const char* what;
        std::vector<std::string> strings;
        int64_t expected;
        uint64_t offsetAfter;
    };
    // "header\n" takes 7 bytes and "<BANKMSGSRSV1>\n" 15, so a match on the second line leaves the
    // offset at 22. There index 1 wins because its line comes first, although index 0 would match
    // one line later.
    const Case cases[] = {
        {"empty list reads nothing", {}, FileReader::kNotFound, 0},
        {"first line with any text", {"<CREDITCARDMSGSRSV1>", "<BANKMSGSRSV1>"}, 1, 22},
        {"order within a line", {"MSGSRSV1", "<BANK"}, 0, 22},
        {"never found reads all", {"<INVSTMT>"}, FileReader::kNotFound, content.size()},
        {"empty text never matches", {""}, FileReader::kNotFound, content.size()},
    };
    for (const auto& c : cases) {
        auto reader = FileReader::initWithFilePath(write("ofx.txt", content));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->containString(c.strings), c.expected) << c.what;
        EXPECT_EQ(reader->currentOffset(), c.offsetAfter) << c.what;
    }
}

TEST_F(FileReaderTest, ValuesForStringsCollectsNonEmptyValues) {
    auto reader = FileReader::initWithFilePath(
        write("ofx.txt",
              "<CODE>0<SEVERITY>INFO\n<DTSTART>20240101\r\n<CODE>\n<NAME>Shop A<B\n"
              "<CODE>2000\n"));
    ASSERT_TRUE(reader);
    auto values = reader->valuesForStrings({"<CODE>", "<DTSTART>", "<NAME>", "<MISSING>"});
    // The bare "<CODE>" line adds no empty entry between "0" and "2000", and "<MISSING>" has no
    // key at all.
    EXPECT_EQ(values, (std::map<std::string, std::vector<std::string>>{
                          {"<CODE>", {"0", "2000"}},
                          {"<DTSTART>", {"20240101"}},
                          {"<NAME>", {"Shop A"}},
                      }));
    EXPECT_EQ(reader->readLine(), std::nullopt);
}

TEST(RangeOfDataTest, FindsFirstCompleteOccurrence) {
    struct Case {
        const char* what;
        std::string data;
        std::string sequence;
        uint64_t location;
    };
    // In "ab\r\r\n" the CR at 2 is followed by another CR, so the match starts at 3. A CR at the
    // end of the data is only half the sequence and does not count.
    const Case cases[] = {
        {"cr lf after lone cr", "ab\r\r\n", "\r\n", 3},
        {"ends in cr", "ab\r", "\r\n", fnd::Range::kNotFound},
        {"at start", "\r\nx\r\n", "\r\n", 0},
        {"longer than data", "a", "abc", fnd::Range::kNotFound},
        {"empty sequence", "abc", "", fnd::Range::kNotFound},
    };
    for (const auto& c : cases) {
        fnd::Range range =
            rangeOfData_FR(fnd::Data::fromString(c.data), fnd::Data::fromString(c.sequence));
        EXPECT_EQ(range.location, c.location) << c.what;
        // The length is checked for the not-found cases too, since it does not depend on a match.
        EXPECT_EQ(range.length, c.sequence.size()) << c.what;
    }
}

TEST_F(FileReaderTest, ReadDataToDetectEncodingTakesAtMostFourMebibytes) {
    EXPECT_EQ(FileReader::readDataToDetectEncoding(write("small.csv", "0123456789")),
              fnd::Data::fromString("0123456789"));
    // Ten bytes over the limit, so an unbounded read would show in the length.
    const std::string big(FileReader::kDetectEncodingLength + 10, 'x');
    auto data = FileReader::readDataToDetectEncoding(write("big.csv", big));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->length(), FileReader::kDetectEncodingLength);
    EXPECT_EQ(FileReader::readDataToDetectEncoding(folder_.path() / "missing.csv"), std::nullopt);
}

}  // namespace
}  // namespace orv
