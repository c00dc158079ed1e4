#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Why a statement file was refused: the stage that refused it, the byte offset in the file
// (or in the decoded body of an SGML file) and the cause.
struct OfxFailure {
    std::string stage;
    uint64_t offset = 0;
    std::string cause;
};

// One event of a statement's body: an opening tag, a closing tag or a text.
struct OfxEvent {
    enum class Kind : uint8_t { Open, Close, Text };
    Kind kind = Kind::Text;
    // A tag as the walk names it, with its brackets ("<STMTTRN>", "</STMTTRN>"); the text with
    // its entities decoded, trimmed, every run of blanks and line breaks one space.
    std::string value;
    uint64_t offset = 0;

    bool isTag() const { return kind != Kind::Text; }
};

// Turns a statement file, in either form, into one stream of events:
//
// - SGML (a plain-text header of "KEY:VALUE" lines, then unclosed leaf elements): the body is
//   decoded into UTF-8 by the header's ENCODING and CHARSET (UTF-8; 1252 is Windows-1252;
//   8859-1 and ISO-8859-1 are ISO-8859-1; NONE or none: UTF-8 when the bytes are valid
//   UTF-8, else Windows-1252); named entities (amp, lt, gt, quot, apos, nbsp) and numeric
//   ones are decoded, others kept as written; CDATA sections are text as written.
// - XML (an XML declaration first): read by libxml2 with no network, no entity substitution
//   beyond the predefined entities, no DTD loading or validation; CDATA is text. A body whose
//   elements do not balance (leaf elements left open, as the SGML form writes them) is read
//   again as the SGML form's flat stream, decoded by the declaration's encoding.
//
// Limits refuse the file: more than kMaxFileBytes, a tag longer than kMaxTagBytes, a body in
// neither form, a NUL character in an SGML body, XML that does not parse (libxml2 refuses a NUL
// as any other character XML does not allow). Texts have no limit here; the walk limits the value
// tokens it reads.
class OfxTokenizer {
public:
    static constexpr uint64_t kMaxFileBytes = 64ull * 1024 * 1024;
    static constexpr size_t kMaxTagBytes = 1000;

    enum class Form : uint8_t { None, Sgml, Xml };

    // Reads the file; false (with failure()) when it cannot be read or is refused.
    bool readFile(const std::filesystem::path& path);
    // The same over bytes in memory.
    bool readBytes(std::string_view bytes);

    Form form() const { return form_; }
    const std::vector<OfxEvent>& events() const { return events_; }
    const std::optional<OfxFailure>& failure() const { return failure_; }

    // Text helpers shared with the walk.
    static bool isValidUtf8(std::string_view bytes);
    // Decodes named and numeric character entities; unknown or malformed ones stay as written.
    static std::string decodeEntities(std::string_view text);
    // Trims blanks and line breaks at both ends and makes every inner run one space.
    static std::string collapseBlanks(std::string_view text);

private:
    bool refuse(std::string stage, uint64_t offset, std::string cause);
    bool readSgml(std::string_view bytes, size_t bodyStart);
    // The body from `bodyStart` on as a flat stream of tags and texts (the SGML form's reading),
    // decoded from `charset` (none: UTF-8 when valid, else Windows-1252).
    bool readFlatBody(std::string_view bytes, size_t bodyStart,
                      const std::optional<std::string>& charset);
    bool readXml(std::string_view bytes);
    void addText(std::string text, uint64_t offset);

    Form form_ = Form::None;
    std::vector<OfxEvent> events_;
    std::optional<OfxFailure> failure_;
};

}  // namespace orv
