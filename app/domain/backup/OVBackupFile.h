#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/backup/OVBackupFileEntry.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

namespace orv {

// A backup container: a flat sequence of entries, each written as its path (UTF-8, no 0x0A),
// 0x0A, its length in ASCII decimal digits, 0x0A, then its bytes. No header, index or trailer:
// an empty file is a container without entries.
//
// A container is opened either to write (entries appended in order) or to read (the entries
// are listed when it opens, by reading only the headers and seeking over the data). Using a
// write operation on a reader, or the reverse, is a programming error and throws
// std::logic_error. One thread at a time uses an object.
class OVBackupFile {
public:
    enum Mode : uint64_t { OVBackupFileModeReading = 1, OVBackupFileModeWriting = 2 };

    // Headers are read in pieces of this size; data is copied in chunks of the other.
    static constexpr size_t kHeaderReadSize = 10240;
    static constexpr size_t kDataChunkSize = 10485760;
    // Bounds of what the reader takes, so that a hostile file costs no more than a real one: an
    // entry's path (the longest path a file system takes), its length text (20 digits hold any
    // 64-bit length) and the number of entries. The writer refuses a longer path.
    static constexpr size_t kMaximumPathBytes = 4096;
    static constexpr size_t kMaximumLengthDigits = 20;
    static constexpr size_t kMaximumEntryCount = 100000;

    // Creates (or empties) the file, with its folders, and opens it for writing.
    static std::unique_ptr<OVBackupFile> backupFileForWritingToURL(const std::filesystem::path& url,
                                                                   fnd::Error* error = nullptr);
    // Opens the file and lists its entries; nothing when it is no well-formed container.
    static std::unique_ptr<OVBackupFile> backupFileForReadingFromURL(
        const std::filesystem::path& url, fnd::Error* error = nullptr);

    ~OVBackupFile();
    OVBackupFile(const OVBackupFile&) = delete;
    OVBackupFile& operator=(const OVBackupFile&) = delete;

    // Appends an entry holding `data`. A path holding 0x0A (it would end the path early for
    // every reader) or longer than kMaximumPathBytes is refused before anything is written.
    bool writeEntryWithData(const fnd::Data& data, const std::string& path,
                            fnd::Error* error = nullptr);
    // Appends an entry holding the file's contents, streamed in chunks. Fails when the file
    // gives another number of bytes than its size said (it changed meanwhile); the container
    // is then no longer well formed and must be discarded.
    bool writeEntryWithContentsOfURL(const std::filesystem::path& url, const std::string& path,
                                     fnd::Error* error = nullptr);
    // Flushes the written bytes to the disk.
    bool synchronizeFile(fnd::Error* error = nullptr);

    // The whole data of an entry, for small entries such as the info.
    std::optional<fnd::Data> readDataOfEntry(const OVBackupFileEntry& entry,
                                             fnd::Error* error = nullptr);
    // Copies an entry's data into a new file (folders made, an existing file replaced).
    bool restoreDataOfEntry(const OVBackupFileEntry& entry, const std::filesystem::path& url,
                            fnd::Error* error = nullptr);

    // Closes the file; later calls do nothing.
    void closeFile();

    const std::vector<OVBackupFileEntry>& entries() const { return entries_; }
    // The size of the open file when a reader listed its entries.
    uint64_t fileSize() const { return fileSize_; }
    const std::filesystem::path& url() const { return url_; }
    Mode mode() const { return mode_; }

private:
    OVBackupFile(std::filesystem::path url, int fileDescriptor, Mode mode);

    bool writeBytes(const void* bytes, size_t length, fnd::Error* error);
    bool writeHeader(const std::string& path, uint64_t length, fnd::Error* error);
    bool writeContentsOfURL(const std::filesystem::path& url, uint64_t expected, fnd::Error* error);
    void startWritebackIfDue();
    bool readEntriesWithError(fnd::Error* error);
    std::optional<std::string> readStringToDelimiter(std::vector<uint8_t>& readBuffer,
                                                     size_t maximumLength, bool& ioFailed,
                                                     fnd::Error* error);
    bool seekToFileOffset(uint64_t offset, std::vector<uint8_t>* readBuffer, fnd::Error* error);
    void requireMode(Mode mode, const char* operation) const;

    std::vector<OVBackupFileEntry> entries_;
    std::filesystem::path url_;
    int fileDescriptor_;
    Mode mode_;
    // Where the descriptor stands: the reader tracks it so that a data offset is this minus
    // the bytes still held in the read buffer.
    uint64_t handleOffset_ = 0;
    uint64_t fileSize_ = 0;
    // The writer: bytes written, and where the range not yet handed to the disk starts.
    static constexpr uint64_t kWritebackStep = 8 * 1024 * 1024;
    uint64_t bytesWritten_ = 0;
    uint64_t writebackStart_ = 0;
    // The reader's first header read (the file's first bytes), kept so that a small entry
    // lying within it, such as the info, is read without going back to the file.
    std::vector<uint8_t> head_;
};

}  // namespace orv
