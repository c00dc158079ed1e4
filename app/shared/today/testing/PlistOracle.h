/*
 * Uses a python3 script as a second, independent property-list implementation to check the
 * program's own against. Reading runs the script on a file, parses its output as JSON and walks
 * that next to the expected value; writing turns a value into the same kind of JSON, saves it
 * beside the target and has the script convert it. Both directions share one convention: arrays
 * and dictionaries stay JSON arrays and objects, and a leaf is an object whose single key names
 * its type. Problems surface as gtest failures, so the helpers belong inside a running test.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Value.h"

namespace orv::testing {

// python3's plistlib as an independent reader and writer of the shared files (see
// testdata/plist_types.py): values travel as JSON whose leaves name their property-list type.
inline std::string runPlistOracle(const std::string& arguments) {
    // Error output is merged into the returned text, so a Python traceback reaches the caller,
    // where it breaks the writer's check for empty output or the reader's JSON parse.
    const std::string command =
        std::string("python3 ") + ORVANE_TODAY_PLIST_READER + " " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            // The buffer has no terminating null, so exactly the n bytes read are appended.
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

inline bool sameBits(double a, double b) {
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ here, while a NaN matches a NaN
    // with the same bits.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Expects the oracle's typed reading to be `expected`, type for type and bit for bit.
inline void expectTypedEqual(const nlohmann::json& typed, const fnd::Value& expected,
                             const std::string& where) {
    using Type = fnd::Value::Type;
    switch (expected.type()) {
        case Type::Array: {
            // An ASSERT leaves only the current call, so a mismatch in one element still lets its
            // siblings be compared.
            ASSERT_TRUE(typed.is_array()) << where;
            const auto& items = *expected.array();
            ASSERT_EQ(typed.size(), items.size()) << where;
            for (size_t i = 0; i < items.size(); ++i) {
                expectTypedEqual(typed[i], items[i], where + "[" + std::to_string(i) + "]");
            }
            return;
        }
        case Type::Dictionary: {
            ASSERT_TRUE(typed.is_object()) << where;
            const auto& entries = *expected.dictionary();
            // Equal sizes together with the lookup of each expected key below prove that the two
            // key sets are the same, so an extra key in the file is caught too.
            ASSERT_EQ(typed.size(), entries.size()) << where << ": " << typed.dump();
            for (const auto& [key, value] : entries) {
                ASSERT_TRUE(typed.contains(key)) << where << " lacks " << key;
                expectTypedEqual(typed[key], value, where + "." + key);
            }
            return;
        }
        case Type::Real:
            ASSERT_TRUE(typed.contains("real")) << where << " is not a real: " << typed.dump();
            // Reals travel as text and go through strtod, which takes decimal and hexadecimal
            // notation, so no JSON number formatting comes between the two doubles.
            EXPECT_TRUE(sameBits(std::strtod(typed["real"].get<std::string>().c_str(), nullptr),
                                 expected.doubleValue()))
                << where << ": " << typed.dump();
            return;
        case Type::Integer:
        // Signed and unsigned values share one tag and are compared as int64_t.
        case Type::Unsigned:
            ASSERT_TRUE(typed.contains("integer")) << where << " is not an integer: " << typed.dump();
            EXPECT_EQ(typed["integer"].get<int64_t>(), expected.integerValue()) << where;
            return;
        case Type::Bool:
            ASSERT_TRUE(typed.contains("bool")) << where << " is not a boolean: " << typed.dump();
            EXPECT_EQ(typed["bool"].get<bool>(), expected.boolValue()) << where;
            return;
        case Type::Date:
            ASSERT_TRUE(typed.contains("date")) << where << " is not a date: " << typed.dump();
            EXPECT_EQ(typed["date"].get<double>(), expected.date()->timeIntervalSince1970())
                << where;
            return;
        case Type::String:
            ASSERT_TRUE(typed.contains("string")) << where << " is not a string: " << typed.dump();
            EXPECT_EQ(typed["string"].get<std::string>(), *expected.string()) << where;
            return;
        default:
            // Reached for a kind that has no leaf tag; typedJSON turns the same kinds into a JSON
            // null.
            FAIL() << where << ": no property-list type";
    }
}

// The typed JSON the oracle writes a property list from.
inline nlohmann::json typedJSON(const fnd::Value& value) {
    using Type = fnd::Value::Type;
    switch (value.type()) {
        case Type::Array: {
            auto array = nlohmann::json::array();
            for (const auto& item : *value.array()) {
                array.push_back(typedJSON(item));
            }
            return array;
        }
        case Type::Dictionary: {
            auto object = nlohmann::json::object();
            for (const auto& [key, item] : *value.dictionary()) {
                object[key] = typedJSON(item);
            }
            return object;
        }
        case Type::Real: {
            char hex[64];
            // %a prints the exact binary value, so nothing is lost to decimal rounding: 0.1
            // becomes 0x1.999999999999ap-4 on common platforms.
            std::snprintf(hex, sizeof hex, "%a", value.doubleValue());
            // The inner pair starts with a string, so nlohmann::json builds an object from these
            // braces and not a nested array.
            return {{"real", hex}};
        }
        case Type::Integer:
        case Type::Unsigned:
            return {{"integer", value.integerValue()}};
        case Type::Bool:
            return {{"bool", value.boolValue()}};
        case Type::Date:
            return {{"date", value.date()->timeIntervalSince1970()}};
        case Type::String:
            return {{"string", *value.string()}};
        default:
            return nullptr;
    }
}

// Has the oracle write `value` as the property list `file`.
inline void writeWithPlistOracle(const fnd::Value& value, const std::filesystem::path& file) {
    const auto json = file.string() + ".json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(json) << typedJSON(value).dump();
    const auto output = runPlistOracle("write '" + json + "' '" + file.string() + "'");
    // The script has to stay silent on success; whatever it prints becomes the failure message.
    ASSERT_EQ(output, "") << output;
}

// The oracle's typed reading of a property-list file.
inline nlohmann::json readWithPlistOracle(const std::filesystem::path& file) {
    const auto output = runPlistOracle("read '" + file.string() + "'");
    // With exceptions switched off, text that is not JSON gives a discarded value, and the
    // expectation below then shows the script's raw output.
    auto parsed = nlohmann::json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << output;
    return parsed;
}

}  // namespace orv::testing
