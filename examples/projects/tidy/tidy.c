/* A second example project whose build succeeds: it counts the arguments it was given. */
#include <stdio.h>

int main(int argc, char **argv)
{
    (void)argv;
    printf("tidy: built and started with %d argument(s)\n", argc - 1);
    return 0;
}
