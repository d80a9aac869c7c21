#include "app/global_objects.h"
#include "app/notation_app.h"
#include "app/program_application.h"

int main(int argc, char** argv) {
  ProgramApplication qtApp(argc, argv);
  ConstructGlobalObjects();
  const int code = theApp->Run();
  DestroyGlobalObjects();
  return code;
}
