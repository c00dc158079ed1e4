#include "app/core/foundation/files/StatementSniffer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/StringEncoding.h"

namespace orv {
namespace statement_sniffer {

std::string upperAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An OFX or QFX statement in either form: the SGML form's "OFXHEADER:" line, or an <OFX>
// element that starts the body or follows an XML declaration (with or without the
// "<?OFX ...?>" instruction).
bool isOfx(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    while (!bytes.empty() && isBlank(bytes.front())) {
        bytes.remove_prefix(1);
    }
    const std::string head = upperAscii(bytes.substr(0, 4096));
    if (head.rfind("OFXHEADER", 0) == 0 || head.rfind("<OFX>", 0) == 0) {
        return true;
    }
    return head.rfind("<?XML", 0) == 0 &&
           (head.find("<?OFX") != std::string::npos || head.find("<OFX>") != std::string::npos);
}

// The times `separator` occurs in a line outside double quotes.
size_t countOutsideQuotes(std::string_view line, char separator) {
    size_t count = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            ++count;
        }
    }
    return count;
}

// A table of text: no control characters but tabs and line ends, and a separator that the
// first lines share, most of them the same number of times.
bool isCsv(std::string_view bytes, bool cut) {
    const fnd::Data data(bytes.data(), bytes.size());
    const uint64_t encoding = fnd::detectEncoding(data);
    const fnd::DecodedPrefix decoded = fnd::decodeStringPrefix(data, encoding);
    // A cut-off file may end inside a character; anything else must decode whole.
    if (!decoded.complete && (!cut || decoded.failedByteOffset + 4 < bytes.size())) {
        return false;
    }
    std::string_view text = decoded.text;
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < 50) {
        size_t end = text.find_first_of("\r\n", start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        // The last line of a cut file may be cut too.
        if (!(last && cut) && line.find_first_not_of(" \t") != std::string_view::npos) {
            lines.push_back(line);
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    if (lines.empty()) {
        return false;
    }
    for (char separator : {',', ';', '\t'}) {
        std::map<size_t, size_t> counts;
        for (const auto& line : lines) {
            ++counts[countOutsideQuotes(line, separator)];
        }
        const auto mode =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second || (a.second == b.second && a.first > b.first);
            });
        if (mode->first > 0 && mode->second * 10 >= lines.size() * 8) {
            return true;
        }
    }
    return false;
}

}  // namespace statement_sniffer

StatementSniffer::Kind StatementSniffer::kindOfFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return Kind::kNone;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Kind::kNone;
    }
    std::string bytes(kSniffedBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return kindOfBytes(bytes);
}

StatementSniffer::Kind StatementSniffer::kindOfBytes(std::string_view bytes) {
    const bool cut = bytes.size() > kSniffedBytes;
    bytes = bytes.substr(0, kSniffedBytes);
    if (statement_sniffer::isOfx(bytes)) {
        return Kind::kOfx;
    }
    if (statement_sniffer::isCsv(bytes, cut)) {
        return Kind::kCsv;
    }
    return Kind::kNone;
}

const char* StatementSniffer::extensionOf(Kind kind) {
    switch (kind) {
        case Kind::kOfx:
            return "ofx";
        case Kind::kCsv:
            return "csv";
        case Kind::kNone:
            return "";
    }
    return "";
}

}  // namespace orv
