#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"

namespace orv {

// Why a file was refused, with the line it happened on (0: the file as a whole).
struct CsvReadFailure {
    std::string reason;
    size_t line = 0;
};

// The records of a CSV file, kept compactly: each record's raw text (the decoded text, trimmed,
// with each line break inside quotes and the blanks around it as one space) in one buffer with
// the physical line the record begins on (counted from 1); its fields are split from the raw
// text when asked for.
class CsvRecords {
public:
    // One record, valid while its CsvRecords lives.
    struct Record {
        std::string_view rawText;
        size_t line = 0;
        char separator = ',';
        std::vector<std::string> fields() const;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Record;
        Iterator(const CsvRecords* records, size_t index) : records_(records), index_(index) {}
        Record operator*() const { return (*records_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const CsvRecords* records_;
        size_t index_;
    };

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Record operator[](size_t index) const;
    Record back() const { return (*this)[entries_.size() - 1]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, entries_.size()); }

    // Building (the reader): room for `bytes` of raw text in at most `records` records, a
    // record, the separator.
    void reserve(size_t bytes, size_t records) {
        text_.reserve(bytes);
        entries_.reserve(records);
    }
    void add(std::string_view rawText, size_t line);
    void setSeparator(char separator) { separator_ = separator; }
    void clear();

private:
    struct Entry {
        uint32_t offset;
        uint32_t length;
        uint32_t line;
    };
    std::string text_;
    std::vector<Entry> entries_;
    char separator_ = ',';
};

// A CSV file read into its records: decoded by its detected encoding, split into records by one
// tokenizer. The file is read in parts: what the reader holds besides the decoded text and the
// records is bounded, and every value is bounded (kMaxValueBytes).
//
// Records end at CRLF, LF or a lone CR outside quotes. A field that begins with a quote runs to
// its closing quote; "" inside it is one quote; a line break inside it, with the blanks around
// it, becomes one space; text after the closing quote joins the field. A quote inside an
// unquoted field is literal. A record's text is trimmed; one that starts with "/n\"" loses the
// "/n"; one wrapped whole in exactly two quotes is unwrapped and split; a trailing separator
// adds no field. Bytes that do not decode, a NUL character, a value longer than kMaxValueBytes
// or a quote left open at the end refuse the file.
class CsvReader {
public:
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;
    // The longest value of one cell, as the statement reader's longest value.
    static constexpr size_t kMaxValueBytes = 9999;

    struct Result {
        CsvRecords records;
        std::string separator;
        uint64_t encoding = 0;
        std::optional<CsvReadFailure> failure;
        bool ok() const { return !failure.has_value(); }
    };

    // Reads the file at `path`.
    static Result readFile(const std::filesystem::path& path);
    // Reads bytes as they would come from a file.
    static Result readData(const fnd::Data& bytes);
    // Splits decoded text (UTF-8).
    static Result readText(std::string_view text);

    // The most frequent of ",", ";" and tab over the whole text (quoted parts included); ties in
    // that order; "," when none occurs.
    static std::string detectSeparator(std::string_view text);
    // The fields of one record's text (no line breaks outside quotes), after the trimming, the
    // "/n\"" and whole-line-quote rules.
    static std::vector<std::string> parseLine(std::string_view line, char separator);
    // Trims whitespace and line breaks at both ends; "/n\"" at the start (4 characters or
    // more) loses "/n".
    static std::string prepareLine(std::string_view line);
};

}  // namespace orv
