// The configuration program's entry point.
#include "config/program.h"

int main(int argc, char** argv) { return kesh::RunConfigProgram(argc, argv); }
