#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "platform/resources.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow frame;
  frame.setWindowTitle(LoadResString(57344));
  frame.setCentralWidget(new QMdiArea(&frame));
  frame.show();
  return app.exec();
}
