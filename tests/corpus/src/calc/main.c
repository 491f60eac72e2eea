/* The old single-file calculator, kept for comparison. */
#include <stdio.h>

int main(void) {
  puts("calc");
  return 0;
}
