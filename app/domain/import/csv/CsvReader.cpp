/*
 * Turns the bytes of a CSV file into compact records, or into one failure naming a line. Both
 * byte-level entries check the size and bring the bytes to UTF-8, then hand the text to readText,
 * which refuses NUL characters, picks the separator and runs Splitter over the text to fill
 * CsvRecords. Splitter only finds where records end and keeps their quotes; fields are cut later,
 * by parseLine, each time a record is asked for them. The two walk the text with the same quote
 * rules, so a change to when a quote opens or closes a field has to be made in both.
 */
#include "app/domain/import/csv/CsvReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/foundation/StringEncoding.h"

namespace orv {

namespace {

// The file is read in parts of this size; its encoding is told from its first bytes.
constexpr size_t kReadPartBytes = 1 << 20;
// Only this many leading bytes are kept for telling the encoding; whether the bytes are valid
// UTF-8 is judged over the whole file.
constexpr size_t kDetectionBytes = 4 << 20;

// These tests look at single bytes, which works on UTF-8 because every byte of a multi-byte
// character is 0x80 or above and can't equal one of these ASCII characters. Form feed and vertical
// tab count only when the ends are trimmed, not as blanks around a quoted line break.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isTrimmed(char c) { return isBlank(c) || isBreak(c) || c == '\f' || c == '\v'; }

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

// The records of the whole text, into `records`: each record with its quoted line breaks (and
// the blanks around them) turned into one space, trimmed, and the line it starts on. A quote
// still open at the end, or a value longer than the longest one taken, refuses the file.
struct Splitter {
    // The text and the records are borrowed, so both must outlive the splitter. When failure is
    // set, run has stopped early and the records still hold those finished before it; readText
    // drops them.
    std::string_view text;
    char separator;
    CsvRecords& records;
    std::optional<CsvReadFailure> failure;

    // Refuses the file when the value being read has grown past the limit.
    bool valueTooLong(size_t length, size_t line) {
        if (length <= CsvReader::kMaxValueBytes) {
            return false;
        }
        // The line given is the one reached when the limit was passed, which for a quoted value
        // over several lines can lie below the line it began on.
        failure = CsvReadFailure{"a value on line " + std::to_string(line) + " is longer than " +
                                     std::to_string(CsvReader::kMaxValueBytes) + " bytes",
                                 line};
        return true;
    }

    // Each turn of the outer loop makes one record, so an empty line gives an empty record, while
    // a line end at the very end of the text starts no further one: "a\n\nb\n" gives "a", "" and
    // "b".
    void run() {
        size_t i = 0;
        size_t line = 1;
        const size_t n = text.size();
        // One record's text at a time, its buffer kept from record to record.
        std::string record;
        while (i < n) {
            const size_t recordLine = line;
            record.clear();
            // A record is trimmed before it is split, so a quote after leading blanks (or
            // after a leading "/n") opens a quoted field.
            while (i < n && isBlank(text[i])) {
                ++i;
            }
            // The "/n" is kept in the record for prepareLine to remove, and only stepped over here
            // so that the quote after it meets fieldStart and opens a field. A break right after
            // the quote would leave a three-character record, which prepareLine does not shorten,
            // so there the quote stays literal.
            if (n - i >= 4 && text.substr(i, 3) == "/n\"" && !isBreak(text[i + 3])) {
                record += "/n";
                i += 2;
            }
            bool fieldStart = true;
            bool inQuotes = false;
            size_t quoteLine = 0;
            size_t fieldLength = 0;
            while (i < n) {
                const char c = text[i];
                if (inQuotes) {
                    if (c == '"') {
                        record += c;
                        // Both quotes of a pair are copied, since parseLine needs to see them
                        // doubled to tell an escaped quote from a closing one.
                        if (i + 1 < n && text[i + 1] == '"') {
                            record += '"';
                            i += 2;
                            fieldLength += 2;
                        } else {
                            inQuotes = false;
                            ++i;
                            ++fieldLength;
                        }
                    } else if (isBreak(c)) {
                        // Folds a whole run of breaks and blanks, empty lines included, into one
                        // space: "a \r\n\r\n b" in quotes becomes "a b". Popping blanks can't run
                        // past the field, because its opening quote is already in the record. Each
                        // line end is still counted, so later records keep their physical line
                        // numbers.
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
                        ++fieldLength;
                    } else {
                        record += c;
                        ++i;
                        ++fieldLength;
                    }
                    // The length is checked at every step, so a quote that is never closed is
                    // refused soon after the limit and not only once the rest of the file has been
                    // gathered.
                    if (valueTooLong(fieldLength, line)) {
                        return;
                    }
                    continue;
                }
                if (isBreak(c)) {
                    // Steps over the CR of a CRLF so that the pair ends one record and adds one
                    // line.
                    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
                        ++i;
                    }
                    ++i;
                    ++line;
                    break;
                }
                // A quote opens a field only as its very first character. In a,"b" it does; in a,
                // "b" the blank has already cleared fieldStart, so the quotes are plain text and a
                // line break between them would end the record.
                if (c == '"' && fieldStart) {
                    inQuotes = true;
                    quoteLine = line;
                    fieldStart = false;
                    // The length counts raw bytes, quotes included: 1 for the opening quote, 2 for
                    // a doubled one and 1 for a folded line break.
                    fieldLength = 1;
                } else if (c == separator) {
                    fieldStart = true;
                    fieldLength = 0;
                } else {
                    fieldStart = false;
                    ++fieldLength;
                }
                if (valueTooLong(fieldLength, line)) {
                    return;
                }
                record += c;
                ++i;
            }
            // A line break ends the record only outside quotes, so getting here inside them means
            // the text has run out. The line reported is that of the opening quote, which is where
            // the mistake can be found.
            if (inQuotes) {
                failure = CsvReadFailure{"a quote opened on line " + std::to_string(quoteLine) +
                                             " is not closed at the end of the file",
                                         quoteLine};
                return;
            }
            records.add(trimmed(record), recordLine);
        }
    }
};

}  // namespace

std::vector<std::string> CsvRecords::Record::fields() const {
    return CsvReader::parseLine(rawText, separator);
}

// The index is not checked. The view points into the shared buffer, so a later add or clear can
// leave it dangling.
CsvRecords::Record CsvRecords::operator[](size_t index) const {
    const Entry& entry = entries_[index];
    return Record{std::string_view(text_).substr(entry.offset, entry.length), entry.line,
                  separator_};
}

void CsvRecords::add(std::string_view rawText, size_t line) {
    // The offset is the buffer's size before the append, so the entry has to be made first.
    // Offsets are 32 bits wide, which limits the buffer to 4 GiB; the file size limit keeps the
    // text of files far below that.
    entries_.push_back(Entry{static_cast<uint32_t>(text_.size()),
                             static_cast<uint32_t>(rawText.size()), static_cast<uint32_t>(line)});
    text_.append(rawText);
}

void CsvRecords::clear() {
    // Swapping with empty objects gives the memory back, which a plain clear of the string and
    // vector need not do. The separator is kept.
    std::string().swap(text_);
    std::vector<Entry>().swap(entries_);
}

std::string CsvReader::prepareLine(std::string_view line) {
    std::string result(trimmed(line));
    // The rest must still hold something after the quote: /n"a",b becomes "a",b while /n" alone is
    // left as it is.
    if (result.size() >= 4 && result.compare(0, 3, "/n\"") == 0) {
        result.erase(0, 2);
    }
    return result;
}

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
    // With exactly two quotes, at both ends, "a,b" gives the two fields a and b, not one. "a","b"
    // has four quotes and takes the general path below. Two quotes also mean at least two bytes,
    // so the length of the inner text can't wrap below zero.
    if (quotes == 2 && line.front() == '"' && line.back() == '"') {
        // A line wrapped whole in quotes: its separators split it.
        const std::string inner = line.substr(1, line.size() - 2);
        size_t start = 0;
        while (true) {
            const size_t next = inner.find(separator, start);
            if (next == std::string::npos) {
                // Nothing is added after a last separator, so "a," gives only a, and "" gives no
                // fields.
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
                    // The field goes on after its closing quote until the next separator, so "a"b
                    // is read as ab.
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
            // A moved-from string has no defined content, so it is cleared before the next field
            // is gathered.
            field.clear();
            fieldStart = true;
        } else {
            field += c;
            fieldStart = false;
        }
    }
    // An unquoted empty end is dropped but a quoted one is kept, because its quote cleared
    // fieldStart: a, gives one field, while a,"" gives two.
    if (!(fieldStart && !fields.empty())) {
        fields.push_back(std::move(field));
    }
    return fields;
}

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
        // The strict comparison leaves a tie with the earlier candidate. For a,b;c;d the counts
        // are 1, 2 and 0, so ";" is taken.
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return counts[best] == 0 ? "," : kCandidates[best];
}

CsvReader::Result CsvReader::readText(std::string_view text) {
    Result result;
    // Checked before anything else, so a result refused here has an empty separator and no
    // records.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        const size_t line = lineAt(text, nul);
        result.failure = CsvReadFailure{"a NUL character on line " + std::to_string(line), line};
        return result;
    }
    result.separator = detectSeparator(text);
    result.records.setSeparator(result.separator[0]);
    // The records' texts never take more room than the text they come from, nor are there
    // more records than line ends (and one more).
    size_t lineEnds = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        lineEnds += text[i] == '\n' ||
                    (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    }
    result.records.reserve(text.size(), lineEnds);
    Splitter splitter{text, result.separator[0], result.records, std::nullopt};
    splitter.run();
    if (splitter.failure) {
        result.failure = splitter.failure;
        // A refused file yields no partial records, so a caller can't import the lines before the
        // failure by accident.
        result.records.clear();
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
        // The decoded part stops at the first bytes that failed, so the line of its end is the
        // line to report.
        const size_t line = lineAt(decoded.text, decoded.text.size());
        result.encoding = encoding;
        result.failure = CsvReadFailure{"bytes on line " + std::to_string(line) +
                                            " are not valid " + encodingName(encoding),
                                        line};
        return result;
    }
    result = readText(decoded.text);
    // readText returns a fresh result, so the encoding is set after it; it is there even when the
    // text was refused.
    result.encoding = encoding;
    return result;
}

CsvReader::Result CsvReader::readFile(const std::filesystem::path& path) {
    Result result;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        result.failure = CsvReadFailure{"the file cannot be read", 0};
        return result;
    }
    // Refuses a large file before it is opened. The total is checked again while reading, as the
    // file may grow after its size was asked.
    if (size > kMaxFileBytes) {
        result.failure = CsvReadFailure{"the file is larger than 64 MiB", 0};
        return result;
    }
    // The file is read in parts, never whole: first to tell its encoding (its first 4 MiB, and
    // whether all of it is valid UTF-8) while its bytes are kept as the text they are in UTF-8,
    // then, in any other encoding, again through a decoder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // From here on the descriptor has to be closed by hand before every return.
    if (fd < 0) {
        result.failure = CsvReadFailure{"the file cannot be read", 0};
        return result;
    }
    std::vector<uint8_t> part(kReadPartBytes);
    auto readPart = [&]() -> ssize_t {
        while (true) {
            const ssize_t n = ::read(fd, part.data(), part.size());
            // A read interrupted by a signal has not failed and is tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n;
        }
    };
    std::vector<uint8_t> leading;
    fnd::UTF8Validator validator;
    std::string text;
    text.reserve(static_cast<size_t>(size));
    size_t total = 0;
    bool readFailed = false;
    for (ssize_t n; (n = readPart()) != 0;) {
        if (n < 0) {
            readFailed = true;
            break;
        }
        const size_t count = static_cast<size_t>(n);
        // The inner minimum keeps the unsigned subtraction from wrapping: with 5 MiB already read
        // it gives 4 - 4 = 0, so nothing more is kept.
        const size_t kept = std::min(count, kDetectionBytes - std::min(kDetectionBytes, total));
        leading.insert(leading.end(), part.begin(), part.begin() + static_cast<ptrdiff_t>(kept));
        validator.add(part.data(), count);
        // Once the bytes stop being valid UTF-8 the text is of no use and no longer grows; the
        // second pass builds it anew.
        if (validator.isValidSoFar()) {
            text.append(reinterpret_cast<const char*>(part.data()), count);
        }
        total += count;
        if (total > kMaxFileBytes) {
            break;
        }
    }
    if (readFailed || total > kMaxFileBytes) {
        ::close(fd);
        result.failure = readFailed ? CsvReadFailure{"the file cannot be read", 0}
                                    : CsvReadFailure{"the file is larger than 64 MiB", 0};
        return result;
    }
    const bool validUTF8 = validator.isValid();
    const uint64_t encoding = fnd::detectEncoding(leading.data(), leading.size(), total, validUTF8);
    std::vector<uint8_t>().swap(leading);
    if (encoding == fnd::StringEncoding::UTF8 && validUTF8) {
        // A byte order mark left in place would become part of the first field and keep a quote
        // after it from opening that field.
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text.erase(0, 3);
        }
    } else {
        // Also taken when the encoding was told as UTF-8 but the bytes are not valid, so that the
        // decoder finds where they fail. The valid beginning gathered above must go first, or it
        // would stand in the text twice.
        text.clear();
        fnd::StreamingDecoder decoder(encoding);
        bool decoded = decoder.isOpen() && ::lseek(fd, 0, SEEK_SET) == 0;
        for (ssize_t n = 0; decoded && (n = readPart()) > 0;) {
            decoded = decoder.decode(part.data(), static_cast<size_t>(n), false, text);
        }
        if (decoded) {
            // A part can end in the middle of a character, so the parts are passed as unfinished
            // input and this empty call marks the end.
            decoded = decoder.decode(nullptr, 0, true, text);
        }
        if (!decoded) {
            ::close(fd);
            const size_t line = lineAt(text, text.size());
            result.encoding = encoding;
            result.failure = CsvReadFailure{"bytes on line " + std::to_string(line) +
                                                " are not valid " + encodingName(encoding),
                                            line};
            return result;
        }
    }
    ::close(fd);
    // The read buffer is released before splitting, when the text and the records' own copy of it
    // are both in memory.
    std::vector<uint8_t>().swap(part);
    result = readText(text);
    result.encoding = encoding;
    return result;
}

}  // namespace orv
