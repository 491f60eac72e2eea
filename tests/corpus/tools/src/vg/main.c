/* Sums the numbers of its arguments (a bug in lib/util.c reads one past the end). */
#include <stdio.h>
#include <stdlib.h>

int sum(const int *v, int n);

int main(int argc, char **argv) {
  int n = argc > 1 ? argc - 1 : 3;
  int *v = malloc(sizeof *v * (size_t)n);
  for (int k = 0; k < n; ++k) v[k] = argc > 1 ? atoi(argv[k + 1]) : k;
  printf("%d\n", sum(v, n));
  free(v);
  return 0;
}
