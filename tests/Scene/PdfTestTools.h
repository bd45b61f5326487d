#pragma once
// Reading written PDF files back with poppler's tools: command output, the
// fields of pdfinfo, the word boxes of pdftotext and a grey raster of the
// page.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace pdftest {

inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The value of one "Name:   value" line of pdfinfo.
inline std::string info_field(const std::string& info, const std::string& name) {
  const std::size_t at = info.find("\n" + name + ":");
  if (at == std::string::npos) return {};
  const std::size_t start = info.find_first_not_of(' ', at + name.size() + 2);
  return info.substr(start, info.find('\n', start) - start);
}

struct Box {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  double centre_x() const { return (x_min + x_max) / 2; }
  double centre_y() const { return (y_min + y_max) / 2; }
};

// Word boxes of `pdftotext -bbox`, in points from the top-left corner.
inline std::map<std::string, Box> words(const std::filesystem::path& pdf) {
  const std::string html = run("pdftotext -bbox '" + pdf.string() + "' -");
  std::map<std::string, Box> out;
  const auto attribute = [](const std::string& tag, const char* name) {
    const std::size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? -1.0 : std::stod(tag.substr(at + std::strlen(name) + 2));
  };
  for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    const std::size_t open_end = html.find('>', at);
    const std::size_t close = html.find("</word>", open_end);
    if (open_end == std::string::npos || close == std::string::npos) break;
    const std::string tag = html.substr(at, open_end - at);
    out[html.substr(open_end + 1, close - open_end - 1)] = {attribute(tag, "xMin"), attribute(tag, "yMin"),
                                                            attribute(tag, "xMax"), attribute(tag, "yMax")};
  }
  return out;
}

// The page rasterised in grey at 4 pixels per point.
struct Raster {
  int width = 0, height = 0;
  std::string pixels;
  static constexpr int k_per_point = 4;

  explicit Raster(const std::filesystem::path& pdf) {
    const std::filesystem::path prefix = pdf.parent_path() / "raster";
    run("pdftoppm -gray -r 288 -singlefile '" + pdf.string() + "' '" + prefix.string() + "'");
    std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    pixels.assign(std::size_t(width) * height, '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    if (magic != "P5" || !in) width = height = 0;
  }
  // Grey level (0 black, 255 white) at a page point.
  int at(double x, double y) const {
    const int px = int(x * k_per_point), py = int(y * k_per_point);
    if (px < 0 || py < 0 || px >= width || py >= height) return -1;
    return static_cast<unsigned char>(pixels[std::size_t(py) * width + px]);
  }
};

}  // namespace pdftest
