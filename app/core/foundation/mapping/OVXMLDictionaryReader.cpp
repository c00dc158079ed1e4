/*
 * Turns XML into nested dictionaries by listening to libxml2's parser events. The C callbacks find
 * the reader through the parser context and forward to didStartElement, foundCharacters and
 * didEndElement. These share a stack of open elements and one text buffer: a start pushes a frame,
 * text gathers in the buffer, and an end pops the frame and stores its value in the parent's
 * dictionary. After a balanced parse only the root frame is left, and its dictionary is the
 * result.
 */
#include "app/core/foundation/mapping/OVXMLDictionaryReader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace orv {

namespace {

// Relies on parseXMLDictionaryWithError having set both userData and _private before parsing
// starts.
OVXMLDictionaryReader* readerOf(void* context) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    return static_cast<OVXMLDictionaryReader*>(parser->_private);
}

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The array alternates names and values and ends at a null name; the array pointer itself is
    // null for an element without attributes.
    for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        pairs.emplace_back(reinterpret_cast<const char*>(a[0]),
                           a[1] ? reinterpret_cast<const char*>(a[1]) : "");
    }
    readerOf(context)->didStartElement(reinterpret_cast<const char*>(name), pairs);
}

void onEndElement(void* context, const xmlChar* name) {
    readerOf(context)->didEndElement(reinterpret_cast<const char*>(name));
}

// The characters are not null-terminated, and one run of text may arrive in several calls, so the
// length is passed along and the pieces are joined later.
void onCharacters(void* context, const xmlChar* characters, int length) {
    readerOf(context)->foundCharacters(reinterpret_cast<const char*>(characters),
                                       static_cast<size_t>(length));
}

// External entities resolve to nothing: a document cannot make the reader
// open files or network locations.
xmlParserInputPtr onResolveEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

// Inner spaces stay. For two spaces, "ab" and a newline, first is 2 and last is 3, so 2 characters
// are kept; whitespace alone gives an empty string.
std::string trimmed(const std::string& text) {
    const char* kSpace = " \t\n\r\v\f";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// The first value is stored bare, the second turns the slot into an array of two, and later ones
// are appended: 1, then [1, 2], then [1, 2, 3]. An element's own value is a string or a
// dictionary, so an array found here means the name has already repeated.
void storeOccurrence(fnd::Value::Dictionary& parent, const std::string& name, fnd::Value value) {
    auto it = parent.find(name);
    if (it == parent.end()) {
        parent.emplace(name, std::move(value));
        return;
    }
    if (fnd::Value::Array* occurrences = it->second.array()) {
        occurrences->push_back(std::move(value));
        return;
    }
    fnd::Value::Array occurrences;
    occurrences.push_back(std::move(it->second));
    occurrences.push_back(std::move(value));
    it->second = fnd::Value(std::move(occurrences));
}

}  // namespace

std::optional<fnd::Value> OVXMLDictionaryReader::dictionaryWithContentOfURL(
    const std::filesystem::path& path, fnd::Error* error) {
    auto reader = initWithContentsOfURL(path);
    if (!reader) {
        return std::nullopt;
    }
    return reader->parseXMLDictionaryWithError(error);
}

std::optional<fnd::Value> OVXMLDictionaryReader::dictionaryWithData(const fnd::Data& data,
                                                                    fnd::Error* error) {
    return OVXMLDictionaryReader(data).parseXMLDictionaryWithError(error);
}

std::optional<fnd::Value> OVXMLDictionaryReader::dictionaryWithString(const std::string& text,
                                                                      fnd::Error* error) {
    return dictionaryWithData(fnd::Data::fromString(text), error);
}

std::unique_ptr<OVXMLDictionaryReader> OVXMLDictionaryReader::initWithContentsOfURL(
    const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return nullptr;
    }
    // The extra parentheses keep this from being read as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (file.bad()) {
        return nullptr;
    }
    return std::make_unique<OVXMLDictionaryReader>(fnd::Data(std::move(bytes)));
}

OVXMLDictionaryReader::OVXMLDictionaryReader(fnd::Data data) : data_(std::move(data)) {}

OVXMLDictionaryReader::~OVXMLDictionaryReader() = default;

std::optional<fnd::Value> OVXMLDictionaryReader::parseXMLDictionaryWithError(fnd::Error* error) {
    // The unnamed root frame gives the document element a parent to be stored in.
    dictionaryStack_.assign(1, Frame{});
    textInProgress_.clear();

    // The callbacks not set below stay null, so libxml2 builds no tree, and comments and
    // processing instructions raise no event.
    xmlSAXHandler handler{};
    // A handler without the SAX2 mark gets the plain element events with
    // qualified names: namespaces are not processed.
    handler.startElement = onStartElement;
    handler.endElement = onEndElement;
    handler.characters = onCharacters;
    // CDATA takes the same path as plain text, so it joins the text around it.
    handler.cdataBlock = onCharacters;
    handler.resolveEntity = onResolveEntity;

    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) {
        return std::nullopt;
    }
    // The context owns its handler structure and frees it, so the contents are copied in and the
    // pointer is left alone.
    std::memcpy(parser->sax, &handler, sizeof handler);
    parser->_private = this;
    parser->userData = parser;
    // No entity substitution, no DTD loading, no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document =
        xmlCtxtReadMemory(parser, reinterpret_cast<const char*>(data_.bytes()),
                          static_cast<int>(data_.length()), nullptr, nullptr, options);
    // The verdict, code and message live in the context and must be copied out before it is freed.
    // Empty input counts as malformed even if the parser recorded no error.
    bool wellFormed = parser->wellFormed != 0 && data_.length() > 0;
    int code = parser->errNo != 0 ? parser->errNo : XML_ERR_DOCUMENT_EMPTY;
    std::string message = parser->lastError.message ? parser->lastError.message : "";
    // A returned document belongs to the caller; freeing the context would not release it.
    if (document != nullptr) {
        xmlFreeDoc(document);
    }
    xmlFreeParserCtxt(parser);

    if (!wellFormed || dictionaryStack_.size() != 1) {
        if (error != nullptr) {
            fnd::Value::Dictionary info;
            // libxml2 ends its messages with a newline, which does not belong in a description.
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
                message.pop_back();
            }
            info[fnd::kLocalizedDescriptionKey] =
                message.empty() ? std::string("The XML document could not be read.") : message;
            *error = fnd::Error(kErrorDomain, code, std::move(info));
        }
        return std::nullopt;
    }
    return fnd::Value(std::move(dictionaryStack_.front().dictionary));
}

void OVXMLDictionaryReader::didStartElement(
    const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) {
    Frame frame;
    frame.name = name;
    // Attributes enter before any child, so a child with the same name is stored as a further
    // occurrence after the attribute's value.
    for (const auto& [key, value] : attributes) {
        frame.dictionary[key] = value;
    }
    dictionaryStack_.push_back(std::move(frame));
}

void OVXMLDictionaryReader::foundCharacters(const char* characters, size_t length) {
    textInProgress_.append(characters, length);
}

void OVXMLDictionaryReader::didEndElement(const std::string&) {
    // With only the root frame left there is no open element to close, and popping it would leave
    // no parent to store into.
    if (dictionaryStack_.size() < 2) {
        return;
    }
    Frame frame = std::move(dictionaryStack_.back());
    dictionaryStack_.pop_back();
    // The text buffer is shared by all elements: text that stood before a
    // child element is still in it when the child ends, and goes to the child.
    if (!textInProgress_.empty()) {
        std::string text = trimmed(textInProgress_);
        textInProgress_.clear();
        // An element with attribute x of "1" and text "hi" becomes a dictionary with x and "text";
        // with the text alone it becomes the string "hi", and with neither an empty dictionary.
        if (!frame.dictionary.empty()) {
            frame.dictionary["text"] = std::move(text);
        } else {
            frame.text = std::move(text);
        }
    }
    fnd::Value value =
        frame.text ? fnd::Value(std::move(*frame.text)) : fnd::Value(std::move(frame.dictionary));
    storeOccurrence(dictionaryStack_.back().dictionary, frame.name, std::move(value));
}

}  // namespace orv
