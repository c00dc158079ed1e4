/*
 * Feeds small XML documents to the reader, first as strings and then as files, and compares the
 * nested dictionaries that come back. The string tests cover both outcomes: a table of documents
 * with the exact value expected for each, and malformed input that must give no value and fill in
 * the error. The file test writes its own documents into a temporary folder and checks that text
 * from another file does not get in through an entity, and that a missing file is reported
 * differently from a malformed one.
 */
#include "app/core/foundation/mapping/OVXMLDictionaryReader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::Value;

TEST(OVXMLDictionaryReaderTest, BuildsNestedDictionaries) {
    struct Row {
        const char* xml;
        Value expected;
    };
    // A leaf without attributes becomes a plain string; with attributes it becomes a dictionary
    // whose own text sits under "text". Repeated siblings collect into an array in document order,
    // and an empty element is an empty dictionary, not an empty string. Whitespace around children
    // is trimmed but still leaves "text" as "". Text goes to the element that closes next: in
    // <r>before<c/>after</r>, "before" is pending when c closes and so lands on c, while r keeps
    // "after".
    const Row rows[] = {
        {"<a>x</a>", Value::dictionary({{"a", "x"}})},
        {R"(<a k="v">x</a>)",
         Value::dictionary({{"a", Value::dictionary({{"k", "v"}, {"text", "x"}})}})},
        {"<r><i>1</i><i>2</i></r>",
         Value::dictionary({{"r", Value::dictionary({{"i", Value::array({"1", "2"})}})}})},
        {"<r>\n  <c>x</c>\n</r>",
         Value::dictionary({{"r", Value::dictionary({{"c", "x"}, {"text", ""}})}})},
        {"<r><e/></r>",
         Value::dictionary({{"r", Value::dictionary({{"e", Value(Value::Dictionary{})}})}})},
        {"<r>before<c/>after</r>",
         Value::dictionary({{"r", Value::dictionary({{"c", "before"}, {"text", "after"}})}})},
        {"<r><i a=\"1\"/><i>t</i><i/></r>",
         Value::dictionary(
             {{"r", Value::dictionary({{"i", Value::array({Value::dictionary({{"a", "1"}}), "t",
                                                           Value(Value::Dictionary{})})}})}})},
        {"<p:r xmlns:p=\"urn:x\"><p:c>1 &amp; 2</p:c></p:r>",
         Value::dictionary({{"p:r", Value::dictionary({{"xmlns:p", "urn:x"}, {"p:c", "1 & 2"}})}})},
    };
    for (const Row& row : rows) {
        fnd::Error error;
        auto result = OVXMLDictionaryReader::dictionaryWithString(row.xml, &error);
        ASSERT_TRUE(result.has_value()) << row.xml << " " << error.localizedDescription();
        EXPECT_EQ(*result, row.expected) << row.xml;
    }
}

TEST(OVXMLDictionaryReaderTest, MalformedDocumentsGiveTheParserError) {
    // In turn: a wrong closing tag, no input at all, text without a root element, and a root that
    // is never closed.
    for (const char* xml : {"<a><b></a>", "", "text", "<a>"}) {
        fnd::Error error;
        EXPECT_FALSE(OVXMLDictionaryReader::dictionaryWithString(xml, &error).has_value()) << xml;
        EXPECT_EQ(error.domain, OVXMLDictionaryReader::kErrorDomain) << xml;
        EXPECT_NE(error.code, 0) << xml;
    }
}

class OVXMLDictionaryReaderFileTest : public fnd::testing::SandboxTest {};

TEST_F(OVXMLDictionaryReaderFileTest, ReadsFilesAndNeverExternalEntities) {
    fnd::testing::TemporaryFolder folder;
    auto secret = folder.path() / "secret.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(secret) << "SECRET";
    auto document = folder.path() / "doc.xml";
    std::ofstream(document) << "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file://"
                            << secret.string() << "\">]>\n<r><m>&e;</m></r>";
    fnd::Error error;
    auto result = OVXMLDictionaryReader::dictionaryWithContentOfURL(document, &error);
    // Refusing the document and returning it without the entity's text are both accepted; what
    // must not appear is the other file's content.
    if (result) {
        EXPECT_EQ(result->description().find("SECRET"), std::string::npos);
    }

    // A file that cannot be read gives no value and leaves the error as it was, so an empty domain
    // tells this case from a parse failure.
    fnd::Error untouched;
    EXPECT_FALSE(
        OVXMLDictionaryReader::dictionaryWithContentOfURL(folder.path() / "missing.xml", &untouched)
            .has_value());
    EXPECT_TRUE(untouched.domain.empty());
}

}  // namespace
}  // namespace orv
