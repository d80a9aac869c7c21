/*
 * Finds or makes a store's session in a table under a mutex, and tracks per thread which session
 * is rendering. A render reached with only a header joins the thread's active session before the
 * table is consulted.
 */
#include "playback/playback_session.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "score/model/score_store.h"
#include "settings/settings_records.h"

namespace {

// The sessions of the stores: a process-wide table, as the stores are. It lives as long as the
// program (a store may end in another static's destructor).
struct SessionTable {
  std::mutex lock;
  std::unordered_map<const ScoreStore*, std::unique_ptr<PlaybackSession>> sessions;
};
SessionTable& Sessions() {
  static auto* table = new SessionTable;
  return *table;
}

// The session rendering on this thread; set only while a rendering runs.
thread_local PlaybackSession* t_active = nullptr;

}  // namespace

MeasureTablePool::Lease::Lease(MeasureTablePool& pool) : pool_(pool) {
  // Tables below inUse_ are taken, so leases must end in reverse order. With two tables both in
  // use, a third is added at index 2 and stays for reuse, its contents not reset here.
  if (pool.inUse_ == static_cast<int>(pool.tables_.size()))
    pool.tables_.emplace_back(new (std::nothrow) MeasurePlaybackTable());
  table_ = pool.tables_[static_cast<size_t>(pool.inUse_)].get();
  // Dropping the null entry keeps later leases from finding it; inUse_ stays unraised, matching
  // the destructor's check.
  if (!table_) {
    pool.tables_.pop_back();
    return;
  }
  ++pool.inUse_;
}

MeasureTablePool::Lease::~Lease() {
  if (table_) --pool_.inUse_;
}

PlaybackSession& PlaybackSessionOf(ScoreStore* store) {
  SessionTable& table = Sessions();
  std::lock_guard<std::mutex> hold(table.lock);
  std::unique_ptr<PlaybackSession>& session = table.sessions[store];
  if (!session) session = std::make_unique<PlaybackSession>(store);
  return *session;
}

void DestroyPlaybackSession(ScoreStore* store) {
  // Declared before the guard, so the session is destroyed after the mutex is released.
  std::unique_ptr<PlaybackSession> gone;
  SessionTable& table = Sessions();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.sessions.find(store);
  // Erasing this thread's active session would leave t_active dangling.
  if (it == table.sessions.end() || it->second.get() == t_active) return;
  gone = std::move(it->second);
  table.sessions.erase(it);
}

PlaybackSession& ProgramPlaybackSession(ScoreStore* store) {
  PlaybackSession& session = PlaybackSessionOf(store);
  // A running render keeps the options it began with.
  if (!session.Rendering()) session.options = PlaybackOptionsOf(theScoreDocumentSettings);
  return session;
}

PlaybackSession& ProgramPlaybackSession(const ScoreHeader* header) {
  return t_active ? *t_active : ProgramPlaybackSession(HeaderStore(header));
}

ActivePlaybackSession::ActivePlaybackSession(PlaybackSession& session) : previous_(t_active) { t_active = &session; }
ActivePlaybackSession::~ActivePlaybackSession() { t_active = previous_; }
