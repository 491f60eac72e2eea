/* Holds the whole function on one line, which reports about it share. */
void daxpy(void) { undeclared(); return 1 }
