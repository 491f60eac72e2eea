/* wordcount: counts the words of its standard input and prints the most frequent ones. */
#include <stdio.h>

#include "options.h"
#include "table.h"
#include "words.h"

int main(int argc, char **argv)
{
    struct options opt;
    if (!parse_options(argc, argv, &opt))
        return 2;
    struct table t;
    table_init(&t);
    count_words(stdin, &t);
    table_print_top(&t, opt.top, stdout);
    table_free(&t);
    return 0;
}
