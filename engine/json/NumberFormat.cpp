#include "engine/json/NumberFormat.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

// Floating-point <charconv> is missing from older standard libraries (the browser toolchain's).
// There the C library does the work and the locale's decimal point is undone by hand.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define TOWN_FLOAT_CHARCONV 1
#else
#define TOWN_FLOAT_CHARCONV 0
#endif

namespace engine {

namespace {

/// `value` as d.ddd...e±x with `decimals` digits after the point; the point may be any character.
std::string Scientific(double value, int decimals) {
  char buf[64];
#if TOWN_FLOAT_CHARCONV
  const std::to_chars_result written =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals);
  return std::string(buf, written.ptr);
#else
  const int n = std::snprintf(buf, sizeof buf, "%.*e", decimals, value);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
}

}  // namespace

std::string FormatGeneral(double value, int precision) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0.0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;

  // Rounds correctly to the requested significant digits and tells the exponent. Never printf:
  // its decimal point is the process locale's, and a saved "1,25" would not read back.
  std::string s = Scientific(value, precision - 1);
  const std::size_t ePos = s.find('e');
  const int exponent = std::atoi(s.c_str() + ePos + 1);
  std::string mantissa = s.substr(0, ePos);
  const bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= precision) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    const int absExp = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "E-" : "E+";
    if (absExp < 10) out += '0';
    out += std::to_string(absExp);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out += digits.substr(0, intDigits);
    out += '.';
    out += digits.substr(intDigits);
  }
  return out;
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0.0;
#if TOWN_FLOAT_CHARCONV
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
#else
  // The same grammar as from_chars: an optional minus, digits with one point, an exponent; no
  // spaces, plus signs, hex, "inf" or "nan".
  if (text.empty() || text[0] == '+') return std::nullopt;
  std::string local;
  const char point = *std::localeconv()->decimal_point;
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!allowed) return std::nullopt;
    local += c == '.' ? point : c;
  }
  char* end = nullptr;
  value = std::strtod(local.c_str(), &end);
  if (end != local.c_str() + local.size() || !std::isfinite(value)) return std::nullopt;
#endif
  return value;
}

std::string FormatRoundTrip(double value) {
  std::string text = FormatGeneral(value, 15);
  if (std::isfinite(value) && ParseDouble(text) != value) text = FormatGeneral(value, 17);
  return text;
}

std::string FormatStoredDouble(double value) {
  if (std::isnan(value)) value = 0.0;
  if (std::isinf(value)) value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  std::string text = FormatRoundTrip(value);
  if (text.find('.') == std::string::npos && text.find('E') == std::string::npos) text += ".0";
  return text;
}

}  // namespace engine
