// A library with one export, for the library loading tests.
extern "C" __attribute__((visibility("default"))) int TestAdd(int a, int b) { return a + b; }
