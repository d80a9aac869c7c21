// Command routing: every command id (a QAction's, a menu item's, an accelerator's) is offered to a
// chain of targets, view → document → template → child frame → main frame → application; the
// first target with a handler runs it. Update handlers decide a command's enabled, checked and text
// state the same way; a command that no target handles and no update handler answers is disabled.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The state of one command's user-interface items, filled by update handlers.
class CmdUI {
 public:
  explicit CmdUI(unsigned id) : id_(id) {}
  unsigned Id() const { return id_; }

  void Enable(bool on = true) { enabled_ = on; }
  // 0 clear, 1 checked, 2 indeterminate.
  void SetCheck(int state = 1) { check_ = state; }
  void SetRadio(bool on = true) { check_ = on ? 1 : 0; radio_ = true; }
  void SetText(const QString& text) { text_ = text; }

  bool Enabled() const { return enabled_; }
  int Check() const { return check_; }
  bool Radio() const { return radio_; }
  const std::optional<QString>& Text() const { return text_; }

 private:
  unsigned id_;
  bool enabled_ = true;
  int check_ = 0;
  bool radio_ = false;
  std::optional<QString> text_;
};

class CommandTarget {
 public:
  enum class Pass { Execute, Update, Query };

  CommandTarget() = default;
  virtual ~CommandTarget() = default;
  CommandTarget(const CommandTarget&) = delete;
  CommandTarget& operator=(const CommandTarget&) = delete;

  // Offers the command to this target and the targets it passes commands on to. Execute runs the
  // first handler; Update runs the first update handler into `ui`; Query only asks whether a
  // handler exists. True when a target took it.
  virtual bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui);

 protected:
  // Handlers of this target, looked up in the order they were added; adding one for an id or range
  // that is already there replaces it in place (a derived class overrides its base's handler).
  void OnCommand(unsigned id, std::function<void()> handler);
  void OnCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
  void OnUpdateCommand(unsigned id, std::function<void(CmdUI&)> handler);
  void OnUpdateCommandRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler);

  // This target's own tables only.
  bool HandleOwn(unsigned id, Pass pass, CmdUI* ui);

 private:
  struct Entry {
    unsigned first, last;
    std::function<void(unsigned)> command;
    std::function<void(CmdUI&)> update;
  };
  static void Put(std::vector<Entry>& table, Entry entry);
  std::vector<Entry> commands_;
  std::vector<Entry> updates_;
};

// Runs the command through the chain that starts at `first`; false when nothing handled it.
bool DispatchCommand(CommandTarget& first, unsigned id);
// The command's state: the first update handler of the chain, else enabled exactly when some
// target handles the command.
CmdUI UpdateCommand(CommandTarget& first, unsigned id);
