/*
 * Declares the step that reads a stream to its end into a table.
 */
#ifndef WORDS_H
#define WORDS_H

#include <stdio.h>

#include "table.h"

void count_words(FILE *in, struct table *t);

#endif
