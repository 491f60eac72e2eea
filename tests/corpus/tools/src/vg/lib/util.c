int sum(const int *v, int n) {
  int total = 0;
  for (int k = 0; k <= n; ++k) total += v[k]; /* the bug: one past the end */
  return total;
}
