// The program's body, called by the platform's entry point with UTF-8 arguments.
#pragma once

int FcnvMain(int argc, char** argv);
