// What the native and the Windows benchmarks share: the made DXF file and the figures of a
// series of paired runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace morven::bench {

// A LINE or a 3DFACE entity with coordinates from a fixed pseudo-random sequence, its group codes
// right-aligned with blanks in front as DXF writers put them.
inline void AppendEntity(std::string& out, std::uint32_t& seed) {
  const auto number = [&] {
    seed = seed * 1664525u + 1013904223u;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(seed >> 8) / 1000.0 - 8000.0);
    return std::string(text);
  };
  const bool face = (seed >> 3) & 1;
  out += face ? "  0\r\n3DFACE\r\n  8\r\n0\r\n" : "  0\r\nLINE\r\n  8\r\n0\r\n 62\r\n     7\r\n";
  const int corners = face ? 4 : 2;
  for (int corner = 0; corner < corners; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      out += ' ';
      out += std::to_string(10 * (axis + 1) + corner);
      out += "\r\n";
      out += number();
      out += "\r\n";
    }
  }
}

// A CR LF file of exactly size bytes as the modeller writes it: the comment group as items 5 and
// 6, then entities, then one more comment group that pads it to its size. False when it can't be
// written.
inline bool MakeModellerFile(const std::string& path, std::uint64_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::string chunk =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n999\r\nCreated using Rokkaku-Daioh Ver.5.0\r\n"
      "  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  std::uint32_t seed = 12345;
  std::uint64_t written = 0;
  bool ok = true;
  for (;;) {
    while (chunk.size() < (4u << 20)) AppendEntity(chunk, seed);
    const std::uint64_t room = size - tail.size() - written;
    if (chunk.size() + 8 > room) {
      // Whole entities only, then a comment group that fills the file to its exact size.
      const std::size_t cut = chunk.rfind("  0\r\n", static_cast<std::size_t>(room - 8));
      ok = ok && std::fwrite(chunk.data(), 1, cut, file) == cut;
      written += cut;
      const std::string pad =
          "999\r\n" + std::string(static_cast<std::size_t>(size - tail.size() - written - 7), '-') + "\r\n";
      ok = ok && std::fwrite(pad.data(), 1, pad.size(), file) == pad.size();
      break;
    }
    ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
    written += chunk.size();
    chunk.clear();
  }
  ok = ok && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
  return std::fclose(file) == 0 && ok;
}

// "185MB" is 185 * 10^6 bytes, "1GiB" 2^30, "20MB" 20 * 10^6; a bare number is MiB.
inline std::uint64_t ParseSize(const std::string& text) {
  const std::uint64_t number = std::strtoull(text.c_str(), nullptr, 10);
  const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  const std::string unit = text.substr(digits);
  if (unit == "MB") return number * 1000000;
  if (unit == "GB") return number * 1000000000;
  if (unit == "GiB") return number << 30;
  return number << 20;
}

// Min, median and max of a series.
struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  spread.min = values.front();
  spread.max = values.back();
  const std::size_t n = values.size();
  spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return spread;
}

// "name  min  median  max unit" on one line.
inline void PrintSpread(const char* name, const std::vector<double>& values, const char* unit) {
  const Spread s = SpreadOf(values);
  std::printf("  %-40s %10.3f %10.3f %10.3f  %s\n", name, s.min, s.median, s.max, unit);
}

inline void PrintSpreadHeader(const char* what, std::size_t runs) {
  std::printf("%s, %zu paired runs:\n  %-40s %10s %10s %10s\n", what, runs, "", "min", "median", "max");
}

// Each a[i] / b[i]: the ratio within one pair.
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return ratios;
}

}  // namespace morven::bench
