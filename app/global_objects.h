// The program's global objects as one ordered list: constructed in this order before the start-up
// runs, destroyed in the reverse order after the exit processing. Each later subsystem adds its
// objects at their place in the list.
#pragma once

#include <vector>

struct GlobalObject {
  int order;         // the place in the construction order
  const char* name;  // the object, as the hook reports it
  void (*construct)();
  void (*destroy)();  // null: nothing to do at exit
};

const std::vector<GlobalObject>& GlobalObjects();
void ConstructGlobalObjects();
void DestroyGlobalObjects();

// Test hook: called after each construction (`constructed` true) and before each destruction.
using GlobalObjectHook = void (*)(const char* name, bool constructed);
GlobalObjectHook SetGlobalObjectHook(GlobalObjectHook hook);
