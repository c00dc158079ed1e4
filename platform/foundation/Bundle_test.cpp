/*
 * Tests Bundle against small resource trees written to temporary folders, and the strings parser
 * against text in memory. Most checks are tables of cases run in a loop, with the case printed on
 * failure. The BundleTest fixture writes the same tree anew for each of its tests, so a test may
 * change files without touching the others. The main bundle test is different: it uses the real
 * resources of the running program, so it needs a resources folder that mainBundle can find.
 */
#include "platform/foundation/Bundle.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

// The stream does not create folders, so they are made first. The temporary stream closes at the
// end of its statement, so the text is in the file when the function returns. Binary mode keeps
// the bytes as given.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BundleStringsFile, Syntax) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Value::Dictionary> expected;
    };
    using D = Value::Dictionary;
    // In the raw strings the backslashes reach the parser; in the ordinary ones the compiler has
    // already resolved them, so a real line break is passed. nullopt means that the whole text is
    // refused, even after a good pair, as in "bad character".
    const Case cases[] = {
        {"pair", R"("Save" = "Save it";)", D{{"Save", "Save it"}}},
        {"comments",
         "/* block\n \"x\" = \"y\"; */\n// line \"a\" = \"b\";\n\"k\" /* mid */ = // end\n"
         " \"v\";",
         D{{"k", "v"}}},
        {"escapes", R"("e" = "q\" b\\ n\n t\t r\r o\101";)", D{{"e", "q\" b\\ n\n t\t r\r oA"}}},
        {"unicode", R"("u" = "\U00e9\U20AC";)", D{{"u", "\u00e9\u20ac"}}},
        {"surrogate pair", R"("s" = "\UD83D\UDE00!";)", D{{"s", "\U0001F600!"}}},
        {"lone surrogate", R"("s" = "\UD83Dx";)", D{{"s", "\uFFFDx"}}},
        {"bare key", R"("Cancel"; "OK" = "Okay";)", D{{"Cancel", "Cancel"}, {"OK", "Okay"}}},
        {"unquoted", "key_1.a-b = value.2;\nother=\"x\";",
         D{{"key_1.a-b", "value.2"}, {"other", "x"}}},
        {"raw utf-8 and newline", "\"k\" = \"caf\u00e9\nline\";", D{{"k", "caf\u00e9\nline"}}},
        {"last duplicate wins", R"("a" = "1"; "a" = "2";)", D{{"a", "2"}}},
        {"empty", " \n/* nothing */\n", D{}},
        {"utf-8 bom", "\xEF\xBB\xBF\"k\" = \"v\";", D{{"k", "v"}}},
        {"missing semicolon", R"("a" = "b")", std::nullopt},
        {"missing value", R"("a" = ;)", std::nullopt},
        {"unterminated string", R"("a" = "b;)", std::nullopt},
        {"unterminated comment", R"("a" = "b"; /* open)", std::nullopt},
        {"bad character", R"("a" = "b"; @)", std::nullopt},
        {"empty unicode escape", R"("a" = "\Uzz";)", std::nullopt},
        {"two values", R"("a" = "b" "c";)", std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing optionals keeps an empty table apart from a failed parse.
        EXPECT_EQ(Bundle::parseStringsFile(c.text), c.expected) << c.name;
    }
}

TEST(BundleStringsFile, Utf16WithByteOrderMark) {
    // The first accented letter takes one UTF-16 unit, the emoji a surrogate pair, so both paths
    // of the conversion run.
    const std::u16string text = u"\"caf\u00e9\" = \"\U0001F600\";";
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    // Units are split by hand, so the result does not depend on the machine's byte order: 0x00E9
    // becomes E9 00 in the first string and 00 E9 in the second.
    for (char16_t unit : text) {
        little += static_cast<char>(unit & 0xFF);
        little += static_cast<char>(unit >> 8);
        big += static_cast<char>(unit >> 8);
        big += static_cast<char>(unit & 0xFF);
    }
    const Value::Dictionary expected{{"caf\u00e9", "\U0001F600"}};
    EXPECT_EQ(Bundle::parseStringsFile(little), expected);
    EXPECT_EQ(Bundle::parseStringsFile(big), expected);
}

// The test framework builds a new object for each test, so each one gets its own folder.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two keys of different types, which the InfoDictionary test counts and compares.
        writeText(dir.path() / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>com.example.test</string>"
                  "<key>Level</key><integer>3</integer></dict></plist>\n");
        writeText(dir.path() / "en.lproj" / "Localizable.strings",
                  "\"Hello\" = \"Hello there\";\n\"Bye\" = \"Goodbye\";\n");
        // Leaves out "Bye", so a lookup there shows that a French table does not borrow from the
        // English one.
        writeText(dir.path() / "fr.lproj" / "Localizable.strings", "\"Hello\" = \"Bonjour\";\n");
        writeText(dir.path() / "en.lproj" / "Errors.strings", "\"E1\" = \"Broken\";\n");
        writeText(dir.path() / "data" / "banks.json", "[]");
        writeText(dir.path() / "themes" / "dark.json", "{}");
        // This file exists both with and without a language, while help.html below exists only in
        // English; between them they show the order in which pathForResource looks.
        writeText(dir.path() / "themes" / "fr.lproj" / "dark.json", "{\"fr\":1}");
        writeText(dir.path() / "en.lproj" / "help.html", "<p>");
    }

    testing::TemporaryFolder dir;
};

TEST_F(BundleTest, InfoDictionary) {
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.test");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Level"), Value(3));
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Missing").isNull());
    EXPECT_EQ(bundle.infoDictionary().count(), 2u);

    // A folder without Info.plist must give an empty dictionary, not a null value, and the default
    // identifier.
    testing::TemporaryFolder empty;
    Bundle bare(empty.path());
    EXPECT_EQ(bare.bundleIdentifier(), "com.kestrix.orvane");
    EXPECT_TRUE(bare.infoDictionary().isDictionary());
    EXPECT_EQ(bare.infoDictionary().count(), 0u);
}

TEST_F(BundleTest, LocalizedStringFallsBackToValueThenKey) {
    Bundle bundle(dir.path());
    struct Case {
        const char* key;
        const char* value;
        const char* table;
        const char* language;
        const char* expected;
    };
    // An empty value makes the key itself the fallback, which is why "Bye" in French gives "Bye"
    // and not "Goodbye". The last row would reach a real table by climbing out of and back into
    // en.lproj; getting the key back shows that the table name was refused.
    const Case cases[] = {
        {"Hello", "", "Localizable", "", "Hello there"},
        {"Hello", "ignored", "Localizable", "en", "Hello there"},
        {"Hello", "", "Localizable", "fr", "Bonjour"},
        {"Bye", "", "Localizable", "fr", "Bye"},
        {"E1", "", "Errors", "", "Broken"},
        {"Missing", "Fallback text", "Localizable", "", "Fallback text"},
        {"Missing", "", "Localizable", "", "Missing"},
        {"Hello", "", "NoSuchTable", "", "Hello"},
        {"Hello", "", "Localizable", "de", "Hello"},
        {"Hello", "", "../en.lproj/Localizable", "", "Hello"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table, c.language), c.expected)
            << c.key << " " << c.table << " " << c.language;
    }
}

TEST_F(BundleTest, TablesAreReadOncePerLanguageAndTable) {
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.localizedString("Hello"), "Hello there");
    // Changes the file after its first use; the same object must go on giving the old text.
    writeText(dir.path() / "en.lproj" / "Localizable.strings", "\"Hello\" = \"Changed\";\n");
    EXPECT_EQ(bundle.localizedString("Hello"), "Hello there");
    // A separately opened bundle has its own cache and therefore reads the new file.
    EXPECT_EQ(Bundle(dir.path()).localizedString("Hello"), "Changed");
}

TEST_F(BundleTest, PathForResource) {
    Bundle bundle(dir.path());
    const fs::path root = dir.path();
    struct Case {
        const char* name;
        const char* extension;
        const char* subdirectory;
        const char* localization;
        std::optional<fs::path> expected;
    };
    // Several refused rows point at files that exist: "../Info" from "data" would reach
    // Info.plist, and "data/banks" would reach banks.json. So none there proves the check of the
    // name, not a missing file.
    const Case cases[] = {
        {"Info", "plist", "", "", root / "Info.plist"},
        {"banks", "json", "data", "", root / "data" / "banks.json"},
        {"banks", ".json", "data", "", root / "data" / "banks.json"},
        {"dark", "json", "themes", "", root / "themes" / "dark.json"},
        {"dark", "json", "themes", "fr", root / "themes" / "fr.lproj" / "dark.json"},
        {"dark", "json", "themes", "de", root / "themes" / "dark.json"},
        {"help", "html", "", "", root / "en.lproj" / "help.html"},
        {"missing", "json", "", "", std::nullopt},
        {"../Info", "plist", "data", "", std::nullopt},
        {"data/banks", "json", "", "", std::nullopt},
        {"..", "", "", "", std::nullopt},
        {"banks", "json/..", "data", "", std::nullopt},
        {"Info", "plist", "data/../..", "", std::nullopt},
        {"passwd", "", "/etc", "", std::nullopt},
        {"help", "html", "", "../en", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bundle.pathForResource(c.name, c.extension, c.subdirectory, c.localization),
                  c.expected)
            << c.name << "." << c.extension << " in " << c.subdirectory;
    }
}

TEST(BundleMain, UsesTheResourcesFolder) {
    Bundle& main = Bundle::mainBundle();
    EXPECT_TRUE(fs::exists(main.bundlePath() / "Info.plist")) << main.bundlePath();
    EXPECT_FALSE(main.bundleIdentifier().empty());
    // The addresses are compared, as both calls must return one object.
    EXPECT_EQ(&main, &Bundle::mainBundle());
}

// An installed program keeps its bundle at PREFIX/share/NAME beside PREFIX/bin/NAME; a folder
// there without an Info.plist, or a program elsewhere, has none.
TEST(BundleMain, AnInstalledProgramsBundleIsTheShareFolderOfItsName) {
    testing::TemporaryFolder prefix;
    // The program file itself is never created; the function looks only at its path and at the
    // share folder.
    const fs::path program = prefix.path() / "bin" / "tool";
    fs::create_directories(program.parent_path());
    fs::create_directories(prefix.path() / "share" / "tool");
    // The share folder exists here but is still empty, which is not enough.
    EXPECT_EQ(Bundle::installedBundleFolder(program), std::nullopt);
    // The content does not matter, since only the presence of the file is tested.
    std::ofstream(prefix.path() / "share" / "tool" / "Info.plist") << "<plist/>";
    EXPECT_EQ(Bundle::installedBundleFolder(program), prefix.path() / "share" / "tool");
    EXPECT_EQ(Bundle::installedBundleFolder(prefix.path() / "bin" / "other"), std::nullopt);
    EXPECT_EQ(Bundle::installedBundleFolder(fs::path()), std::nullopt);
    // The tests themselves are not installed.
    EXPECT_EQ(Bundle::installedBundleFolder(), std::nullopt);
}

}  // namespace
}  // namespace fnd
