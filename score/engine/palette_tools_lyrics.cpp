// The lyric connection pass: the running hyphens and extenders between the syllables of a staff.
#include <algorithm>
#include <string>
#include <vector>

#include "score/engine/lyric_links.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

constexpr char kLyricLineMark = 4;
constexpr uint8_t kFirstColumnBit = 0x10;
constexpr int kTextStyle = 1;

// A lyric text as its lines: each the byte 4, a style byte and the characters.
struct LyricLines {
  std::vector<uint8_t> styles;
  std::vector<std::string> texts;

  explicit LyricLines(const char* text) {
    if (!text) return;
    const std::string s(text);
    size_t at = s.find(kLyricLineMark);
    while (at != std::string::npos && at + 1 < s.size() &&
           styles.size() < static_cast<size_t>(lyric_link::kMaxVerseLines)) {
      const size_t next = s.find(kLyricLineMark, at + 2);
      styles.push_back(static_cast<uint8_t>(s[at + 1]));
      texts.push_back(s.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
      at = next;
    }
  }
  int Count() const { return static_cast<int>(styles.size()); }
  // Adds empty plain lines up to `line`.
  void Reach(int line) {
    while (Count() <= line) {
      styles.push_back(lyric_link::kPlain);
      texts.emplace_back();
    }
  }
  std::string Encoded() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
      out += kLyricLineMark;
      out += static_cast<char>(styles[static_cast<size_t>(i)]);
      out += texts[static_cast<size_t>(i)];
    }
    return out;
  }
};

// The "vrte" columns of the row's staff in stream order (continuations left out).
std::vector<int> StaffColumns(CScoreEngine& engine, int row) {
  std::vector<int> columns;
  ForEachRecord(CursorStream(engine.Bind(), row), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte")) columns.push_back(at);
    return true;
  });
  return columns;
}

// Writes a column's lines back: in place when the length is kept, else stored anew with text style 1.
void StoreLines(CScoreEngine& engine, int row, int column, const LyricLines& lines) {
  CChordCursor cursor(&engine, row, column);
  const char* old = cursor.GetLyricText();
  const std::string encoded = lines.Encoded();
  if (old && std::string(old) == encoded) return;
  const bool sameLength = old && std::char_traits<char>::length(old) == encoded.size();
  if (!cursor.SetLyricText(encoded.c_str())) return;
  if (!sameLength) cursor.SetLyricStyleIndex(kTextStyle);
}

}  // namespace

int CScoreEngine::UpdateLyricConnections(int row) {
  if (textEditor.IsOpen() && textEditor.lyric) return 1;
  if (!Bind() || !CursorStream(Bind(), row)) return 0;
  const std::vector<int> columns = StaffColumns(*this, row);
  // Per verse line, the index of the last column with a syllable (-1 before the first).
  int lastSyllable[lyric_link::kMaxVerseLines];
  std::fill(std::begin(lastSyllable), std::end(lastSyllable), -1);
  for (size_t c = 0; c < columns.size(); ++c) {
    // A column without a lyric has no lines: nothing to mark or run on from it. (Storing lines
    // may move the stream: it is asked for each column.)
    if (Get16(StreamRecordAt(CursorStream(Bind(), row), columns[c]), column::kLyric) <= 0) continue;
    CChordCursor cursor(this, row, columns[c]);
    LyricLines lines(cursor.GetLyricText());
    if (c == 0 && lines.Count() > 0) {
      for (uint8_t& style : lines.styles) style = static_cast<uint8_t>((style & 0x0F) | kFirstColumnBit);
      StoreLines(*this, row, columns[c], lines);
    }
    for (int i = 0; i < lines.Count(); ++i) {
      const int kind = lines.styles[static_cast<size_t>(i)] & 0x0F;
      // A syllable whose own code starts a join is a syllable: its text stays.
      const bool text = !lines.texts[static_cast<size_t>(i)].empty();
      if ((kind != lyric_link::kHyphen && kind != lyric_link::kExtender) || text) {
        if (text) lastSyllable[i] = static_cast<int>(c);
        continue;
      }
      const int last = lastSyllable[i];
      if (last >= 0) {
        CChordCursor lastCursor(this, row, columns[static_cast<size_t>(last)]);
        LyricLines before(lastCursor.GetLyricText());
        if (i < before.Count() && (before.styles[static_cast<size_t>(i)] & 0x0F) == lyric_link::kOneDash) {
          before.styles[static_cast<size_t>(i)] = static_cast<uint8_t>((before.styles[static_cast<size_t>(i)] & 0xFD) | 0x0D);
          StoreLines(*this, row, columns[static_cast<size_t>(last)], before);
        }
      }
      // The columns after the last syllable up to this one run on with the line's connection.
      for (size_t k = static_cast<size_t>(last + 1); k <= c; ++k) {
        CChordCursor runCursor(this, row, columns[k]);
        LyricLines run(k == c ? lines.Encoded().c_str() : runCursor.GetLyricText());
        run.Reach(i);
        run.styles[static_cast<size_t>(i)] = static_cast<uint8_t>((run.styles[static_cast<size_t>(i)] & 0xF0) | kind);
        run.texts[static_cast<size_t>(i)].clear();
        StoreLines(*this, row, columns[k], run);
        if (k == c) lines = run;
      }
    }
  }
  return 1;
}

int CScoreEngine::GetLyricLineCount(int row) {
  int most = 1;
  if (!Bind() || !CursorStream(Bind(), row)) return most;
  for (int column : StaffColumns(*this, row)) {
    CChordCursor cursor(this, row, column);
    most = std::max(most, LyricLines(cursor.GetLyricText()).Count());
  }
  return most;
}
