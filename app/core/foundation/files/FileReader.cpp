/*
 * Reads a file through one descriptor, moving an offset forward line by line: bytes are gathered
 * until the encoded delimiter appears, then decoded to text. Only readLineBytes moves the offset
 * and readLine sits on top of it. Trimming, enumerating and searching all go through readLine, so
 * they share one position and each carries on where the last one stopped. The file's leading bytes
 * are captured at opening because the byte order they may state is needed again for every line.
 */
#include "app/core/foundation/files/FileReader.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/foundation/StringEncoding.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Bytes enough to hold any byte-order mark.
constexpr size_t kLeadingBytesLength = 4;

// On success the caller owns the descriptor and must close it; `length` is written only then.
int openForReading(const fs::path& path, uint64_t& length) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    // A read-only open succeeds on a folder too, so the type must be checked here, and the
    // descriptor closed because the caller will see only -1.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    length = static_cast<uint64_t>(st.st_size);
    return fd;
}

// Reads up to `length` bytes at `offset`; fewer only at the end of the file
// or on a read error.
fnd::Data readAt(int fd, uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    size_t done = 0;
    // One pread may deliver less than asked for, hence the loop. The explicit offset leaves the
    // descriptor's own position out of play.
    while (done < length) {
        ssize_t n =
            ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Shrinking to what was really read lets callers take an empty result as the end of the file
    // or a failure.
    bytes.resize(done);
    return fnd::Data(std::move(bytes));
}

// The first occurrence of `sequence` in `data` at or after `from` that starts
// on a multiple of `alignment`, or npos.
size_t findAligned(const fnd::Data& data, const fnd::Data& sequence, size_t from,
                   size_t alignment) {
    const uint8_t* begin = data.bytes();
    const uint8_t* end = begin + data.length();
    // A start beyond the data is clamped to its end. `sequence` must not be empty; the callers
    // rule that out.
    const uint8_t* cursor = begin + std::min(from, data.length());
    while (true) {
        const uint8_t* hit =
            std::search(cursor, end, sequence.bytes(), sequence.bytes() + sequence.length());
        if (hit == end) {
            return std::string::npos;
        }
        const auto position = static_cast<size_t>(hit - begin);
        if (position % alignment == 0) {
            return position;
        }
        // Going on one byte after a rejected hit keeps overlapping matches in reach. In UTF-16
        // little-endian, 41 00 41 0A 00 01 0A 00 has 0A 00 at 3, which alignment 2 rejects; the
        // search from 4 then finds the real line end at 6.
        cursor = hit + 1;
    }
}

// Covers Unicode white space beyond ASCII, such as the no-break space, and gives the test the
// signature that trimmed expects.
bool isWhiteSpace(UChar32 c) {
    return u_isUWhiteSpace(c);
}

// Spaces and tabs are not included, so trimming with this test keeps them at the ends of a value.
bool isLineEnd(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Removes the characters `drop` accepts from both ends of UTF-8 text.
std::string trimmed(const std::string& text, bool (*drop)(UChar32)) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // Ill-formed UTF-8 gives a negative character and stops the trimming, so such bytes stay
        // in the text.
        if (c < 0 || !drop(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    // If everything was dropped from the front, start already equals end, this loop is skipped and
    // the result is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !drop(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

fnd::Range rangeOfData_FR(const fnd::Data& data, const fnd::Data& sequence) {
    fnd::Range range;
    range.length = sequence.length();
    if (sequence.empty()) {
        return range;
    }
    // Alignment 1 accepts a match at any byte, as the data is not taken to be text in some
    // encoding.
    const size_t position = findAligned(data, sequence, 0, 1);
    if (position != std::string::npos) {
        range.location = position;
    }
    return range;
}

std::shared_ptr<FileReader> FileReader::initWithFilePath(const fs::path& path) {
    uint64_t length = 0;
    int fd = openForReading(path, length);
    if (fd < 0) {
        return nullptr;
    }
    // This read does not advance the reader's offset, so the first line still begins with the
    // mark, if there is one.
    fnd::Data leading = readAt(fd, 0, kLeadingBytesLength);
    // The constructor is private, which rules out make_shared. The new reader takes over the
    // descriptor and closes it in its destructor.
    return std::shared_ptr<FileReader>(new FileReader(path, fd, length, std::move(leading)));
}

FileReader::FileReader(fs::path path, int fd, uint64_t length, fnd::Data leadingBytes)
    : filePath_(std::move(path)),
      fd_(fd),
      totalFileLength_(length),
      leadingBytes_(std::move(leadingBytes)) {}

FileReader::~FileReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<fnd::Data> FileReader::readLineBytes(uint64_t byteOrderedEncoding) {
    // The search runs on undecoded bytes, so the delimiter must be in the file's encoding: "\n" is
    // 0A 00 in UTF-16 little-endian. One that cannot be encoded is searched for as its plain
    // bytes.
    std::optional<fnd::Data> delimiter = fnd::encodeString(lineDelimiter_, byteOrderedEncoding);
    if (!delimiter || delimiter->empty()) {
        delimiter = fnd::Data::fromString(lineDelimiter_);
    }
    const size_t alignment = fnd::codeUnitSize(byteOrderedEncoding);
    // The lower bound of 1 keeps the loop advancing even with a chunk size of 0.
    const size_t readSize = static_cast<size_t>(std::max<uint64_t>(
        {chunkSize_, fnd::maximumLengthOfBytes(lineDelimiter_, byteOrderedEncoding), 1}));

    // The line is searched as it grows, so that a delimiter split between two
    // reads is still found; matches must start on a character boundary.
    fnd::Data line;
    while (currentOffset_ < totalFileLength_) {
        // Backs up by one byte less than the delimiter. With "abcde\r" held and "\r\n" wanted, the
        // search restarts at 6 - 2 + 1 = 5 and matches once "\n" has arrived.
        const size_t searchFrom =
            line.length() >= delimiter->length() ? line.length() - delimiter->length() + 1 : 0;
        const uint64_t lineStart = currentOffset_ - line.length();
        fnd::Data chunk = readAt(fd_, currentOffset_, readSize);
        if (chunk.empty()) {
            break;  // the file shrank or cannot be read
        }
        line.append(chunk);
        const size_t position = delimiter->empty()
                                    ? std::string::npos
                                    : findAligned(line, *delimiter, searchFrom, alignment);
        if (position != std::string::npos) {
            // Bytes read past the delimiter are dropped and the offset is set back to just behind
            // it, so the next call reads them again. For "a\nb" read in one go, the line becomes 2
            // bytes and the offset 2, not 3.
            line.vector().resize(position + delimiter->length());
            currentOffset_ = lineStart + line.length();
            break;
        }
        currentOffset_ += chunk.length();
    }
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> FileReader::readLine() {
    if (currentOffset_ >= totalFileLength_) {
        return std::nullopt;
    }
    // Unicode and UTF32 take their byte order from the file's mark, which
    // only the first line carries; every line is read in that order.
    const uint64_t byteOrdered = fnd::encodingWithByteOrder(encoding_, leadingBytes_);
    std::optional<fnd::Data> bytes = readLineBytes(byteOrdered);
    if (!bytes) {
        return std::nullopt;
    }
    fnd::Data buffer = firstData_.value_or(fnd::Data());
    buffer.append(*bytes);

    // The offset is already past this line, so after a failed decode the next call starts with the
    // line that follows.
    std::optional<std::string> text = fnd::decodeString(buffer, byteOrdered);
    if (!text) {
        return std::nullopt;
    }
    // At this point the buffer holds just the first line, mark included. It is stored for decoding
    // later lines behind it, and its own text is returned uncut.
    if (!firstData_ && appendFirstData_) {
        firstData_ = std::move(buffer);
        firstLine_ = *text;
    } else if (firstLine_ && !firstLine_->empty() && text->starts_with(*firstLine_)) {
        // Only the copy of the first line that was put in front is removed:
        // the same text later in the line is content.
        text->erase(0, firstLine_->size());
    }
    return text;
}

std::optional<std::string> FileReader::readTrimmedLine() {
    std::optional<std::string> line = readLine();
    if (!line) {
        return std::nullopt;
    }
    // A blank line comes back as an empty string, which callers must tell apart from none.
    return trimmed(*line, isWhiteSpace);
}

void FileReader::enumerateLinesUsingBlock(
    const std::function<void(const std::string&, bool& stop)>& block) {
    bool stop = false;
    while (!stop) {
        std::optional<std::string> line = readTrimmedLine();
        if (!line) {
            return;
        }
        // The line that sets stop has already been consumed; a later read begins with the one
        // after it.
        block(*line, stop);
    }
}

int64_t FileReader::containString(const std::vector<std::string>& strings) {
    if (strings.empty()) {
        return kNotFound;
    }
    while (std::optional<std::string> line = readLine()) {
        for (size_t index = 0; index < strings.size(); ++index) {
            const std::string& text = strings[index];
            // An empty text would be found at position 0 of every line, so it is skipped. Earlier
            // lines win over earlier list entries.
            if (!text.empty() && line->find(text) != std::string::npos) {
                return static_cast<int64_t>(index);
            }
        }
    }
    return kNotFound;
}

std::map<std::string, std::vector<std::string>> FileReader::valuesForStrings(
    const std::vector<std::string>& strings) {
    std::map<std::string, std::vector<std::string>> values;
    while (std::optional<std::string> line = readLine()) {
        for (const std::string& key : strings) {
            const size_t found = line->find(key);
            if (key.empty() || found == std::string::npos) {
                continue;
            }
            // Only the first occurrence of a key on a line counts. "<CODE>0<SEVERITY>INFO" leaves
            // "0<SEVERITY>INFO" here, and the cut at "<" makes it "0".
            std::string value = line->substr(found + key.size());
            if (size_t tag = value.find('<'); tag != std::string::npos) {
                value.erase(tag);
            }
            value = trimmed(value, isLineEnd);
            if (!value.empty()) {
                values[key].push_back(std::move(value));
            }
        }
    }
    return values;
}

std::optional<fnd::Data> FileReader::readDataToDetectEncoding(const fs::path& path) {
    uint64_t length = 0;
    int fd = openForReading(path, length);
    if (fd < 0) {
        return std::nullopt;
    }
    // Taking the smaller length keeps the buffer for a small file at that file's own size.
    fnd::Data data = readAt(fd, 0, static_cast<size_t>(std::min(length, kDetectEncodingLength)));
    ::close(fd);
    return data;
}

}  // namespace orv
