/*
 * Declares the printing of a calc_value and pulls in calc.h for that type.
 */
#include "calc.h"

void report(calc_value v);
