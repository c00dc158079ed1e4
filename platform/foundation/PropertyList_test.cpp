/*
 * Checks the reading and writing of XML property lists by exact output, by round trips and by
 * holding the two readers against each other. Small helpers wrap a body in a full document, so
 * many cases state just the element they are about. Most reading tests go through
 * `PropertyList::read`; the comparison tests also call both readers directly and require that
 * whatever the plain one answers, the XML parser answers too. The rest covers nesting limits,
 * values the writer must refuse, and files on disk.
 */
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <random>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/PropertyListReaders.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

// Serves both as the start of input documents and as the exact opening expected from the writer in
// the golden test, so a changed byte here changes both. It leaves `<plist>` open; whoever uses it
// must add the closing tag, and some malformed cases leave that out on purpose.
constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Gives the bytes 0, 1, 2 and so on. The cast wraps after 255, so `bytes(300)` holds every byte
// value once and then 0 to 43 again.
Data bytes(int count) {
    Data d;
    for (int i = 0; i < count; ++i) {
        const auto b = static_cast<uint8_t>(i);
        d.append(&b, 1);
    }
    return d;
}

Result<Value> parse(const std::string& xml) {
    return PropertyList::read(Data::fromString(xml));
}

// The body lands between the opening and closing `<plist>` tags, so it must not close the element
// itself.
Result<Value> parseBody(const std::string& body) {
    return parse(std::string(kHeader) + body + "\n</plist>\n");
}

// Repeats `open`, then `inner`, then `close`, so depth 2 with `<array>` and `<true/>` gives
// `<array><array><true/></array></array>`. For dictionaries `open` carries the key as well, since
// each level needs one before its value.
std::string nested(const char* open, const char* close, int depth, const char* inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) {
        s += open;
    }
    s += inner;
    for (int i = 0; i < depth; ++i) {
        s += close;
    }
    return s;
}

// Pins the output byte for byte: tabs for nesting, with the children of the root dictionary not
// indented, short tags for empty containers but a full pair for the empty string.
TEST(PropertyListWrite, GoldenText) {
    // The entries are deliberately not in key order, while the expected text has them sorted from
    // `blob` to `when`. Output must not depend on the order of insertion.
    Value value = Value::dictionary({
        {"name", "Tom & <Jerry>"},
        {"count", 42},
        {"ratio", 0.1},
        {"on", true},
        {"off", false},
        {"when", Date(1706702400)},
        {"blob", bytes(60)},
        {"list", Value::array({-7, "two", Value(Value::Array{})})},
        {"nested", Value(Value::Dictionary{})},
        {"empty", ""},
    });
    Result<Data> written = PropertyList::write(value);
    ASSERT_TRUE(written);
    // The 60 bytes of `blob` make 80 base64 characters. The first line takes 68 of them, which is
    // 51 bytes, and the second the remaining 12, starting at byte 51. The date shows that `Date`
    // counts seconds from 1970 in UTC.
    EXPECT_EQ(written->toString(),
              std::string(kHeader) +
                  "<dict>\n"
                  "\t<key>blob</key>\n"
                  "\t<data>\n"
                  "\tAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKiss"
                  "LS4vMDEy\n"
                  "\tMzQ1Njc4OTo7\n"
                  "\t</data>\n"
                  "\t<key>count</key>\n"
                  "\t<integer>42</integer>\n"
                  "\t<key>empty</key>\n"
                  "\t<string></string>\n"
                  "\t<key>list</key>\n"
                  "\t<array>\n"
                  "\t\t<integer>-7</integer>\n"
                  "\t\t<string>two</string>\n"
                  "\t\t<array/>\n"
                  "\t</array>\n"
                  "\t<key>name</key>\n"
                  "\t<string>Tom &amp; &lt;Jerry&gt;</string>\n"
                  "\t<key>nested</key>\n"
                  "\t<dict/>\n"
                  "\t<key>off</key>\n"
                  "\t<false/>\n"
                  "\t<key>on</key>\n"
                  "\t<true/>\n"
                  "\t<key>ratio</key>\n"
                  "\t<real>0.1</real>\n"
                  "\t<key>when</key>\n"
                  "\t<date>2024-01-31T12:00:00Z</date>\n"
                  "</dict>\n"
                  "</plist>\n");
}

TEST(PropertyListRoundTrip, EveryTypeComesBackWithItsKind) {
    // Values at the edges of their types, where a lossy text form would show. The string holds a
    // carriage return, which an XML parser turns into a line feed when it stands raw, so it
    // survives only if written as a character reference. INT64_MIN has no positive counterpart,
    // UINT64_MAX does not fit a signed integer, and 5e-324 is the smallest positive double. The
    // date lies before 1970, at the start of 1969.
    Value value = Value::dictionary({
        {"string", "caf\u00e9 \u20ac \U0001F600 a&b<c>d \"q\" 'a'\ttab\nline\rcr"},
        {"keys & <escapes>", "x"},
        {"int", Value::integer(INT64_MIN)},
        {"intMax", Value::integer(INT64_MAX)},
        {"unsigned", Value::unsignedInteger(UINT64_MAX)},
        {"real", 1.0 / 3.0},
        {"tiny", 5e-324},
        {"huge", -1.7976931348623157e308},
        {"whole", 2.0},
        {"infinity", HUGE_VAL},
        {"true", true},
        {"false", false},
        {"date", Date(-86400.0 * 365)},
        {"data", bytes(300)},
        {"noData", Data()},
        {"array", Value::array({Value::array({Value::dictionary({{"deep", 1}})})})},
    });
    Result<Data> written = PropertyList::write(value);
    ASSERT_TRUE(written);
    Result<Value> read = PropertyList::read(*written);
    ASSERT_TRUE(read) << read.error().localizedDescription();
    EXPECT_EQ(*read, value);

    // The kind is checked key by key as well, so the test does not rest on how `==` treats numbers
    // of different kinds. `whole` matters most: 2.0 must come back as a real and not as the
    // integer 2.
    struct Kind {
        const char* key;
        Value::Type type;
    };
    for (const Kind& k : {Kind{"int", Value::Type::Integer},
                          Kind{"unsigned", Value::Type::Unsigned}, Kind{"real", Value::Type::Real},
                          Kind{"whole", Value::Type::Real}, Kind{"true", Value::Type::Bool},
                          Kind{"date", Value::Type::Date}, Kind{"data", Value::Type::Data}}) {
        EXPECT_EQ((*read)[k.key].type(), k.type) << k.key;
    }
    EXPECT_EQ((*read)["int"].storageWidth(), 8);
    EXPECT_EQ((*read)["real"].storageWidth(), 8);

    // Not-a-number is not equal to itself, so check it on its own.
    Result<Data> nan = PropertyList::write(Value(std::nan("")));
    // An assertion rather than an expectation, because the next line dereferences the result.
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(PropertyList::read(*nan)->doubleValue()));
}

TEST(PropertyListRead, ScalarForms) {
    struct Case {
        std::string body;
        Value expected;
    };
    // Integers up to INT64_MAX come back signed, and one more turns them unsigned. Space around an
    // integer is dropped and hexadecimal is read, so 0x1F is 16 + 15 = 31, while space inside a
    // string is kept. Base64 may be broken by white space and may lack its padding: `AAECAw` is
    // three bytes from `AAEC` and one from `Aw`. When a key occurs twice, the later value wins.
    const Case cases[] = {
        {"<integer>9223372036854775807</integer>", Value::integer(INT64_MAX)},
        {"<integer>9223372036854775808</integer>", Value::unsignedInteger(9223372036854775808ull)},
        {"<integer>-9223372036854775808</integer>", Value::integer(INT64_MIN)},
        {"<integer> +12 </integer>", 12},
        {"<integer>0x1F</integer>", 31},
        {"<real>1</real>", 1.0},
        {"<real>-2.5e3</real>", -2500.0},
        {"<real>+infinity</real>", HUGE_VAL},
        {"<date>2024-01-31T12:00:00Z</date>", Date(1706702400)},
        {"<date>2024-02-29T23:59:59Z</date>", Date(1709251199)},
        {"<date>1969-12-31T23:59:59Z</date>", Date(-1)},
        {"<data>\n\tAAEC\n\tAw==\n</data>", bytes(4)},
        {"<data>AAECAw</data>", bytes(4)},
        {"<string><![CDATA[a<b]]> &amp; &#233;</string>", "a<b & \u00e9"},
        {"<string>  spaced  </string>", "  spaced  "},
        {"<dict><key>k</key><string>1</string><key>k</key><string>2</string></dict>",
         Value::dictionary({{"k", "2"}})},
        {"<array><!-- note --><true/> <false/></array>", Value::array({true, false})},
    };
    for (const Case& c : cases) {
        Result<Value> v = parseBody(c.body);
        // The user info of the error goes into the failure message, which then tells why the
        // reader refused the body.
        ASSERT_TRUE(v) << c.body << ": " << Value(v.error().userInfo).description();
        EXPECT_EQ(*v, c.expected) << c.body;
        // Separates, for example, `<real>1</real>` from an integer 1, whatever equality says about
        // the two.
        EXPECT_EQ(v->type(), c.expected.type()) << c.body;
    }
    // A bare value without the <plist> wrapper is accepted too.
    EXPECT_EQ(*parse("<string>bare</string>"), Value("bare"));
}

TEST(PropertyListRead, MalformedInputIsCorrupt) {
    // Each entry breaks one rule: structure, number syntax, range, calendar or base64. The two
    // large integers are 2^64 and one below INT64_MIN, each just past what either integer type can
    // hold. 2023 has no 29 February, and a single base64 character carries six bits, too few for a
    // byte. The binary entry gives its length, 11, because the text contains a zero byte that
    // would otherwise end it.
    const std::string cases[] = {
        "",
        "not xml at all",
        std::string("bplist00\0\x01\x02", 11),
        std::string(kHeader) + "<dict>",
        std::string(kHeader) + "</plist>",
        std::string(kHeader) + "<string>a</string><string>b</string></plist>",
        std::string(kHeader) + "<dict><key>a</key></dict></plist>",
        std::string(kHeader) + "<dict><string>v</string></dict></plist>",
        std::string(kHeader) + "<dict><key>a</key><key>b</key><true/></dict></plist>",
        std::string(kHeader) + "<dict>text<key>a</key><true/></dict></plist>",
        std::string(kHeader) + "<integer>12abc</integer></plist>",
        std::string(kHeader) + "<integer></integer></plist>",
        std::string(kHeader) + "<integer>18446744073709551616</integer></plist>",
        std::string(kHeader) + "<integer>-9223372036854775809</integer></plist>",
        std::string(kHeader) + "<real>1.5.2</real></plist>",
        std::string(kHeader) + "<real>1,5</real></plist>",
        std::string(kHeader) + "<date>2024-13-01T00:00:00Z</date></plist>",
        std::string(kHeader) + "<date>2023-02-29T00:00:00Z</date></plist>",
        std::string(kHeader) + "<date>2024-01-31 12:00:00</date></plist>",
        std::string(kHeader) + "<data>A@==</data></plist>",
        std::string(kHeader) + "<data>A</data></plist>",
        std::string(kHeader) + "<string>a<b/>c</string></plist>",
        std::string(kHeader) + "<true>yes</true></plist>",
        std::string(kHeader) + "<unknown/></plist>",
        std::string(kHeader) + "<string>&undefined;</string></plist>",
        // Entities are never substituted, and external ones never loaded.
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"boom\">]>"
        "<plist><string>&e;</string></plist>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
        "<plist><string>&x;</string></plist>",
    };
    for (const std::string& xml : cases) {
        Result<Value> v = parse(xml);
        ASSERT_FALSE(v) << xml << " gave " << v->description();
        // Every refusal must carry the same domain and code, so callers need to handle just one
        // kind of read failure, whether the XML or its content is wrong.
        EXPECT_EQ(v.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(v.error().code, kPropertyListReadCorruptError) << xml;
    }
}

// Values compared by their text, so that a not-a-number read both ways counts as the same.
bool sameValue(const Value& a, const Value& b) {
    return a == b || a.description() == b.description();
}

// The plain reader must read exactly what the XML parser reads, or leave the text to it.
TEST(PropertyListRead, PlainFormReadsWhatTheXmlParserReads) {
    // The writer's own output is the first case below, and the plain reader must take it without
    // help. The entry with an empty key covers a name of no characters.
    const std::string written =
        PropertyList::write(Value::dictionary({
                                {"name", "Tom & <Jerry> \"q\" 'a' caf\u00e9 \U0001F600"},
                                {"count", -42},
                                {"big", Value::unsignedInteger(UINT64_MAX)},
                                {"ratio", 0.1},
                                {"on", true},
                                {"when", Date(1706702400)},
                                {"blob", bytes(100)},
                                {"list", Value::array({1, "two", Value(Value::Array{})})},
                                {"nested", Value::dictionary({{"", Value(Value::Dictionary{})}})},
                            }))
            ->toString();
    struct Case {
        std::string xml;
        bool plain;  // read without the XML parser
    };
    // `false` means only that the plain reader answers nothing; the group comments tell whether
    // the XML parser then reads the text. Among the refused strings, C0 80 is an overlong zero, ED
    // A0 80 encodes the surrogate U+D800 and EF BF BE is U+FFFE, none of which XML admits. The 220
    // nested arrays are well formed, so that case is there for the depth at which the plain reader
    // gives up.
    const Case cases[] = {
        {written, true},
        {"<plist><string>bare plist</string></plist>", true},
        {"<integer>7</integer>", true},
        {"<?xml version='1.0' encoding='utf-8' standalone='yes' ?><plist><true/></plist>", true},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"x.dtd\">\n<plist><false/></plist>", true},
        {"<!-- before --><!DOCTYPE plist><plist version=\"1.0\" x='y'>\n<!-- in -->"
         "<array\n><string a=\"1\" b='2'>&#65;&#x42;&#x1F600;&amp;&lt;&gt;&quot;&apos;</string>"
         "<string/><dict/><array/><data/></array></plist><!-- after -->\n",
         true},
        {"<plist><dict>&#32;&#x9;<key>k<!-- c -->ey</key>\n\t<string>&#13;</string></dict>"
         "</plist>",
         true},
        {"<plist><dict><key/><integer> 0x10 </integer><key>k</key><real>1e400</real></dict>"
         "</plist>",
         true},
        {"<plist><array><date>2024-01-31T13:00:00+01:00</date><data>AAEC\nAw==</data>"
         "<string>]]</string><string>a>b</string></array></plist>",
         true},
        // Left to the XML parser, which reads them.
        {"<plist><string><![CDATA[a<b]]></string></plist>", false},
        {"<plist>\r\n<string>line\r\nfeed\r</string></plist>", false},
        {"\xEF\xBB\xBF<plist><string>bom</string></plist>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>",
         false},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><true/></plist>",
         false},
        {"<plist><?pi data?><true/></plist>", false},
        {"<plist xmlns=\"urn:x\"><true/></plist>", false},
        {"<p:plist xmlns:p=\"urn:x\"><p:true/></p:plist>", false},
        {"<plist><string a=\"&amp;\">x</string></plist>", false},
        {"<plist><string>&#X41;</string></plist>", false},
        {"  <plist><true/></plist>", true},
        {std::string(kHeader) + nested("<array>", "</array>", 220, "<true/>") + "</plist>", false},
        // Refused by both.
        {"<plist><string>a]]>b</string></plist>", false},
        {"<plist><string>&#0;</string></plist>", false},
        {"<plist><string>&#xD800;</string></plist>", false},
        {"<plist><string>\x01</string></plist>", false},
        {"<plist><string>\xC0\x80</string></plist>", false},
        {"<plist><string>\xED\xA0\x80</string></plist>", false},
        {"<plist><string>\xEF\xBF\xBE</string></plist>", false},
        {"<plist><string>x</strin></plist>", false},
        {"<plist><string a=\"1\" a=\"2\">x</string></plist>", false},
        {"<plist><string a=\"1\"b=\"2\">x</string></plist>", false},
        {"<plist><string a=\"<\">x</string></plist>", false},
        {"<plist><!-- a -- b --><true/></plist>", false},
        {"<plist><!-- a ---><true/></plist>", false},
        {"<plist><true/></plist><!DOCTYPE plist>", false},
        {"<!DOCTYPE plist><!DOCTYPE plist><plist><true/></plist>", false},
        {"<?xml version=\"1.1\"?><plist><true/></plist>", false},
        {"<?xml encoding=\"UTF-8\" version=\"1.0\"?><plist><true/></plist>", false},
        {"<plist><true/></plist>text", false},
        {"<plist><string>&amp</string></plist>", false},
        {"<plist><dict><key>a</key></dict></plist>", false},
        {"<plist><integer>1.5</integer></plist>", false},
    };
    for (const Case& c : cases) {
        const std::optional<Value> plain = plist::readPlainForm(c.xml);
        // Checked in both directions: reading too little would quietly send ordinary documents to
        // the XML parser, and no comparison of values would reveal it.
        EXPECT_EQ(plain.has_value(), c.plain) << c.xml;
        const Result<Value> full = plist::readWithXmlParser(Data::fromString(c.xml));
        // Agreement is required one way only. With no plain answer, the XML parser may succeed or
        // fail.
        if (plain) {
            ASSERT_TRUE(full) << c.xml;
            EXPECT_TRUE(sameValue(*plain, *full)) << c.xml;
        }
        // The public entry point must look as if the XML parser had read everything: the same
        // success, the same value and, on failure, the same code and details. Callers therefore
        // cannot tell which reader served them.
        const Result<Value> read = PropertyList::read(Data::fromString(c.xml));
        ASSERT_EQ(read.ok(), full.ok()) << c.xml;
        if (read) {
            EXPECT_TRUE(sameValue(*read, *full)) << c.xml;
        } else {
            EXPECT_EQ(read.error().code, full.error().code);
            EXPECT_EQ(read.error().userInfo, full.error().userInfo) << c.xml;
        }
    }
    // The comparisons above hold the readers against each other, so this looks for a real key in
    // case both agreed on an empty result.
    EXPECT_TRUE(plist::readPlainForm(written)->dictionary()->contains("blob"));
}

// Seeded mutations of a written property list: whatever the plain reader accepts, the XML parser
// reads to the same value.
TEST(PropertyListRead, MutatedDocumentsReadTheSameBothWays) {
    // Small, but it has nested containers, entities, a non-ASCII letter, a date and data, so that
    // a random edit often hits something with syntax of its own.
    const std::string seed =
        PropertyList::write(
            Value::dictionary({{"a&b", "x<y> caf\u00e9"},
                               {"n", Value::array({1, -2.5, true, false, Date(0), bytes(7)})},
                               {"d", Value::dictionary({{"k", ""}, {"e", Value(Value::Array{})}})}}))
            ->toString();
    // Pieces of markup that random bytes would rarely form. C3 and E2 82 are UTF-8 sequences cut
    // short, while F0 9F 98 80 is a complete character.
    const char* const tokens[] = {"<",         ">",           "/",          "&",
                                  ";",         "&amp;",       "&#",         "&#x",
                                  "<!--",      "-->",         "<![CDATA[",  "]]>",
                                  "<?",        "?>",          "\"",         "'",
                                  "=",         " a=\"1\"",    "<key>",      "</key>",
                                  "<string>",  "</string>",   "<dict>",     "</dict>",
                                  "<array>",   "</array>",    "<true/>",    "<integer>",
                                  "\r",        "\xC3",        "\xE2\x82",   "\xF0\x9F\x98\x80",
                                  ":",         "xmlns",       "<!DOCTYPE",  "[",
                                  "\t",        "\n",          "0x",         "1e9"};
    // The standard fixes the output of this generator, so a fixed seed repeats the same edits in
    // each run and a failure can be reproduced. Adding or removing a `random()` call shifts all
    // later inputs, and with them the counts checked at the end.
    std::mt19937_64 random(20261216);
    int plainCount = 0;
    int fullCount = 0;
    constexpr int kInputs = 4000;
    for (int n = 0; n < kInputs; ++n) {
        std::string xml = seed;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < edits; ++i) {
            // The range includes the end of the text, so an insertion can append. It also keeps
            // the divisor above zero should the text ever become empty.
            const size_t at = random() % (xml.size() + 1);
            switch (random() % 4) {
                case 0:
                    xml.insert(at, tokens[random() % std::size(tokens)]);
                    break;
                case 1:
                    // Removes one to eight bytes. `erase` stops at the end of the text and accepts
                    // a position equal to the size, so no check is needed here, unlike for the two
                    // overwriting cases.
                    xml.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    if (at < xml.size()) {
                        // Any byte value, including zero and bytes that break UTF-8.
                        xml[at] = static_cast<char>(random() & 0xFF);
                    }
                    break;
                default:
                    if (at < xml.size()) {
                        // Printable ASCII only, 0x20 to 0x7E, which damages tags and values while
                        // leaving the encoding intact.
                        xml[at] = static_cast<char>(0x20 + random() % 0x5F);
                    }
                    break;
            }
        }
        const std::optional<Value> plain = plist::readPlainForm(xml);
        const Result<Value> full = plist::readWithXmlParser(Data::fromString(xml));
        plainCount += plain.has_value();
        fullCount += full.ok();
        if (plain) {
            // Stops at the first disagreement and prints the document that caused it.
            ASSERT_TRUE(full) << xml;
            ASSERT_TRUE(sameValue(*plain, *full)) << xml;
        }
    }
    // The loop must reach both readers' successes, or it proves nothing.
    EXPECT_GT(plainCount, kInputs / 25);
    // The assertions in the loop already make the second count at least as large as the first.
    // Being strictly larger shows that some document was left by the plain reader and read by the
    // XML parser. The line before asks for more than 4000 / 25 = 160 plain successes.
    EXPECT_GT(fullCount, plainCount);
}

TEST(PropertyListRead, NestingDepthIsBounded) {
    // A hundred levels must still be read, in arrays and in dictionaries alike, so a lower limit
    // would fail here.
    EXPECT_TRUE(parseBody(nested("<array>", "</array>", 100, "<true/>")));
    EXPECT_TRUE(parseBody(nested("<dict><key>k</key>", "</dict>", 100, "<true/>")));
    // The innermost array is empty and every tag is closed, so depth alone makes these documents
    // unacceptable. The larger one must end in an ordinary error too, where unbounded recursion
    // could exhaust the stack.
    for (int depth : {600, 100000}) {
        Result<Value> v = parseBody(nested("<array>", "</array>", depth, ""));
        ASSERT_FALSE(v) << depth;
        EXPECT_EQ(v.error().code, kPropertyListReadCorruptError);
    }
}

TEST(PropertyListWrite, RefusesWhatCannotBeWritten) {
    // The loop wraps an empty array 600 times, which gives 601 levels, matching the reader's
    // refusal of very deep input.
    Value deep = Value(Value::Array{});
    for (int i = 0; i < 600; ++i) {
        deep = Value::array({deep});
    }
    // Null is refused at the root, in an array and two dictionaries down. XML 1.0 has no way to
    // write the control characters 7 and 1, not even as references, and keys are held to this as
    // well as strings. C3 must be followed by a byte from 80 to BF, which 28 is not. 1e18 seconds
    // is some 32 billion years, far beyond a four-digit year.
    const Value cases[] = {
        Value(),
        Value::array({1, Value(), 3}),
        Value::dictionary({{"a", Value::dictionary({{"b", nullptr}})}}),
        Value("bell\a"),
        Value::dictionary({{"nul\x01key", 1}}),
        Value(std::string("bad utf8 \xC3\x28")),
        Value(Date(1e18)),
        deep,
    };
    for (const Value& value : cases) {
        Result<Data> written = PropertyList::write(value);
        ASSERT_FALSE(written) << value.description();
        EXPECT_EQ(written.error().code, kPropertyListWriteInvalidError);
    }
}

// Supplies `root()`, the folder under which this test keeps its files.
class PropertyListFile : public testing::SandboxTest {};

TEST_F(PropertyListFile, WriteFileThenReadFile) {
    const auto path = root() / "Library" / "settings.plist";
    const Value value = Value::dictionary({{"a", 1}, {"b", Value::array({"x"})}});
    ASSERT_TRUE(PropertyList::writeFile(value, path));
    EXPECT_EQ(*PropertyList::readFile(path), value);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: the owner may read and write,
    // and nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A refused value leaves the existing file as it was.
    EXPECT_FALSE(PropertyList::writeFile(Value::array({Value()}), path));
    EXPECT_EQ(*PropertyList::readFile(path), value);

    Result<Value> missing = PropertyList::readFile(root() / "none.plist");
    ASSERT_FALSE(missing);
    // An absent file has its own code, different from the 3840 of corrupt content, so callers can
    // tell the two apart.
    EXPECT_EQ(missing.error().code, 260);
}

}  // namespace
}  // namespace fnd
