// tests/platform/modules/UndefinedSymbol.cpp: a module that needs a function nobody
// provides, so that loading it fails as a missing procedure does on Windows.
extern "C" int KvNoSuchFunctionAnywhere();
extern "C" __attribute__((visibility("default"))) int KvCallsTheMissingOne() { return KvNoSuchFunctionAnywhere(); }
