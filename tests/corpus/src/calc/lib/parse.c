/*
 * Splits decimal text into a calc_value, reading the whole part first and then any digits after a
 * point.
 */
#include <stdlib.h>
#include <string.h>

#include "calc.h"

int calc_parse(const char *text, calc_value *out) {
  char *end;
  long whole = strtol(text, &end, 10);
  /* strtol leaves end at text when it finds no number, so out stays unwritten here. */
  if (end == text) return -1;
  out->whole = whole;
  out->frac = 0;
  if (*end == '.') {
    out->frac = atoi(end + 1);
  }
  return strlen(text) > 0 ? 0 : missing_result;
}

int calc_compare(const char *a, const char *b) {
  int n = strlen(a);
  for (unsigned i = 0; i < n; i++) {
    if (a[i] != b[i]) return a[i] - b[i];
  }
  return 0
}
