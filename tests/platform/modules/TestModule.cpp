// tests/platform/modules/TestModule.cpp: a small module for the module-layer tests. Its
// state is a counter that starts at zero each time the module is loaded afresh.
namespace {
int gCalls = 0;
}

// Not exported: the version script keeps it local, so it cannot be found by name.
extern "C" __attribute__((used)) int KvTestModuleHidden() { return 7; }

extern "C" __attribute__((visibility("default"))) int KvTestModuleCall() { return ++gCalls; }
extern "C" __attribute__((visibility("default"))) const char* KvTestModuleName() { return KV_TEST_MODULE_NAME; }
