/*
 * Finds the folder that holds the program's resources and answers lookups in it: Info.plist
 * values, resource paths and localised strings. The main bundle fixes its root on first use, so a
 * folder passed to detail::setMainBundleFolder has to arrive before that. Lookups go through a
 * Cache that copies of a Bundle share, so Info.plist and a given strings table are read once and
 * later changes on disk go unseen. Localised text runs from file bytes through parseStringsFile,
 * which settles the encoding, to StringsParser, whose table is then cached. Names from callers
 * must pass the path checks before they are joined to the root.
 */
#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnicodeString.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultBundleIdentifier = "com.kestrix.orvane";
constexpr const char* kDevelopmentLanguage = "en";
constexpr const char* kDefaultStringsTable = "Localizable";
constexpr const char* kInfoPlistName = "Info.plist";

// A null with static lifetime, so that objectForInfoDictionaryKey can return a reference even for
// a missing key.
const Value& nullBundleValue() {
    static const Value value;
    return value;
}

// With the error_code overload a missing or unreadable folder does not throw; it just counts as
// having no Info.plist.
bool hasInfoPlist(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / kInfoPlistName, ec);
}

// The first "resources" folder holding an Info.plist, walking up from `start`.
std::optional<fs::path> findResourcesAbove(fs::path start) {
    std::error_code ec;
    // Links and ".." are resolved first, so that parent_path below climbs the real folder tree. On
    // an error the path comes back empty and the loop does not run.
    start = fs::weakly_canonical(start, ec);
    for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
        if (hasInfoPlist(dir / "resources")) {
            return dir / "resources";
        }
        // The root folder is its own parent, so without this test the walk would never end.
        if (dir == dir.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}

// Goes from the most specific source to the least. The folder in ORVANE_RESOURCES is taken as
// given, without a look for Info.plist, and the last resort is a relative path that need not
// exist.
fs::path locateMainBundle() {
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        if (auto installed = Bundle::installedBundleFolder(executable)) {
            return *installed;
        }
    }
    if (const char* env = std::getenv("ORVANE_RESOURCES"); env != nullptr && env[0] != '\0') {
        return fs::path(env);
    }
    // ec still holds the outcome of read_symlink, since nothing in between writes to it; without a
    // known program path this search is skipped.
    if (!ec) {
        if (auto found = findResourcesAbove(executable.parent_path())) {
            return *found;
        }
    }
    if (auto found = findResourcesAbove(fs::current_path(ec))) {
        return *found;
    }
    return fs::path("resources");
}

// A single path component a caller may name: no separators, nothing that
// climbs out of the bundle.
bool isPlainComponent(std::string_view s) {
    // A NUL is refused because the system calls stop reading a path there, so the file opened
    // would differ from the name checked.
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

// A relative folder path inside the bundle: no absolute paths, no "..".
bool isSafeSubdirectory(const std::string& s) {
    // Empty stands for the bundle's root folder.
    if (s.empty()) {
        return true;
    }
    const fs::path p(s);
    if (p.is_absolute() || s.find('\0') != std::string::npos) {
        return false;
    }
    // Components are compared whole, so "a..b" passes while "data/../.." does not.
    for (const auto& component : p) {
        if (component == "..") {
            return false;
        }
    }
    return true;
}

// MARK: Strings files

// UTF-16 (after its byte-order mark) to UTF-8; unpaired surrogates become
// U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes without a bounds check; the loop below keeps i + 1 inside the text.
    auto unitAt = [&](size_t i) -> uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // The division drops an odd last byte.
    const size_t count = bytes.size() / 2;
    for (size_t k = 0; k < count; ++k) {
        uint32_t unit = unitAt(2 * k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < count) {
            const uint32_t low = unitAt(2 * (k + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++k then
                // steps over the low half, which is already used.
                UnicodeString::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        // A high surrogate without its partner uses up just itself, so the unit after it is still
        // decoded on its own.
        UnicodeString::appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

// The ".strings" syntax: `"key" = "value";`, a bare `"key";`, comments, and
// the escapes of quoted strings.
class StringsParser {
public:
    // Keeps a view and no copy: the text must outlive the parser.
    explicit StringsParser(std::string_view text) : s_(text) {}

    // Each turn of the loop reads one entry. The text may end only between entries, and one syntax
    // error discards the whole table, including entries already read.
    std::optional<Value::Dictionary> parse() {
        Value::Dictionary table;
        for (;;) {
            if (!skipSpaceAndComments()) {
                return std::nullopt;
            }
            if (pos_ >= s_.size()) {
                return table;
            }
            std::optional<std::string> key = token();
            if (!key || !skipSpaceAndComments() || pos_ >= s_.size()) {
                return std::nullopt;
            }
            if (s_[pos_] == ';') {
                ++pos_;
                // A bare key is its own text, so the string is needed twice and cannot be moved.
                table.insert_or_assign(*key, Value(*key));
                continue;
            }
            if (s_[pos_] != '=') {
                return std::nullopt;
            }
            ++pos_;
            if (!skipSpaceAndComments()) {
                return std::nullopt;
            }
            std::optional<std::string> value = token();
            if (!value || !skipSpaceAndComments() || pos_ >= s_.size() || s_[pos_] != ';') {
                return std::nullopt;
            }
            ++pos_;
            // The last duplicate wins: "a" = "1"; "a" = "2"; leaves "2".
            table.insert_or_assign(std::move(*key), Value(std::move(*value)));
        }
    }

private:
    // Other characters end an unquoted token; at the start of one, as with "@", they make the
    // parse fail.
    static bool isUnquotedChar(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        // Below any digit value, so unicodeUnit can use this function both as a test and as the
        // conversion.
        return -1;
    }

    // False on an unterminated block comment.
    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                const size_t end = s_.find('\n', pos_);
                // A line comment at the end of the text may lack its newline.
                pos_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                const size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    return false;
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Takes a quoted string or a run of unquoted characters. An empty run is an error, whereas a
    // pair of quotes yields an empty string.
    std::optional<std::string> token() {
        if (pos_ >= s_.size()) {
            return std::nullopt;
        }
        if (s_[pos_] == '"') {
            return quoted();
        }
        const size_t start = pos_;
        while (pos_ < s_.size() && isUnquotedChar(s_[pos_])) {
            ++pos_;
        }
        if (pos_ == start) {
            return std::nullopt;
        }
        return std::string(s_.substr(start, pos_ - start));
    }

    // Up to four hex digits after \U: one UTF-16 unit.
    std::optional<uint32_t> unicodeUnit() {
        uint32_t unit = 0;
        int digits = 0;
        // Stops early at a character that is not a hex digit: \Ue9x gives 0xE9 and leaves "x" to
        // be read as text.
        while (digits < 4 && pos_ < s_.size() && hexValue(s_[pos_]) >= 0) {
            unit = unit * 16 + static_cast<uint32_t>(hexValue(s_[pos_]));
            ++pos_;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        return unit;
    }

    // Expects pos_ on the opening quote, as token has checked, and leaves it behind the closing
    // one. Line breaks and UTF-8 bytes inside the quotes are copied unchanged.
    std::optional<std::string> quoted() {
        ++pos_;  // opening quote
        std::string out;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) {
                return std::nullopt;
            }
            const char e = s_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'U':
                case 'u': {
                    std::optional<uint32_t> unit = unicodeUnit();
                    if (!unit) {
                        return std::nullopt;
                    }
                    uint32_t cp = *unit;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // A high surrogate pairs with an immediately following
                        // \Uxxxx low surrogate.
                        const size_t save = pos_;
                        std::optional<uint32_t> low;
                        // compare shortens its range at the end of the text, so no separate length
                        // check is needed.
                        if (s_.compare(pos_, 2, "\\U") == 0 || s_.compare(pos_, 2, "\\u") == 0) {
                            pos_ += 2;
                            low = unicodeUnit();
                        }
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            // Goes back so that what followed is decoded by itself: \UD83D\U0041
                            // becomes U+FFFD and then "A".
                            pos_ = save;
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        cp = 0xFFFD;
                    }
                    UnicodeString::appendUtf8(out, cp);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // Up to three octal digits: one byte.
                        unsigned byte = static_cast<unsigned>(e - '0');
                        // \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter "A". The limit of two
                        // further digits leaves a fourth as plain text.
                        for (int i = 0;
                             i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i) {
                            byte = byte * 8 + static_cast<unsigned>(s_[pos_++] - '0');
                        }
                        out += static_cast<char>(byte & 0xFF);
                    } else {
                        // \" \\ \' and any other escaped character stand for
                        // themselves.
                        out += e;
                    }
            }
        }
        return std::nullopt;  // unterminated
    }

    std::string_view s_;
    // Index of the next unread byte, shared by the reading methods. It must stay at or below
    // s_.size(), or compare would throw.
    size_t pos_ = 0;
};

}  // namespace

std::optional<std::filesystem::path> Bundle::installedBundleFolder(
    const std::filesystem::path& executable) {
    // A path that ends in a slash names no program, so there is no folder name to look for.
    if (executable.empty() || !executable.has_filename()) {
        return std::nullopt;
    }
    // Goes up two levels and down again: /opt/bin/tool leads to /opt/share/tool. The name of the
    // program's own folder is not checked.
    const fs::path folder =
        executable.parent_path().parent_path() / "share" / executable.filename();
    if (!hasInfoPlist(folder)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<std::filesystem::path> Bundle::installedBundleFolder() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::nullopt : installedBundleFolder(executable);
}

// What copies of a Bundle share. It sits behind a pointer because a once_flag and a mutex cannot
// be copied. After infoOnce has run, info is read without a lock; tables needs tablesMutex.
struct Bundle::Cache {
    std::once_flag infoOnce;
    Value info;

    std::mutex tablesMutex;
    // Keyed by language, then table name.
    std::map<std::pair<std::string, std::string>, Value::Dictionary> tables;
};

namespace {

// An extension program's own bundle, when it named one before the main bundle was first used.
std::optional<fs::path>& mainBundleFolderOverride() {
    // A static inside the function is ready even if it is first used while other static objects
    // are being initialised.
    static std::optional<fs::path> folder;
    return folder;
}

}  // namespace

// Has an effect only before the first call of mainBundle, which reads the folder once.
void detail::setMainBundleFolder(const std::filesystem::path& folder) {
    mainBundleFolderOverride() = folder;
}

Bundle& Bundle::mainBundle() {
    // The language runs this initialiser once, even with several threads arriving together. The
    // search of the disk is skipped when a folder was named.
    static Bundle bundle([] {
        const auto& named = mainBundleFolderOverride();
        return named ? *named : locateMainBundle();
    }());
    return bundle;
}

// Opens no file and does not check the root; reading waits for the first lookup.
Bundle::Bundle(std::filesystem::path root)
    : root_(std::move(root)), cache_(std::make_shared<Cache>()) {}

const Value& Bundle::infoDictionary() const {
    std::call_once(cache_->infoOnce, [this] {
        Result<Value> info = PropertyList::readFile(root_ / kInfoPlistName);
        // A file that is missing, unreadable or not a dictionary is stored as an empty dictionary,
        // so callers need no check, and it is not tried again.
        cache_->info =
            info && info->isDictionary() ? std::move(info).value() : Value(Value::Dictionary{});
    });
    return cache_->info;
}

std::string Bundle::bundleIdentifier() const {
    const Value& identifier = infoDictionary()["CFBundleIdentifier"];
    // A value of another type, or an empty string, counts as absent.
    if (const std::string* s = identifier.string(); s != nullptr && !s->empty()) {
        return *s;
    }
    return kDefaultBundleIdentifier;
}

const Value& Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    const Value* value = infoDictionary().find(key);
    return value ? *value : nullBundleValue();
}

std::optional<std::filesystem::path> Bundle::pathForResource(
    const std::string& name, const std::string& extension, const std::string& subdirectory,
    const std::string& localization) const {
    std::string fileName = name;
    if (!extension.empty()) {
        // "json" and ".json" both turn "banks" into "banks.json".
        fileName += extension.front() == '.' ? extension : "." + extension;
    }
    // Both forms are tested: the bare name catches an empty one, which "json" would turn into
    // ".json", and the full name catches a separator brought in by the extension, as in "json/..".
    if (!isPlainComponent(name) || !isPlainComponent(fileName) ||
        !isSafeSubdirectory(subdirectory) ||
        (!localization.empty() && !isPlainComponent(localization))) {
        return std::nullopt;
    }
    const fs::path folder = subdirectory.empty() ? root_ : root_ / subdirectory;
    const fs::path unlocalized = folder / fileName;
    // A requested localisation comes first; without one, the unlocalised
    // resource, then the development language's.
    const fs::path localized =
        folder / ((localization.empty() ? kDevelopmentLanguage : localization) + ".lproj") /
        fileName;
    // For "dark.json" in "themes", "fr" tries themes/fr.lproj and then themes itself; it does not
    // go on to English. No language tries themes and then themes/en.lproj.
    const fs::path candidates[] = {localization.empty() ? unlocalized : localized,
                                   localization.empty() ? localized : unlocalized};
    std::error_code ec;
    for (const fs::path& candidate : candidates) {
        if (fs::exists(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& table, const std::string& language) const {
    const std::string lang = language.empty() ? kDevelopmentLanguage : language;
    const std::string tableName = table.empty() ? kDefaultStringsTable : table;
    // Held while the file is read, so two threads cannot load the same table twice; other string
    // lookups on this cache wait meanwhile.
    std::lock_guard lock(cache_->tablesMutex);
    auto slot = cache_->tables.find({lang, tableName});
    if (slot == cache_->tables.end()) {
        // A missing or broken table is cached as empty, so it is read once.
        Value::Dictionary entries;
        // Names that could leave the bundle never reach the disk; they get an empty table like a
        // missing file.
        if (isPlainComponent(lang) && isPlainComponent(tableName + ".strings")) {
            const fs::path file = root_ / (lang + ".lproj") / (tableName + ".strings");
            Result<Data> contents = FileManager::defaultManager().contentsOfFile(file);
            // Only an absent file leads to the root folder; one that exists but cannot be read
            // does not.
            if (!contents && !fs::exists(file)) {
                // A bundle opened at a localisation folder holds its table unlocalised.
                contents = FileManager::defaultManager().contentsOfFile(root_ /
                                                                        (tableName + ".strings"));
            }
            if (contents) {
                entries = parseStringsFile(contents->toString()).value_or(Value::Dictionary{});
            }
        }
        slot = cache_->tables.emplace(std::make_pair(lang, tableName), std::move(entries)).first;
    }
    auto entry = slot->second.find(key);
    if (entry != slot->second.end() && entry->second.isString()) {
        return *entry->second.string();
    }
    return value.empty() ? key : value;
}

std::optional<Value::Dictionary> Bundle::parseStringsFile(const std::string& text) {
    std::string_view view = text;
    // Declared out here because view may point into it until the parser is done.
    std::string converted;
    // Without the casts a signed char would hold 0xFF as -1 and never match. Text with no mark is
    // taken as UTF-8.
    if (view.size() >= 2 && static_cast<unsigned char>(view[0]) == 0xFF &&
        static_cast<unsigned char>(view[1]) == 0xFE) {
        converted = utf16ToUtf8(view.substr(2), /*bigEndian=*/false);
        view = converted;
    } else if (view.size() >= 2 && static_cast<unsigned char>(view[0]) == 0xFE &&
               static_cast<unsigned char>(view[1]) == 0xFF) {
        converted = utf16ToUtf8(view.substr(2), /*bigEndian=*/true);
        view = converted;
    } else if (view.size() >= 3 && view.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // The parser would reject the mark as a bad character.
        view.remove_prefix(3);
    }
    return StringsParser(view).parse();
}

}  // namespace fnd
