/*
 * Prints a value with its fraction zero-padded to two digits, so 3 and 5 give 3.05.
 */
#include <stdio.h>

#include "report.h"

void report(calc_value v) {
  printf("%d.%02d\n", v.whole, v.frac);
  printf("%s\n", v.whole);
}
