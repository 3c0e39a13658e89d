/* Runs a program with a file as its standard input, so that hyperfine can
   time the host without a shell: stdin_from FILE PROGRAM [ARGUMENT...].
   Linked statically, it adds the same small exec to every timed command. */

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: stdin_from FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const int input = open(argv[1], O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0) {
        perror("stdin_from");
        return 2;
    }
    close(input);
    execvp(argv[2], argv + 2);
    perror("stdin_from");
    return 127;
}
