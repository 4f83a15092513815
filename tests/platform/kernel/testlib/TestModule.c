/* A tiny shared object that the module tests load with LoadLibraryA. */
int qz_test_module_add(int a, int b) { return a + b; }
const char* qz_test_module_name(void) { return "qz test module"; }
