// The program's entry point.
#include "program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
