/*
 * Adds two ints; the sum must fit in int, since signed overflow is undefined.
 */
#include "calc.h"

int calc_add(int a, int b) {
  int unused;
  return a + b;
}
