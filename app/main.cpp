#include "app/notation_app.h"

int main(int argc, char** argv) {
  CNotationApp app(argc, argv);
  return app.Run();
}
