// The load, unload and shutdown hooks of the unit frame. Nothing in the
// system binds them: they stay hidden (not exported), do nothing and succeed.
extern "C" {

__attribute__((visibility("hidden"), used)) int I3ipLoadLibrary() { return 0; }

__attribute__((visibility("hidden"), used)) int I3ipUnloadLibrary() { return 0; }

__attribute__((visibility("hidden"), used)) int I3ipIpunitShutdown(void*) { return 0; }

}  // extern "C"
