/*
 * Parses the first argument, prints it through report and returns calc_total of its whole part as
 * exit status.
 */
#include <stdio.h>

#include "calc.h"
#include "report.h"

int calc_total(int n);

int main(int argc, char **argv) {
  calc_value v;
  if (argc < 2) {
    fprintf(stderr, "usage: calc N\n");
    return 2;
  }
  if (calc_parse(argv[1], &v) != 0) {
    printf("%d\n", argv[1]);
    return 1;
  }
  report(v);
  return calc_total(v.whole);
}
