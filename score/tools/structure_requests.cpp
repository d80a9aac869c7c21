/*
 * Turns the edited structure tree into nested requests and starts File New once for each.
 * BuildRequests walks the documents, score parts, parts and voices of the result and traces their
 * links through the source tree to a document and its part, staff and voice numbers.
 * ScoreAssembler publishes itself in theScoreAssembler and holds the current request while File
 * New runs, so it must live through CreateScores. The FindSourceScore methods look the source up
 * at each call, and a document closed meanwhile no longer counts.
 */
#include "score/tools/structure_requests.h"

#include "platform/docview/app_base.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

using namespace structure;

ScoreAssembler* theScoreAssembler = nullptr;

// Until doc is found among the open documents only its address is compared, so a pointer to a
// destroyed document is not followed.
CEMFScore* OpenSourceScore(CEMFDoc* doc) {
  if (!doc) return nullptr;
  // A source closed since the tree was collected no longer counts.
  for (CEMFDoc* open : OpenScoreDocuments())
    if (open == doc) return doc->GetScore();
  return nullptr;
}

namespace {
CEMFScore* ScoreOf(CEMFDoc* doc) { return OpenSourceScore(doc); }
}  // namespace

CEMFScore* VoiceRequest::GetSourceScore() const { return ScoreOf(sourceDocument); }

CEMFScore* PartRequest::FindSourceScore(int* part, int* staff) const {
  auto answer = [&](CEMFScore* score, int p, int s) {
    if (part) *part = p;
    if (staff) *staff = s;
    return score;
  };
  if (CEMFScore* own = ScoreOf(sourceDocument)) return answer(own, sourcePart, sourceStaff);
  // Voices without an open source are passed over; the first that has one also supplies part and
  // staff.
  for (const VoiceRequest& v : voices)
    if (CEMFScore* score = v.GetSourceScore()) return answer(score, v.sourcePart, v.sourceStaff);
  return answer(nullptr, -1, -1);
}

bool PartRequest::IsFromOneStaff(bool strict) const {
  if (voices.empty()) return true;
  // Strict measures the voices against the part's own staff, otherwise against the first voice's.
  // With sourceStaff 0 and two voices from staff 2, strict gives false and the loose test true,
  // provided document and part agree.
  const int staff = strict ? sourceStaff : voices.front().sourceStaff;
  for (const VoiceRequest& v : voices)
    if (v.sourceDocument != sourceDocument || v.sourcePart != sourcePart || v.sourceStaff != staff) return false;
  return true;
}

CEMFScore* ScorePartRequest::FindSourceScore(int* part) const {
  if (CEMFScore* own = ScoreOf(sourceDocument)) {
    if (part) *part = sourcePart;
    return own;
  }
  // The first part answers for the rest, through its own source or its voices'.
  if (!parts.empty()) return parts.front().FindSourceScore(part, nullptr);
  if (part) *part = -1;
  return nullptr;
}

bool ScorePartRequest::IsFromOnePart(bool strict) const {
  if (parts.empty()) return true;
  const int part = strict ? sourcePart : parts.front().sourcePart;
  for (const PartRequest& p : parts)
    if (p.sourceDocument != sourceDocument || p.sourcePart != part || !p.IsFromOneStaff(strict)) return false;
  return true;
}

CEMFScore* NewScoreRequest::FindSourceScore() const {
  if (CEMFScore* own = ScoreOf(sourceDocument)) return own;
  return scoreParts.empty() ? nullptr : scoreParts.front().GetSourceScore();
}

int BuildRequests(const StructureSource& source, const StructureTree& result, std::vector<NewScoreRequest>& requests) {
  const StructureTree& tree = source.SourceTree();
  // The source item of a link and the ids of its ancestors.
  auto sourceItem = [&](int level, int link) -> const StructureItem* {
    // Links are ids, and an item's index may differ from its id. A negative or unknown link gives
    // null, which leaves the request's source fields at -1 and null.
    const int index = link < 0 ? -1 : tree.Level(level).FindIndexById(link);
    return index < 0 ? nullptr : &tree.Level(level).items[static_cast<size_t>(index)];
  };
  auto parentOf = [&](int level, int id) {
    const StructureItem* it = sourceItem(level, id);
    return it ? static_cast<int>(it->parent) : -1;
  };
  for (int d = 0; d < result.Level(kDocument).Count(); ++d) {
    const StructureItem& doc = result.Level(kDocument).items[static_cast<size_t>(d)];
    NewScoreRequest& request = requests.emplace_back();
    request.itemIndex = d;
    request.name = doc.name;
    if (doc.link != -1) request.sourceDocument = source.Document(doc.link);
    for (const StructureItem& sp : result.Level(kScorePart).items) {
      if (sp.parent != doc.id) continue;
      ScorePartRequest& spr = request.scoreParts.emplace_back();
      spr.position = static_cast<int>(request.scoreParts.size()) - 1;
      spr.name = sp.name;
      if (const StructureItem* from = sourceItem(kScorePart, sp.link)) {
        // The origin is read from the source tree's parents, not the result's, so an item moved
        // under another parent still names where it came from.
        spr.sourcePart = source.ScorePart(from->id);
        spr.sourceDocument = source.Document(from->parent);
      }
      for (const StructureItem& part : result.Level(kPart).items) {
        if (part.parent != sp.id) continue;
        PartRequest& pr = spr.parts.emplace_back();
        pr.position = static_cast<int>(spr.parts.size()) - 1;
        pr.name = part.name;
        if (const StructureItem* from = sourceItem(kPart, part.link)) {
          pr.sourceStaff = source.Staff(from->id);
          pr.sourcePart = source.ScorePart(from->parent);
          pr.sourceDocument = source.Document(parentOf(kScorePart, from->parent));
        }
        for (const StructureItem& voice : result.Level(kVoice).items) {
          if (voice.parent != part.id) continue;
          VoiceRequest& vr = pr.voices.emplace_back();
          vr.position = static_cast<int>(pr.voices.size()) - 1;
          if (const StructureItem* from = sourceItem(kVoice, voice.link)) {
            vr.sourceVoice = source.Voice(from->id);
            vr.sourceStaff = source.Staff(from->parent);
            // A voice knows only its part, so the score part and then the document are reached one
            // parent at a time; a break in the chain gives -1 and a null document.
            const int scorePartId = parentOf(kPart, from->parent);
            vr.sourcePart = source.ScorePart(scorePartId);
            vr.sourceDocument = source.Document(parentOf(kScorePart, scorePartId));
          }
        }
      }
    }
  }
  return 1;
}

QString StructureScoreTitle(const QString& name, const std::vector<QString>& taken) {
  const int cut = std::max(name.lastIndexOf('.'), name.lastIndexOf('\\'));
  QString base = cut < 0 ? name : name.left(cut);
  QString extension = cut < 0 ? QString() : name.mid(cut);
  // Only digits at the end count: Song01.enf splits into Song, 01 and .enf. An empty name falls
  // back to ENF and gives ENF1.ENF.
  int digits = 0;
  while (digits < base.size() && base[base.size() - 1 - digits].isDigit()) ++digits;
  QString number = base.right(digits);
  base.chop(digits);
  if (base.isEmpty() && number.isEmpty()) base = QStringLiteral("ENF");
  if (extension.isEmpty()) extension = QStringLiteral(".ENF");
  // The number text plus one, of any length, kept at least as wide as it was.
  auto next = [](QString n) {
    // Works on the text, so leading zeros survive and no length overflows: 01 becomes 02, 099
    // becomes 100, and 99 grows to 100.
    int i = static_cast<int>(n.size()) - 1;
    while (i >= 0 && n[i] == '9') n[i--] = '0';
    if (i < 0) n.prepend('1');
    else n[i] = QChar(n[i].unicode() + 1);
    return n;
  };
  QString candidate = number.isEmpty() ? QStringLiteral("1") : next(number);
  for (;;) {
    const QString title = base + candidate + extension;
    if (std::find(taken.begin(), taken.end(), title) == taken.end()) return title;
    candidate = next(candidate);
  }
}

ScoreAssembler::ScoreAssembler() { theScoreAssembler = this; }

ScoreAssembler::~ScoreAssembler() {
  // An assembler made later may have taken the pointer over and must keep it.
  if (theScoreAssembler == this) theScoreAssembler = nullptr;
}

int ScoreAssembler::CreateScores(const std::vector<NewScoreRequest>& requests) {
  uint32_t& bits = DocumentHost().AppModeBits();
  for (const NewScoreRequest& r : requests) {
    // Set before File New runs, because BuildScoreFromStructure works from this member and not
    // from an argument.
    request = r;
    document = nullptr;
    bits |= app_mode::kStructure;
    DocumentHost().RunMainCommand(ID_FILE_NEW);
    // A refused File New never reaches the structure road: the bit must not outlive the request.
    bits &= ~app_mode::kStructure;
  }
  return 1;
}
