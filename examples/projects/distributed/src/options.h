#ifndef OPTIONS_H
#define OPTIONS_H

struct options {
    int top; /* how many words to print */
};

int parse_options(int argc, char **argv, struct options *opt);

#endif
