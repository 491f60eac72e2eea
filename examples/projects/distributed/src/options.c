#include "options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Starts from a default of 10 and lets the last -n win; anything else, including -n without a
   value, prints the usage and returns 0. */
int parse_options(int argc, char **argv, struct options *opt)
{
    opt->top = 10;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            opt->top = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: wordcount [-n count] < text\n");
            return 0;
        }
    }
    return 1;
}
