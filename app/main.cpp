#include "app/global_objects.h"
#include "app/notation_app.h"
#include "app/program_application.h"

int main(int argc, char** argv) {
  // Music glyphs up to 400 % come from the raster engine's glyph cache rather than from their
  // outlines at every paint; read once, before the first paint.
  if (!qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE")) qputenv("QT_MAX_CACHED_GLYPH_SIZE", "512");
  ProgramApplication qtApp(argc, argv);
  ConstructGlobalObjects();
  const int code = theApp->Run();
  DestroyGlobalObjects();
  return code;
}
