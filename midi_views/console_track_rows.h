// The playback console's track pane: one row of 15 controls per track voice of the current MIDI
// document (every channel map entry the track uses), sorted by track and voice. A row shows and
// changes the voice's name, colour, channel, port, lock, instrument, mute, solo, volume, pan and
// transposition, and writes each change into the channel states, the song, the linked score and
// the engine at once. Column c of row r has the id 21200 + 15 x r + c.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CConsoleTrackPane;
class MidiDocBase;
class QAbstractButton;
class QLabel;
class QLineEdit;

class CConsoleTrackRow {
 public:
  enum Column {
    kNumber,
    kColor,
    kNameCopy,
    kName,
    kChannel,
    kPort,
    kLock,
    kInstrument,
    kMute,
    kSolo,
    kVolume,
    kVolumeText,
    kPan,
    kPanText,
    kTranspose,
    kColumnCount
  };

  CConsoleTrackRow(CConsoleTrackPane& pane, int track, int voice);
  ~CConsoleTrackRow();
  CConsoleTrackRow(const CConsoleTrackRow&) = delete;
  CConsoleTrackRow& operator=(const CConsoleTrackRow&) = delete;

  // Builds the controls at the row's place; with take from song the program, volume and pan not set
  // by hand come from the song at tick 0.
  void Create(int top, int firstId, bool takeFromSong);
  void SetFirstId(int firstId);
  void MoveTo(int top);
  // Re-reads the shown values of the columns from the document.
  void Refresh(int first, int last);
  // The instrument list of the row's key: drum names for a drum set, else program names.
  void FillInstruments();

  int track() const { return track_; }
  int voice() const { return voice_; }
  uint16_t key() const { return key_; }
  void set_key(uint16_t key) { key_ = key; }
  int firstId() const { return firstId_; }
  uint32_t sortKey() const { return uint32_t(track_) << 16 | uint32_t(voice_); }
  QWidget* control(int column) const { return controls_[static_cast<size_t>(column)]; }

  int volume = 100;
  int pan = 64;

 private:
  CConsoleTrackPane& pane_;
  int track_;
  int voice_;
  uint16_t key_ = 0;
  int firstId_ = 0;
  std::array<QWidget*, kColumnCount> controls_{};
};

class CConsoleTrackPane : public QWidget {
 public:
  static constexpr int kFirstId = 21200;
  static constexpr int kRowHeight = 25;  // the template's 20 and a quarter

  explicit CConsoleTrackPane(QWidget* console);
  ~CConsoleTrackPane() override;

  MidiDocBase* doc() const;
  // A row for every track and voice in use, in track order.
  void Build();
  // Inserts the row at its sorted place unless present; later rows move down and their ids up by 15.
  bool AddRow(int track, int voice);
  void RemoveRow(int track, int voice);
  // Voice 255: every row of the track.
  void RemoveTrackRows(int track, int voice);
  // Volume, pan, transposition and instrument of every row applied again (after Play).
  void ReapplyRows();
  // While a take records, the target's transposition cannot change.
  void EnableRecordRows(bool on);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  CConsoleTrackRow* RowAt(int index) const;
  CConsoleTrackRow* FindRow(int track, int voice) const;
  int ContentHeight() const { return RowCount() * kRowHeight; }

  // Row commands, by control id; scroll codes for the volume and pan bars.
  void OnRowCommand(int id, int code, int position);
  void OnColorClicked(CConsoleTrackRow& row);
  void OnNameEdited(CConsoleTrackRow& row, const QString& text);
  void OnChannelOrPort(CConsoleTrackRow& row, int channel, int port, bool portChanged);
  void OnLockToggled(CConsoleTrackRow& row, bool locked);
  void OnInstrumentChosen(CConsoleTrackRow& row, int program);
  void OnMuteToggled(CConsoleTrackRow& row, bool muted);
  void OnSoloToggled(CConsoleTrackRow& row, bool solo);
  // `commit` false: the console's re-apply, which writes nothing into the song.
  void OnVolumeScroll(CConsoleTrackRow& row, int code, int position, bool commit = true);
  void OnPanScroll(CConsoleTrackRow& row, int code, int position, bool commit = true);
  void OnTransposeChosen(CConsoleTrackRow& row, int value);

  // Rows whose key matches (4095: all) refresh the columns.
  void RefreshByChannel(uint16_t key, int first, int last);
  // The rows of the track (127 all) and voice (255 all): code 9 or 10 refill the instruments, 13
  // takes the channel map's key, 26 the track name.
  void UpdateRows(int code, int track, int voice);
  // The track voice's rows take the key of the channel map and refresh.
  void SyncRowChannel(int track, int voice, int first, int last);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class CConsoleTrackRow;
  void Relayout();
  // Volume or pan (by column) from a scroll code, into the channel state, the song and the engine.
  void ApplyLevel(CConsoleTrackRow& row, int column, int code, int position, bool commit);
  void ResizeToRows();
  // Writes the row's mute and solo state of every row to the score.
  void WriteStatesToScore(bool mute);
  void SetVoiceState(CConsoleTrackRow& row, int column);
  CConsoleTrackRow* RowOfId(int id, int* column) const;

  std::vector<std::unique_ptr<CConsoleTrackRow>> rows_;
  QPoint dragFrom_;
  bool dragging_ = false;
};

// Process-wide row updates, through the open console.
void UpdateConsoleTrackRows(int code, int value, int extra, int track, int voice);
void UpdateConsoleRowsByChannel(uint16_t key, int first, int last);
void SyncConsoleRowChannel(int track, int voice, int first, int last);
