/*
 * Stores backup entries back to back in one file and reads them again. A writer is made by one
 * factory and appends for each entry a header, holding the path and the byte count, then the data;
 * synchronizeFile must be called before closing if the bytes have to be on the disk. A reader is
 * made by the other factory, which walks the headers once and refuses the container unless its
 * last entry ends exactly at the file's size. That walk gives each entry the offset and length by
 * which later reads and restores find its data. Both sides share one descriptor whose position
 * moves with each operation, so the counters kept beside it must move in step.
 */
#include "app/domain/backup/OVBackupFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"

namespace orv {
namespace {

// This byte ends both header fields. In valid UTF-8 it cannot occur inside a multi-byte character,
// so a plain byte search never cuts a path in the middle of one.
constexpr uint8_t kDelimiter = 0x0A;

// Callers may pass no error object, so failures are reported through here rather than by writing
// to the pointer directly.
void setError(fnd::Error* out, fnd::Error error) {
    if (out) {
        *out = std::move(error);
    }
}

// Decodes each sequence to its code point and checks it, instead of only matching bit patterns.
// For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and is
// accepted. C0 8A would decode to 0x0A, below 0x80, and is refused. Empty input is valid.
bool isValidUTF8(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    while (i < length) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t codePoint = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) in the lead position, or a lead of 0xF8 and
            // above, starts no sequence.
            return false;
        }
        // The last byte of the sequence is at i + extra and must lie inside the input; checking it
        // here keeps the loop below within bounds.
        if (i + extra >= length) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // The index is the number of continuation bytes, so kSmallest[2] = 0x800 is the least
        // value a three-byte form may carry.
        if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Plain ASCII decimal digits only: no sign, spaces, separators or fraction.
std::optional<uint64_t> parseLength(std::string_view text) {
    // Without this check an empty length line would pass as zero, because the loop would not run.
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so the value never wraps. With 1844674407370955161 read so
        // far, a next digit of 5 gives exactly the 64-bit maximum and passes, while a 6 lowers the
        // limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Reads up to `length` bytes, retrying short reads; answers the count, or -1 with errno.
ssize_t readFully(int fd, void* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, static_cast<uint8_t*>(bytes) + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // End of file is not an error here: the count comes back smaller than asked, and callers
        // tell the two apart by it.
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Continues after partial writes and interrupted calls. On false, errno still holds the failure of
// write, and some of the bytes may already be in the file.
bool writeFully(int fd, const void* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, static_cast<const uint8_t*>(bytes) + done, length - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

OVBackupFile::OVBackupFile(std::filesystem::path url, int fileDescriptor, Mode mode)
    : url_(std::move(url)), fileDescriptor_(fileDescriptor), mode_(mode) {}

// Closing does not flush to the disk, so destroying a writer without synchronizeFile gives no
// assurance that its bytes are there.
OVBackupFile::~OVBackupFile() {
    closeFile();
}

std::unique_ptr<OVBackupFile> OVBackupFile::backupFileForWritingToURL(
    const std::filesystem::path& url, fnd::Error* error) {
    const fnd::Status created = OVFilesUtils::createFileAtURL(url);
    if (!created.ok()) {
        OV_LOG_WARN(
            "BackupFile: Failed to create file for writing at path: " + url.parent_path().string() +
            ". Error: " + created.error().localizedDescription());
        setError(error, created.error());
        return nullptr;
    }
    const int fd = ::open(url.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        // The error is built before the log text, because calls made in between could overwrite
        // errno.
        const fnd::Error failure = backupSystemError(errno, url);
        OV_LOG_WARN("BackupFile: Failed to open file for writing at path: " +
                    url.parent_path().string() + ". Error: " + failure.localizedDescription());
        setError(error, failure);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. From here on the object
    // owns the descriptor.
    return std::unique_ptr<OVBackupFile>(new OVBackupFile(url, fd, OVBackupFileModeWriting));
}

std::unique_ptr<OVBackupFile> OVBackupFile::backupFileForReadingFromURL(
    const std::filesystem::path& url, fnd::Error* error) {
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const fnd::Error failure = backupSystemError(errno, url);
        OV_LOG_WARN("BackupFile: Failed to open file for reading at path: " +
                    url.parent_path().string() + ". Error: " + failure.localizedDescription());
        setError(error, failure);
        return nullptr;
    }
    std::unique_ptr<OVBackupFile> file(new OVBackupFile(url, fd, OVBackupFileModeReading));
    // An object whose listing failed is never handed out, so callers holding a reader can rely on
    // entries() being complete.
    if (!file->readEntriesWithError(error)) {
        file->closeFile();
        return nullptr;
    }
    return file;
}

// The public read and write operations call this before anything else, so a call in the wrong mode
// throws without touching the file or the counters.
void OVBackupFile::requireMode(Mode mode, const char* operation) const {
    if (mode_ != mode) {
        throw std::logic_error(std::string("OVBackupFile: ") + operation +
                               " is not supported in this mode");
    }
}

void OVBackupFile::closeFile() {
    if (fileDescriptor_ >= 0) {
        ::close(fileDescriptor_);
        // The value -1 marks the file as closed. It makes a second call harmless, such as the
        // destructor's after an explicit close, and keeps a descriptor number that the system has
        // since reused from being closed.
        fileDescriptor_ = -1;
    }
}

// MARK: - Writing

bool OVBackupFile::writeBytes(const void* bytes, size_t length, fnd::Error* error) {
    // A write after closeFile is reported as EBADF instead of being passed on with a descriptor of
    // -1.
    if (fileDescriptor_ < 0) {
        setError(error, backupSystemError(EBADF, url_));
        return false;
    }
    if (!writeFully(fileDescriptor_, bytes, length)) {
        setError(error, backupSystemError(errno, url_));
        return false;
    }
    // Counted only once the whole block is written. The file was emptied at opening and is only
    // appended to, so after successful writes this is also the container's length.
    bytesWritten_ += length;
    return true;
}

void OVBackupFile::startWritebackIfDue() {
    // The disk starts on what was written while the rest is still being written, so that the
    // flush at the end waits only for the last part. A hint: a failure here shows in the flush.
    if (fileDescriptor_ >= 0 && bytesWritten_ - writebackStart_ >= kWritebackStep) {
        ::sync_file_range(fileDescriptor_, static_cast<off_t>(writebackStart_),
                          static_cast<off_t>(bytesWritten_ - writebackStart_),
                          SYNC_FILE_RANGE_WRITE);
        // The next range starts where this one ended. With a step of 8 MiB, 3 MiB written since
        // the last start does nothing; when the total reaches 9 MiB, the range 0 to 9 MiB is
        // handed over and the start becomes 9 MiB.
        writebackStart_ = bytesWritten_;
    }
}

bool OVBackupFile::writeHeader(const std::string& path, uint64_t length, fnd::Error* error) {
    std::string header;
    // The 24 spare bytes cover the two delimiters and the at most 20 digits of a 64-bit length, so
    // the string grows without a second allocation.
    header.reserve(path.size() + 24);
    header += path;
    header += static_cast<char>(kDelimiter);
    header += std::to_string(length);
    header += static_cast<char>(kDelimiter);
    return writeBytes(header.data(), header.size(), error);
}

bool OVBackupFile::writeEntryWithData(const fnd::Data& data, const std::string& path,
                                      fnd::Error* error) {
    requireMode(OVBackupFileModeWriting, "writeEntryWithData");
    // This must come before the header is written: a refused path leaves the container as it was,
    // and the writer can go on with other entries.
    if (path.find(static_cast<char>(kDelimiter)) != std::string::npos ||
        path.size() > kMaximumPathBytes) {
        setError(error, backupInvalidFileFormatError());
        return false;
    }
    if (!writeHeader(path, data.length(), error) ||
        !writeBytes(data.bytes(), data.length(), error)) {
        return false;
    }
    // The entry is already written in full at this point, so a false answer makes the call fail
    // although its bytes are in the container.
    if (!BackupFaultPoints::reach("container.entry")) {
        setError(error, backupSystemError(EIO, url_));
        return false;
    }
    return true;
}

bool OVBackupFile::writeEntryWithContentsOfURL(const std::filesystem::path& url,
                                               const std::string& path, fnd::Error* error) {
    requireMode(OVBackupFileModeWriting, "writeEntryWithContentsOfURL");
    if (path.find(static_cast<char>(kDelimiter)) != std::string::npos ||
        path.size() > kMaximumPathBytes) {
        setError(error, backupInvalidFileFormatError());
        return false;
    }
    // The header comes before the data, so the size has to be known first. writeContentsOfURL then
    // checks that the file really gives that many bytes.
    struct stat info {};
    if (::stat(url.c_str(), &info) != 0) {
        const fnd::Error failure = backupSystemError(errno, url);
        OV_LOG_WARN("BackupFile: Failed to get file size at path '" + url.string() +
                    "'. Error: " + failure.localizedDescription());
        setError(error, failure);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (!writeHeader(path, size, error)) {
        return false;
    }
    // A local error is used so that the reason can be logged even when the caller passed no error
    // object.
    fnd::Error streamError;
    if (!writeContentsOfURL(url, size, &streamError)) {
        OV_LOG_WARN("BackupFile: Failed to write contents of file at path '" + url.string() +
                    "'. Error: " + streamError.localizedDescription());
        setError(error, streamError);
        return false;
    }
    if (!BackupFaultPoints::reach("container.entry")) {
        setError(error, backupSystemError(EIO, url_));
        return false;
    }
    return true;
}

// Copies the source to the container's current end and succeeds only if exactly `expected` bytes
// came. With 5 expected and 5 present, the first request is for 6 and yields 5, the second is for
// 1 and yields 0, and the counts match. If the file grew to 8, the first request yields 6 and the
// call fails; if it shrank to 3, the copy ends at 3 and fails too.
bool OVBackupFile::writeContentsOfURL(const std::filesystem::path& url, uint64_t expected,
                                      fnd::Error* error) {
    const int source = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        const fnd::Error failure = backupSystemError(errno, url);
        OV_LOG_WARN("BackupFile: Failed to open file for read at path '" + url.string() +
                    "'. Error: " + failure.localizedDescription());
        setError(error, failure);
        return false;
    }
    uint64_t copied = 0;
    bool ok = true;
    // The kernel copies from the file's cache into the container's, the bytes never passing
    // through this process. One byte more than is left is asked for, so that a file that grew
    // is seen. Where the kernel cannot copy between these two files (another kind of file
    // system, an older kernel), the rest goes through a buffer.
    bool buffered = false;
    while (copied <= expected) {
        const uint64_t wanted = std::min<uint64_t>(expected - copied + 1, kDataChunkSize);
        const ssize_t n = ::copy_file_range(source, nullptr, fileDescriptor_, nullptr,
                                            static_cast<size_t>(wanted), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Both descriptors have moved on by what was already copied, since no explicit offsets
            // are passed. The buffered loop therefore carries on from the same place and keeps
            // adding to `copied`.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                buffered = true;
                break;
            }
            setError(error, backupSystemError(errno, url));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        copied += static_cast<uint64_t>(n);
        // The kernel copy bypasses writeBytes, so the count has to be raised here, or the
        // writeback range would be wrong.
        bytesWritten_ += static_cast<uint64_t>(n);
    }
    std::vector<uint8_t> chunk;
    if (buffered) {
        // At least one byte, even for an empty file: a read into an empty buffer returns 0, which
        // would look like the end of the file and hide that it had grown.
        chunk.resize(static_cast<size_t>(
            std::min<uint64_t>(std::max<uint64_t>(expected, 1), kDataChunkSize)));
    }
    while (ok && buffered) {
        const ssize_t n = readFully(source, chunk.data(), chunk.size());
        if (n < 0) {
            setError(error, backupSystemError(errno, url));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        copied += static_cast<uint64_t>(n);
        // The surplus is noticed before this chunk is written; leaving the loop with `copied`
        // above `expected` makes the check at the end fail.
        if (copied > expected) {
            break;
        }
        if (!writeBytes(chunk.data(), static_cast<size_t>(n), error)) {
            ok = false;
            break;
        }
    }
    ::close(source);
    startWritebackIfDue();
    if (ok && copied != expected) {
        // The file changed size while it was copied: the declared length is wrong.
        setError(error, backupInvalidFileFormatError());
        ok = false;
    }
    return ok;
}

bool OVBackupFile::synchronizeFile(fnd::Error* error) {
    requireMode(OVBackupFileModeWriting, "synchronizeFile");
    if (fileDescriptor_ < 0 || ::fsync(fileDescriptor_) != 0) {
        // When the file is closed, fsync is not called and errno says nothing about this failure,
        // so EBADF is given instead.
        setError(error, backupSystemError(fileDescriptor_ < 0 ? EBADF : errno, url_));
        return false;
    }
    return true;
}

// MARK: - Reading

bool OVBackupFile::seekToFileOffset(uint64_t offset, std::vector<uint8_t>* readBuffer,
                                    fnd::Error* error) {
    if (readBuffer) {
        const uint64_t bufferStart = handleOffset_ - readBuffer->size();
        if (offset >= bufferStart && offset <= handleOffset_) {
            readBuffer->erase(readBuffer->begin(),
                              readBuffer->begin() + static_cast<ptrdiff_t>(offset - bufferStart));
            return true;
        }
        // The held bytes no longer adjoin the new position. Keeping them would break the rule that
        // the buffer ends where the descriptor stands.
        readBuffer->clear();
    }
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::lseek(fileDescriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        setError(error, backupSystemError(errno ? errno : EINVAL, url_));
        return false;
    }
    handleOffset_ = offset;
    return true;
}

// Takes the text up to the next delimiter off the front of the buffer, reading more as needed, so
// that the buffer then starts just after the delimiter. An empty result means malformed input
// unless `ioFailed` is set; only in that case is `error` filled here.
std::optional<std::string> OVBackupFile::readStringToDelimiter(std::vector<uint8_t>& readBuffer,
                                                               size_t maximumLength,
                                                               bool& ioFailed, fnd::Error* error) {
    size_t searchFrom = 0;
    auto found = std::find(readBuffer.begin(), readBuffer.end(), kDelimiter);
    while (found == readBuffer.end()) {
        searchFrom = readBuffer.size();
        // A header longer than any this reader takes is not looked through to its end: a file
        // of hundreds of megabytes without a delimiter is refused after a few reads.
        if (searchFrom > maximumLength) {
            OV_LOG_WARN("BackupFile: Failed to find delimiter");
            return std::nullopt;
        }
        // Growing the vector may move its storage, which makes `found` invalid; it is set again
        // from the new bytes before its next use.
        readBuffer.resize(searchFrom + kHeaderReadSize);
        const ssize_t n =
            readFully(fileDescriptor_, readBuffer.data() + searchFrom, kHeaderReadSize);
        if (n < 0) {
            // Drops the space added for this read, so that the buffer holds only bytes that really
            // came from the file.
            readBuffer.resize(searchFrom);
            ioFailed = true;
            setError(error, backupSystemError(errno, url_));
            return std::nullopt;
        }
        readBuffer.resize(searchFrom + static_cast<size_t>(n));
        handleOffset_ += static_cast<uint64_t>(n);
        if (n == 0) {
            OV_LOG_WARN("BackupFile: Failed to find delimiter");
            return std::nullopt;
        }
        // The earlier bytes were already searched without a match, so the search starts at the
        // newly read ones.
        found = std::find(readBuffer.begin() + static_cast<ptrdiff_t>(searchFrom), readBuffer.end(),
                          kDelimiter);
    }
    const size_t length = static_cast<size_t>(found - readBuffer.begin());
    // The loop checks the limit only before reading more, so a delimiter can still turn up beyond
    // it within a piece already read.
    if (length > maximumLength) {
        OV_LOG_WARN("BackupFile: Failed to find delimiter");
        return std::nullopt;
    }
    if (!isValidUTF8(readBuffer.data(), length)) {
        OV_LOG_WARN("BackupFile: Failed to encode UTF8 string");
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(readBuffer.data()), length);
    readBuffer.erase(readBuffer.begin(), found + 1);
    return text;
}

bool OVBackupFile::readEntriesWithError(fnd::Error* error) {
    struct stat info {};
    if (::fstat(fileDescriptor_, &info) != 0) {
        setError(error, backupSystemError(errno, url_));
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    std::vector<uint8_t> readBuffer(kHeaderReadSize);
    std::vector<OVBackupFileEntry> entries;
    uint64_t position = 0;
    handleOffset_ = 0;
    // The first read is the one the walk below would make; it is kept as the file's head.
    const ssize_t first = readFully(fileDescriptor_, readBuffer.data(), readBuffer.size());
    if (first < 0) {
        setError(error, backupSystemError(errno, url_));
        return false;
    }
    readBuffer.resize(static_cast<size_t>(first));
    handleOffset_ = static_cast<uint64_t>(first);
    head_ = readBuffer;
    while (position < fileSize) {
        if (!seekToFileOffset(position, &readBuffer, error)) {
            return false;
        }
        bool ioFailed = false;
        if (entries.size() >= kMaximumEntryCount) {
            // This break and the ones below leave `position` short of the file's size, so the
            // check after the loop reports them all as a format error.
            OV_LOG_WARN("BackupFile: Too many entries");
            break;
        }
        const std::optional<std::string> path =
            readStringToDelimiter(readBuffer, kMaximumPathBytes, ioFailed, error);
        if (ioFailed) {
            return false;
        }
        if (!path) {
            OV_LOG_WARN("BackupFile: Failed to read entry path");
            break;
        }
        const std::optional<std::string> lengthText =
            readStringToDelimiter(readBuffer, kMaximumLengthDigits, ioFailed, error);
        if (ioFailed) {
            return false;
        }
        if (!lengthText) {
            OV_LOG_WARN("BackupFile: Failed to read entry length");
            break;
        }
        const uint64_t offset = handleOffset_ - readBuffer.size();
        const std::optional<uint64_t> length = parseLength(*lengthText);
        // Guards the sum below: a wrapped position could land back inside the file and make the
        // walk go over the same bytes again.
        if (!length || *length > std::numeric_limits<uint64_t>::max() - offset) {
            OV_LOG_WARN("BackupFile: Failed to parse entry length from string: '" + *lengthText +
                        "'");
            break;
        }
        entries.emplace_back(*path, offset, *length);
        position = offset + *length;
    }
    // An entry that claims more data than the file holds puts the position past the end and is
    // caught here, without its data ever being read.
    if (position != fileSize) {
        setError(error, backupInvalidFileFormatError());
        return false;
    }
    // Stored only after the whole walk has succeeded, so a failed listing leaves no partial
    // entries behind.
    entries_ = std::move(entries);
    fileSize_ = fileSize;
    return true;
}

std::optional<fnd::Data> OVBackupFile::readDataOfEntry(const OVBackupFileEntry& entry,
                                                       fnd::Error* error) {
    requireMode(OVBackupFileModeReading, "readDataOfEntry");
    // The offset is compared first so that the subtraction cannot wrap. With a 10240-byte head, an
    // entry at 10000 of length 240 is served from memory and one of length 241 is not.
    if (entry.offset() <= head_.size() && entry.length() <= head_.size() - entry.offset()) {
        const auto start = head_.begin() + static_cast<ptrdiff_t>(entry.offset());
        return fnd::Data(
            std::vector<uint8_t>(start, start + static_cast<ptrdiff_t>(entry.length())));
    }
    if (!seekToFileOffset(entry.offset(), nullptr, error)) {
        return std::nullopt;
    }
    // The limit is 16 chunks, or 167772160 bytes, and it is checked before the vector is
    // allocated.
    if (entry.length() > kDataChunkSize * 16) {
        // Whole entries are read for small entries only; a huge one is not loaded.
        setError(error, backupInvalidFileFormatError());
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(entry.length()));
    const ssize_t n = readFully(fileDescriptor_, bytes.data(), bytes.size());
    if (n < 0) {
        setError(error, backupSystemError(errno, url_));
        return std::nullopt;
    }
    handleOffset_ += static_cast<uint64_t>(n);
    bytes.resize(static_cast<size_t>(n));
    return fnd::Data(std::move(bytes));
}

bool OVBackupFile::restoreDataOfEntry(const OVBackupFileEntry& entry,
                                      const std::filesystem::path& url, fnd::Error* error) {
    requireMode(OVBackupFileModeReading, "restoreDataOfEntry");
    // A private new file in a folder that is already there is made directly: the restore writes
    // into a staging folder of its own and flushes every file before it swaps the folder in, so
    // the file utilities' durable creation (a flush of the empty file and of its folder) would
    // only wait for the disk once an entry. Anything else (the first file of a folder, a name in
    // the way) goes through them, which make the folders and tell why a file cannot be made.
    int destination =
        ::open(url.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (destination < 0) {
        const fnd::Status created = OVFilesUtils::createFileAtURL(url);
        if (!created.ok()) {
            OV_LOG_WARN("BackupFile: Failed to create file for restore data at path: " +
                        url.string() + ". Error: " + created.error().localizedDescription());
            setError(error, created.error());
            return false;
        }
        destination = ::open(url.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    if (destination < 0) {
        const fnd::Error failure = backupSystemError(errno, url);
        OV_LOG_WARN("BackupFile: Failed to open file for restore data at path '" + url.string() +
                    "'. Error: " + failure.localizedDescription());
        setError(error, failure);
        return false;
    }
    // The copy below reads from the descriptor's own position, which earlier reads and restores
    // have moved, so it must be set for every entry.
    bool ok = seekToFileOffset(entry.offset(), nullptr, error);
    // For an empty entry this is zero: both copy stages are skipped and the new file stays empty.
    uint64_t remaining = entry.length();
    // The kernel copies from the container's cache into the new file's, the bytes never passing
    // through this process; it reads from the handle's offset and moves it on. Where it cannot
    // copy between these two files, the rest goes through a buffer.
    while (ok && remaining > 0) {
        // Never asks for more than remains, because the bytes after this entry are the next
        // entry's header.
        const ssize_t n = ::copy_file_range(
            fileDescriptor_, nullptr, destination, nullptr,
            static_cast<size_t>(std::min<uint64_t>(remaining, kDataChunkSize)), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                // Leaves `ok` true and `remaining` above zero, which is what sends the rest to the
                // buffered copy below.
                break;
            }
            // A full volume is the new file's failure; anything else is put down to reading.
            const bool writing = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
            setError(error, backupSystemError(errno, writing ? url : url_));
            ok = false;
            break;
        }
        if (n == 0) {
            // The container ends inside the entry's data (the buffer's read finds the same).
            break;
        }
        handleOffset_ += static_cast<uint64_t>(n);
        remaining -= static_cast<uint64_t>(n);
    }
    if (ok && remaining > 0) {
        std::vector<uint8_t> chunk(
            static_cast<size_t>(std::min<uint64_t>(remaining, kDataChunkSize)));
        while (remaining != 0) {
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(remaining, chunk.size()));
            const ssize_t n = readFully(fileDescriptor_, chunk.data(), wanted);
            if (n < 0) {
                setError(error, backupSystemError(errno, url_));
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            // Counted before the write, because the read has already moved the descriptor whether
            // or not the write succeeds.
            handleOffset_ += static_cast<uint64_t>(n);
            if (!writeFully(destination, chunk.data(), static_cast<size_t>(n))) {
                setError(error, backupSystemError(errno, url));
                ok = false;
                break;
            }
            remaining -= static_cast<uint64_t>(n);
        }
    }
    ::close(destination);
    // Reached when the container ended early, for instance if it was shortened after its entries
    // were listed. The partly filled destination is left in place for the caller to deal with.
    if (ok && remaining != 0) {
        OV_LOG_WARN("BackupFile: Failed to read all length entry with path '" + entry.path() +
                    "'. Error: (null)");
        setError(error, backupInvalidFileFormatError());
        ok = false;
    }
    return ok;
}

}  // namespace orv
