/*
 * Keeps the score notes of a track in linked chains beside its event list, spreads hairpin and
 * dynamic mark levels over note velocities, and finds notes by score key or time. The event list
 * decides the order: a note is placed there first, then LinkChains derives its links from the
 * nearest score notes around it, and Unlink takes them out again before the event leaves the list.
 * The chain head, the system heads and the page index are shared state in the track's score_notes.
 * The dynamics events find their notes through their own list place, so they give back the base
 * velocities before they are removed.
 */
#include "midi/model/score_event_kinds.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/score_link_service.h"

namespace {

// The level that changes nothing: ApplyLevel adds the distance from 85 to the base velocity, so
// level 100 on a base of 64 gives 64 + 100 - 85 = 79. Removal passes this level to get the base
// velocity back.
constexpr int kNeutralLevel = 85;

CScoreNoteEvent* ScoreNoteAt(const CMidiTrack* t, ListPos pos) { return AsScoreNoteEvent(t->GetEventAt(pos)); }

// The nearest score note after (or before) list position `pos`.
CScoreNoteEvent* NearestScoreNote(const CMidiTrack* t, ListPos pos, bool forward) {
  // Position 0 ends the walk in both directions, and any number of plain events may be passed on
  // the way.
  const CGlobalList& list = t->events();
  for (ListPos p = forward ? list.NextIndex(pos) : list.PrevIndex(pos); p;
       p = forward ? list.NextIndex(p) : list.PrevIndex(p))
    if (CScoreNoteEvent* n = ScoreNoteAt(t, p)) return n;
  return nullptr;
}

// The staff byte is not compared, so notes of different staves can share a system. A null note
// matches nothing, which makes a note at the edge of the chain count as the border of a system.
bool SamePageAndSystem(const CScoreNoteEvent* a, const CScoreNoteEvent* b) {
  return a && b && a->GetScoreKeyByte2() == b->GetScoreKeyByte2() && a->GetScoreKeyByte3() == b->GetScoreKeyByte3();
}

// Velocity of a note-on (and its note-off) for a dynamics level; removing gives the base velocity.
void ApplyLevel(CMidiEvent* note, int level, bool remove) {
  // The sum starts from the base velocity and not from the current one, so applying a level twice
  // does not add up. Base 100 with level 127 gives 142, which is held at 127.
  const int v = std::clamp(note->GetBaseVelocity() + level - kNeutralLevel, 0, 127);
  note->SetVelocity(v);
  if (CMidiEvent* off = note->GetPartner()) off->SetVelocity(v);
  if (!remove) TheScoreLinkService().WriteNoteVelocityToScore(*note, v);
}

// The first event of the list that stands at the same time as the event at `pos`.
ListPos FirstAtSameTime(const CMidiTrack* t, ListPos pos) {
  // Events of equal time can stand before a hairpin or mark in the list, and a walk from its own
  // position would miss them. The position must hold an event, since its time is read without a
  // test.
  const int32_t time = t->GetEventAt(pos)->GetTime();
  for (ListPos p = t->events().PrevIndex(pos); p; p = t->events().PrevIndex(p)) {
    const CMidiEvent* e = t->GetEventAt(p);
    if (!e || e->GetTime() != time) break;
    pos = p;
  }
  return pos;
}

bool IsSoundingNoteOn(const CMidiEvent* e) { return e && e->IsNote() && e->IsNoteOn() && e->GetVelocity() != 0; }

}  // namespace

// ---- score notes ----

CScoreNoteEvent::CScoreNoteEvent(const CScoreNoteEvent& other) : CMidiEvent(other) { CopyData(other); }

CScoreNoteEvent& CScoreNoteEvent::operator=(const CScoreNoteEvent& other) {
  if (this != &other) {
    CMidiEvent::operator=(other);
    CopyData(other);
  }
  return *this;
}

void CScoreNoteEvent::CopyData(const CScoreNoteEvent& o) {
  // Must come before key_ is overwritten, because the old page is what it is compared with. The
  // chain links are not copied: a note assigned to keeps its own place in the chains.
  if (o.key_[1] != key_[1]) LeavePageRun();
  markFlag_ = o.markFlag_;
  stateByte_ = o.stateByte_;
  dynamicsFlags_ = o.dynamicsFlags_;
  stateValue_ = o.stateValue_;
  tsNumerator_ = o.tsNumerator_;
  tsPower_ = o.tsPower_;
  spanValue_ = o.spanValue_;
  key_ = o.key_;
  state_ = o.state_;
  measureCount_ = o.measureCount_;
  lastStateWord_ = o.lastStateWord_;
}

CScoreNoteEvent::~CScoreNoteEvent() {
  // Neighbours and the chain heads would otherwise go on pointing at the destroyed note. The test
  // reads the event list, so the track must still exist when a note that stands in it is
  // destroyed.
  if (IsInItsTrack()) Unlink(false);
}

bool CScoreNoteEvent::IsInChain() const {
  const CMidiTrack* t = GetTrack();
  // A chain head has no previous note, and neither has an unlinked note, so the null link alone
  // proves nothing. What counts is whether the previous note, or the track's head pointer, points
  // back here.
  return t && (prevNote_ ? prevNote_->nextNote_ == this : t->score_notes.first == this);
}

uint32_t CScoreNoteEvent::GetScoreKey(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4) const {
  if (b1) *b1 = key_[0];
  if (b2) *b2 = key_[1];
  if (b3) *b3 = key_[2];
  if (b4) *b4 = key_[3];
  // The staff lands in the highest byte, so comparing keys as numbers orders them by staff, then
  // page, then system: bytes 1, 2, 3, 4 give 0x01020304.
  return uint32_t{key_[0]} << 24 | uint32_t{key_[1]} << 16 | uint32_t{key_[2]} << 8 | key_[3];
}

void CScoreNoteEvent::LeavePageRun() {
  // A chained note that changes its page can no longer be found through the page index.
  if (IsInChain()) GetTrack()->score_notes.pagesInRuns = false;
}

void CScoreNoteEvent::SetScoreKey(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  // The page is compared before the bytes are written. Once a chained note has changed its page,
  // ScoreNoteWalkStart falls back to the head of the chain.
  if (b2 != 0xFF && b2 != key_[1]) LeavePageRun();
  const uint8_t b[4] = {b1, b2, b3, b4};
  for (int i = 0; i < 4; ++i)
    if (b[i] != 0xFF) key_[i] = b[i];
}

void CScoreNoteEvent::CopyScoreState(const uint8_t state4[4], const uint8_t state16[16]) {
  // The 20 state bytes are the 4 of the first block followed by the 16 of the second.
  std::memcpy(state_.data(), state4, 4);
  std::memcpy(state_.data() + 4, state16, 16);
}

int CScoreNoteEvent::ShiftScorePositionFrom(uint16_t position) {
  // The 16-bit cast takes the short way round the wrap: from 65530 to 5 is +11, not -65525. Adding
  // it to the following notes wraps in the same way.
  const auto d = static_cast<int16_t>(position - GetScorePosition());
  if (d == 0) return 0;
  SetScorePosition(position);
  const uint32_t key = Key3();
  // The walk stops at the first note of another key, so a later run with the same key is left
  // alone.
  for (CScoreNoteEvent* n = nextNote_; n && n->Key3() == key; n = n->nextNote_) {
    n->RecordUndoChange(nullptr);
    n->SetScorePosition(static_cast<uint16_t>(n->GetScorePosition() + d));
  }
  return d;
}

int32_t CScoreNoteEvent::GetNeighbourGap(bool towardsPrevious) const {
  const CScoreNoteEvent* n = towardsPrevious ? prevNote_ : nextNote_;
  if (!n) return INT_MAX;
  const int32_t gap = towardsPrevious ? GetTime() - n->GetTime() : n->GetTime() - GetTime();
  if (gap != 0) {
    CMidiTrack* t = GetTrack();
    const ListPos adjacent =
        t ? (towardsPrevious ? t->events().PrevIndex(listPos_) : t->events().NextIndex(listPos_)) : 0;
    // Notes that stand side by side in the list have nothing between them and report INT_MAX.
    // Without a track the adjacent position is 0, and the plain time gap is returned.
    return adjacent != 0 && adjacent == n->listPos_ ? INT_MAX : gap;
  }
  // At equal times the span value of the later note of the pair decides. Zero or more gives a gap
  // of 0; a negative one gives INT_MAX when all four key bytes agree, else 0.
  const int32_t span = towardsPrevious ? spanValue_ : n->spanValue_;
  if (span >= 0) return 0;
  return n->GetScoreKey() == GetScoreKey() ? INT_MAX : 0;
}

void CScoreNoteEvent::GetTimeSignature(int* numerator, int* power) const {
  if (numerator) *numerator = tsNumerator_;
  if (power) *power = tsPower_;
}

ListPos CScoreNoteEvent::InsertIntoTrackAtTime(CMidiTrack* track) {
  const ListPos pos = CMidiEvent::InsertIntoTrackAtTime(track);
  // The note is read back from the position returned, so the object that really stands in the list
  // gets linked. Position 0 means nothing was placed and nothing is linked.
  if (CScoreNoteEvent* placed = pos ? ScoreNoteAt(track, pos) : nullptr) placed->LinkInto(track);
  return pos;
}

void CScoreNoteEvent::LinkInto(CMidiTrack* track) {
  // Has to run first: the state taken over below comes from the neighbours it finds.
  LinkChains(track);
  // Plain events up to the next score note now hang on this one.
  for (ListPos p = track->events().NextIndex(listPos_); p; p = track->events().NextIndex(p)) {
    CMidiEvent* e = track->GetEventAt(p);
    if (e && e->IsScoreNote()) break;
    if (e) e->SetPrevEvent(this, true, true);
  }
  const CScoreNoteEvent* before = prevNote_;
  const CScoreNoteEvent* after = nextNote_;
  const int32_t time = GetTime();
  if (before) {
    // The low half of the state byte comes from the note before and the high half stays: own 0x21
    // after 0x43 becomes 0x23. At the same time as that note the whole byte is taken, giving 0x43.
    stateByte_ = static_cast<uint8_t>((stateByte_ & 0xF0) | (before->stateByte_ & 0x0F));
    if (before->GetTime() == time) stateByte_ = before->stateByte_;
    stateValue_ = before->stateValue_;
    tsNumerator_ = before->tsNumerator_;
    tsPower_ = before->tsPower_;
    state_ = before->state_;
  }
  // A following note at the same time has the last word on the state byte and score state. The
  // state value and time signature still come from the note before.
  if (after && after->GetTime() == time) {
    stateByte_ = after->stateByte_;
    state_ = after->state_;
  }
}

// The note must already have its list position and must be out of the chains, because the count
// goes up and the old links are dropped without repairing the neighbours. The nearest score notes
// in the list must themselves be linked, or the chain would run through a note that is not part of
// it.
void CScoreNoteEvent::LinkChains(CMidiTrack* track) {
  CMidiTrack::ScoreNoteChains& chains = track->score_notes;
  nextNote_ = prevNote_ = nextSystem_ = prevSystem_ = nullptr;
  systemHead_ = false;
  ++chains.count;

  CScoreNoteEvent* before = NearestScoreNote(track, listPos_, false);
  CScoreNoteEvent* after = NearestScoreNote(track, listPos_, true);

  prevNote_ = before;
  nextNote_ = after;
  if (before) before->nextNote_ = this;
  else chains.first = this;
  if (after) after->prevNote_ = this;

  const uint8_t page = key_[1];
  if (chains.pagesInRuns) {
    // A note between two of another page splits that page's run; a note opening a run of its page
    // while an earlier or later run exists starts a second one.
    const bool splits = before && after && before->key_[1] == after->key_[1] && before->key_[1] != page &&
                        before->key_[1] < chains.pages.size();
    // With a run of page 2 earlier on, a page 2 note placed after one of page 3 starts a second
    // run, and the index can name just one start. If the indexed note is the one right after this,
    // the run merely grows at its front.
    const bool secondRun = page < chains.pages.size() && (!before || before->key_[1] != page) &&
                           chains.pages[page] && chains.pages[page] != after;
    if (splits || secondRun) chains.pagesInRuns = false;
  }
  // A note whose predecessor has another page, or that has none, becomes the indexed start of its
  // page.
  if ((!before || before->key_[1] != page) && page < chains.pages.size()) chains.pages[page] = this;

  if (SamePageAndSystem(this, after) && after->systemHead_) {
    // This note now opens the system of the next one.
    nextSystem_ = after->nextSystem_;
    prevSystem_ = after->prevSystem_;
    if (nextSystem_) nextSystem_->prevSystem_ = this;
    if (prevSystem_) prevSystem_->nextSystem_ = this;
    if (chains.firstSystem == after) chains.firstSystem = this;
    after->nextSystem_ = after->prevSystem_ = nullptr;
    after->systemHead_ = false;
    systemHead_ = true;
  } else if (!SamePageAndSystem(this, before)) {
    // A new system goes into the list of heads right after the nearest head before it. With no
    // head before it, it becomes the first system.
    CScoreNoteEvent* head = before;
    while (head && !head->systemHead_) head = head->prevNote_;
    systemHead_ = true;
    if (head) {
      prevSystem_ = head;
      nextSystem_ = head->nextSystem_;
      head->nextSystem_ = this;
    } else {
      nextSystem_ = chains.firstSystem;
      chains.firstSystem = this;
    }
    if (nextSystem_) nextSystem_->prevSystem_ = this;
  }
}

bool CScoreNoteEvent::ChainMatchesList() const {
  const CMidiTrack* t = GetTrack();
  // Without a track there is nothing to compare, and true tells the callers that no relinking is
  // needed.
  if (!t) return true;
  return NearestScoreNote(t, listPos_, false) == prevNote_ && NearestScoreNote(t, listPos_, true) == nextNote_;
}

// Does nothing for a note that is not chained, so a second call is harmless to the count. The
// plain events, page index and system heads are handled while the note's own links are still set,
// since each step reads them; the links are cleared last.
void CScoreNoteEvent::Unlink(bool relink) {
  CMidiTrack* t = GetTrack();
  if (!t || !IsInChain()) return;
  CMidiTrack::ScoreNoteChains& chains = t->score_notes;
  if (relink) {
    const CGlobalList& list = t->events();
    // Whatever hangs on this note, wherever it stands: events of its time can stand before it, a
    // note-off or a reordered event past the next score note.
    for (ListPos p = list.GetHeadPosition(); p; p = list.NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      if (e && e != this && e->prev_event() == this) e->SetPrevEvent(prevNote_, true, true);
    }
  }
  // The page's start moves on to the next note if that has the same page, else the entry is
  // emptied.
  const uint8_t page = key_[1];
  if (page < chains.pages.size() && chains.pages[page] == this)
    chains.pages[page] = nextNote_ && nextNote_->key_[1] == page ? nextNote_ : nullptr;

  if (systemHead_) {
    // The next note of the same system inherits the head's place; if there is none, the system
    // drops out of the list of heads.
    if (SamePageAndSystem(this, nextNote_)) {
      nextNote_->systemHead_ = true;
      nextNote_->nextSystem_ = nextSystem_;
      nextNote_->prevSystem_ = prevSystem_;
      if (nextSystem_) nextSystem_->prevSystem_ = nextNote_;
      if (prevSystem_) prevSystem_->nextSystem_ = nextNote_;
      if (chains.firstSystem == this) chains.firstSystem = nextNote_;
    } else {
      if (nextSystem_) nextSystem_->prevSystem_ = prevSystem_;
      if (prevSystem_) prevSystem_->nextSystem_ = nextSystem_;
      if (chains.firstSystem == this) chains.firstSystem = nextSystem_;
    }
  }
  if (prevNote_) prevNote_->nextNote_ = nextNote_;
  else if (chains.first == this) chains.first = nextNote_;
  if (nextNote_) nextNote_->prevNote_ = prevNote_;
  nextNote_ = prevNote_ = nextSystem_ = prevSystem_ = nullptr;
  systemHead_ = false;
  if (chains.count > 0) --chains.count;
  // An empty chain has no split pages, so the page index can be used again from here.
  if (!chains.first) {
    chains.pages.fill(nullptr);
    chains.pagesInRuns = true;
  }
}

int CScoreNoteEvent::RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) {
  CMidiTrack* t = track ? track : GetTrack();
  if (t && listPos_ && t->GetEventAt(listPos_) == this) {
    // Read before Unlink, after which the note is out of the chain in either case.
    const bool chained = IsInChain();
    Unlink(true);
    // A note already out of the chain still has its events: they keep their time on what it hung on.
    if (!chained) {
      const CGlobalList& list = t->events();
      for (ListPos p = list.GetHeadPosition(); p; p = list.NextIndex(p))
        if (CMidiEvent* e = t->GetEventAt(p); e && e != this && e->prev_event() == this) e->SetPrevEvent(prev_, true, true);
    }
  }
  // The base removal comes last because the steps above need the note's track and list position.
  return CMidiEvent::RemoveFromTrack(t, notify, sender);
}

bool CScoreNoteEvent::IsInItsTrack() const {
  const CMidiTrack* t = GetTrack();
  return t && listPos_ && t->GetEventAt(listPos_) == this;
}

int CScoreNoteEvent::UndoChange(CMidiUndoRecord& record) {
  // The base restores the note first, so the comparison below sees its restored list place. Unlink
  // works from the old chain links and is not disturbed by the move; LinkChains is used instead of
  // LinkInto so that the neighbours' state does not overwrite what undo brought back.
  const int done = CMidiEvent::UndoChange(record);
  // A note put back at another place among the score notes is linked again there.
  if (IsInItsTrack() && !ChainMatchesList()) {
    Unlink(false);
    LinkChains(GetTrack());
  }
  return done;
}

int CScoreNoteEvent::UndoDelete(CMidiUndoRecord& record) {
  if (!CMidiEvent::UndoDelete(record)) return 0;
  // Its plain events come back to it through their own change records.
  LinkChains(GetTrack());
  return 1;
}

int CScoreNoteEvent::UndoInsert(CMidiUndoRecord& record) {
  // Leaves the chains while the note still stands in the list, before the base undoes the
  // insertion.
  if (IsInItsTrack()) Unlink(false);
  return CMidiEvent::UndoInsert(record);
}

int32_t CScoreNoteEvent::ShiftTimeFrom(int32_t time) {
  // The difference follows the requested time, not the clamped one. A note at 100 sent to -50
  // lands on 0, yet the difference is -150 and a later note at 400 goes to 250. That same -150 is
  // returned.
  const int32_t d = time - GetTime();
  if (d == 0) return 0;
  CMidiTrack* t = IsInItsTrack() ? GetTrack() : nullptr;
  const int32_t target = std::max(time, 0);
  if (d < 0 && t) {
    // Dynamics events since the previous score note that would come after the note move with it.
    std::vector<ListPos> moved;
    for (ListPos p = t->events().PrevIndex(listPos_); p; p = t->events().PrevIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      if (!e || e->IsScoreNote()) break;
      const bool dynamics = AsHairpinEvent(e) || AsDynamicMarkEvent(e);
      // When a note goes from 480 to 240, a mark at 300 would end up behind it and moves to 60,
      // while one at 200 already stands before it and stays. An event that would land below 0 is
      // left where it is.
      if (!dynamics || e->GetTime() <= target || e->GetTime() + d < 0) continue;
      e->RecordUndoChange(nullptr);
      e->SetTime(e->GetTime() + d);
      moved.push_back(p);
    }
    // Reordered only after the walk, since moving events during it would change what PrevIndex
    // finds next.
    for (ListPos p : moved) t->ReorderEvent(p);
  }
  RecordUndoChange(nullptr);
  SetTime(target);
  std::vector<CScoreNoteEvent*> notes{this};
  for (CScoreNoteEvent* n = nextNote_; n; n = n->nextNote_) {
    n->RecordUndoChange(nullptr);
    n->SetTime(n->GetTime() + d);
    notes.push_back(n);
  }
  if (t) {
    // Moving later starts with the last note and moving earlier with the first, so a note is put
    // in place after those ahead of it in the direction of the move.
    if (d > 0) std::reverse(notes.begin(), notes.end());
    for (CScoreNoteEvent* n : notes) t->ReorderEvent(n->listPos_);
    // Notes that passed another score note (times kept at 0) take their new places in the chains.
    // They all leave the chains first and come back in list order: linked one at a time, a note
    // could take a neighbour that still stood at its old place and close the chain into a ring.
    if (std::any_of(notes.begin(), notes.end(), [](const CScoreNoteEvent* n) { return !n->ChainMatchesList(); })) {
      for (CScoreNoteEvent* n : notes) n->Unlink(false);
      // Sorted by address, purely for the binary search below. The order of linking comes from the
      // walk through the list.
      std::sort(notes.begin(), notes.end());
      const CGlobalList& list = t->events();
      for (ListPos p = list.GetHeadPosition(); p; p = list.NextIndex(p)) {
        CScoreNoteEvent* n = ScoreNoteAt(t, p);
        if (n && std::binary_search(notes.begin(), notes.end(), n)) n->LinkChains(t);
      }
    }
  }
  return d;
}

int CLinkedScoreNoteEvent::GetPassCount() const { return std::popcount(passMask_); }

// Pass p is bit p - 1, so the highest set bit gives the last pass: mask 0b1011 has 28 leading
// zeros and yields 4. An empty mask yields 0.
int CLinkedScoreNoteEvent::GetLastPass() const { return passMask_ ? 32 - std::countl_zero(passMask_) : 0; }

void CLinkedScoreNoteEvent::SetPassRun(int first, int last) {
  passMask_ = 0;
  // Passes 2 to 4 give 0b1110. The run is cut to 1..32, and one whose first pass lies after its
  // last leaves the mask empty.
  for (int p = std::max(1, first); p <= std::min(32, last); ++p) passMask_ |= 1u << (p - 1);
}

void CLinkedScoreNoteEvent::AddPass(int pass) {
  // The range test also keeps the shift within the 32 bits of the mask; a wider or negative shift
  // is undefined in C++.
  if (pass >= 1 && pass <= 32) passMask_ |= 1u << (pass - 1);
}

void CLinkedScoreNoteEvent::RemovePass(int pass) {
  if (pass >= 1 && pass <= 32) passMask_ &= ~(1u << (pass - 1));
}

// ---- hairpins ----

CHairpinEvent::CHairpinEvent(bool start, int voice, ListPos partnerPosition, int level)
    : CMidiEvent(start ? 4 : 5),
      level_(static_cast<uint8_t>(level)),
      flags_(start ? 1 : 0),
      partnerPos_(partnerPosition),
      voice_(static_cast<uint8_t>(voice)) {}

int32_t CHairpinEvent::GetSpanLength() const {
  if (!partner_) return INT_MAX;
  const int32_t d = partner_->GetTime() - GetTime();
  return d < 0 ? -d : d;
}

void CHairpinEvent::SetStartFlag(bool start) {
  // Flag and status must change together: IsSpanStart reads the flag, while AsHairpinEvent and
  // Matches go by the status.
  flags_ = static_cast<uint8_t>((flags_ & ~1) | (start ? 1 : 0));
  status_ = start ? 4 : 5;
}

void CHairpinEvent::SetSpanLength(int32_t length) {
  if (!partner_) return;
  partner_->RecordUndoChange(nullptr);
  // The partner moves and this end stays. Called on an end at 960 with length 480, it puts the
  // start at 480.
  partner_->SetTime(IsSpanStart() ? GetTime() + length : GetTime() - length);
  // The list stays in time order.
  if (CMidiTrack* t = partner_->GetTrack(); t && t->GetEventAt(partner_->list_position()) == partner_)
    t->ReorderEvent(partner_->list_position());
}

bool CHairpinEvent::Matches(const CMidiEvent& other) const {
  return other.status() == status_ && other.GetDynamicsVoice() == voice_;
}

void CHairpinEvent::ApplyDynamics(int bit, bool remove) {
  CMidiTrack* t = GetTrack();
  auto* other = static_cast<CHairpinEvent*>(partner_);
  // Works from either end, but needs a partner, which is taken to be a hairpin too, and a place in
  // the track's list. After one end has been removed the other has no partner, so its own removal
  // changes no velocities.
  if (!other || !t || !listPos_ || t->GetEventAt(listPos_) != this) return;
  const CHairpinEvent* start = IsSpanStart() ? this : other;
  const CHairpinEvent* end = IsSpanStart() ? other : this;
  const int32_t startTime = start->GetTime();
  int32_t endTime = end->GetTime();
  if (startTime == endTime) return;
  const CGlobalList& list = t->events();
  // The effective end: the last sounding note-on after the start and not after the end.
  for (ListPos p = end->list_position(); p && p != start->list_position(); p = list.PrevIndex(p)) {
    const CMidiEvent* e = t->GetEventAt(p);
    if (IsSoundingNoteOn(e) && e->GetTime() > startTime && e->GetTime() <= endTime) {
      endTime = e->GetTime();
      break;
    }
  }
  int32_t from = startTime;
  bool first = true;
  for (ListPos p = FirstAtSameTime(t, start->list_position()); p; p = list.NextIndex(p)) {
    CMidiEvent* e = t->GetEventAt(p);
    if (!e) break;
    const int32_t time = e->GetTime();
    if (time > endTime) break;
    if (CScoreNoteEvent* s = AsScoreNoteEvent(e)) {
      // Masking with 7 keeps the bit inside the flag byte, so bit 9 falls on bit 1.
      const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
      s->set_dynamics_flags(static_cast<uint8_t>(remove ? s->dynamics_flags() & ~mask : s->dynamics_flags() | mask));
      continue;
    }
    CNoteEvent* n = AsNoteEvent(e);
    if (!n || !IsSoundingNoteOn(n) || n->GetVoice() != voice_ || time < startTime) continue;
    // The ramp starts at the first note of the voice, which therefore gets exactly the start
    // level.
    if (first) {
      from = time;
      first = false;
    }
    const int span = endTime - from;
    // Levels 60 to 100 over notes from 480 to 960 give a note at 720 the level 60 + 40 * 240 / 480
    // = 80. A single note has span 0 and takes the start level, which also avoids dividing by
    // zero.
    const int level = remove ? kNeutralLevel
                             : span > 0 ? start->level_ + (end->level_ - start->level_) * (time - from) / span
                                        : start->level_;
    ApplyLevel(n, level, remove);
  }
}

int CHairpinEvent::RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) {
  // Needs the partner and the list place, so it runs before both are given up.
  ApplyDynamics(voice_, true);
  if (partner_ && partner_->GetPartner() == this) partner_->SetPartner(nullptr);
  partner_ = nullptr;
  return CMidiEvent::RemoveFromTrack(track, notify, sender);
}

// ---- dynamic marks ----

CDynamicMarkEvent::CDynamicMarkEvent(int startLevel, int endLevel, int32_t length)
    : CMidiEvent(6), startLevel_(static_cast<uint8_t>(startLevel)), endLevel_(static_cast<uint8_t>(endLevel)),
      length_(length) {}

bool CDynamicMarkEvent::Matches(const CMidiEvent& other) const { return other.status() == status_; }

void CDynamicMarkEvent::ApplyDynamics(int, bool remove) {
  CMidiTrack* t = GetTrack();
  if (!t || !listPos_ || t->GetEventAt(listPos_) != this || length_ <= 0) return;
  const int32_t start = GetTime();
  int32_t spanEnd = start + length_;
  const CGlobalList& list = t->events();
  const ListPos from = FirstAtSameTime(t, listPos_);
  for (ListPos p = from; p; p = list.NextIndex(p)) {
    const CMidiEvent* e = t->GetEventAt(p);
    if (!e || e->GetTime() > start + length_) break;
    // The last sounding note after the mark becomes the end of the ramp. With none, the full
    // length stands.
    if (IsSoundingNoteOn(e) && e->GetTime() > start) spanEnd = e->GetTime();
  }
  for (ListPos p = from; p; p = list.NextIndex(p)) {
    CMidiEvent* e = t->GetEventAt(p);
    if (!e || e->GetTime() > spanEnd) break;
    if (CScoreNoteEvent* s = AsScoreNoteEvent(e)) {
      // A mark sets the low four flag bits together, where a hairpin sets a single one.
      s->set_dynamics_flags(static_cast<uint8_t>(remove ? s->dynamics_flags() & 0xF0 : s->dynamics_flags() | 0x0F));
      continue;
    }
    if (!IsSoundingNoteOn(e)) continue;
    const int32_t span = spanEnd - start;
    // Unlike a hairpin, the ramp counts from the mark's own time and covers all voices. Levels 40
    // to 100 from 0 to a last note at 800 give a note at 400 the level 40 + 60 * 400 / 800 = 70.
    const int level = remove ? kNeutralLevel
                             : span > 0 ? startLevel_ + (endLevel_ - startLevel_) * (e->GetTime() - start) / span
                                        : startLevel_;
    ApplyLevel(e, level, remove);
  }
}

int CDynamicMarkEvent::RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) {
  ApplyDynamics(0, true);
  return CMidiEvent::RemoveFromTrack(track, notify, sender);
}

// ---- kind tests ----

CScoreNoteEvent* AsScoreNoteEvent(CMidiBase* o) {
  auto* e = dynamic_cast<CMidiEvent*>(o);
  // The cast rests on the status alone, so status 1 must belong to score notes and classes derived
  // from them. The linked kind gets it through its base constructor. A null object gives null.
  return e && e->status() == 1 ? static_cast<CScoreNoteEvent*>(e) : nullptr;
}

CHairpinEvent* AsHairpinEvent(CMidiBase* o) {
  auto* e = dynamic_cast<CMidiEvent*>(o);
  return e && (e->status() == 4 || e->status() == 5) ? static_cast<CHairpinEvent*>(e) : nullptr;
}

CDynamicMarkEvent* AsDynamicMarkEvent(CMidiBase* o) {
  auto* e = dynamic_cast<CMidiEvent*>(o);
  return e && e->status() == 6 ? static_cast<CDynamicMarkEvent*>(e) : nullptr;
}

// ---- chain lookups ----

int32_t CountScoreNotesWithKey(const CMidiTrack* track, ListPos position) {
  if (position == 0) return 0;
  if (position == kListEnd) return -1;
  const CScoreNoteEvent* n = track ? ScoreNoteAt(track, position) : nullptr;
  if (!n) return 0;
  const uint32_t key = n->Key3();
  int32_t ordinal = 1;
  for (const CScoreNoteEvent* p = n->prev_score_note(); p && p->Key3() == key; p = p->prev_score_note()) ++ordinal;
  // Returns the key with the note's ordinal in the low byte, not a bare count: the third note in a
  // row with key 0x01020300 gives 0x01020303. FindScoreNote turns it back into a position, with -1
  // standing for kListEnd in both.
  return static_cast<int32_t>(key + static_cast<uint32_t>(ordinal));
}

ListPos FindScoreNote(const CMidiTrack* track, int32_t keyWithOrdinal) {
  if (keyWithOrdinal == -1) return kListEnd;
  const int ordinal = keyWithOrdinal & 0xFF;
  if (!track || ordinal == 0) return 0;
  const uint32_t key = static_cast<uint32_t>(keyWithOrdinal) & 0xFFFFFF00u;
  bool pageOnly = false;
  int seen = 0;
  for (const CScoreNoteEvent* n = ScoreNoteWalkStart(track, key, &pageOnly); n; n = n->next_score_note()) {
    if (pageOnly && n->GetScoreKeyByte2() != static_cast<uint8_t>(key >> 16)) break;
    if (n->Key3() == key && ++seen == ordinal) return n->list_position();
  }
  return 0;
}

CScoreNoteEvent* ScoreNoteWalkStart(const CMidiTrack* track, uint32_t key, bool* pageOnly) {
  const CMidiTrack::ScoreNoteChains& chains = track->score_notes;
  const uint8_t page = static_cast<uint8_t>(key >> 16);
  // The page's notes are one run: no note of the key stands before its first or after its last.
  *pageOnly = chains.pagesInRuns && page < chains.pages.size();
  // A page without notes has a null entry, so the walk ends at once.
  return *pageOnly ? chains.pages[page] : chains.first;
}

ListPos FindScoreNoteInsertPos(const CMidiTrack* track, int32_t keyWithOrdinal) {
  if (!track) return 0;
  const uint32_t key = static_cast<uint32_t>(keyWithOrdinal) & 0xFFFFFF00u;
  const int ordinal = keyWithOrdinal & 0xFF;
  int run = 0;
  uint32_t runKey = 0;
  for (const CScoreNoteEvent* n = track->score_notes.first; n; n = n->next_score_note()) {
    run = (run && n->Key3() == runKey) ? run + 1 : 1;
    runKey = n->Key3();
    // Relies on keys rising along the chain. With keys A, A, B, asking for A with ordinal 2 gives
    // the second A, and ordinal 3 gives B, the first note past the run. A result of 0 means no
    // note stands at or after the wanted place.
    if (runKey > key || (runKey == key && run >= ordinal)) return n->list_position();
  }
  return 0;
}

int CountScoreNotesOfSystem(const CMidiTrack* track, int32_t key) {
  if (!track || key == -1) return 0;
  const uint8_t page = static_cast<uint8_t>(key >> 16), system = static_cast<uint8_t>(key >> 8);
  int count = 0;
  for (const CScoreNoteEvent* n = track->score_notes.first; n; n = n->next_score_note())
    count += n->GetScoreKeyByte2() == page && n->GetScoreKeyByte3() == system;
  return count;
}

ListPos FindScoreNoteAtTime(const CMidiTrack* track, int32_t time) {
  ListPos found = 0;
  if (!track) return 0;
  // Stops at the first later note, which relies on the chain being in time order. Of several notes
  // at the same time the last is found.
  for (const CScoreNoteEvent* n = track->score_notes.first; n && n->GetTime() <= time; n = n->next_score_note())
    found = n->list_position();
  return found;
}

int FindScoreNoteRun(CMidiTrack* track, int32_t key, int32_t* time, bool remove, ListPos* previous,
                     ListPos* next) {
  ListPos before = 0, after = 0;
  CScoreNoteEvent* first = nullptr;
  CScoreNoteEvent* last = nullptr;
  int count = 0;
  const uint32_t wanted = static_cast<uint32_t>(key) & 0xFFFFFF00u;
  for (CScoreNoteEvent* n = track ? track->score_notes.first : nullptr; n; n = n->next_score_note()) {
    const uint32_t k = n->Key3();
    // Counts on rising keys: the last smaller key is the note before the run, and the first larger
    // one ends the search.
    if (k < wanted) {
      before = n->list_position();
    } else if (k == wanted) {
      if (!first) first = n;
      last = n;
      ++count;
    } else {
      after = n->list_position();
      break;
    }
  }
  if (previous) *previous = before;
  if (next) *next = after;
  if (time) {
    // The time is that of the event right after the run's last note, or after the note before the
    // gap when the run is empty, or else after the following note. If nothing follows in the list,
    // the song length is used, or 0 without a current document.
    const ListPos anchor = last ? last->list_position() : before ? before : after;
    *time = 0;
    if (anchor) {
      const CMidiEvent* e = track->GetEventAt(track->events().NextIndex(anchor));
      MidiDocumentCore* doc = CurrentMidDoc();
      *time = e ? e->GetTime() : doc ? doc->songLength : 0;
    }
  }
  if (remove && first) {
    // Clears what lies between the two ends, inner score notes included, but leaves both ends to
    // be removed below. Events after the last note stay and are hung on the note before it as it
    // goes.
    if (first != last) RemoveEventsAfterScoreNote(track, first->list_position(), last->list_position(), -1);
    // Inner notes of the run went with the events; a lone note is both ends.
    const bool single = first == last;
    last->RemoveFromTrack(track, false, nullptr);
    if (!single) first->RemoveFromTrack(track, false, nullptr);
  }
  return count;
}

void RemoveEventsAfterScoreNote(CMidiTrack* track, ListPos start, ListPos stop, int voice) {
  if (!track) return;
  CGlobalList& list = track->events();
  const ListPos from = start == 0 || start == kListEnd ? list.GetHeadPosition() : start;
  // The walk is fixed first: removing a note takes its partner too, and note-offs may move.
  std::vector<ListPos> walk;
  for (ListPos p = from; p; p = list.NextIndex(p)) {
    const CMidiEvent* e = track->GetEventAt(p);
    if (!e || e->IsEndOfTrack()) break;
    // The start note does not end the walk. With a stop given, other score notes are passed and
    // the walk ends at that one.
    if (p != from && e->IsScoreNote() && (stop == 0 || stop == p)) break;
    walk.push_back(p);
  }
  const CScoreNoteEvent* current = nullptr;
  // For a single voice nothing is asked for until a score note of that voice has been met.
  bool asked = voice == -1;
  for (ListPos p : walk) {
    CMidiEvent* e = track->GetEventAt(p);
    if (!e) continue;  // went with its partner
    if (CScoreNoteEvent* s = AsScoreNoteEvent(e)) {
      current = s;
      if (voice != -1) asked = s->GetScoreKeyByte4() == voice;
      // The start note itself stays in the track, even when its voice is asked for.
      if (p != from && asked) {
        // Its plain events now hang on the score note before it.
        current = s->prev_score_note();
        s->RemoveFromTrack(track, false, nullptr);
      }
      continue;
    }
    // Such a note-off ends a note that hangs on another score note, so removing it here would
    // leave that note without its end.
    if (e->IsNote() && e->IsNoteOff() && e->prev_event() != current) {
      track->ReorderEvent(p);
      continue;
    }
    // Events ahead of the first score note have no current note and stay, apart from time
    // signatures.
    if ((current && asked) || e->IsMetaType(kMetaTimeSignature)) e->RemoveFromTrack(track, false, nullptr);
  }
}
