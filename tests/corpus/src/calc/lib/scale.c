/* Scales a calc_value as a double and maps a kind to its unit name. */
#define CALC_STRICT 1
#include "calc.h"

double calc_scale(calc_value v, double factor) {
  /* frac counts hundredths, so 3 and 25 become 3.25. */
  double x = v.whole + v.frac / 100.0;
  return x * factor;
}

const char *calc_unit(int kind) {
  switch (kind) {
    case 0:
      return "m";
    case 1:
      return "km";
  }
}
