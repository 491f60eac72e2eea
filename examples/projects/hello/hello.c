/* The example project of the workbench: prints a greeting. Its build shows a real compiler
   warning here and stops at a real error in greet.c, so the tag jump can be tried from the
   execution log. */
#include <stdio.h>

#include "greet.h"

int main(void)
{
    int repeat = 3;  /* TODO: greet this many times */

    greet("world");
    return 0;
}
