// The file manager's entry point.
#include "manager/core/startup.h"

int main(int argc, char** argv) { return kesh::RunFileManager(argc, argv); }
