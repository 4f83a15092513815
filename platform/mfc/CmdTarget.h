// CCmdTarget: an object that answers messages and commands through its
// class's message table.
#pragma once

#include <cstddef>

#include "platform/afx/Object.h"
#include "platform/mfc/MessageMap.h"

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Answers a command id by the rows of the tables; TRUE when one did.
  virtual BOOL OnCmdMsg(UINT id, int code);
  virtual const MessageTable* GetMessageTable() const { return &kMessages; }

  static const MessageTable kMessages;

  // How many times the rows of tables were searched (a message of a
  // class is searched once, commands each time).
  static std::size_t RowSearches();

 protected:
  // The first row of the table chain that answers message (and, for
  // WM_COMMAND, the id); null when none does.
  const MessageRow* FindRow(UINT message, UINT id) const;
};
