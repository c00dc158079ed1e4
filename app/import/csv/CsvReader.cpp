/*
 * Turns a CSV file into records of fields, or into one failure that says why the file was refused.
 * Bytes are checked for size and decoded, and the text then gets a separator guessed from its
 * characters. Splitter cuts the text into records, joining quoted line breaks, and parseLine cuts
 * each record into fields. The two passes must agree on where a quoted field opens, or a separator
 * or line break would be read differently in each. A failure at any step ends the reading, and its
 * result carries no records.
 */
#include "app/import/csv/CsvReader.h"

#include <fstream>

#include "platform/foundation/StringEncoding.h"

namespace orv {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isTrimmed(char c) { return isBlank(c) || isBreak(c) || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, so that text has to outlive it.
std::string_view trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The line of a position: 1 plus the line ends (CRLF, LF, lone CR) before it.
size_t lineAt(std::string_view text, size_t position) {
    size_t line = 1;
    for (size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

std::string encodingName(uint64_t encoding) {
    switch (encoding) {
        case fnd::StringEncoding::UTF8: return "UTF-8";
        case fnd::StringEncoding::UTF16LittleEndian: return "UTF-16LE";
        case fnd::StringEncoding::UTF16BigEndian: return "UTF-16BE";
        case fnd::StringEncoding::WindowsCP1252: return "Windows-1252";
        case fnd::StringEncoding::ISOLatin1: return "ISO-8859-1";
        default: return "encoding " + std::to_string(encoding);
    }
}

// The record texts of the whole file: each record with its quoted line breaks (and the blanks
// around them) turned into one space, and the line it starts on. A quote still open at the end
// refuses the file.
struct Splitter {
    std::string_view text;
    char separator;
    std::vector<std::pair<std::string, size_t>> records;
    // When this is set, records holds only what came before the open quote, and readText discards
    // it.
    std::optional<CsvReadFailure> failure;

    // Walks the text once. Each turn of the outer loop takes one record; line counts the physical
    // lines, so a record after a quoted line break still gets its true starting line. A blank line
    // yields an empty record, but a line end at the very end of the text adds none.
    void run() {
        size_t i = 0;
        size_t line = 1;
        const size_t n = text.size();
        while (i < n) {
            const size_t recordLine = line;
            std::string record;
            // A record is trimmed before it is split, so a quote after leading blanks (or
            // after a leading "/n") opens a quoted field.
            while (i < n && isBlank(text[i])) {
                ++i;
            }
            // These are the literal characters slash and n, not an escape. They are copied and
            // skipped so that the quote after them stands at a field start. The conditions mirror
            // prepareLine, which drops the prefix only when at least four characters remain after
            // trimming.
            if (n - i >= 4 && text.substr(i, 3) == "/n\"" && !isBreak(text[i + 3])) {
                record += "/n";
                i += 2;
            }
            bool fieldStart = true;
            bool inQuotes = false;
            size_t quoteLine = 0;
            while (i < n) {
                const char c = text[i];
                if (inQuotes) {
                    if (c == '"') {
                        record += c;
                        // Both quotes of a doubled pair are kept, because parseLine still has to
                        // read the record and turns the pair into one. Here it only matters that
                        // the field stays open.
                        if (i + 1 < n && text[i + 1] == '"') {
                            record += '"';
                            i += 2;
                        } else {
                            inQuotes = false;
                            ++i;
                        }
                    } else if (isBreak(c)) {
                        // Blanks before the break are taken back and all blanks and breaks after
                        // it skipped, so a quoted "Rent", a break and an indented "May" become
                        // "Rent May". The opening quote in record stops the removal at the field's
                        // start.
                        while (!record.empty() && isBlank(record.back())) {
                            record.pop_back();
                        }
                        while (i < n && (isBlank(text[i]) || isBreak(text[i]))) {
                            if (text[i] == '\n' ||
                                (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) {
                                ++line;
                            }
                            ++i;
                        }
                        record += ' ';
                    } else {
                        record += c;
                        ++i;
                    }
                    continue;
                }
                if (isBreak(c)) {
                    // Steps over the CR so that CRLF ends one record and counts as one line.
                    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
                        ++i;
                    }
                    ++i;
                    ++line;
                    break;
                }
                // A quote opens a field only as its first character. In 5" pipe it is plain text,
                // and treating it as an opening quote would swallow the following lines.
                if (c == '"' && fieldStart) {
                    inQuotes = true;
                    quoteLine = line;
                    fieldStart = false;
                } else if (c == separator) {
                    fieldStart = true;
                } else {
                    fieldStart = false;
                }
                record += c;
                ++i;
            }
            if (inQuotes) {
                failure = CsvReadFailure{"a quote opened on line " + std::to_string(quoteLine) +
                                             " is not closed at the end of the file",
                                         quoteLine};
                return;
            }
            records.emplace_back(std::move(record), recordLine);
        }
    }
};

}  // namespace

// Drops a leading /n before a quote so that the quote comes first: /n"a",b becomes "a",b.
std::string CsvReader::prepareLine(std::string_view line) {
    std::string result(trimmed(line));
    if (result.size() >= 4 && result.compare(0, 3, "/n\"") == 0) {
        result.erase(0, 2);
    }
    return result;
}

// Returns no fields for a blank line. Otherwise quotes around a field are removed and doubled
// quotes inside it become one.
std::vector<std::string> CsvReader::parseLine(std::string_view input, char separator) {
    std::string line = prepareLine(input);
    std::vector<std::string> fields;
    if (line.empty()) {
        return fields;
    }
    size_t quotes = 0;
    for (char c : line) {
        quotes += c == '"';
    }
    // Exactly two quotes, at both ends, select this case: with a semicolon as separator, "a;;b"
    // gives a, an empty field and b. Two quotes also mean at least two characters, so size() - 2
    // cannot wrap around.
    if (quotes == 2 && line.front() == '"' && line.back() == '"') {
        // A line wrapped whole in quotes: its separators split it.
        const std::string inner = line.substr(1, line.size() - 2);
        size_t start = 0;
        while (true) {
            const size_t next = inner.find(separator, start);
            if (next == std::string::npos) {
                // Nothing is added for an empty rest, so a separator at the end does not create a
                // field, as in the general case below.
                if (start < inner.size()) {
                    fields.push_back(inner.substr(start));
                }
                break;
            }
            fields.push_back(inner.substr(start, next - start));
            start = next + 1;
        }
        return fields;
    }
    std::string field;
    bool fieldStart = true;
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && fieldStart) {
            inQuotes = true;
            fieldStart = false;
        } else if (c == separator) {
            fields.push_back(std::move(field));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // field is collected.
            field.clear();
            fieldStart = true;
        } else {
            field += c;
            fieldStart = false;
        }
    }
    // A closing separator adds no empty field: a,b, gives two fields, while a,,b gives three. A
    // quoted empty field at the end does count, because its opening quote has reset fieldStart.
    if (!(fieldStart && !fields.empty())) {
        fields.push_back(std::move(field));
    }
    return fields;
}

// Counts the three candidates over the whole text, quoted parts included. Only a strictly higher
// count replaces the best, so a tie goes to the earlier one: 4 commas and 4 semicolons give a
// comma, as does a text with none of them.
std::string CsvReader::detectSeparator(std::string_view text) {
    size_t counts[3] = {0, 0, 0};
    for (char c : text) {
        counts[0] += c == ',';
        counts[1] += c == ';';
        counts[2] += c == '\t';
    }
    static const char* const kCandidates[3] = {",", ";", "\t"};
    size_t best = 0;
    for (size_t k = 1; k < 3; ++k) {
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return counts[best] == 0 ? "," : kCandidates[best];
}

CsvReader::Result CsvReader::readText(std::string_view text) {
    Result result;
    const size_t nul = text.find('\0');
    // Refused before the separator is guessed or anything is split, so such a text yields no
    // partial records.
    if (nul != std::string_view::npos) {
        const size_t line = lineAt(text, nul);
        result.failure = CsvReadFailure{"a NUL character on line " + std::to_string(line), line};
        return result;
    }
    result.separator = detectSeparator(text);
    Splitter splitter{text, result.separator[0], {}, std::nullopt};
    splitter.run();
    if (splitter.failure) {
        result.failure = splitter.failure;
        return result;
    }
    result.records.reserve(splitter.records.size());
    for (auto& [record, line] : splitter.records) {
        CsvRecord parsed;
        parsed.fields = parseLine(record, result.separator[0]);
        // Taken from the joined record, so a record that spanned several lines is one line here. A
        // leading /n stays in it, since parseLine drops that only from its own copy.
        parsed.rawText = std::string(trimmed(record));
        parsed.line = line;
        result.records.push_back(std::move(parsed));
    }
    return result;
}

CsvReader::Result CsvReader::readData(const fnd::Data& bytes) {
    Result result;
    if (bytes.length() > kMaxFileBytes) {
        result.failure = CsvReadFailure{"the file is larger than 64 MiB", 0};
        return result;
    }
    const uint64_t encoding = fnd::detectEncoding(bytes);
    fnd::DecodedPrefix decoded = fnd::decodeStringPrefix(bytes, encoding);
    if (!decoded.complete) {
        // The end of the text decoded so far marks where decoding stopped, so its line is the one
        // to report.
        const size_t line = lineAt(decoded.text, decoded.text.size());
        result.encoding = encoding;
        result.failure = CsvReadFailure{"bytes on line " + std::to_string(line) +
                                            " are not valid " + encodingName(encoding),
                                        line};
        return result;
    }
    result = readText(decoded.text);
    // Has to follow the call, because the assignment from readText replaces the whole result.
    result.encoding = encoding;
    return result;
}

CsvReader::Result CsvReader::readFile(const std::filesystem::path& path) {
    Result result;
    std::error_code error;
    // The overload with an error code reports a missing file through error instead of throwing.
    // Knowing the size first also lets an oversized file be refused before memory is set aside for
    // it.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        result.failure = CsvReadFailure{"the file cannot be read", 0};
        return result;
    }
    if (size > kMaxFileBytes) {
        result.failure = CsvReadFailure{"the file is larger than 64 MiB", 0};
        return result;
    }
    std::ifstream stream(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A read that delivers fewer bytes than asked for sets the stream's fail state, so a file that
    // shrank after its size was taken ends as a failure and not as data padded with zeros.
    if (!stream || !stream.read(reinterpret_cast<char*>(bytes.data()),
                                static_cast<std::streamsize>(bytes.size()))) {
        result.failure = CsvReadFailure{"the file cannot be read", 0};
        return result;
    }
    return readData(fnd::Data(std::move(bytes)));
}

}  // namespace orv
