#include "app/domain/backup/OVBackupFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "platform/foundation/FileManager.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::writeBytes;

struct Written {
    std::string path;
    std::string data;
};

fnd::Data dataOf(const std::string& text) {
    return fnd::Data(text.data(), text.size());
}

// The most memory the process has held so far.
long peakResidentKilobytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string textOf(const fnd::Data& data) {
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

// What the independent reader lists: "<offset> <length> <md5> <path>" lines, or "invalid".
// `files` is one quoted path, or several ready for the shell.
std::string pythonListing(const std::string& files) {
    const std::string command = std::string("python3 '") + ORVANE_BACKUP_READER + "' " + files;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    if (pipe) {
        pclose(pipe);
    }
    return output;
}

std::string ourListing(OVBackupFile& file, const fs::path& scratch) {
    std::string output;
    for (const OVBackupFileEntry& entry : file.entries()) {
        EXPECT_TRUE(file.restoreDataOfEntry(entry, scratch));
        output += std::to_string(entry.offset()) + " " + std::to_string(entry.length()) + " " +
                  HashFunctions::fileMD5(scratch) + " " + entry.path() + "\n";
    }
    return output;
}

class OVBackupFileTest : public fnd::testing::SandboxTest {
protected:
    fs::path file(const std::string& name) const { return root() / name; }
};

TEST_F(OVBackupFileTest, WhatIsWrittenIsListedAndReadBackInOrder) {
    // Headers that straddle the 10,240-byte read boundary: the longest path a reader takes,
    // begun 8,000 bytes in, and data that ends a few bytes before it; an empty path, a repeated
    // path and an empty entry.
    const std::vector<Written> written = {
        {"info.plist", std::string(8000, 'i')},
        {std::string(OVBackupFile::kMaximumPathBytes, 'p'), "long path"},
        {"/.KEY/database.sql", std::string(OVBackupFile::kHeaderReadSize - 40, 'd')},
        {"", "no path"},
        {"/.KEY/ObjectsData/a.jpg", ""},
        {"/.KEY/ObjectsData/a.jpg", "same path again"},
        {"/.KEY/Ünïcødé 名前", std::string("\0\n\r\xff", 4)},
    };
    const fs::path url = file("round.back");
    {
        fnd::Error error;
        auto writer = OVBackupFile::backupFileForWritingToURL(url, &error);
        ASSERT_NE(writer, nullptr) << error.localizedDescription();
        for (const Written& entry : written) {
            ASSERT_TRUE(writer->writeEntryWithData(dataOf(entry.data), entry.path, &error));
        }
        writeBytes(root() / "source.bin", std::string(3 * 4096 + 7, 's'));
        ASSERT_TRUE(
            writer->writeEntryWithContentsOfURL(root() / "source.bin", "/.KEY/s.bin", &error));
        writer->closeFile();
    }
    fnd::Error error;
    auto reader = OVBackupFile::backupFileForReadingFromURL(url, &error);
    ASSERT_NE(reader, nullptr) << error.localizedDescription();
    ASSERT_EQ(reader->entries().size(), written.size() + 1);
    for (size_t i = 0; i < written.size(); ++i) {
        const OVBackupFileEntry& entry = reader->entries()[i];
        EXPECT_EQ(entry.path(), written[i].path) << i;
        EXPECT_EQ(entry.length(), written[i].data.size()) << i;
        const auto data = reader->readDataOfEntry(entry);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(textOf(*data), written[i].data) << i;
    }
    // Reads in any order, and into files (an existing file is replaced).
    writeBytes(root() / "out" / "s.bin", std::string(50000, 'x'));
    ASSERT_TRUE(reader->restoreDataOfEntry(reader->entries().back(), root() / "out" / "s.bin"));
    EXPECT_EQ(readBytes(root() / "out" / "s.bin"), std::string(3 * 4096 + 7, 's'));
    ASSERT_TRUE(reader->restoreDataOfEntry(reader->entries()[2], root() / "new" / "dir" / "d"));
    EXPECT_EQ(readBytes(root() / "new" / "dir" / "d"), written[2].data);
    // The independent reader sees the same offsets, lengths, bytes and paths.
    EXPECT_EQ(pythonListing("'" + url.string() + "'"), ourListing(*reader, root() / "scratch"));
}

// The reader keeps its first read of the file and serves entries lying within it from there:
// an entry ending inside it, at its last byte, one past it, and one starting past it read back
// whole, as does the entry after each.
TEST_F(OVBackupFileTest, EntriesInAndAcrossTheFirstReadReadBackWhole) {
    const size_t head = OVBackupFile::kHeaderReadSize;
    // "info.plist\n<length>\n" before the data: 11 + digits + 1 bytes.
    const auto dataEndingAt = [](size_t end) {
        const size_t digits = std::to_string(end).size();
        size_t length = end - 12 - digits;
        if (std::to_string(length).size() != digits) {
            length = end - 12 - std::to_string(length).size();
        }
        return length;
    };
    const struct {
        const char* name;
        size_t length;
    } cases[] = {
        {"empty", 0},
        {"small", 300},
        {"ends one byte inside", dataEndingAt(head - 1)},
        {"ends at the last byte", dataEndingAt(head)},
        {"ends one byte past", dataEndingAt(head + 1)},
        {"longer than the read", 3 * head},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data(c.length, '\0');
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>('a' + i % 26);
        }
        const fs::path url = file("head.back");
        {
            auto writer = OVBackupFile::backupFileForWritingToURL(url);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(writer->writeEntryWithData(dataOf(data), "info.plist"));
            ASSERT_TRUE(writer->writeEntryWithData(dataOf("after"), "/.KEY/next"));
            writer->closeFile();
        }
        auto reader = OVBackupFile::backupFileForReadingFromURL(url);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->entries().size(), 2u);
        EXPECT_EQ(reader->fileSize(), fs::file_size(url));
        const auto first = reader->readDataOfEntry(reader->entries()[0]);
        const auto second = reader->readDataOfEntry(reader->entries()[1]);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(textOf(*first), data);
        EXPECT_EQ(textOf(*second), "after");
        // Again, after the file was read past the head.
        EXPECT_EQ(textOf(*reader->readDataOfEntry(reader->entries()[0])), data);
        EXPECT_EQ(pythonListing("'" + url.string() + "'"), ourListing(*reader, root() / "scratch"));
    }
}

TEST_F(OVBackupFileTest, EmptyContainerAndEmptyEntry) {
    writeBytes(file("empty.back"), "");
    auto empty = OVBackupFile::backupFileForReadingFromURL(file("empty.back"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->entries().empty());

    writeBytes(file("zero.back"), "x\n0\n");
    auto zero = OVBackupFile::backupFileForReadingFromURL(file("zero.back"));
    ASSERT_NE(zero, nullptr);
    ASSERT_EQ(zero->entries().size(), 1u);
    EXPECT_EQ(zero->entries()[0].offset(), 4u);
    EXPECT_EQ(zero->entries()[0].length(), 0u);
}

TEST_F(OVBackupFileTest, MalformedContainersAreRefused) {
    const std::string header = "/.KEY/database.sql\n5\nabcde";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut in data", "a\n10\nabc"},
        {"cut in the path", header + "/.KEY/Sett"},
        {"cut in the length", header + "b\n1"},
        {"no second delimiter", header + "b\n3"},
        {"letters in length", "a\n12a\n" + std::string(12, 'x')},
        {"negative length", "a\n-5\nxxxxx"},
        {"grouped length", "a\n1,000\n" + std::string(1000, 'x')},
        {"blank before length", "a\n 5\nxxxxx"},
        {"empty length", "a\n\n"},
        {"fraction", "a\n5.0\nxxxxx"},
        {"length past 64 bits", "a\n18446744073709551616\nx"},
        {"end past 64 bits", "a\n18446744073709551615\nx"},
        {"length past the end", header + "b\n100\nshort"},
        {"stray bytes", header + "zz"},
        {"stray newline", header + "\n"},
        {"path not UTF-8", "\xff\xfe\n1\nx"},
        {"overlong UTF-8 slash", "\xc0\xaf\n1\nx"},
        {"UTF-8 surrogate", "\xed\xa0\x80\n1\nx"},
        {"UTF-8 cut at the delimiter", "\xe2\x82\n1\nx"},
        {"path past the longest a reader takes",
         std::string(OVBackupFile::kMaximumPathBytes + 1, 'p') + "\n1\nx"},
        {"length of more than 20 digits", "a\n000000000000000000001\nx"},
        {"more entries than a reader takes", [] {
             std::string many;
             for (size_t i = 0; i <= OVBackupFile::kMaximumEntryCount; ++i) {
                 many += "e\n0\n";
             }
             return many;
         }()},
    };
    std::string independent;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path url = file("bad-" + std::to_string(index++) + ".back");
        writeBytes(url, c.bytes);
        fnd::Error error;
        EXPECT_EQ(OVBackupFile::backupFileForReadingFromURL(url, &error), nullptr);
        EXPECT_EQ(error.domain, kBackupFileErrorDomain);
        EXPECT_EQ(error.code, kBackupFileErrorInvalidFileFormat);
        EXPECT_EQ(error.localizedDescription(), "Invalid File Format");
        independent += "invalid\n";
    }
    // The independent reader refuses every one of them too (one run over all the files).
    std::string files;
    for (int i = 0; i < index; ++i) {
        files += "'" + file("bad-" + std::to_string(i) + ".back").string() + "' ";
    }
    EXPECT_EQ(pythonListing(files), independent);
}

// What lies at the bounds is read; a file of megabytes without a delimiter is refused after a
// bounded look, not read whole.
TEST_F(OVBackupFileTest, HeadersAtTheBoundsAreReadAndALongerOneIsNotSoughtToTheEnd) {
    const std::string longest(OVBackupFile::kMaximumPathBytes, 'p');
    const fs::path edge = file("edge.back");
    writeBytes(edge, longest + "\n00000000000000000003\nabc");
    auto reader = OVBackupFile::backupFileForReadingFromURL(edge);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->entries().size(), 1u);
    EXPECT_EQ(reader->entries()[0].path(), longest);
    EXPECT_EQ(reader->entries()[0].length(), 3u);

    // 256 MB of one byte, no delimiter anywhere (sparse, so nothing is written to the disk).
    const fs::path flat = file("flat.back");
    writeBytes(flat, "x");
    fs::resize_file(flat, 256u << 20);
    fnd::Error error;
    const long peakBefore = peakResidentKilobytes();
    EXPECT_EQ(OVBackupFile::backupFileForReadingFromURL(flat, &error), nullptr);
    EXPECT_EQ(error.code, kBackupFileErrorInvalidFileFormat);
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 32 * 1024) << "the file was read whole";

    // The writer refuses what no reader would take.
    auto writer = OVBackupFile::backupFileForWritingToURL(file("w.back"));
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(writer->writeEntryWithData(dataOf("x"), longest + "p", &error));
    EXPECT_EQ(error.code, kBackupFileErrorInvalidFileFormat);
    EXPECT_TRUE(writer->writeEntryWithData(dataOf("x"), longest));
}

// File entries are copied by the kernel from file to file where it can and through a buffer
// where it cannot (a source on another kind of file system); either way every byte arrives, in
// entries large enough for the writer to hand parts of the container to the disk on the way.
TEST_F(OVBackupFileTest, FileEntriesArriveWholeFromThisAndAnotherFileSystem) {
    const size_t large = 9 * 1024 * 1024 + 3;
    std::string pattern(large, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<char>((i * 131) % 251);
    }
    struct stat ours {};
    struct stat shm {};
    const bool otherVolume = ::stat(root().c_str(), &ours) == 0 && ::stat("/dev/shm", &shm) == 0 &&
                             ours.st_dev != shm.st_dev;
    const fs::path elsewhere =
        fs::path("/dev/shm") / ("orv-backup-test-" + std::to_string(getpid()));
    struct Source {
        const char* name;
        fs::path path;
        std::string bytes;
    };
    std::vector<Source> sources = {
        {"small", root() / "small.bin", pattern.substr(0, 5000)},
        {"large", root() / "large.bin", pattern},
        {"empty", root() / "empty.bin", ""},
    };
    if (otherVolume) {
        sources.push_back({"large, other file system", elsewhere, pattern});
    }
    for (const Source& source : sources) {
        writeBytes(source.path, source.bytes);
    }
    const fs::path url = file("copied.back");
    {
        fnd::Error error;
        auto writer = OVBackupFile::backupFileForWritingToURL(url, &error);
        ASSERT_NE(writer, nullptr);
        for (const Source& source : sources) {
            ASSERT_TRUE(writer->writeEntryWithContentsOfURL(source.path, source.name, &error))
                << source.name << ": " << error.localizedDescription();
        }
        ASSERT_TRUE(writer->synchronizeFile(&error));
        writer->closeFile();
    }
    fs::remove(elsewhere);
    auto reader = OVBackupFile::backupFileForReadingFromURL(url);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->entries().size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].name);
        EXPECT_EQ(reader->entries()[i].path(), sources[i].name);
        ASSERT_TRUE(reader->restoreDataOfEntry(reader->entries()[i], root() / "out.bin"));
        EXPECT_TRUE(readBytes(root() / "out.bin") == sources[i].bytes);
    }
    EXPECT_EQ(pythonListing("'" + url.string() + "'"), ourListing(*reader, root() / "scratch"));
}

// An entry is restored by the kernel's copy where it can copy between the container and the new
// file and through a buffer where it cannot (a file on another kind of file system); either way
// every byte arrives. A container cut short after it was listed (another program shortening it
// while a restore reads it) refuses the entry reaching past its new end, both ways.
TEST_F(OVBackupFileTest, EntriesAreRestoredWholeOnThisAndAnotherFileSystem) {
    std::string large(3 * 1024 * 1024 + 11, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 151) % 253);
    }
    const fs::path url = file("restored.back");
    {
        auto writer = OVBackupFile::backupFileForWritingToURL(url);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeEntryWithData(dataOf("small bytes"), "small"));
        ASSERT_TRUE(writer->writeEntryWithData(dataOf(large), "large"));
        writer->closeFile();
    }
    struct stat ours {};
    struct stat shm {};
    std::vector<fs::path> destinations = {root() / "out" / "restored.bin"};
    const fs::path elsewhere =
        fs::path("/dev/shm") / ("orv-backup-restore-test-" + std::to_string(getpid()));
    if (::stat(root().c_str(), &ours) == 0 && ::stat("/dev/shm", &shm) == 0 &&
        ours.st_dev != shm.st_dev) {
        destinations.push_back(elsewhere / "restored.bin");
    }
    for (const fs::path& destination : destinations) {
        SCOPED_TRACE(destination.string());
        fs::create_directories(destination.parent_path());
        auto reader = OVBackupFile::backupFileForReadingFromURL(url);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->entries().size(), 2u);
        ASSERT_TRUE(reader->restoreDataOfEntry(reader->entries()[1], destination));
        EXPECT_TRUE(readBytes(destination) == large);
        ASSERT_TRUE(reader->restoreDataOfEntry(reader->entries()[0], destination));
        EXPECT_EQ(readBytes(destination), "small bytes");

        const fs::path cut = file("cut.back");
        fs::copy_file(url, cut, fs::copy_options::overwrite_existing);
        auto cutReader = OVBackupFile::backupFileForReadingFromURL(cut);
        ASSERT_NE(cutReader, nullptr);
        fs::resize_file(cut, fs::file_size(cut) - 1000);
        fnd::Error error;
        EXPECT_FALSE(cutReader->restoreDataOfEntry(cutReader->entries()[1], destination, &error));
        EXPECT_EQ(error.domain, kBackupFileErrorDomain);
        EXPECT_EQ(error.code, kBackupFileErrorInvalidFileFormat);
        // The entry before the cut still reads back.
        EXPECT_TRUE(cutReader->restoreDataOfEntry(cutReader->entries()[0], destination));
        EXPECT_EQ(readBytes(destination), "small bytes");
    }
    fs::remove_all(elsewhere);
}

TEST_F(OVBackupFileTest, WriterRefusesWhatWouldMakeAnUnreadableContainer) {
    const fs::path url = file("w.back");
    auto writer = OVBackupFile::backupFileForWritingToURL(url);
    ASSERT_NE(writer, nullptr);
    fnd::Error error;
    EXPECT_FALSE(writer->writeEntryWithData(dataOf("x"), "two\nlines", &error));
    EXPECT_EQ(error.code, kBackupFileErrorInvalidFileFormat);
    EXPECT_EQ(fs::file_size(url), 0u) << "nothing of a refused entry is written";

    // A source that gives more bytes than its size said (a pipe reports size 0).
    const fs::path pipe = root() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread feeder([&] { writeBytes(pipe, "grown meanwhile"); });
    EXPECT_FALSE(writer->writeEntryWithContentsOfURL(pipe, "p", &error));
    feeder.join();
    EXPECT_EQ(error.domain, kBackupFileErrorDomain);

    EXPECT_FALSE(writer->writeEntryWithContentsOfURL(root() / "missing", "m", &error));
    EXPECT_EQ(error.code, fnd::kFileReadNoSuchFileError);
}

TEST_F(OVBackupFileTest, AnOperationOfTheOtherModeIsAProgrammingError) {
    const fs::path url = file("m.back");
    auto writer = OVBackupFile::backupFileForWritingToURL(url);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeEntryWithData(dataOf("abc"), "a"));
    writer->closeFile();
    auto reader = OVBackupFile::backupFileForReadingFromURL(url);
    ASSERT_NE(reader, nullptr);
    EXPECT_THROW(reader->writeEntryWithData(dataOf("x"), "b"), std::logic_error);
    EXPECT_THROW(writer->readDataOfEntry(reader->entries()[0]), std::logic_error);
    EXPECT_EQ(readBytes(url), "a\n3\nabc");
}

}  // namespace
}  // namespace orv
