#include "Model/Units/UnitSystem.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr float kInch = 0.0254f;
constexpr float kSquareFoot = 0.09290304f;

// Lengths just under a whole inch (0.3302 m is 12.9999995 inches once stored
// as a float) must still count as that inch.
constexpr double kInchEpsilon = 1e-3;

constexpr std::string_view kSquare = "\u00B2";
constexpr std::string_view kFootMark = "\u2032";
constexpr std::string_view kInchMark = "\u2032\u2032";

// printf-style "%.<precision>f", but always with a full stop whatever the
// process locale says. Empty when the number doesn't fit.
std::string fixed(double value, int precision) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

// The plain decimal conversion used when a formatted text comes out empty.
std::string decimal(float value) { return fixed(value, 6); }

std::string withFallback(std::string text, float value) {
  if (text.empty()) return decimal(value);
  return text;
}

std::string_view trimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool readNumber(std::string_view text, float& out) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(out);
}

// An area in whole square feet. Less than one square foot reads as none of
// them, as it reads 0.0 m² in metric: an area is never shown as nothing.
std::string squareFeet(float square_metres) {
  std::string text = UnitSystem::format_square_feet(square_metres);
  if (!text.empty() || !std::isfinite(square_metres))
    return withFallback(std::move(text), square_metres);
  text = "0 ft";
  text += kSquare;
  return text;
}

}  // namespace

UnitSystem& UnitSystem::instance() {
  static UnitSystem system;
  return system;
}

void UnitSystem::add_listener(Listener listener) {
  instance().m_listeners.push_back(std::move(listener));
}

void UnitSystem::set_metric(bool metric) {
  UnitSystem& system = instance();
  system.m_metric = metric;
  // By index, on a copy: a listener may register another one (and so move
  // the list) while it runs.
  for (size_t i = 0; i < system.m_listeners.size(); ++i) {
    Listener listener = system.m_listeners[i];
    if (listener) listener();
  }
}

bool UnitSystem::is_metric() { return instance().m_metric; }

std::string UnitSystem::format_length(bool precise, float metres) {
  if (!is_metric()) return format_feet_inches(metres);
  std::string text = fixed(metres, precise ? 2 : 1);
  if (!text.empty()) text += " m";
  return withFallback(std::move(text), metres);
}

std::string UnitSystem::format_length_value(bool precise, float metres) {
  if (!is_metric()) return format_feet_inches(metres);
  return withFallback(fixed(metres, precise ? 2 : 1), metres);
}

std::string UnitSystem::format_area(float square_metres) {
  if (!is_metric()) return squareFeet(square_metres);
  std::string text = fixed(square_metres, 1);
  if (!text.empty()) {
    text += " m";
    text += kSquare;
  }
  return withFallback(std::move(text), square_metres);
}

std::string UnitSystem::format_area_value(float square_metres) {
  if (!is_metric()) return squareFeet(square_metres);
  return withFallback(fixed(square_metres, 1), square_metres);
}

std::string UnitSystem::format_square_feet(float square_metres) {
  if (!std::isfinite(square_metres)) return {};
  const double feet = std::trunc(static_cast<double>(square_metres / kSquareFoot));
  if (feet == 0.0) return {};
  std::string text = fixed(feet, 0);
  text += " ft";
  text += kSquare;
  return text;
}

std::string UnitSystem::format_feet_inches(float metres) {
  if (!std::isfinite(metres)) return decimal(metres);
  // Whole inches first, in double, then feet and the inches left over.
  const double whole = std::floor(std::fabs(static_cast<double>(metres)) / 0.0254 + kInchEpsilon);
  const double feet = std::floor(whole / 12.0);
  const double inches = whole - feet * 12.0;

  std::string text;
  if (metres < 0.0f && whole > 0.0) text += '-';
  if (feet != 0.0) {
    text += fixed(feet, 0);
    text += kFootMark;
    if (inches != 0.0) {
      text += ' ';
      text += fixed(inches, 0);
      text += kInchMark;
    }
  } else {
    text += fixed(inches, 0);
    text += kInchMark;
  }
  return text;
}

std::string UnitSystem::format_inches(bool marks, float metres) {
  std::string text = fixed(metres / kInch, 1);
  if (marks) text += kInchMark;
  return text;
}

std::string UnitSystem::format_dimensions(const std::string& text) {
  if (is_metric()) return text + " cm";

  static const std::string kInvalid = "Invalid dimension";
  if (text.empty()) return kInvalid;
  size_t separators = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == 'x') ++separators;
  }
  if (separators != 2) return kInvalid;

  std::string result;
  std::string_view rest(text);
  for (int part = 0; part < 3; ++part) {
    const size_t cut = part < 2 ? rest.find('x') : std::string_view::npos;
    float centimetres = 0.0f;
    if (!readNumber(rest.substr(0, cut), centimetres)) return kInvalid;
    if (part > 0) result += 'x';
    result += format_inches(false, centimetres / 100.0f);
    if (cut != std::string_view::npos) rest.remove_prefix(cut + 1);
  }
  result += "''";
  return result;
}
