/*
 * Declares the polygon area and its point type, with a generic Sum that returns a
 * value-initialized T for an empty vector.
 */
#pragma once
#include <vector>

namespace geom {

struct Point {
  double x, y;
};

template <typename T>
T Sum(const std::vector<T>& values) {
  T total{};
  for (const auto& v : values) total += v;
  return total;
}

double Area(const std::vector<Point>& polygon);

}  // namespace geom
