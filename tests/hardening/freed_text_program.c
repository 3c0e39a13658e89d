// Copies its argument into a block of its own and frees it unwiped: a program
// whose freed memory certainly holds a given text.

#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char* volatile copy = strdup(argv[1]);
    free(copy);
    return 0;
}
