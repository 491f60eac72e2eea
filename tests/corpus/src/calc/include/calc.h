/*
 * Declares integer addition, the parser that fills a calc_value and the scaling that reads one.
 */
#ifndef CALC_H
#define CALC_H

#include "calc_types.h"

int calc_add(int a, int b);
int calc_parse(const char *text, calc_value *out);
double calc_scale(calc_value v, double factor);

#endif
