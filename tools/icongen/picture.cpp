#include "tools/icongen/picture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kv::icongen {
namespace {

struct Point {
  double x, y;
};

struct Rgb {
  double r, g, b;
};

constexpr Rgb kBackground{0x0a, 0x0a, 0x0a};
constexpr Rgb kLine{0x5d, 0xa1, 0xe5};

// Fractions of the side. The corner radius stays above 3.5 px from 16 px
// up, so the outermost corner pixels are always fully transparent.
constexpr double kCornerRadius = 0.22;
constexpr double kHalfLineWidth = 0.045;

// A small chart: lower left, up to a peak, down to a valley, up to a lower
// peak, down to the lower right.
constexpr std::array<Point, 5> kChart{{
    {0.17, 0.70},
    {0.38, 0.30},
    {0.56, 0.62},
    {0.70, 0.44},
    {0.83, 0.70},
}};

// Signed distances in pixels: negative inside the shape.
double square_distance(Point p, double size) {
  const double half = size / 2, radius = kCornerRadius * size;
  const double qx = std::abs(p.x - half) - (half - radius);
  const double qy = std::abs(p.y - half) - (half - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Round caps and joins come free from the distance to the nearest segment.
double line_distance(Point p, double size) {
  double best = INFINITY;
  for (size_t i = 0; i + 1 < kChart.size(); ++i) {
    const Point a{kChart[i].x * size, kChart[i].y * size};
    const Point b{kChart[i + 1].x * size, kChart[i + 1].y * size};
    best = std::min(best, segment_distance(p, a, b));
  }
  return best - kHalfLineWidth * size;
}

// Fraction of the pixel at (px, py) inside the shape. A pixel whose centre
// is farther than half its diagonal from the edge is wholly in or out;
// only edge pixels pay for the 8 × 8 supersampling.
template <class Distance>
double coverage(uint32_t px, uint32_t py, Distance distance) {
  const double centre = distance(Point{px + 0.5, py + 0.5});
  if (centre > 0.75) return 0;
  if (centre < -0.75) return 1;
  constexpr int kGrid = 8;
  int inside = 0;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      const Point p{px + (j + 0.5) / kGrid, py + (i + 0.5) / kGrid};
      inside += distance(p) < 0;
    }
  }
  return static_cast<double>(inside) / (kGrid * kGrid);
}

uint8_t channel(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

std::vector<uint8_t> draw_icon(uint32_t size) {
  const double side = size;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const double shape = coverage(x, y, [&](Point p) { return square_distance(p, side); });
      const double line = coverage(x, y, [&](Point p) { return line_distance(p, side); });
      uint8_t* px = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      // The line lies well inside the square, so blending it over the opaque
      // background and taking alpha from the square alone is exact.
      px[0] = channel(kBackground.r + (kLine.r - kBackground.r) * line);
      px[1] = channel(kBackground.g + (kLine.g - kBackground.g) * line);
      px[2] = channel(kBackground.b + (kLine.b - kBackground.b) * line);
      px[3] = channel(255 * shape);
    }
  }
  return rgba;
}

}  // namespace kv::icongen
