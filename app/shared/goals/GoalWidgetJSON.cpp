/*
 * Writes goal widget models as JSON text and reads them back. Encoding builds a tree through the
 * toJson overloads, which call each other for nested parts, and dumps it; decoding parses the text
 * and walks the tree with one From function per type. Failures unwind the nested calls as private
 * exceptions: NotFinite becomes an fnd::Error and Malformed becomes nullopt at the public methods.
 * The keys are spelled in toJson and again in the From functions, so both sides must change
 * together. An absent optional is left out of the text, not written as null.
 */
#include "app/shared/goals/GoalWidgetJSON.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

namespace orv {
namespace {

using Json = nlohmann::json;

// Thrown inside the encoder when a number is not finite; turned into the encoding's error.
struct NotFinite {};

// Failing reads end the whole decode.
struct Malformed {};

// A whole double within the exact integer range is written without a fraction ("300", not
// "300.0"); any other finite double in its shortest round-trip form (the library's default).
Json number(double value) {
    // The library would write NaN or infinity as null, which readDouble refuses, so the encoding
    // stops here instead.
    if (!std::isfinite(value)) {
        throw NotFinite{};
    }
    // Up to this bound a double holds each whole number exactly. It also keeps the cast to int64_t
    // in range, which a whole number such as 1e300 would leave.
    constexpr double kExact = 9007199254740992.0;  // 2^53
    // -0.0 compares equal to 0 and would lose its sign as an integer, so it stays a double.
    bool negativeZero = value == 0 && std::signbit(value);
    if (value == std::floor(value) && std::fabs(value) <= kExact && !negativeZero) {
        return Json(static_cast<int64_t>(value));
    }
    return Json(value);
}

// A single-precision number written as the shortest decimal that reads back to the same float.
Json number(float value) {
    if (!std::isfinite(value)) {
        throw NotFinite{};
    }
    std::array<char, 64> buffer{};
    // Widening 0.1f directly would give 0.10000000149011612; going through the text "0.1" gives
    // the double 0.1, which is what gets written. to_chars adds no terminator and strtod needs
    // one, hence the zero put at the end.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    *end = '\0';
    return number(std::strtod(buffer.data(), nullptr));
}

// A character's position is its 6-bit value. base64Value is the inverse and depends on the same
// order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Joins three bytes into a 24-bit group and writes it as four 6-bit characters. A last group of
// one or two bytes is filled up with zero bits, and the characters that carry no data become '='.
// The single byte 0x4D makes the group 0x4D0000, whose first indexes are 19 and 16, so the result
// is "TQ==".
std::string base64(const fnd::Data& data) {
    std::string out;
    const uint8_t* bytes = data.bytes();
    size_t length = data.length();
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < length)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < length)
            group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[group & 63] : '=';
    }
    return out;
}

// -1 marks a character outside the alphabet. That includes '=', so unbase64 has to deal with
// padding before it asks here.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Padded standard Base64 only: a length that is not a multiple of four, a foreign character or
// padding anywhere but at the end is malformed.
fnd::Data unbase64(const std::string& text) {
    if (text.size() % 4 != 0) {
        throw Malformed{};
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding is accepted in the third and fourth place of the last group, so "TQ=="
            // passes, while "T===" fails at its second character.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, another character may not follow: "TQ=A" is malformed.
            if (padding > 0 || (values[k] = base64Value(c)) < 0) {
                throw Malformed{};
            }
        }
        uint32_t group = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12) |
                         (uint32_t(values[2]) << 6) | uint32_t(values[3]);
        // Each '=' takes one byte off the end of the group: "TQ==" gives one byte, a group with
        // one '=' two, and a full group three.
        out.push_back(uint8_t(group >> 16));
        if (padding < 2)
            out.push_back(uint8_t(group >> 8));
        if (padding < 1)
            out.push_back(uint8_t(group));
    }
    return fnd::Data(std::move(out));
}

// MARK: Writing

Json toJson(const LineChartViewParameters& p) {
    // The library turns a braced list of pairs that start with a string into an object. It keeps
    // the keys sorted, so the order written here does not show in the text.
    return Json{{"maxValue", number(p.maxValue())},
                {"minValue", number(p.minValue())},
                {"displayMaxValue", number(p.displayMaxValue())},
                {"displayMinValue", number(p.displayMinValue())},
                {"roundingFactor", number(p.roundingFactor())},
                {"numberOfGridRows", p.numberOfGridRows()},
                {"minGridLineValue", number(p.minGridLineValue())},
                {"gridRowValue", number(p.gridRowValue())}};
}

// The custom border width is not written, so a model that has one does not compare equal to its
// decoded copy. percent is a float and picks the float overload of number(): 0.35f is written as
// 0.35.
Json toJson(const BudgetArcViewModel& m) {
    return Json{{"isNegativeColor", m.isNegativeColor()}, {"isDisabledColor", m.isDisabledColor()},
                {"percent", number(m.percent())},         {"fillBackground", m.fillBackground()},
                {"fillBorder", m.fillBorder()},           {"clockwiseFill", m.clockwiseFill()}};
}

Json toJson(const GoalWidgetReportModel& m) {
    Json values = Json::array();
    // The values go through number() one by one, so that one that is not finite fails the
    // encoding; handing over the whole vector would skip that check.
    for (double value : m.values) {
        values.push_back(number(value));
    }
    Json object{{"values", std::move(values)},
                {"xAxesStartValueLabel", m.xAxesStartValueLabel},
                {"xAxesEndValueLabel", m.xAxesEndValueLabel},
                {"yAxesLabels", m.yAxesLabels},
                {"parameters", toJson(m.parameters)}};
    // reportFrom takes a missing key as no goal value, but a null under this key would fail the
    // whole decode.
    if (m.goalValue) {
        object["goalValue"] = number(*m.goalValue);
    }
    return object;
}

// Enums are written as their raw numbers, so changing an enumerator's value would change the
// meaning of snapshots already stored.
Json toJson(const GoalWidgetModel& m) {
    Json object{{"identifier", m.identifier},
                {"goalType", static_cast<uint64_t>(m.goalType)},
                {"periodicityType", static_cast<uint64_t>(m.periodicityType)},
                {"name", m.name},
                {"isCompleted", m.isCompleted},
                {"isAchieved", m.isAchieved},
                {"totalSumString", m.totalSumString},
                {"currentSumString", m.currentSumString},
                {"currentSumColorType", static_cast<int64_t>(m.currentSumColorType)},
                {"isStandardImage", m.isStandardImage},
                {"goalImageTintColorType", static_cast<int64_t>(m.goalImageTintColorType)},
                {"profileId", m.profileId},
                {"arcViewModel", toJson(m.arcViewModel)}};
    if (m.imageData) {
        object["imageData"] = base64(*m.imageData);
    }
    if (m.reportModel) {
        object["reportModel"] = toJson(*m.reportModel);
    }
    return object;
}

// The type of the value picks the toJson overload. NotFinite is thrown while the tree is being
// built, before dump() runs, so no partial text comes out.
template <typename T>
fnd::Result<std::string> encodeValue(const T& value) {
    try {
        return toJson(value).dump();
    } catch (const NotFinite&) {
        return fnd::Error(GoalWidgetJSON::kErrorDomain, GoalWidgetJSON::kErrorNotFinite);
    }
}

// MARK: Reading

const Json& member(const Json& object, const char* key) {
    // The result refers into the parsed tree, which decodeValue keeps alive while the reader runs.
    // A key that holds null counts as found here and is then refused by the typed readers.
    auto found = object.find(key);
    if (found == object.end()) {
        throw Malformed{};
    }
    return *found;
}

// Nothing is converted: a 1 or the text "true" in place of a boolean is malformed.
bool readBool(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_boolean())
        throw Malformed{};
    return value.get<bool>();
}

// Accepts whole numbers as well as fractions, because number() writes 300.0 as 300.
double readDouble(const Json& value) {
    if (!value.is_number())
        throw Malformed{};
    return value.get<double>();
}

double readDouble(const Json& object, const char* key) {
    return readDouble(member(object, key));
}

// The parser marks whole numbers from zero up as unsigned and negative ones as signed, so both
// forms are handled. A number written with a fraction, even 3.0, is refused.
int64_t readInteger(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (value.is_number_unsigned()) {
        // A number above the int64_t maximum would not survive the conversion below, so it is
        // refused first.
        if (value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            throw Malformed{};
        }
        return value.get<int64_t>();
    }
    if (!value.is_number_integer())
        throw Malformed{};
    return value.get<int64_t>();
}

uint64_t readUnsigned(const Json& object, const char* key) {
    const Json& value = member(object, key);
    // A negative number is parsed as signed and therefore fails this test.
    if (!value.is_number_unsigned())
        throw Malformed{};
    return value.get<uint64_t>();
}

std::string readString(const Json& value) {
    if (!value.is_string())
        throw Malformed{};
    return value.get<std::string>();
}

std::string readString(const Json& object, const char* key) {
    return readString(member(object, key));
}

ColorType readColor(const Json& object, const char* key) {
    int64_t raw = readInteger(object, key);
    // The bounds are those of ColorType, from tint (0) to overlay (7). A new role needs the upper
    // bound raised too, or snapshots that use it will not decode.
    if (raw < 0 || raw > 7)
        throw Malformed{};
    return static_cast<ColorType>(raw);
}

const Json& readObject(const Json& value) {
    if (!value.is_object())
        throw Malformed{};
    return value;
}

// The check matters before a loop, since the library would also iterate over the members of an
// object.
const Json& readArray(const Json& value) {
    if (!value.is_array())
        throw Malformed{};
    return value;
}

LineChartViewParameters parametersFrom(const Json& json) {
    const Json& o = readObject(json);
    // The arguments go by position, and seven of the eight are doubles, so two swapped keys would
    // still compile.
    return LineChartViewParameters(
        readDouble(o, "maxValue"), readDouble(o, "minValue"), readDouble(o, "displayMaxValue"),
        readDouble(o, "displayMinValue"), readDouble(o, "roundingFactor"),
        readInteger(o, "numberOfGridRows"), readDouble(o, "minGridLineValue"),
        readDouble(o, "gridRowValue"));
}

BudgetArcViewModel arcFrom(const Json& json) {
    const Json& o = readObject(json);
    // Here too the order is the constructor's, and five of the six arguments are booleans that
    // could be swapped unnoticed.
    return BudgetArcViewModel(readBool(o, "isNegativeColor"), readBool(o, "isDisabledColor"),
                              static_cast<float>(readDouble(o, "percent")),
                              readBool(o, "fillBackground"), readBool(o, "fillBorder"),
                              readBool(o, "clockwiseFill"));
}

GoalWidgetReportModel reportFrom(const Json& json) {
    const Json& o = readObject(json);
    std::vector<double> values;
    for (const Json& value : readArray(member(o, "values"))) {
        values.push_back(readDouble(value));
    }
    std::vector<std::string> labels;
    for (const Json& label : readArray(member(o, "yAxesLabels"))) {
        labels.push_back(readString(label));
    }
    std::optional<double> goalValue;
    if (o.contains("goalValue")) {
        goalValue = readDouble(o, "goalValue");
    }
    return GoalWidgetReportModel{std::move(values),
                                 readString(o, "xAxesStartValueLabel"),
                                 readString(o, "xAxesEndValueLabel"),
                                 std::move(labels),
                                 parametersFrom(member(o, "parameters")),
                                 goalValue};
}

// Fills the model field by field. A reader that throws abandons the half-filled model, so a caller
// gets a whole goal or none.
GoalWidgetModel goalFrom(const Json& json) {
    const Json& o = readObject(json);
    GoalWidgetModel m;
    m.identifier = readString(o, "identifier");
    // The enum's underlying type is uint64_t, so an unsigned number without an enumerator is kept
    // as read, unlike a colour, which readColor refuses.
    m.goalType = static_cast<GoalType>(readUnsigned(o, "goalType"));
    m.periodicityType = static_cast<GoalPeriodicityType>(readUnsigned(o, "periodicityType"));
    m.name = readString(o, "name");
    m.isCompleted = readBool(o, "isCompleted");
    m.isAchieved = readBool(o, "isAchieved");
    m.totalSumString = readString(o, "totalSumString");
    m.currentSumString = readString(o, "currentSumString");
    m.currentSumColorType = readColor(o, "currentSumColorType");
    // A missing key leaves the goal without image data, but a key that is present must hold
    // well-formed Base64.
    if (o.contains("imageData")) {
        m.imageData = unbase64(readString(o, "imageData"));
    }
    m.isStandardImage = readBool(o, "isStandardImage");
    m.goalImageTintColorType = readColor(o, "goalImageTintColorType");
    m.profileId = readString(o, "profileId");
    // The const operator[] may not be given an absent key, so contains() has to come first.
    if (o.contains("reportModel")) {
        m.reportModel = reportFrom(o["reportModel"]);
    }
    m.arcViewModel = arcFrom(member(o, "arcViewModel"));
    return m;
}

// Parses the text and hands the tree to the reader. The results own their data, so they outlive
// the tree, which is gone when this returns.
template <typename T, typename Read>
std::optional<T> decodeValue(std::string_view text, Read read) {
    // There is no parser callback, and false turns exceptions off: broken text gives a discarded
    // value instead of a throw.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    try {
        return read(json);
    } catch (const Malformed&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        // The library's own errors end like Malformed, so callers see a single kind of failure.
        return std::nullopt;
    }
}

}  // namespace

fnd::Result<std::string> GoalWidgetJSON::encode(const std::vector<GoalWidgetModel>& models) {
    try {
        Json list = Json::array();
        // One number that is not finite fails the whole list; the other goals are not written
        // without it.
        for (const GoalWidgetModel& model : models) {
            list.push_back(toJson(model));
        }
        return list.dump();
    } catch (const NotFinite&) {
        return fnd::Error(kErrorDomain, kErrorNotFinite);
    }
}

fnd::Result<std::string> GoalWidgetJSON::encode(const GoalWidgetModel& model) {
    return encodeValue(model);
}

fnd::Result<std::string> GoalWidgetJSON::encode(const GoalWidgetReportModel& model) {
    return encodeValue(model);
}

fnd::Result<std::string> GoalWidgetJSON::encode(const LineChartViewParameters& parameters) {
    return encodeValue(parameters);
}

fnd::Result<std::string> GoalWidgetJSON::encode(const BudgetArcViewModel& model) {
    return encodeValue(model);
}

std::optional<std::vector<GoalWidgetModel>> GoalWidgetJSON::decodeGoalWidgetModels(
    std::string_view text) {
    // An empty array gives an empty list, not nullopt, while one malformed goal makes the whole
    // result nullopt.
    return decodeValue<std::vector<GoalWidgetModel>>(text, [](const Json& json) {
        std::vector<GoalWidgetModel> models;
        for (const Json& item : readArray(json)) {
            models.push_back(goalFrom(item));
        }
        return models;
    });
}

std::optional<GoalWidgetModel> GoalWidgetJSON::decodeGoalWidgetModel(std::string_view text) {
    // The reader is goalFrom itself. Valid JSON that is not an object, such as [], is refused by
    // its readObject call, and the decoders below work the same way.
    return decodeValue<GoalWidgetModel>(text, goalFrom);
}

std::optional<GoalWidgetReportModel> GoalWidgetJSON::decodeGoalWidgetReportModel(
    std::string_view text) {
    return decodeValue<GoalWidgetReportModel>(text, reportFrom);
}

std::optional<LineChartViewParameters> GoalWidgetJSON::decodeLineChartViewParameters(
    std::string_view text) {
    return decodeValue<LineChartViewParameters>(text, parametersFrom);
}

std::optional<BudgetArcViewModel> GoalWidgetJSON::decodeBudgetArcViewModel(std::string_view text) {
    return decodeValue<BudgetArcViewModel>(text, arcFrom);
}

}  // namespace orv
