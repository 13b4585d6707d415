/* A minimal module for the module-loading tests: one export that names it. */
int ProbeModuleValue(void) { return 42; }
