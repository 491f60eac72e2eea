#include <stdio.h>

#include "greet.h"

void greet(const char *name)
{
    /* The name is misspelt on purpose: the compiler stops here with an error. Fix it to see the build succeed. */
    printf("Hello, %s!\n", nmae);
}
