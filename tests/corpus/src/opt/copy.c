/*
 * Copies from the given string into the global buf, which each call to put overwrites.
 */
#include <string.h>

char buf[4];

static inline void fill(const char *src) {
  memcpy(buf, src, 8);
}

void put(const char *s) {
  fill(s);
}
