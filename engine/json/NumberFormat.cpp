#include "engine/json/NumberFormat.h"

#include <algorithm>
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
std::size_t Scientific(char (&buf)[64], double value, int decimals) {
#if TOWN_FLOAT_CHARCONV
  const std::to_chars_result written =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals);
  return static_cast<std::size_t>(written.ptr - buf);
#else
  const int n = std::snprintf(buf, sizeof buf, "%.*e", decimals, value);
  return n > 0 ? std::min(static_cast<std::size_t>(n), sizeof buf - 1) : 0;
#endif
}

/// Writes into a number buffer; every form fits, so nothing is ever cut.
class TextWriter {
 public:
  explicit TextWriter(char (&out)[kNumberTextSize]) : _out(out) {}
  void Put(char c) {
    if (_size < kNumberTextSize) _out[_size++] = c;
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  void Repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(c);
  }
  std::size_t Size() const { return _size; }

 private:
  char* _out;
  std::size_t _size = 0;
};

/// `FormatRoundTrip` into a buffer.
std::size_t WriteRoundTrip(char (&out)[kNumberTextSize], double value) {
  std::size_t n = WriteGeneral(out, value, 15);
  if (std::isfinite(value) && ParseDouble(std::string_view(out, n)) != value) n = WriteGeneral(out, value, 17);
  return n;
}

}  // namespace

std::size_t WriteGeneral(char (&out)[kNumberTextSize], double value, int precision) {
  TextWriter w(out);
  if (std::isnan(value)) {
    w.Put("NaN");
    return w.Size();
  }
  if (std::isinf(value)) {
    w.Put(value > 0 ? "Infinity" : "-Infinity");
    return w.Size();
  }
  if (value == 0.0) {
    w.Put('0');
    return w.Size();
  }
  precision = std::clamp(precision, 1, 17);

  // Rounds correctly to the requested significant digits and tells the exponent. Never printf:
  // its decimal point is the process locale's, and a saved "1,25" would not read back.
  char s[64];
  const std::string_view sci(s, Scientific(s, value, precision - 1));
  const std::size_t ePos = sci.find('e');
  int exponent = 0;
  {
    std::string_view e = sci.substr(ePos + 1);
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exponent);
  }
  const std::string_view mantissa = sci.substr(0, ePos);
  const bool negative = mantissa[0] == '-';
  char digitBuf[24];
  std::size_t count = 0;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9' && count < sizeof digitBuf) digitBuf[count++] = c;
  }
  while (count > 1 && digitBuf[count - 1] == '0') --count;
  const std::string_view digits(digitBuf, count);

  if (negative) w.Put('-');
  if (exponent < -4 || exponent >= precision) {
    w.Put(digits[0]);
    if (digits.size() > 1) {
      w.Put('.');
      w.Put(digits.substr(1));
    }
    const int absExp = exponent < 0 ? -exponent : exponent;
    w.Put(exponent < 0 ? "E-" : "E+");
    if (absExp < 10) w.Put('0');
    char expBuf[8];
    const std::to_chars_result e = std::to_chars(expBuf, expBuf + sizeof expBuf, absExp);
    w.Put(std::string_view(expBuf, static_cast<std::size_t>(e.ptr - expBuf)));
    return w.Size();
  }
  if (exponent < 0) {
    w.Put("0.");
    w.Repeat('0', static_cast<std::size_t>(-exponent - 1));
    w.Put(digits);
    return w.Size();
  }
  const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    w.Put(digits);
    w.Repeat('0', intDigits - digits.size());
  } else {
    w.Put(digits.substr(0, intDigits));
    w.Put('.');
    w.Put(digits.substr(intDigits));
  }
  return w.Size();
}

std::string FormatGeneral(double value, int precision) {
  char buf[kNumberTextSize];
  return std::string(buf, WriteGeneral(buf, value, precision));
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
  char buf[kNumberTextSize];
  return std::string(buf, WriteRoundTrip(buf, value));
}

std::size_t WriteStoredDouble(char (&out)[kNumberTextSize], double value) {
  if (std::isnan(value)) value = 0.0;
  if (std::isinf(value)) value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  std::size_t n = WriteRoundTrip(out, value);
  const std::string_view text(out, n);
  if (text.find('.') == std::string_view::npos && text.find('E') == std::string_view::npos) {
    out[n++] = '.';
    out[n++] = '0';
  }
  return n;
}

std::string FormatStoredDouble(double value) {
  char buf[kNumberTextSize];
  return std::string(buf, WriteStoredDouble(buf, value));
}

void AppendStoredDouble(std::string& out, double value) {
  char buf[kNumberTextSize];
  out.append(buf, WriteStoredDouble(buf, value));
}

}  // namespace engine
