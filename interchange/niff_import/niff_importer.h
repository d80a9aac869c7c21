// The import of one NIFF file into the empty score of a new document: the file is loaded and
// checked by the reader, then the score's frame is built from it (instruments, title and composer,
// text styles, pages, systems and staves with their kinds, tables, spacings and groupings).
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "interchange/niff/niff_reader.h"

class CEMFScore;
struct ScoreHeader;
struct ScoreStore;

// The factor that turns a page's file coordinates into score coordinates.
struct PageScaleRatio {
  int32_t numerator = 1, denominator = 1;
  int Scale(int64_t v) const;
  // Left and top scaled; right and bottom as the scaled left and top plus the scaled sizes.
  NiffRect Scale(const NiffRect& r) const;
};

// Offsets inside a staff: file sizes of the staff's rectangle against its sizes in the score.
struct NiffStaffScale {
  int fileWidth = 1, fileHeight = 1, scoreWidth = 1, scoreHeight = 1;
  int MapX(int x) const;
  int MapY(int y) const;
};

// Joins the arpeggios of a system that continue over neighbouring staves; the page recognition
// does it. The null joiner joins nothing.
class StaffArpeggioJoiner {
 public:
  virtual ~StaffArpeggioJoiner() = default;
  virtual void JoinStaffArpeggios(CEMFScore& score, int row) { (void)score, (void)row; }
};
StaffArpeggioJoiner& ArpeggioJoiner();
StaffArpeggioJoiner* SetStaffArpeggioJoiner(StaffArpeggioJoiner* joiner);

class CNiffImporter {
 public:
  // The score is the new document's, with its store and header made; `path` the file to import;
  // `modeBits` the application mode word whose import bit messages clear while they are up.
  CNiffImporter(CEMFScore& score, const QString& path, uint32_t* modeBits = nullptr);
  CNiffImporter(const CNiffImporter&) = delete;
  CNiffImporter& operator=(const CNiffImporter&) = delete;

  // 1 on success, 0 after the failure's message. With a record, a successful import fills it.
  int Import(NiffFileInfo* info = nullptr);

  const CNiffReader& Reader() const { return reader_; }
  const std::vector<int>& FontMap() const { return fontMap_; }

 private:
  int CheckLimits();
  void ImportParts();
  void ImportFonts();
  int ConvertData();
  PageScaleRatio CreatePage(int slot);
  void MeasurePageMargins(int slot, const PageScaleRatio& ratio, uint8_t* format);
  void CreateSystem(int slot, const PageScaleRatio& ratio);
  void CreateStaff(int slot, const PageScaleRatio& ratio);
  void LayoutPage();
  void ApplyStaffGroupings();
  void ReadStaffGroupings(int slot);
  void ReadBarlineSpans(int slot);
  // Sets in-group, start and end bits (`bits` is the in-group bit) over template entries of the
  // system's staves first to last, merging overlapping groups.
  void MarkGroup(int first, int last, int bits);
  // Staff content (barlines, clefs, notes, marks) follows the structure; 1 or 0.
  int ConvertSystem(int slot);
  // The part's staff template position of a staff identifier.
  static int TemplatePosition(int id);

  CEMFScore& score_;
  ScoreStore* store_;
  ScoreHeader* header_;
  QString path_;
  CNiffReader reader_;
  std::vector<int> fontMap_;
};
