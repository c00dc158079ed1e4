/*
 * Turns the bytes of an OFX statement into a flat list of open, close and text events, each with a
 * byte offset. readFile loads the bytes and passes them to readBytes, which resets the earlier
 * result, judges the form by what stands before the first "<", and hands over to readXml or
 * readSgml. The flat scanner behind readSgml also takes over from readXml when the XML fails
 * because its tags do not balance. Both readers gather text in a buffer and hand it to addText
 * when a tag ends the run. A refusal goes through refuse, which records the failure and drops the
 * events, so a failed read leaves no partial list.
 */
#include "app/domain/import/ofx/OfxTokenizer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unicode/ucnv.h>

namespace orv {
namespace ofx_tokens {

// The blanks are spelled out because std::isspace depends on the locale and is undefined for a
// negative char. A no-break space is not among them, so trimming and collapsing leave it in the
// text.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which bytes from 0x80 up become where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The result is a view into the caller's text and must not outlive it. Text of nothing but blanks
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // Only as many bytes as the prefix has are copied and compared, so testing the start of a
    // large body stays cheap.
    return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == upper(prefix);
}

// The code must be a valid code point: surrogates and values above 0x10FFFF are not checked here,
// and decodeEntities rules them out before it calls. For 0xA0 the two-byte branch gives 0xC0 | 2 =
// 0xC2 and 0x80 | 0x20 = 0xA0.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The value of one header key of an SGML file ("KEY:VALUE" lines before the first "<").
std::optional<std::string> headerValue(std::string_view header, std::string_view key) {
    size_t start = 0;
    while (start < header.size()) {
        // Either CR or LF ends a line. A CRLF pair therefore yields an empty line in between,
        // which has no colon and is passed over.
        size_t end = header.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view line = trimmed(header.substr(start, end - start));
        const size_t colon = line.find(':');
        // The key from the file is upper-cased but the argument is not, so callers must pass the
        // key in upper case. The first matching line wins.
        if (colon != std::string_view::npos && upper(trimmed(line.substr(0, colon))) == key) {
            // A key with nothing after its colon gives an empty string, not nullopt, so it still
            // counts as present for a caller that tests has_value.
            return upper(trimmed(line.substr(colon + 1)));
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The ICU converter name for the header's ENCODING and CHARSET; none for "UTF-8 when valid,
// else Windows-1252".
std::optional<std::string> charsetOf(std::string_view header) {
    const std::string encoding = headerValue(header, "ENCODING").value_or("");
    // ENCODING is looked at before CHARSET, so a header with ENCODING:UTF-8 and CHARSET:1252 is
    // read as UTF-8.
    if (encoding == "UTF-8" || encoding == "UTF8") {
        return std::string("UTF-8");
    }
    const std::string charset = headerValue(header, "CHARSET").value_or("NONE");
    if (charset == "1252" || charset == "WINDOWS-1252" || charset == "CP1252") {
        return std::string("windows-1252");
    }
    if (charset == "8859-1" || charset == "ISO-8859-1" || charset == "ISO8859-1" ||
        charset == "LATIN1") {
        return std::string("ISO-8859-1");
    }
    if (charset == "UTF-8" || charset == "UTF8") {
        return std::string("UTF-8");
    }
    // A missing or unknown charset ends here, which leaves the choice to the test of the bytes in
    // readFlatBody.
    return std::nullopt;
}

// The bytes converted from the charset into UTF-8; none when ICU cannot convert them.
std::optional<std::string> toUtf8(std::string_view bytes, const char* charset) {
    if (bytes.empty()) {
        return std::string();
    }
    UErrorCode status = U_ZERO_ERROR;
    // This first call has no output buffer and only measures. ICU then reports a buffer overflow
    // along with the length it needs, so that status is the expected outcome and not a failure.
    const int32_t needed = ucnv_convert("UTF-8", charset, nullptr, 0, bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    // The extra byte leaves room for the terminating NUL that ICU adds; the resize to the written
    // length cuts it off again.
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    // ICU functions return at once when the status they are given already holds a failure, so the
    // overflow from the measuring call must be cleared.
    status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_convert("UTF-8", charset, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                     static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(written));
    return out;
}

// Room for the events of a body: every tag is one event and at most one text comes before it,
// so twice its "<" bound them. Capped, so a body of nearly nothing but "<" (refused soon after)
// does not ask for a huge block up front; beyond the cap the list grows as it needs.
size_t eventsBound(std::string_view body) {
    constexpr size_t kMostReserved = size_t{1} << 20;
    // The added 1 is for text after the last tag. "<OFX><A>x" has two "<", so the bound is 5, and
    // it gives three events. The number is only used to reserve memory, so a list that outgrows it
    // still comes out right.
    return std::min(2 * static_cast<size_t>(std::count(body.begin(), body.end(), '<')) + 1,
                    kMostReserved);
}

void initialiseXml() {
    // call_once makes threads that arrive together wait until the first has finished the libxml2
    // setup, and later calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace ofx_tokens

namespace tok = ofx_tokens;

// Decodes each sequence and rejects it unless its length, continuation bytes and code point are
// all valid; empty input is valid. This strictness is what lets readFlatBody tell UTF-8 from
// Windows-1252: a Windows-1252 "é" (0xE9) looks like the lead of three bytes, and a space or ASCII
// letter after it fails the continuation test.
bool OfxTokenizer::isValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // This must come before the loop below, which reads the bytes that follow without checking
        // the end again.
        if (i + length > bytes.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // An overlong form spends more bytes than its code needs: C0 AF decodes to 0x2F, which
        // fits in one byte. The surrogate test below catches cases such as ED A0 80, which decodes
        // to 0xD800.
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                              (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Decodes in a single pass and never scans its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". Whatever is not a known name or a valid number stays as written.
std::string OfxTokenizer::decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const size_t semicolon = text.find(';', i + 1);
        // Entity names are short; a far or missing ";" leaves the "&" as written.
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out += text[i++];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        std::optional<uint32_t> code;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            // "&#x;" leaves no digits and is therefore invalid, so it stays as written.
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t value = 0;
            bool valid = !digits.empty();
            for (char d : digits) {
                const int v = std::isdigit(static_cast<unsigned char>(d))
                                  ? d - '0'
                                  : (hex && std::isxdigit(static_cast<unsigned char>(d))
                                         ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                                         : -1);
                // The range is tested before the multiplication. The value is then at most
                // 0x10FFFF, and times 16 plus 15 it still fits in 32 bits however many digits
                // follow. The last digit can still push it over the limit, so the range is tested
                // again after the loop.
                if (v < 0 || value > 0x10FFFF) {
                    valid = false;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            }
            // Zero is excluded, so "&#0;" stays as written. The NUL check in readFlatBody runs
            // before entities are decoded and would not see a NUL made here.
            if (valid && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                code = value;
            }
        } else if (name == "amp") {
            code = '&';
        } else if (name == "lt") {
            code = '<';
        } else if (name == "gt") {
            code = '>';
        } else if (name == "quot") {
            code = '"';
        } else if (name == "apos") {
            code = '\'';
        } else if (name == "nbsp") {
            code = 0xA0;
        }
        if (!code) {
            // Only the "&" is copied and the scan goes on right after it, because the span up to
            // the ";" may hold a real entity. In "A & B &amp; C" the first "&" finds the name " B
            // &amp", which is unknown, and the later "&amp;" is still decoded.
            out += text[i++];
            continue;
        }
        tok::appendUtf8(out, *code);
        i = semicolon + 1;
    }
    return out;
}

std::string OfxTokenizer::collapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (char c : tok::trimmed(text)) {
        if (tok::isBlank(c)) {
            blank = true;
            continue;
        }
        // The space is written only once a further character follows, so a run of blanks of any
        // length or kind becomes one space: "A \r\n B" gives "A B".
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += c;
    }
    return out;
}

// Returns false in every case, so a reader can record the failure and leave in one statement.
bool OfxTokenizer::refuse(std::string stage, uint64_t offset, std::string cause) {
    failure_ = OfxFailure{std::move(stage), offset, std::move(cause)};
    events_.clear();
    return false;
}

// Collapsing happens here, on the whole joined run, so blanks that meet where two pieces join also
// become one space. A run of only blanks, such as the line breaks and indentation between tags,
// gives no event.
void OfxTokenizer::addText(std::string text, uint64_t offset) {
    std::string collapsed = collapseBlanks(text);
    if (collapsed.empty()) {
        return;
    }
    events_.push_back({OfxEvent::Kind::Text, std::move(collapsed), offset});
}

bool OfxTokenizer::readFile(const std::filesystem::path& path) {
    // The error_code overload reports a missing or unreadable path through refuse instead of
    // throwing.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return refuse("read", 0, "cannot open the file: " + error.message());
    }
    // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileBytes) {
        return refuse("read", kMaxFileBytes, "the file is larger than 64 MiB");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return refuse("read", 0, "cannot open the file");
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short count means the file shrank or a read failed after its size was taken. Without this
    // test the zero bytes left in the buffer would pass for content.
    if (static_cast<uint64_t>(in.gcount()) != size) {
        return refuse("read", static_cast<uint64_t>(in.gcount()), "the file could not be read");
    }
    return readBytes(bytes);
}

bool OfxTokenizer::readBytes(std::string_view bytes) {
    // Everything from an earlier read is reset first, so one tokenizer can read several files in
    // turn, but callers must take the events before the next read.
    events_.clear();
    failure_.reset();
    form_ = Form::None;
    if (bytes.size() > kMaxFileBytes) {
        return refuse("read", kMaxFileBytes, "the file is larger than 64 MiB");
    }
    size_t start = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        // The byte order mark is skipped only for judging the form. Positions still count from the
        // first byte of the input, and readXml receives the input with the mark.
        start = 3;
    }
    const size_t firstTag = bytes.find('<', start);
    const std::string_view header =
        bytes.substr(start, (firstTag == std::string_view::npos ? bytes.size() : firstTag) - start);
    const std::string_view atTag =
        firstTag == std::string_view::npos ? std::string_view() : bytes.substr(firstTag);
    // XML is recognised only when nothing but blanks stands before the first "<". A file with
    // "KEY:VALUE" lines goes on to the SGML test whatever its first tag is.
    if (tok::trimmed(header).empty() &&
        (tok::startsWithNoCase(atTag, "<?xml") || tok::startsWithNoCase(atTag, "<?OFX"))) {
        form_ = Form::Xml;
        return readXml(bytes);
    }
    const bool sgmlHeader = tok::headerValue(header, "OFXHEADER").has_value();
    // A body without any header is accepted when it opens directly with "<OFX>". No charset is
    // then known, and readFlatBody decides by the bytes.
    const bool bareBody = tok::trimmed(header).empty() && tok::startsWithNoCase(atTag, "<OFX>");
    if (firstTag == std::string_view::npos || (!sgmlHeader && !bareBody)) {
        return refuse("form", start, "the body is neither SGML nor XML statement data");
    }
    form_ = Form::Sgml;
    return readSgml(bytes, firstTag);
}

bool OfxTokenizer::readSgml(std::string_view bytes, size_t bodyStart) {
    return readFlatBody(bytes, bodyStart, tok::charsetOf(bytes.substr(0, bodyStart)));
}

// Scans the body once, after converting it to UTF-8, and emits tags in the order they stand
// without checking that they nest. "<A><B>5</A>" gives open A, open B, text 5 and close A, so the
// consumer of the events has to cope with elements that are never closed.
bool OfxTokenizer::readFlatBody(std::string_view bytes, size_t bodyStart,
                                const std::optional<std::string>& charset) {
    const std::string_view rawBody = bytes.substr(bodyStart);
    std::string body;
    const bool ascii = std::all_of(rawBody.begin(), rawBody.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // Every charset read here maps the ASCII bytes to themselves.
        body.assign(rawBody);
    } else {
        const char* from =
            charset ? charset->c_str() : (isValidUtf8(rawBody) ? "UTF-8" : "windows-1252");
        auto decoded = tok::toUtf8(rawBody, from);
        if (!decoded) {
            return refuse("decode", bodyStart, std::string("the body cannot be read as ") + from);
        }
        body = std::move(*decoded);
    }
    // No statement text holds a NUL: it would end up in a payee or a memo and be written into
    // the ledger and every export. The file is refused, as a CSV statement with one is.
    if (const size_t nul = body.find('\0'); nul != std::string::npos) {
        return refuse("decode", bodyStart + nul,
                      "a NUL character at byte " + std::to_string(bodyStart + nul));
    }
    events_.reserve(tok::eventsBound(body));

    // Text builds up here across entities, CDATA sections and comments until a tag ends the run,
    // so "A<!-- x -->B" becomes the single text "AB". The offset is set only while the buffer is
    // empty and so marks where the run began.
    std::string text;
    uint64_t textOffset = bodyStart;
    size_t i = 0;
    const size_t n = body.size();
    auto flush = [&] {
        addText(std::move(text), textOffset);
        // A moved-from string has an unspecified value, and the tests for an empty buffer below
        // need it to be really empty.
        text.clear();
    };
    while (i < n) {
        if (body[i] != '<') {
            const size_t next = body.find('<', i);
            const size_t end = next == std::string::npos ? n : next;
            if (text.empty()) {
                textOffset = bodyStart + i;
            }
            // Entities are decoded only after the run has been cut at the next "<", so a "<" that
            // comes from "&lt;" cannot start a tag.
            text += decodeEntities(std::string_view(body).substr(i, end - i));
            i = end;
            continue;
        }
        // CDATA and comments must be tested before tags, because they may hold a ">" that would
        // end a tag too early. CDATA content is copied without decoding entities, and an unclosed
        // section or comment runs to the end of the body.
        if (body.compare(i, 9, "<![CDATA[") == 0) {
            const size_t close = body.find("]]>", i + 9);
            const size_t end = close == std::string::npos ? n : close;
            if (text.empty()) {
                textOffset = bodyStart + i;
            }
            text.append(body, i + 9, end - i - 9);
            i = close == std::string::npos ? n : close + 3;
            continue;
        }
        if (body.compare(i, 4, "<!--") == 0) {
            const size_t close = body.find("-->", i + 4);
            i = close == std::string::npos ? n : close + 3;
            continue;
        }
        const size_t close = body.find('>', i + 1);
        // The length counts both brackets, so "<OFX>" is 5 bytes. Without any ">" the message
        // depends on what is left: a remainder within the limit is reported as cut off, a longer
        // one as a tag that is too long.
        if (close == std::string::npos || close - i + 1 > kMaxTagBytes) {
            if (close == std::string::npos && n - i <= kMaxTagBytes) {
                return refuse("tag", bodyStart + i, "a tag is cut off by the end of the file");
            }
            return refuse("tag", bodyStart + i, "a tag is longer than 1000 bytes");
        }
        // The text goes out before the tag's own event, which keeps the list in document order.
        // Declarations and instructions give no event but still end the run, so "A<?x?>B" gives
        // two texts.
        flush();
        std::string_view inner = tok::trimmed(std::string_view(body).substr(i + 1, close - i - 1));
        if (!inner.empty() && (inner[0] == '!' || inner[0] == '?')) {
            i = close + 1;
            continue;
        }
        const bool closing = !inner.empty() && inner[0] == '/';
        if (closing) {
            inner = tok::trimmed(inner.substr(1));
        }
        // Only the name is kept and attributes are dropped: "<NAME id=1>" becomes "<NAME>", and
        // "</ NAME >" becomes "</NAME>". The case stays as written.
        const size_t blank = std::find_if(inner.begin(), inner.end(), tok::isBlank) - inner.begin();
        inner = inner.substr(0, blank);
        events_.push_back({closing ? OfxEvent::Kind::Close : OfxEvent::Kind::Open,
                           std::string(closing ? "</" : "<") + std::string(inner) + ">",
                           bodyStart + i});
        i = close + 1;
    }
    // Text after the last tag has no tag behind it to flush it.
    flush();
    return true;
}

namespace ofx_tokens {

// The first error libxml2 reports for one reader, with its code.
struct XmlErrors {
    std::string first;
    int code = 0;
    static void handler(void* context, xmlErrorPtr error) {
        auto* errors = static_cast<XmlErrors*>(context);
        // Warnings are ignored, and once a message is stored later errors are dropped, since they
        // often only follow from the first. A non-empty message is the sign that an error was
        // stored, which is why an empty one is replaced below.
        if (!error || error->level < XML_ERR_ERROR || !errors->first.empty()) {
            return;
        }
        errors->code = error->code;
        errors->first = error->message ? std::string(trimmed(error->message)) : std::string();
        if (errors->first.empty()) {
            errors->first = "the XML does not parse";
        }
    }
    // Elements left open or closed out of turn: the body is written as the SGML form writes
    // it (leaf elements without their closing tags) under an XML declaration. (An element
    // still open at the end is reported as content after the document's end.)
    bool unbalancedTags() const {
        return code == XML_ERR_TAG_NAME_MISMATCH || code == XML_ERR_TAG_NOT_FINISHED ||
               code == XML_ERR_LTSLASH_REQUIRED || code == XML_ERR_DOCUMENT_END;
    }
};

// The encoding an XML declaration names ("<?xml ... encoding="windows-1252"?>"), as the ICU
// converter name the flat reading uses; none when it names none or an unknown one.
std::optional<std::string> declaredEncoding(std::string_view bytes) {
    const size_t end = bytes.find("?>");
    // The text is upper-cased so that the names below match in any case. Without a "?>" at most
    // the first 200 bytes are searched.
    const std::string declaration = upper(
        bytes.substr(0, end == std::string_view::npos ? std::min<size_t>(bytes.size(), 200) : end));
    const size_t at = declaration.find("ENCODING");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t open = declaration.find_first_of("\"'", at);
    // The closing quote must be the same character as the opening one, so both encoding="UTF-8"
    // and encoding='UTF-8' are read.
    const size_t close = open == std::string::npos ? std::string::npos
                                                   : declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    const std::string name = declaration.substr(open + 1, close - open - 1);
    if (name == "UTF-8" || name == "UTF8") {
        return std::string("UTF-8");
    }
    if (name == "WINDOWS-1252" || name == "CP1252" || name == "1252") {
        return std::string("windows-1252");
    }
    if (name == "ISO-8859-1" || name == "LATIN1" || name == "ISO8859-1") {
        return std::string("ISO-8859-1");
    }
    return std::nullopt;
}

std::string textOf(const xmlChar* text) {
    // libxml2 returns null for a node without a name or value, and building a std::string from
    // null is undefined.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace ofx_tokens

bool OfxTokenizer::readXml(std::string_view bytes) {
    tok::initialiseXml();
    // No network, no entity substitution, no DTD loading or validation; libxml2's own size
    // limits stay on.
    xmlTextReaderPtr reader =
        xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) {
        return refuse("xml", 0, "the XML reader cannot start");
    }
    tok::XmlErrors errors;
    // The reader keeps a pointer to errors, so errors must live until the reader is freed.
    xmlTextReaderSetStructuredErrorHandler(reader, &tok::XmlErrors::handler, &errors);
    events_.reserve(tok::eventsBound(bytes));
    std::string text;
    uint64_t textOffset = 0;
    int result = 0;
    bool refused = false;
    // The result is 1 for each node read, 0 at a proper end and -1 on an error, so anything but 0
    // after the loop means the XML failed, unless the loop was left by a refusal.
    while ((result = xmlTextReaderRead(reader)) == 1) {
        // libxml2 returns -1 when it has no position, which becomes 0 here. The value tells how
        // far the parser has read, not exactly where the node starts.
        const uint64_t offset = static_cast<uint64_t>(std::max<long>(0, xmlTextReaderByteConsumed(reader)));
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            if (text.empty()) {
                textOffset = offset;
            }
            text += tok::textOf(xmlTextReaderConstValue(reader));
            continue;
        }
        // Nodes of other kinds, such as comments and blank-only text, are passed over without
        // ending the run of text, so the text on both sides of a comment is joined.
        if (type != XML_READER_TYPE_ELEMENT && type != XML_READER_TYPE_END_ELEMENT) {
            continue;
        }
        const std::string name = tok::textOf(xmlTextReaderConstName(reader));
        if (name.size() + 2 > kMaxTagBytes) {
            refuse("tag", offset, "a tag is longer than 1000 bytes");
            // The loop is left instead of returning at once, so that the reader is still freed
            // below.
            refused = true;
            break;
        }
        addText(std::move(text), textOffset);
        text.clear();
        if (type == XML_READER_TYPE_ELEMENT) {
            events_.push_back({OfxEvent::Kind::Open, "<" + name + ">", offset});
            // For "<A/>" libxml2 reports no end element, so the close event is added here to match
            // what "<A></A>" gives.
            if (xmlTextReaderIsEmptyElement(reader)) {
                events_.push_back({OfxEvent::Kind::Close, "</" + name + ">", offset});
            }
        } else {
            events_.push_back({OfxEvent::Kind::Close, "</" + name + ">", offset});
        }
    }
    // The position has to be taken before the reader is freed; it becomes the offset of a failure
    // below.
    const uint64_t end = static_cast<uint64_t>(std::max<long>(0, xmlTextReaderByteConsumed(reader)));
    xmlFreeTextReader(reader);
    if (refused) {
        return false;
    }
    if (result != 0) {
        if (errors.unbalancedTags()) {
            // The same events as the SGML form gives: the walk reads either alike.
            events_.clear();
            const size_t firstTag = bytes.find('<');
            if (firstTag != std::string_view::npos &&
                readFlatBody(bytes, firstTag, tok::declaredEncoding(bytes))) {
                return true;
            }
            failure_.reset();
        }
        // When the flat scan was refused as well, the first XML error is the one reported and not
        // the cause found by that scan.
        return refuse("xml", end, errors.first.empty() ? "the XML does not parse" : errors.first);
    }
    addText(std::move(text), textOffset);
    return true;
}

}  // namespace orv
