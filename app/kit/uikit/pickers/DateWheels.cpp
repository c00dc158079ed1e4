/*
 * Does the arithmetic of date picker wheels without keeping any state. One group maps between
 * wheel rows and values on a wheel that repeats its range, another breaks a format pattern into
 * ordered letters and tells which wheel a piece stands for, and the last converts between dates
 * and day rows in a time zone.
 */
#include "app/kit/uikit/pickers/DateWheels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orv::DateWheels {

namespace {
constexpr double kSecondsPerDay = 86400;
// Half a year: a date on the other side of the year is in the other season.
constexpr double kHalfYearSeconds = 182.0 * kSecondsPerDay;
}  // namespace

int64_t rowCount(int64_t kind, Range range) {
    if (kind == KindAmPm) {
        return 2;
    }
    return std::max(kEndlessRows, range.length);
}

// The range repeats along the wheel: with location 1 and length 12, row 14 gives 1 + 14 % 12 = 3.
// The early return keeps an empty range from dividing by zero.
int64_t valueOfRow(Range range, int64_t row) {
    if (range.length <= 0) {
        return range.location;
    }
    return range.location + row % range.length;
}

// Finds the row for a value near the middle, leaving room to spin both ways. With 100 rows,
// location 1, length 12 and value 3, the middle is 50 and the shift 2, so the row is 50 + 2 - 2 =
// 50, which valueOfRow turns back into 3.
int64_t canonicalRow(Range range, int64_t rows, int64_t value) {
    const int64_t middle = rows / 2;
    const int64_t shift = range.length > 0 ? middle % range.length : 0;
    return middle + (value - range.location) - shift;
}

std::string orderedLetters(const std::string& pattern) {
    const std::string& read = pattern == "aK:mm" ? std::string("ah:mm") : pattern;
    static constexpr std::array<char, 9> kLetters{'y', 'M', 'd', 'w', 'h', 'm', 'a', 'E', 'H'};
    std::vector<std::pair<size_t, char>> found;
    // Only the first place of each letter counts, so "dd.MM.yyyy" yields " d M y" after sorting by
    // position.
    for (char letter : kLetters) {
        const size_t at = read.find(letter);
        if (at != std::string::npos) {
            found.emplace_back(at, letter);
        }
    }
    std::sort(found.begin(), found.end());
    std::string out;
    for (const auto& [at, letter] : found) {
        out += ' ';
        out += letter;
    }
    return out;
}

std::vector<std::string> splitAtBlanks(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ') {
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                // A moved-from string has an unspecified value, so it is cleared before reuse.
                piece.clear();
            }
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) {
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

int64_t kindOfPiece(const std::string& piece, bool dateFormat) {
    const auto has = [&piece](char c) { return piece.find(c) != std::string::npos; };
    if (dateFormat) {
        if (has('y')) {
            return KindYear;
        }
        if (has('M')) {
            return KindMonth;
        }
        if (has('d')) {
            return KindDay;
        }
        return KindNone;
    }
    // Outside a date format a day letter means one wheel of whole dates.
    if (has('d')) {
        return KindDate;
    }
    if (has('a')) {
        return KindAmPm;
    }
    if (has('h') || has('H')) {
        return KindHour;
    }
    if (has('m')) {
        return KindMinute;
    }
    return KindNone;
}

int64_t dayNumber(fnd::Date date, const fnd::TimeZone& zone) {
    // The zone's offset at that date is added first, so days change at local midnight.
    const double local =
        date.timeIntervalSince1970() + static_cast<double>(zone.secondsFromGMT(date));
    return static_cast<int64_t>(std::trunc(local / kSecondsPerDay));
}

int64_t standardSecondsFromGMT(const fnd::TimeZone& zone, fnd::Date date) {
    if (!zone.isDaylightSavingTime(date)) {
        return zone.secondsFromGMT(date);
    }
    // Standard time holds on the other side of the year.
    for (double shift : {kHalfYearSeconds, -kHalfYearSeconds}) {
        const fnd::Date other = date.addingTimeInterval(shift);
        if (!zone.isDaylightSavingTime(other)) {
            return zone.secondsFromGMT(other);
        }
    }
    // Reached when both probes are also in daylight saving time; the saving is then taken as one
    // hour.
    return zone.secondsFromGMT(date) - 3600;
}

fnd::Date dateOfDayRow(int64_t row, const fnd::TimeZone& zone) {
    const fnd::Date utc(static_cast<double>(row) * kSecondsPerDay);
    // Subtracting the standard offset gives midnight in winter and, with an hour's saving, 01:00
    // in summer, still on the same day.
    return utc.addingTimeInterval(-static_cast<double>(standardSecondsFromGMT(zone, utc)));
}

}  // namespace orv::DateWheels
