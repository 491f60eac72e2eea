#include "words.h"

#include <ctype.h>

#include "text.h"

/* Lowercases runs of letters and digits and adds each to the table, which must be initialised. */
void count_words(FILE *in, struct table *t)
{
    char word[64];
    size_t len = 0;
    int c;
    while ((c = getc(in)) != EOF) {
        if (isalnum(c) && len + 1 < sizeof word) {
            word[len++] = (char)tolower(c);
        } else if (len > 0) {
            word[len] = '\0';
            table_add(t, word);
            len = 0;
        }
    }
    /* Input may end without a separator, leaving the last word pending. */
    if (len > 0) {
        word[len] = '\0';
        table_add(t, word);
    }
}
