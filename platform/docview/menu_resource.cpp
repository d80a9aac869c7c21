/*
 * Turns the menu text format into lists of menus, accelerators and toolbars, one line at a time. A
 * line without indentation opens a resource, and the indented lines after it go to the reader of
 * that block; a line that cannot be read adds a problem and parsing goes on. The program's own
 * files are parsed once, at the first request, into one shared set, and the Load functions look
 * ids up in it.
 */
#include "platform/docview/menu_resource.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <mutex>
#include <type_traits>

namespace {

// A quoted text with C escapes starting at `at`; `end` receives the index after the closing quote.
bool ReadQuoted(const QString& line, qsizetype at, QString* text, qsizetype* end) {
  if (at >= line.size() || line[at] != '"') return false;
  text->clear();
  for (qsizetype i = at + 1; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == '"') {
      *end = i + 1;
      return true;
    }
    // A backslash that ends the line is kept as it is; the text then has no closing quote and the
    // read fails.
    if (c != '\\' || i + 1 >= line.size()) {
      text->append(c);
      continue;
    }
    const QChar e = line[++i];
    if (e == 'n') text->append('\n');
    else if (e == 't') text->append('\t');
    else if (e == 'x' && i + 2 < line.size()) {
      bool ok = false;
      // Two hex digits make one Latin-1 character: \x41 gives A. With fewer than two characters
      // left, the x itself is taken as text instead.
      const int byte = line.mid(i + 1, 2).toInt(&ok, 16);
      if (!ok) return false;
      const char ch = static_cast<char>(byte);
      text->append(QString::fromLatin1(&ch, 1));
      i += 2;
    } else text->append(e);
  }
  return false;
}

// Decimal, with blanks around it allowed; empty, negative or overflowing text returns false and
// leaves 0 in `id`.
bool ReadId(const QString& text, unsigned* id) {
  bool ok = false;
  *id = text.trimmed().toUInt(&ok);
  return ok;
}

struct Parser {
  MenuResources out;
  enum Block { None, Menu, Accelerators, Toolbar } block = None;
  // The open popups of the current menu, by depth.
  std::vector<std::vector<MenuResourceItem>*> stack;

  void Problem(int lineNo, const QString& what) { out.problems << QStringLiteral("line %1: %2").arg(lineNo).arg(what); }

  void Line(int lineNo, const QString& raw) {
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#')) return;
    qsizetype indent = 0;
    while (indent < raw.size() && raw[indent] == ' ') ++indent;
    const QString word = trimmed.section(' ', 0, 0);
    const QString rest = trimmed.section(' ', 1).trimmed();
    unsigned id = 0;
    if (indent == 0) {
      if (!ReadId(rest, &id)) return Problem(lineNo, QStringLiteral("resource without an id"));
      if (word == QLatin1String("MENU")) {
        block = Menu;
        out.menus.push_back({id, {}});
        // Depth 1 is the bar itself. The pointer is taken after push_back, which can move the
        // earlier menus and so invalidate what `stack` held before.
        stack = {&out.menus.back().second};
      } else if (word == QLatin1String("ACCELERATORS")) {
        block = Accelerators;
        out.accelerators.push_back({id, {}});
      } else if (word == QLatin1String("TOOLBAR")) {
        block = Toolbar;
        out.toolbars.push_back({id, {}});
      } else {
        Problem(lineNo, QStringLiteral("unknown resource ") + word);
      }
      return;
    }
    // Two spaces make one level, so an ITEM in a popup of the bar has indent 4 and depth 2.
    if (block == Menu) return MenuLine(lineNo, indent / 2, raw.mid(indent));
    if (block == Accelerators) return AcceleratorLine(lineNo, raw.mid(indent));
    if (block == Toolbar) {
      if (word == QLatin1String("SEPARATOR")) out.toolbars.back().second.push_back({0});
      else if (word == QLatin1String("BUTTON") && ReadId(rest, &id)) out.toolbars.back().second.push_back({id});
      else Problem(lineNo, QStringLiteral("bad toolbar line"));
      return;
    }
    Problem(lineNo, QStringLiteral("line outside a resource"));
  }

  void MenuLine(int lineNo, qsizetype depth, const QString& line) {
    if (depth < 1 || static_cast<size_t>(depth) > stack.size()) return Problem(lineNo, QStringLiteral("bad indentation"));
    // Closes the popups deeper than this line. Their pointers have to go before push_back, which
    // may move the items that own those children. An ITEM or SEPARATOR opens nothing, so a line
    // one level below it fails the depth check.
    stack.resize(depth);
    std::vector<MenuResourceItem>& items = *stack.back();
    MenuResourceItem item;
    if (line.startsWith(QLatin1String("SEPARATOR"))) {
      item.kind = MenuResourceItem::Separator;
      items.push_back(item);
      return;
    }
    const bool popup = line.startsWith(QLatin1String("POPUP "));
    if (!popup && !line.startsWith(QLatin1String("ITEM "))) return Problem(lineNo, QStringLiteral("bad menu line"));
    qsizetype end = 0;
    const qsizetype quote = line.indexOf('"');
    // A popup that fails here is not added, so the lines nested in it are reported for bad
    // indentation as well.
    if (!ReadQuoted(line, quote, &item.text, &end)) return Problem(lineNo, QStringLiteral("bad text"));
    if (popup) {
      item.kind = MenuResourceItem::Popup;
      items.push_back(item);
      stack.push_back(&items.back().children);
      return;
    }
    if (!ReadId(line.mid(end), &item.id) || item.id == 0) return Problem(lineNo, QStringLiteral("item without an id"));
    items.push_back(item);
  }

  void AcceleratorLine(int lineNo, const QString& line) {
    AcceleratorEntry entry;
    QString keyText;
    qsizetype end = 0;
    if (line.startsWith(QLatin1String("CHAR "))) {
      QString ch;
      if (!ReadQuoted(line, line.indexOf('"'), &ch, &end) || ch.size() != 1)
        return Problem(lineNo, QStringLiteral("bad character key"));
      entry.character = ch[0];
    } else {
      // The key name runs to the first space: "Ctrl+Shift+F5 96" splits at index 13 into the key
      // and the id.
      end = line.indexOf(' ');
      if (end < 0) return Problem(lineNo, QStringLiteral("accelerator without a command"));
      const QKeySequence sequence(line.left(end), QKeySequence::PortableText);
      // One key press per entry: "Ctrl+K,Ctrl+C" counts 2 and is refused, as is a name Qt does not
      // know.
      if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return Problem(lineNo, QStringLiteral("unknown key ") + line.left(end));
      entry.key = sequence[0];
    }
    if (!ReadId(line.mid(end), &entry.id)) return Problem(lineNo, QStringLiteral("accelerator without a command"));
    out.accelerators.back().second.push_back(entry);
  }
};

const MenuResources& ProgramResources() {
  static MenuResources resources;
  static std::once_flag once;
  std::call_once(once, [] {
    const QDir dir(QStringLiteral(":/resources/menus"));
    // Sorted by name, so that when two files define the same id, the one Find returns does not
    // depend on directory order.
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      MenuResources one = ParseMenuResources(QString::fromUtf8(file.readAll()));
      for (const QString& p : one.problems) resources.problems << name + QStringLiteral(", ") + p;
      for (auto& m : one.menus) resources.menus.push_back(std::move(m));
      for (auto& a : one.accelerators) resources.accelerators.push_back(std::move(a));
      for (auto& t : one.toolbars) resources.toolbars.push_back(std::move(t));
    }
  });
  return resources;
}

// Returns a copy of the first match, or an empty list, which looks the same as a resource without
// entries.
template <class List>
auto Find(const List& list, unsigned id) -> std::remove_cvref_t<decltype(list.front().second)> {
  for (const auto& entry : list)
    if (entry.first == id) return entry.second;
  return {};
}

}  // namespace

MenuResources ParseMenuResources(const QString& text) {
  Parser parser;
  int lineNo = 0;
  for (const QString& line : text.split('\n')) parser.Line(++lineNo, line);
  // A member of a local object is not moved on return by itself; without std::move the lists would
  // be copied.
  return std::move(parser.out);
}

std::vector<MenuResourceItem> LoadMenuResource(unsigned id) { return Find(ProgramResources().menus, id); }
std::vector<AcceleratorEntry> LoadAcceleratorResource(unsigned id) { return Find(ProgramResources().accelerators, id); }
std::vector<ToolbarButton> LoadToolbarResource(unsigned id) { return Find(ProgramResources().toolbars, id); }

// Looks at the ids themselves, so a menu that exists but has no items still counts.
bool HasMenuResource(unsigned id) {
  for (const auto& m : ProgramResources().menus)
    if (m.first == id) return true;
  return false;
}

QStringList MenuResourceProblems() {
  QStringList problems = ProgramResources().problems;
  const MenuResources& r = ProgramResources();
  // Compares each pair once, so an id found three times gives three lines.
  auto duplicates = [&](const auto& list, const char* kind) {
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j)
        if (list[i].first == list[j].first) problems << QStringLiteral("%1 %2 twice").arg(kind).arg(list[i].first);
  };
  duplicates(r.menus, "MENU");
  duplicates(r.accelerators, "ACCELERATORS");
  duplicates(r.toolbars, "TOOLBAR");
  return problems;
}
