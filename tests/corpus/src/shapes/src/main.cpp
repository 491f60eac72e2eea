/*
 * Builds a unit square with counter-clockwise corners, so the area printed first is positive,
 * 1.000000.
 */
#include <cstdio>
#include <vector>

#include "area.h"

int main() {
  std::vector<geom::Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::printf("%f\n", geom::Area(square));
  std::vector<geom::Point> points = square;
  geom::Point centre = geom::Sum(points);
  std::printf("%f\n", centre.x);
  return undefined_total;
}
