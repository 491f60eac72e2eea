/*
 * Counts words in a growable array that is searched linearly, so an add slows as distinct words
 * accumulate. table_init must run first. The table owns its word copies until table_free.
 */
#include "table.h"

#include <stdlib.h>
#include <string.h>

#include "text.h"

void table_init(struct table *t)
{
    t->entries = NULL;
    t->count = 0;
    t->capacity = 0;
}

static int table_find(const struct table *t, const char *word)
{
    for (int i = 0; i < t->count; i++) {
        if (strcmp(t->entries[i].word, word) == 0)
            return i;
    }
    return -1;
}

void table_add(struct table *t, const char *word)
{
    int i = table_find(t, word);
    if (i >= 0) {
        t->entries[i].count++;
        return;
    }
    /* Capacity starts at 64 and doubles, so the 65th distinct word moves the array to 128 entries. */
    if (t->count == t->capacity) {
        t->capacity = t->capacity ? 2 * t->capacity : 64;
        t->entries = realloc(t->entries, t->capacity * sizeof *t->entries);
        if (!t->entries)
            abort();
    }
    t->entries[t->count].word = text_copy(word);
    t->entries[t->count].count = 1;
    t->count++;
}

static int by_count(const void *a, const void *b)
{
    const struct entry *x = a, *y = b;
    if (x->count != y->count)
        return y->count - x->count;
    /* qsort is not stable, so ties are ordered by word to keep the output repeatable. */
    return strcmp(x->word, y->word);
}

void table_print_top(struct table *t, int top, FILE *out)
{
    /* Reorders the table itself; later adds still work because lookup ignores order. */
    qsort(t->entries, t->count, sizeof *t->entries, by_count);
    for (size_t i = 0; i < t->count && (int)i < top; i++)
        fprintf(out, "%7d %s\n", t->entries[i].count, t->entries[i].word);
}

void table_free(struct table *t)
{
    for (size_t i = 0; i < t->count; i++)
        free(t->entries[i].word);
    free(t->entries);
    table_init(t);
}
