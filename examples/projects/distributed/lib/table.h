/*
 * Declares a word counter whose struct the caller holds, while the entries and words behind it
 * live on the heap.
 */
#ifndef TABLE_H
#define TABLE_H

#include <stddef.h>
#include <stdio.h>

struct entry {
    char *word;
    int count;
};

struct table {
    struct entry *entries;
    size_t count;
    size_t capacity;
};

void table_init(struct table *t);
void table_add(struct table *t, const char *word);
void table_print_top(struct table *t, int top, FILE *out);
void table_free(struct table *t);

#endif
