/*
 * Duplicates a string with its terminator, aborting when memory runs out.
 */
#include "text.h"

#include <stdlib.h>
#include <string.h>

char *text_copy(const char *s)
{
    size_t n = strlen(s) + 1;
    char *p = malloc(n);
    if (!p)
        abort();
    return memcpy(p, s, n);
}
