/* A helper of the maintainers, not built: prints a table of numbers. */
#include <stdio.h>

int main(void) {
  for (int k = 0; k < 3; ++k)
    printf("%d\n", k);
  return 0;
}
