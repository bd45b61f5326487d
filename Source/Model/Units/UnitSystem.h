#pragma once
// How lengths and areas are shown. Everything inside the program is metres
// and square metres; this one process-wide object decides whether the user
// reads them in metric or in feet and inches.
#include <functional>
#include <string>
#include <vector>

class UnitSystem {
 public:
  using Listener = std::function<void()>;

  // The process-wide object, created on first use (metric, no listeners).
  static UnitSystem& instance();

  // Listeners stay registered for the life of the process.
  static void add_listener(Listener listener);
  // Stores the flag, then calls every listener in registration order.
  static void set_metric(bool metric);
  static bool is_metric();

  // "2.35 m" / "2.3 m", or feet and inches.
  static std::string format_length(bool precise, float metres);
  // As format_length without the unit in metric ("2.35"); feet and inches otherwise.
  static std::string format_length_value(bool precise, float metres);
  // "10.0 m²", or whole square feet ("0 ft²" below one).
  static std::string format_area(float square_metres);
  // "10.0", or whole square feet with their unit ("0 ft²" below one).
  static std::string format_area_value(float square_metres);
  // "107 ft²"; empty below one square foot.
  static std::string format_square_feet(float square_metres);
  // "3′ 3′′", "1′", "3′′".
  static std::string format_feet_inches(float metres);
  // "47.2", or "47.2′′" with marks.
  static std::string format_inches(bool marks, float metres);
  // Catalogue size text "W"x"H"x"D" in centimetres: "120x60x75 cm", or
  // "47.2x23.6x29.5''"; "Invalid dimension" when it can't be read.
  static std::string format_dimensions(const std::string& text);

 private:
  UnitSystem() = default;

  std::vector<Listener> m_listeners;
  bool m_metric = true;
};
