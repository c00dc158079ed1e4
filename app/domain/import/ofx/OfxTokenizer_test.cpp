/*
 * Checks the tokenizer by feeding it whole files as bytes in memory and comparing what comes out.
 * Accepted files are compared through eventsOf, which flattens the event stream into one string;
 * refused ones by the stage in their failure. Most tests walk a table of named cases with a fresh
 * tokenizer for each, so that nothing carries over and a failed check prints its case name. The
 * SGML cases share kHeader, and the one over unbalanced XML uses an SGML reading of the same body
 * as its expected value.
 */
#include "app/domain/import/ofx/OfxTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

// Stops before CHARSET and before the blank line that ends the header: a case appends its own
// CHARSET line and the blank line, or only "\r\n" to declare no charset.
const std::string kHeader =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n";

// The events as one line of text: tags as written, texts in brackets.
std::string eventsOf(const OfxTokenizer& tokenizer) {
    std::string out;
    // The brackets keep a decoded "<x>" inside a text apart from a real tag: the text prints as
    // "[<x>]", the tag as "<x>".
    for (const auto& event : tokenizer.events()) {
        out += event.isTag() ? event.value : "[" + event.value + "]";
    }
    return out;
}

// The expected strings are UTF-8 whatever the input was. Byte E9 is é in both single-byte charsets
// and becomes C3 A9; byte 80 is the euro sign in Windows-1252 and becomes E2 82 AC. Leaves left
// open get no closing event, and a file that ends inside a text still yields that text.
TEST(OfxTokenizerTest, SgmlBodiesAreDecodedByTheirDeclaredCharset) {
    struct Case {
        const char* name;
        std::string file;
        std::string events;
    };
    // The "declared UTF-8" case sets ENCODING:UTF-8 against CHARSET:1252 to fix that ENCODING
    // wins; decoded as 1252, C3 A9 would come out as two characters. The NONE cases differ only in
    // whether their bytes are valid UTF-8.
    const std::vector<Case> cases = {
        {"Windows-1252", kHeader + "CHARSET:1252\r\n\r\n<OFX><MEMO>Caf\xE9 \x80 5</OFX>",
         "<OFX><MEMO>[Caf\xC3\xA9 \xE2\x82\xAC 5]</OFX>"},
        {"ISO-8859-1", kHeader + "CHARSET:8859-1\r\n\r\n<OFX><MEMO>Caf\xE9</OFX>",
         "<OFX><MEMO>[Caf\xC3\xA9]</OFX>"},
        {"declared UTF-8",
         "OFXHEADER:100\r\nENCODING:UTF-8\r\nCHARSET:1252\r\n\r\n<OFX><MEMO>Caf\xC3\xA9</OFX>",
         "<OFX><MEMO>[Caf\xC3\xA9]</OFX>"},
        {"NONE and valid UTF-8", kHeader + "CHARSET:NONE\r\n\r\n<OFX><MEMO>Caf\xC3\xA9</OFX>",
         "<OFX><MEMO>[Caf\xC3\xA9]</OFX>"},
        {"NONE and other bytes", kHeader + "CHARSET:NONE\r\n\r\n<OFX><MEMO>Caf\xE9</OFX>",
         "<OFX><MEMO>[Caf\xC3\xA9]</OFX>"},
        {"no charset at all", "OFXHEADER:100\n\n<OFX><NAME>M\xFC" "ller</OFX>",
         "<OFX><NAME>[M\xC3\xBCller]</OFX>"},
        {"a bare body", "<OFX><CODE>0</OFX>", "<OFX><CODE>[0]</OFX>"},
        {"a byte-order mark", "\xEF\xBB\xBFOFXHEADER:100\n<OFX><CODE>0", "<OFX><CODE>[0]"},
    };
    for (const auto& c : cases) {
        OfxTokenizer tokenizer;
        // ASSERT ends the whole test at the first file refused, as its form and events would mean
        // nothing; the EXPECT lines let the later cases run.
        ASSERT_TRUE(tokenizer.readBytes(c.file)) << c.name;
        EXPECT_EQ(tokenizer.form(), OfxTokenizer::Form::Sgml) << c.name;
        EXPECT_EQ(eventsOf(tokenizer), c.events) << c.name;
    }
}

TEST(OfxTokenizerTest, SgmlTextsDecodeEntitiesCdataAndBlanks) {
    struct Case {
        const char* name;
        std::string body;
        std::string events;
    };
    // Some literals are split, as in "\xC3\xA9" "A]", because a hex escape takes in every hex
    // digit that follows it, and A or b would become part of the byte. 1114112 is 0x110000, one
    // past the last code point U+10FFFF, so it stays as written, as does &#0;, which would
    // otherwise put a NUL in the text. A CDATA section and the text after it join into one event,
    // and blanks alone between two tags give none. The no-break space survives as a character of
    // its own.
    const std::vector<Case> cases = {
        {"named entities", "<NAME>Smith &amp; Sons &lt;x&gt; &quot;q&quot; &apos;",
         "<NAME>[Smith & Sons <x> \"q\" ']"},
        {"numeric entities", "<NAME>&#233;&#xE9;&#X41;", "<NAME>[\xC3\xA9\xC3\xA9" "A]"},
        {"no-break space", "<NAME>a&nbsp;b", "<NAME>[a\xC2\xA0" "b]"},
        {"unknown and broken entities stay", "<NAME>&bogus; & &#xZZ; &#0; &#1114112; &amp",
         "<NAME>[&bogus; & &#xZZ; &#0; &#1114112; &amp]"},
        {"CDATA is text as written", "<NAME><![CDATA[Tom &amp; <Jerry>]]> Ltd",
         "<NAME>[Tom &amp; <Jerry> Ltd]"},
        {"blanks join", "<NAME>  Corner \t  Market \r\n", "<NAME>[Corner Market]"},
        {"empty elements leave the next tag", "<STMTTRN><MEMO></STMTTRN><TRNTYPE>\r\n<DTPOSTED>1",
         "<STMTTRN><MEMO></STMTTRN><TRNTYPE><DTPOSTED>[1]"},
        {"comments and declarations pass", "<!-- a > b --><!DOCTYPE x><CODE>0",
         "<CODE>[0]"},
        {"blanks inside a tag", "< CODE >0</ CODE >", "<CODE>[0]</CODE>"},
    };
    for (const auto& c : cases) {
        OfxTokenizer tokenizer;
        ASSERT_TRUE(tokenizer.readBytes(kHeader + "CHARSET:NONE\r\n\r\n" + c.body)) << c.name;
        EXPECT_EQ(eventsOf(tokenizer), c.events) << c.name;
    }
}

// The declaration and the OFX processing instruction leave no event. A self-closed element gives
// the same open and close pair as an empty one, so a reader of the events cannot tell <SIC/> from
// <SIC></SIC>. The external entity contributes nothing, and the texts on both sides of it join:
// "a&x;b" is read as "ab".
TEST(OfxTokenizerTest, XmlIsReadWithoutEntitySubstitutionOrDtd) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\"?>\n";
    struct Case {
        const char* name;
        std::string file;
        std::string events;
    };
    const std::vector<Case> cases = {
        {"elements and texts", decl + "<OFX><CODE>0</CODE><NAME> A  &amp;  B </NAME></OFX>",
         "<OFX><CODE>[0]</CODE><NAME>[A & B]</NAME></OFX>"},
        {"empty elements", decl + "<OFX><FITID></FITID><SIC/><MEMO>x</MEMO></OFX>",
         "<OFX><FITID></FITID><SIC></SIC><MEMO>[x]</MEMO></OFX>"},
        {"CDATA", decl + "<OFX><NAME><![CDATA[Tom & Jerry]]></NAME></OFX>",
         "<OFX><NAME>[Tom & Jerry]</NAME></OFX>"},
        {"Latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><OFX><MEMO>Caf\xE9</MEMO></OFX>",
         "<OFX><MEMO>[Caf\xC3\xA9]</MEMO></OFX>"},
        {"an external entity is not read",
         "<?xml version=\"1.0\"?><!DOCTYPE OFX [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<OFX><MEMO>a&x;b</MEMO></OFX>",
         "<OFX><MEMO>[ab]</MEMO></OFX>"},
    };
    for (const auto& c : cases) {
        OfxTokenizer tokenizer;
        ASSERT_TRUE(tokenizer.readBytes(c.file)) << c.name << ": "
                                                 << (tokenizer.failure() ? tokenizer.failure()->cause : "");
        EXPECT_EQ(tokenizer.form(), OfxTokenizer::Form::Xml) << c.name;
        EXPECT_EQ(eventsOf(tokenizer), c.events) << c.name;
    }
}

// An XML declaration over a body whose elements do not balance (leaf elements left open, as the
// SGML form writes them, or a body cut off) is read as the SGML form's flat stream: the events
// the same body gives under an SGML header.
TEST(OfxTokenizerTest, XmlWithOpenLeavesIsReadAsTheFlatStream) {
    const std::string body =
        "<OFX><STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTTRN><TRNAMT>-1.50<NAME>Caf\xC3\xA9 "
        "&amp; Co</STMTTRN></OFX>";
    // The reference stream. The header names no charset, so the body is taken as UTF-8 because its
    // bytes are valid UTF-8.
    OfxTokenizer sgml;
    ASSERT_TRUE(sgml.readBytes(kHeader + "\r\n" + body));
    // The second file swaps the two bytes of é for the single byte E9 in a copy of the body. Equal
    // events therefore also show that the flat reading decodes by the encoding the XML declaration
    // names.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"open leaves", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\"?>\n" +
                            body},
        {"open leaves, Windows-1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" +
             std::string(body).replace(body.find("\xC3\xA9"), 2, "\xE9")},
    };
    for (const auto& [name, file] : files) {
        OfxTokenizer tokenizer;
        ASSERT_TRUE(tokenizer.readBytes(file)) << name;
        EXPECT_EQ(eventsOf(tokenizer), eventsOf(sgml)) << name;
    }
    // Cut off, or closed out of turn: read flat too; the walk decides what that means.
    for (const std::string& file : {std::string("<?xml version=\"1.0\"?><OFX><CODE>0</CODE>"),
                                   std::string("<?xml version=\"1.0\"?><OFX><CODE>0</OFX>")}) {
        OfxTokenizer tokenizer;
        EXPECT_TRUE(tokenizer.readBytes(file)) << file;
    }
}

// Malformed and hostile files: each is refused with the stage and a cause, and no event is
// left behind.
TEST(OfxTokenizerTest, MalformedFilesAreRefusedWithAReason) {
    const std::string decl = "<?xml version=\"1.0\"?>";
    // Entity a is ten letters and each of b to j refers ten times to the one before, so &j; would
    // expand to 10^10 letters from a file of under a kilobyte.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE OFX [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"";
        for (int k = 0; k < 10; ++k) {
            laughs += "&" + std::string(1, char('a' + i - 1)) + ";";
        }
        laughs += "\">";
    }
    laughs += "]><OFX><MEMO>&j;</MEMO></OFX>";
    struct Case {
        const char* name;
        std::string file;
        const char* stage;
    };
    // The binary case passes its length, 12, because a string built from a plain literal would end
    // at the first NUL. &nbsp; is decoded in an SGML body but is refused here, since XML
    // predefines no such entity.
    const std::vector<Case> cases = {
        {"an empty file", "", "form"},
        {"plain text", "Date,Amount\n2024-01-01,5\n", "form"},
        {"binary bytes", std::string("\x89PNG\r\n\x1a\n\0\0<>", 12), "form"},
        {"a header without body", "OFXHEADER:100\r\nDATA:OFXSGML\r\n", "form"},
        {"text before a bare body", "hello <OFX>", "form"},
        {"a tag over 1000 bytes", kHeader + "\r\n<OFX><" + std::string(1000, 'A') + ">", "tag"},
        {"a tag cut off at the end", kHeader + "\r\n<OFX><COD", "tag"},
        {"XML with an undefined entity", decl + "<OFX><MEMO>&nbsp;</MEMO></OFX>", "xml"},
        {"nested entities", laughs, "xml"},
        {"an XML name over 1000 bytes",
         decl + "<OFX><" + std::string(1001, 'N') + "/></OFX>", "tag"},
        // A NUL would be stored in a payee and written into every export.
        {"a NUL in an SGML payee",
         kHeader + "\r\n<OFX><NAME>Caf" + std::string(1, '\0') + "e\r\n</OFX>", "decode"},
        {"a NUL in a Windows-1252 body",
         "OFXHEADER:100\r\nCHARSET:1252\r\n\r\n<OFX><NAME>Caf\xe9" + std::string(1, '\0') +
             "\r\n</OFX>",
         "decode"},
        {"a NUL in an XML payee",
         decl + "<OFX><NAME>Caf" + std::string(1, '\0') + "e</NAME></OFX>", "xml"},
    };
    for (const auto& c : cases) {
        OfxTokenizer tokenizer;
        EXPECT_FALSE(tokenizer.readBytes(c.file)) << c.name;
        ASSERT_TRUE(tokenizer.failure()) << c.name;
        EXPECT_EQ(tokenizer.failure()->stage, c.stage) << c.name << ": " << tokenizer.failure()->cause;
        EXPECT_FALSE(tokenizer.failure()->cause.empty()) << c.name;
        // Several cases fail only after <OFX> has been passed, so this also checks that events
        // gathered before the refusal are dropped.
        EXPECT_TRUE(tokenizer.events().empty()) << c.name;
    }
    // A tag of exactly 1000 bytes is read.
    OfxTokenizer tokenizer;
    // The limit counts the brackets: 998 letters plus "<" and ">" make 1000, which still passes,
    // while the 1000 letters in the table make 1002.
    EXPECT_TRUE(tokenizer.readBytes(kHeader + "\r\n<OFX><" + std::string(998, 'A') + ">"));
}

TEST(OfxTokenizerTest, FilesOverTheSizeLimitAreRefusedBeforeReading) {
    std::string big = kHeader + "\r\n<OFX><MEMO>";
    // Fills the open MEMO text with x up to 67108865 bytes, one over the limit.
    big.resize(OfxTokenizer::kMaxFileBytes + 1, 'x');
    OfxTokenizer tokenizer;
    EXPECT_FALSE(tokenizer.readBytes(big));
    ASSERT_TRUE(tokenizer.failure());
    EXPECT_EQ(tokenizer.failure()->stage, "read");
    // Texts as long as the rest of the limit are fine: only value tokens the walk reads count.
    big.resize(OfxTokenizer::kMaxFileBytes);
    // One byte less is exactly the limit and is accepted. The tokenizer is the one that has just
    // refused a file, so a refusal must not stop a later read.
    EXPECT_TRUE(tokenizer.readBytes(big));
    EXPECT_FALSE(OfxTokenizer().readFile("/nonexistent/statement.ofx"));
}

// The accepted cases cover sequences of one to four bytes. Of the refused ones, C0 AF would be "/"
// in two bytes, ED A0 80 would be U+D800, F4 90 80 80 would be U+110000, and E2 82 lacks the third
// byte of the euro sign.
TEST(OfxTokenizerTest, Utf8Validation) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},
        {"Caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"Caf\xE9", false},
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE2\x82", false},          // cut off
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(OfxTokenizer::isValidUtf8(text), valid) << text;
    }
}

}  // namespace
}  // namespace orv
