#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// `value` with at most `precision` significant digits (1..17): no trailing zeros after the
/// point and no point when nothing follows it, no digit grouping, a point as decimal separator,
/// a leading '-' for negatives. Scientific notation is used when the decimal exponent is below
/// -4 or at least `precision`, written as "E+" or "E-" and at least two digits (1E+15, 1E-05).
/// Not-a-number and the infinities are written "NaN", "Infinity" and "-Infinity"; negative zero
/// is written as zero.
std::string FormatGeneral(double value, int precision = 15);

/// The longest text any form here writes ("-1.2345678901234567E-308" and the like), and room to
/// spare: a `char[kNumberTextSize]` holds every one of them.
inline constexpr std::size_t kNumberTextSize = 32;

/// The same forms written into a caller's buffer, returning their length: these never allocate,
/// for the paths that run every frame.
std::size_t WriteGeneral(char (&out)[kNumberTextSize], double value, int precision = 15);
std::size_t WriteStoredDouble(char (&out)[kNumberTextSize], double value);
/// `FormatStoredDouble(value)` appended to `out` (no allocation while `out` has room).
void AppendStoredDouble(std::string& out, double value);

/// Every form here is the same whatever the process locale: a point, never a comma.
///
/// The whole of `text` as a decimal or scientific number ("1.25", "-3E+05"), or nothing.
std::optional<double> ParseDouble(std::string_view text);

/// The shortest of the 15- and 17-digit general forms that reads back as the same double.
std::string FormatRoundTrip(double value);

/// A double as the save records store it: the round-trip form, with ".0" appended when the text
/// has neither a point nor an exponent (15 is written 15.0). Not-a-number is stored as 0.0 and
/// the infinities as the largest finite doubles, so the record stays valid JSON and readable.
std::string FormatStoredDouble(double value);

}  // namespace engine
