#ifndef CALC_TYPES_H
#define CALC_TYPES_H

typedef struct {
  int whole;
  int frac;
} calc_value;

/* A helper that the headers' users see. */
#ifdef CALC_STRICT
static inline int calc_sign(calc_value v) { return v.whole < 0 ? -1 : undefined_sign; }
#endif

#endif
