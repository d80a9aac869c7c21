/*
 * Turns text files from the Qt resource system into two tables keyed by number, strings and byte
 * records, and answers lookups from them. The first lookup, of whichever kind, loads both folders;
 * LoadFolder hands the text of each readable file to ParseStrings or ParseRcData. A faulty line
 * does not stop loading: it adds a message to the shared problem list and parsing goes on. After
 * loading the tables do not change, so lookups read them without a lock.
 */
#include "platform/resources.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <mutex>
#include <vector>

#include "platform/text.h"

namespace {

struct Tables {
  std::map<unsigned, QString> strings;
  std::map<unsigned, std::vector<uint8_t>> rcdata;
  QStringList problems;
};

// Decodes the escapes of a quoted resource text; \xHH is a Windows-1252 byte.
bool Unquote(const QString& body, QString* out) {
  out->clear();
  for (qsizetype i = 0; i < body.size(); ++i) {
    QChar c = body[i];
    if (c != '\\') {
      out->append(c);
      continue;
    }
    if (++i >= body.size()) return false;
    QChar e = body[i];
    if (e == 'n') out->append('\n');
    else if (e == 't') out->append('\t');
    else if (e == 'r') out->append('\r');
    else if (e == '0') out->append(QChar(0));
    else if (e == '\\' || e == '"') out->append(e);
    else if (e == 'x') {
      bool ok = false;
      // Here i stands on the x, and both digits must lie inside the body, otherwise ok stays
      // false. For \x41 the digits give 65, and the skip below leaves i on the 1 for the loop to
      // step past.
      int v = i + 2 < body.size() ? body.mid(i + 1, 2).toInt(&ok, 16) : 0;
      if (!ok) return false;
      const char byte = static_cast<char>(v);
      out->append(FromCp1252(std::string_view(&byte, 1)));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

void ParseStrings(const QString& name, const QString& text, Tables& t) {
  static const QRegularExpression line(R"re(^\s*(\d+)\s+"(.*)"\s*$)re");
  int n = 0;
  for (const QString& raw : text.split('\n')) {
    ++n;
    QString l = raw.trimmed();
    if (l.isEmpty() || l.startsWith('#')) continue;
    auto m = line.match(raw);
    QString value;
    if (!m.hasMatch() || !Unquote(m.captured(2), &value)) {
      t.problems << QStringLiteral("%1:%2: unreadable string entry").arg(name).arg(n);
      continue;
    }
    unsigned id = m.captured(1).toUInt();
    // emplace leaves an existing entry alone, so the first definition wins. Files load in name
    // order, which decides between two files.
    if (!t.strings.emplace(id, value).second)
      t.problems << QStringLiteral("%1:%2: string %3 defined twice").arg(name).arg(n).arg(id);
  }
}

void ParseRcData(const QString& name, const QString& text, Tables& t) {
  static const QRegularExpression head(R"(^(\d+)\s+(.*)$)");
  static const QRegularExpression quoted(R"re(^"(.*)"\s*$)re");
  // The record that continuation lines extend, null when there is none. std::map never moves its
  // elements, so the pointer holds while later ids are inserted.
  std::vector<uint8_t>* current = nullptr;
  int n = 0;
  // Appends one line's hex to the current record, so "0A FF" adds 10 and 255. Pairs are formed
  // within the line: an odd digit count is refused before anything is added, while a bad pair
  // leaves the bytes before it in the record.
  auto addHex = [&](const QString& hex) {
    QString digits = hex;
    digits.remove(QRegularExpression(R"(\s)"));
    if (digits.size() % 2 != 0) return false;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
      bool ok = false;
      int v = digits.mid(i, 2).toInt(&ok, 16);
      if (!ok) return false;
      current->push_back(static_cast<uint8_t>(v));
    }
    return true;
  };
  for (const QString& raw : text.split('\n')) {
    ++n;
    QString l = raw.trimmed();
    if (l.isEmpty() || l.startsWith('#')) continue;
    // Indentation is tested on raw because trimming removed it from l. As l is not empty, raw has
    // a first character.
    if (raw[0].isSpace()) {
      if (!current || !addHex(l)) t.problems << QStringLiteral("%1:%2: unreadable continuation").arg(name).arg(n);
      continue;
    }
    auto m = head.match(l);
    if (!m.hasMatch()) {
      t.problems << QStringLiteral("%1:%2: unreadable record").arg(name).arg(n);
      current = nullptr;
      continue;
    }
    unsigned id = m.captured(1).toUInt();
    auto [it, fresh] = t.rcdata.emplace(id, std::vector<uint8_t>{});
    if (!fresh) {
      t.problems << QStringLiteral("%1:%2: record %3 defined twice").arg(name).arg(n).arg(id);
      // With no current record, the duplicate's continuation lines are reported instead of being
      // appended to the first record.
      current = nullptr;
      continue;
    }
    current = &it->second;
    QString rest = m.captured(2);
    auto q = quoted.match(rest);
    if (q.hasMatch()) {
      QString value;
      if (!Unquote(q.captured(1), &value)) t.problems << QStringLiteral("%1:%2: bad text").arg(name).arg(n);
      std::string bytes = ToCp1252(value);
      current->assign(bytes.begin(), bytes.end());
      current = nullptr;
    } else if (!addHex(rest)) {
      t.problems << QStringLiteral("%1:%2: bad hex").arg(name).arg(n);
    }
  }
}

template <typename Parse>
void LoadFolder(const QString& folder, Tables& t, Parse parse) {
  QDir dir(folder);
  for (const QString& file : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) {
      t.problems << QStringLiteral("%1: cannot be read").arg(file);
      continue;
    }
    parse(file, QString::fromUtf8(f.readAll()), t);
  }
}

const Tables& TheTables() {
  static Tables tables;
  static std::once_flag once;
  // Threads that arrive during the first load wait here until both folders are in.
  std::call_once(once, [] {
    LoadFolder(QStringLiteral(":/resources/strings"), tables, ParseStrings);
    LoadFolder(QStringLiteral(":/resources/rcdata"), tables, ParseRcData);
  });
  return tables;
}

}  // namespace

QString LoadResString(unsigned id) {
  const auto& s = TheTables().strings;
  auto it = s.find(id);
  return it == s.end() ? QString() : it->second;
}

std::string LoadResString8(unsigned id) { return ToCp1252(LoadResString(id)); }

bool HasResString(unsigned id) { return TheTables().strings.count(id) != 0; }

RcData LoadRcData(unsigned id) {
  const auto& r = TheTables().rcdata;
  auto it = r.find(id);
  if (it == r.end()) return {};
  // A record without bytes, such as one written as "", still gets a non-null pointer, so its
  // RcData tests true and differs from that of a missing id.
  static const uint8_t kEmpty = 0;
  return RcData{it->second.empty() ? &kEmpty : it->second.data(), it->second.size()};
}

QStringList ResourceProblems() { return TheTables().problems; }
