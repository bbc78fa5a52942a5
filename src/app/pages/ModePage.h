// The mechanics the four mode pages share: the mode guard, the free-entry
// checks and the result lines. Each page is this mechanism with its table.
#pragma once

#include <string>

#include "app/pages/ModeCommands.h"
#include "dialog/Dialog.h"
#include "res/Template.h"

struct PageTable;  // app/pages/PageTable.h
struct ActionRow;
struct FreeEntry;

class CModePage {
 public:
  explicit CModePage(const PageTable& table);
  virtual ~CModePage() = default;
  CModePage(const CModePage&) = delete;
  CModePage& operator=(const CModePage&) = delete;

  // Where the page's commands go; set before the page is reachable.
  void SetCommands(ModeCommands& commands) { m_commands = &commands; }
  // Creates the page's controls and runs its initialisation.
  void OnInitDialog();
  zv::Dialog& Window() { return m_wnd; }
  const PageTable& Table() const { return m_table; }

  bool m_bModeActive = false;
  std::string m_strChannel;       // "CH1" or "CH2"; pages without channel choice always use "CH1"
  std::string m_strProtectState;  // "ON" or "OFF"

 protected:
  const PageTable& m_table;
  zv::Dialog m_wnd;
  ModeCommands* m_commands = nullptr;

 private:
  void OnAction(const ActionRow& row);
  // The two typed texts, or false after logging the line of the first one
  // out of range.
  bool ReadEntry(const FreeEntry& entry, std::string& first, std::string& second);
};
