// Menus, accelerator tables and toolbars kept as text in resources/menus/*.txt:
//
//   MENU 128                          a menu bar; nesting by two spaces of indentation
//   POPUP "&File"
//     ITEM "&Open...\tCtrl+O" 57601   text (C escapes) and command id
//     SEPARATOR
//   ACCELERATORS 128
//     Ctrl+O 57601                    a key as Qt writes it (Ctrl+Shift+F5, Del, Space, Esc, F1)
//     CHAR "," 22441                  a character key, matched as typed
//   TOOLBAR 128
//     BUTTON 57601
//     SEPARATOR
//
// '#' starts a comment line.
#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <vector>

struct MenuResourceItem {
  enum Kind { Item, Popup, Separator } kind = Item;
  QString text;
  unsigned id = 0;
  std::vector<MenuResourceItem> children;  // a popup's items
};

struct AcceleratorEntry {
  QKeyCombination key;  // a virtual key with its modifiers; unused for a character key
  QChar character;      // a character key when not null
  unsigned id = 0;
};

struct ToolbarButton {
  unsigned id = 0;  // 0: a separator
};

// Empty when the resource does not exist.
std::vector<MenuResourceItem> LoadMenuResource(unsigned id);
std::vector<AcceleratorEntry> LoadAcceleratorResource(unsigned id);
std::vector<ToolbarButton> LoadToolbarResource(unsigned id);
bool HasMenuResource(unsigned id);

// Parsing on its own, for tests: the resources of one text, with a line for each problem.
struct MenuResources {
  std::vector<std::pair<unsigned, std::vector<MenuResourceItem>>> menus;
  std::vector<std::pair<unsigned, std::vector<AcceleratorEntry>>> accelerators;
  std::vector<std::pair<unsigned, std::vector<ToolbarButton>>> toolbars;
  QStringList problems;
};
MenuResources ParseMenuResources(const QString& text);
// Problems of the program's own resource files (empty when sound).
QStringList MenuResourceProblems();
