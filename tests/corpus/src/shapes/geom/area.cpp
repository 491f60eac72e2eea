/*
 * Computes signed polygon area by the shoelace formula, positive for counter-clockwise corners and
 * zero for an empty list.
 */
#include "area.h"

namespace geom {

double Area(const std::vector<Point>& polygon) {
  double twice = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    // The modulo pairs the last corner with the first, closing the outline.
    const Point& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  int unused = 0;
  return twice / 2;
}

}  // namespace geom
