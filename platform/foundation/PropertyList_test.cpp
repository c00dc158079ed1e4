#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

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

Result<Value> parseBody(const std::string& body) {
    return parse(std::string(kHeader) + body + "\n</plist>\n");
}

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

TEST(PropertyListWrite, GoldenText) {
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
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(PropertyList::read(*nan)->doubleValue()));
}

TEST(PropertyListRead, ScalarForms) {
    struct Case {
        std::string body;
        Value expected;
    };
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
        ASSERT_TRUE(v) << c.body << ": " << Value(v.error().userInfo).description();
        EXPECT_EQ(*v, c.expected) << c.body;
        EXPECT_EQ(v->type(), c.expected.type()) << c.body;
    }
    // A bare value without the <plist> wrapper is accepted too.
    EXPECT_EQ(*parse("<string>bare</string>"), Value("bare"));
}

TEST(PropertyListRead, MalformedInputIsCorrupt) {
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
        EXPECT_EQ(v.error().domain, kPropertyListErrorDomain);
        EXPECT_EQ(v.error().code, kPropertyListReadCorruptError) << xml;
    }
}

TEST(PropertyListRead, NestingDepthIsBounded) {
    EXPECT_TRUE(parseBody(nested("<array>", "</array>", 100, "<true/>")));
    EXPECT_TRUE(parseBody(nested("<dict><key>k</key>", "</dict>", 100, "<true/>")));
    for (int depth : {600, 100000}) {
        Result<Value> v = parseBody(nested("<array>", "</array>", depth, ""));
        ASSERT_FALSE(v) << depth;
        EXPECT_EQ(v.error().code, kPropertyListReadCorruptError);
    }
}

TEST(PropertyListWrite, RefusesWhatCannotBeWritten) {
    Value deep = Value(Value::Array{});
    for (int i = 0; i < 600; ++i) {
        deep = Value::array({deep});
    }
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

class PropertyListFile : public testing::SandboxTest {};

TEST_F(PropertyListFile, WriteFileThenReadFile) {
    const auto path = root() / "Library" / "settings.plist";
    const Value value = Value::dictionary({{"a", 1}, {"b", Value::array({"x"})}});
    ASSERT_TRUE(PropertyList::writeFile(value, path));
    EXPECT_EQ(*PropertyList::readFile(path), value);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A refused value leaves the existing file as it was.
    EXPECT_FALSE(PropertyList::writeFile(Value::array({Value()}), path));
    EXPECT_EQ(*PropertyList::readFile(path), value);

    Result<Value> missing = PropertyList::readFile(root() / "none.plist");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, 260);
}

}  // namespace
}  // namespace fnd
