#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/StringEncoding.h"

namespace orv {

// The first complete occurrence of `sequence` in `data`; not found for an
// empty sequence. The length is always the sequence's length.
fnd::Range rangeOfData_FR(const fnd::Data& data, const fnd::Data& sequence);

// Reads a text file of any size line by line in a chosen encoding, holding
// only the current line in memory. The file stays open for the reader's life.
// Used by one thread at a time.
class FileReader {
public:
    // The platform's not-found index.
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    // readDataToDetectEncoding reads at most this much.
    static constexpr uint64_t kDetectEncodingLength = 4 * 1024 * 1024;

    // A reader, or null when the file cannot be opened for reading.
    static std::shared_ptr<FileReader> initWithFilePath(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The next line with its delimiter, or none at the end of the file or when
    // the line does not decode.
    std::optional<std::string> readLine();
    // readLine with white space and line ends trimmed from both ends.
    std::optional<std::string> readTrimmedLine();
    // Calls `block` with each trimmed line until the end or until it sets stop.
    void enumerateLinesUsingBlock(const std::function<void(const std::string&, bool& stop)>& block);
    // Index of the first of `strings` found in the next lines (tried in order
    // on each line), or kNotFound; reads nothing for an empty list.
    int64_t containString(const std::vector<std::string>& strings);
    // For each of `strings` found on a line to the end of the file: the rest
    // of the line after it, cut before the first "<", without line ends.
    // Empty values are left out, and strings never found have no entry.
    std::map<std::string, std::vector<std::string>> valuesForStrings(
        const std::vector<std::string>& strings);

    // At most the first 4 MiB of the file, or none when it cannot be opened.
    static std::optional<fnd::Data> readDataToDetectEncoding(const std::filesystem::path& path);

    const std::filesystem::path& filePath() const { return filePath_; }
    uint64_t currentOffset() const { return currentOffset_; }
    uint64_t totalFileLength() const { return totalFileLength_; }

    const std::string& lineDelimiter() const { return lineDelimiter_; }
    void setLineDelimiter(std::string delimiter) { lineDelimiter_ = std::move(delimiter); }
    uint64_t chunkSize() const { return chunkSize_; }
    void setChunkSize(uint64_t size) { chunkSize_ = size; }
    // A platform text-encoding number (fnd::StringEncoding); UTF-8 by default.
    uint64_t encoding() const { return encoding_; }
    void setEncoding(uint64_t encoding) { encoding_ = encoding; }
    // When set, the first line's bytes are kept and every later line is
    // decoded behind them, so that a byte-order mark at the start of the file
    // applies to every line; the first line's text is then cut off again.
    bool appendFirstData() const { return appendFirstData_; }
    void setAppendFirstData(bool append) { appendFirstData_ = append; }
    const std::optional<fnd::Data>& firstData() const { return firstData_; }
    void setFirstData(std::optional<fnd::Data> data) { firstData_ = std::move(data); }
    const std::optional<std::string>& firstLine() const { return firstLine_; }
    void setFirstLine(std::optional<std::string> line) { firstLine_ = std::move(line); }

private:
    FileReader(std::filesystem::path path, int fd, uint64_t length, fnd::Data leadingBytes);
    std::optional<fnd::Data> readLineBytes(uint64_t byteOrderedEncoding);

    std::filesystem::path filePath_;
    int fd_ = -1;
    uint64_t currentOffset_ = 0;
    uint64_t totalFileLength_ = 0;
    fnd::Data leadingBytes_;  // the file's first bytes, for its byte-order mark
    std::string lineDelimiter_ = "\n";
    uint64_t chunkSize_ = 1;
    uint64_t encoding_ = fnd::StringEncoding::UTF8;
    bool appendFirstData_ = false;
    std::optional<fnd::Data> firstData_;
    std::optional<std::string> firstLine_;
};

}  // namespace orv
