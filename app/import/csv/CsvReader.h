#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"

namespace orv {

// One record of a CSV file: its fields and its raw text (the decoded text, trimmed, with each
// line break inside quotes and the blanks around it as one space). `line` is the physical line
// the record begins on, counted from 1.
struct CsvRecord {
    std::vector<std::string> fields;
    std::string rawText;
    size_t line = 0;
};

// Why a file was refused, with the line it happened on (0: the file as a whole).
struct CsvReadFailure {
    std::string reason;
    size_t line = 0;
};

// A CSV file read whole: decoded by its detected encoding, split into records by one tokenizer.
//
// Records end at CRLF, LF or a lone CR outside quotes. A field that begins with a quote runs to
// its closing quote; "" inside it is one quote; a line break inside it, with the blanks around
// it, becomes one space; text after the closing quote joins the field. A quote inside an
// unquoted field is literal. A record's text is trimmed; one that starts with "/n\"" loses the
// "/n"; one wrapped whole in exactly two quotes is unwrapped and split; a trailing separator
// adds no field. Bytes that do not decode, a NUL character or a quote left open at the end
// refuse the file.
class CsvReader {
public:
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

    struct Result {
        std::vector<CsvRecord> records;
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
