// Snapshot files of a score's staff streams: every stream of a header in tree order (parts, pages,
// systems, staves), each whole, behind a small header that is checked before anything is read back.
// Files are named "OVU", the instance's name, '-', hexadecimal digits and ".TMP", in the instance's
// private folder (platform/instance_files.h).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class CScore;
struct ScoreHeader;

// The text styles of the score object working on the header (when one does) go with the streams.
// Writes the streams through a save file (a scratch file, not synced to disk); false when a stream cannot be reached or the file fails.
bool WriteScoreSnapshot(ScoreHeader* header, const QString& path);
// The same snapshot, gathered once, into each file; false when any of them fails.
bool WriteScoreSnapshots(ScoreHeader* header, std::initializer_list<QString> paths);
// Reads a snapshot into a header of the same shape. The whole file is checked first (magic, stave
// count, block sizes, checksum); on any mismatch nothing is changed and false is returned. A stream
// smaller than its snapshot is resized before it is written.
// The styles the file holds go to the score object working on the header, if any.
bool ReadScoreSnapshot(ScoreHeader* header, const QString& path);
// The same, the styles going to `owner` (none when null).
bool ReadScoreSnapshot(ScoreHeader* header, const QString& path, CScore* owner);
// The same checks as ReadScoreSnapshot without writing anything.
bool CheckScoreSnapshot(const ScoreHeader* header, const QString& path);
// A new unique, empty file of mode 0600 of the current instance.
QString NewScoreSnapshotPath();
// Writes bytes over a stream block, resizing it first when the sizes differ; rows of the header
// standing on the stream leave it and enter it again.
bool WriteStreamBytes(ScoreHeader* header, uint32_t stream, const uint8_t* bytes, size_t size);
