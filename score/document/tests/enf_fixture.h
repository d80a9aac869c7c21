// Scores built in memory for the ENF tests, files written from them, hand-made files of any
// version (EnfBytes), and a leak check at the end of every test.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/ui/modal.h"
#include "platform/testing/scratch_dir.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

using Bytes = std::vector<uint8_t>;

// Big-endian file bytes, as the format stores them.
class EnfBytes {
 public:
  EnfBytes& B(int v) {
    d.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  EnfBytes& W(int v) { return B(v >> 8).B(v); }
  EnfBytes& D(uint32_t v) { return W(static_cast<int>(v >> 16)).W(static_cast<int>(v & 0xFFFF)); }
  EnfBytes& Raw(const void* p, size_t n) {
    d.insert(d.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  EnfBytes& Tag(const char* t) { return Raw(t, 4); }
  EnfBytes& Str(const char* s) {  // counted string with its zero
    W(static_cast<int>(std::strlen(s) + 1));
    return Raw(s, std::strlen(s) + 1);
  }
  EnfBytes& Zeros(size_t n) {
    d.insert(d.end(), n, 0);
    return *this;
  }
  EnfBytes& Append(const EnfBytes& o) { return Raw(o.d.data(), o.d.size()); }
  QByteArray Data() const { return QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size())); }
  Bytes d;
};

// A whole file of one version: one part, one page, one system, one staff holding `records` (file
// bytes whose lengths in the file add up to `recordsEnd`) and the text area `text`. The hooks
// change counts for the rejection tests.
struct MiniEnf {
  int version = 299;
  int styles = 0;
  int staffKinds = 1;
  int instruments = 1;
  int parts = 1;
  int pages = 1;
  int systems = 1;
  int staves = 1;
  int tableEntries = 1;
  int blockSize = 1024;
  int textLength = -1;  // -1: the size of `text` plus 4
  int freeBytes = -1;   // -1: what is left
  int recordsEnd = 0;
  EnfBytes records;
  Bytes text;
  EnfBytes tempoTable;
  EnfBytes drumPattern;  // the drum pattern's bytes of a version 296 or later file; empty: one style

  EnfBytes StaffTable(int entries) const {
    EnfBytes t;
    t.W(7).W(9).W(entries);
    for (int i = 0; i < entries; ++i) {
      t.B(i).B(i + 1).B(0).B(0).B(0).B(0).B(0);
      if (version < 273) t.Zeros(4);
      t.W(60).W(0x8001);
    }
    return t;
  }
  static EnfBytes PageFormat() {
    EnfBytes f;
    for (int v : {2, 1, 0, 300, 0, 2480, 3508, 100, 100, 120, 120}) f.W(v);
    return f;
  }

  EnfBytes Build() const {
    const int v = version;
    EnfBytes f;
    f.Tag("ENF ").W(v);
    if (v >= 267) {
      f.W(styles);
      for (int i = 0; i < styles; ++i) {
        uint8_t style[132] = {};
        std::snprintf(reinterpret_cast<char*>(style), 64, "file style %d", i);
        f.Raw(style, sizeof style);
      }
    }
    f.W(staffKinds);
    for (int i = 0; i < staffKinds; ++i) f.W(5).W(40 + i);
    f.W(instruments).W(3);
    for (int i = 0; i < instruments; ++i) {
      f.W(0x8000 | (i + 1)).Str("Piano").Str("Pno.").W(0);
      if (v < 276) f.W(11).W(12);
      f.W(0).D(0x01020304);
    }
    if (v >= 296 && !drumPattern.d.empty())
      f.Append(drumPattern);
    else if (v >= 296)
      f.W(1).D(0).D(7).W(4).Tag("Rock");
    else if (v >= 292)
      f.W(5).Raw("Waltz", 5);
    f.Append(PageFormat());
    if (v < 276) f.Append(StaffTable(1));
    f.W(parts).Str("Title").Str("Composer");
    if (v >= 286) f.W(0xFFFF);
    f.W(96);
    if (v >= 265) f.W(8);
    if (v >= 271) f.W(static_cast<int>(tempoTable.d.size())).Append(tempoTable);
    if (v >= 276) f.B(1).B(2).W(3).B(4).B(5).Zeros(512);
    if (v >= 287) {
      for (int i = 0; i < 32; ++i) f.B('M');
      f.B(0);
    }
    for (int p = 0; p < (parts > 2 ? 2 : parts); ++p) {
      f.B(0x80).B(1).B(2).B(3).Append(PageFormat());
      if (v < 276) f.Append(StaffTable(1));
      f.Append(StaffTable(tableEntries));
      for (int i = 0; i < tableEntries; ++i) {
        if (v >= 276) f.W(0xFFFF);
        f.Str("Violin").Str("Vl.");
      }
      if (v >= 276) {
        const int staffCount = v >= 288 ? 36 : 32;
        for (int i = 0; i < staffCount * 4; ++i) f.B(i % 32).B(i % 16).B(1).B(0).B(40).B(0).B(100).B(64).B(1).B(0);
      }
      if (v >= 282) f.W(0x1234).B(0x56);
      if (v >= 283) f.B(0x7F);
      f.Str("Part").Str("P");
      f.W(pages);
      for (int g = 0; g < (pages > 1 ? 1 : pages); ++g) {
        f.B(0x40).B(2).Append(PageFormat()).Str("page1.tif").W(1).W(systems);
        for (int y = 0; y < (systems > 1 ? 1 : systems); ++y) {
          f.B(0x80).B(0).Append(StaffTable(1)).W(0).W(100).W(2000).W(300).W(staves);
          for (int s = 0; s < (staves > 1 ? 1 : staves); ++s) Staff(f);
        }
      }
    }
    return f;
  }

  void Staff(EnfBytes& f) const {
    const int v = version;
    const int t = textLength >= 0 ? textLength : static_cast<int>(text.size()) + 4;
    const int free = freeBytes >= 0 ? freeBytes : blockSize - 44 - recordsEnd - (v >= 266 ? t : 4);
    f.B(1).B(0).W(0).W(100).W(2000).W(140);
    if (v >= 279) f.W(0);
    f.W(2048).W(2048).W(blockSize).W(v >= 266 ? free : free + 4).W(recordsEnd).W(recordsEnd - 18);
    if (v == 271 || v == 272) f.W(3).B(9).B(9).B(9);
    if (v >= 266) f.W(t);
    f.Append(records);
    if (v >= 266) {
      f.Zeros(4);  // the base lies below the entries
      f.Raw(text.data(), text.size());
    }
  }
};

// A record head in the file format of `version`; `rect` unless the tag is a continuation.
inline EnfBytes RecordHead(int version, const char* tag, int length, int flags = 0, int x = 0) {
  EnfBytes h;
  h.Tag(tag);
  if (version >= 285)
    h.B(length).B(flags).W(x);
  else
    h.B(length).B(x);
  if (tag[3] != '~' && tag[3] != '^') h.W(10).W(0).W(30).W(40);
  return h;
}

class EnfFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = MemLiveBlocks();
    ClearModalLog();
    ClearModalScripts();
    store = NewStore();
    header = ScoreStoreInit(store);
    ASSERT_NE(header, nullptr);
  }
  void TearDown() override {
    for (ScoreStore* s : stores_) ScoreStoreDestroy(s);
    stores_.clear();
    ClearModalScripts();
    EXPECT_EQ(MemLiveBlocks(), live_) << "blocks left allocated";
  }

  ScoreStore* NewStore() {
    ScoreStore* s = ScoreStoreCreate();
    stores_.push_back(s);
    SetCurrentScoreStore(s);
    return s;
  }

  QString Save(const QByteArray& bytes, const QString& name = "in.enf") {
    QFile f(dir.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return dir.file(name);
  }
  static QByteArray Load(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Reads the bytes into a fresh score object; its result.
  int ReadBytes(const QByteArray& bytes, CEMFScore* into) { return into->ReadEnf(Save(bytes)); }

  // The last message shown, or "" when none.
  static QString LastMessage() { return ModalLog().isEmpty() ? QString() : ModalLog().back(); }

  ScratchDir dir;
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;

 private:
  std::vector<ScoreStore*> stores_;
  size_t live_ = 0;
};

// Row 3 on a staff; its locked stream.
inline uint8_t* StaffAt(ScoreHeader* h, int part, int page, int system, int staff) {
  if (CursorEnterPart(h, 3, part) <= 0 || CursorEnterPage(h, 3, page) <= 0 || CursorEnterSystem(h, 3, system) <= 0 ||
      CursorEnterStaff(h, 3, staff) <= 0)
    return nullptr;
  return h->rows[3].staffBlock;
}
