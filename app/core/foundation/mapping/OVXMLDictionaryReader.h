#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace orv {

// Reads a small XML document into nested dictionaries: the root dictionary
// holds the document element under its name. An element is a dictionary of
// its attributes and children (plus "text" when it has text), or its text
// alone when it has neither; an element name repeated under one parent maps
// to an array of the occurrences in document order.
//
// The parser runs without namespace processing, external entities or DTD
// loading, and never touches the network.
class OVXMLDictionaryReader {
public:
    // None with the parser's error for a document it rejects; none and no
    // error when the input cannot be read at all.
    static std::optional<fnd::Value> dictionaryWithContentOfURL(const std::filesystem::path& path,
                                                                fnd::Error* error = nullptr);
    static std::optional<fnd::Value> dictionaryWithData(const fnd::Data& data,
                                                        fnd::Error* error = nullptr);
    static std::optional<fnd::Value> dictionaryWithString(const std::string& text,
                                                          fnd::Error* error = nullptr);

    // No reader for a file that cannot be read.
    static std::unique_ptr<OVXMLDictionaryReader> initWithContentsOfURL(
        const std::filesystem::path& path);
    explicit OVXMLDictionaryReader(fnd::Data data);
    ~OVXMLDictionaryReader();
    OVXMLDictionaryReader(const OVXMLDictionaryReader&) = delete;
    OVXMLDictionaryReader& operator=(const OVXMLDictionaryReader&) = delete;

    // Parses once; the root dictionary, or none and the parser's error.
    std::optional<fnd::Value> parseXMLDictionaryWithError(fnd::Error* error = nullptr);

    // The parser's events.
    void didStartElement(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& attributes);
    void foundCharacters(const char* characters, size_t length);
    void didEndElement(const std::string& name);

    static constexpr const char* kErrorDomain = "NSXMLParserErrorDomain";

private:
    struct Frame {
        std::string name;
        fnd::Value::Dictionary dictionary;
        // The element's own value replaced its dictionary (it had only text).
        std::optional<std::string> text;
    };

    fnd::Data data_;
    // The open elements, the root dictionary at the bottom.
    std::vector<Frame> dictionaryStack_;
    std::string textInProgress_;
};

}  // namespace orv
