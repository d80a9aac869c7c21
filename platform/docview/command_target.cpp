/*
 * Keeps two tables of id ranges, one for commands and one for state updates, and searches them
 * front to back. The free functions start a routing pass at a given target; the base OnCmdMsg
 * consults only its own tables, and overrides can pass the command on.
 */
#include "platform/docview/command_target.h"

#include <utility>

void CommandTarget::Put(std::vector<Entry>& table, Entry entry) {
  for (Entry& e : table) {
    // Only an identical range is replaced. Overlapping ones coexist and the earlier wins: with 10
    // to 20 added before a lone 12, id 12 goes to the range.
    if (e.first == entry.first && e.last == entry.last) {
      e = std::move(entry);
      return;
    }
  }
  table.push_back(std::move(entry));
}

void CommandTarget::OnCommand(unsigned id, std::function<void()> handler) {
  Put(commands_, {id, id, [h = std::move(handler)](unsigned) { h(); }, {}});
}

void CommandTarget::OnCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler) {
  Put(commands_, {first, last, std::move(handler), {}});
}

void CommandTarget::OnUpdateCommand(unsigned id, std::function<void(CmdUI&)> handler) {
  Put(updates_, {id, id, {}, std::move(handler)});
}

void CommandTarget::OnUpdateCommandRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler) {
  Put(updates_, {first, last, {}, std::move(handler)});
}

bool CommandTarget::HandleOwn(unsigned id, Pass pass, CmdUI* ui) {
  if (id == 0) return false;
  // Query searches the command table too, but reports a match without running it.
  const std::vector<Entry>& table = pass == Pass::Update ? updates_ : commands_;
  for (const Entry& e : table) {
    if (id < e.first || id > e.last) continue;
    if (pass == Pass::Execute) {
      // The handler may replace the table; keep a copy while it runs.
      const auto command = e.command;
      command(id);
    } else if (pass == Pass::Update && ui) {
      e.update(*ui);
    }
    return true;
  }
  return false;
}

bool CommandTarget::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) { return HandleOwn(id, pass, ui); }

bool DispatchCommand(CommandTarget& first, unsigned id) { return first.OnCmdMsg(id, CommandTarget::Pass::Execute, nullptr); }

CmdUI UpdateCommand(CommandTarget& first, unsigned id) {
  CmdUI ui(id);
  // An update handler that answers without calling Enable leaves the command enabled, the default
  // of CmdUI.
  if (!first.OnCmdMsg(id, CommandTarget::Pass::Update, &ui))
    ui.Enable(first.OnCmdMsg(id, CommandTarget::Pass::Query, nullptr));
  return ui;
}
