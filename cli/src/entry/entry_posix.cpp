// The entry point on POSIX: the arguments are taken as they come (UTF-8).
#include "entry/entry.h"

int main(int argc, char** argv) { return FcnvMain(argc, argv); }
