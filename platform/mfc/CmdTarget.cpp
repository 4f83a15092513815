#include "platform/mfc/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MessageTable CCmdTarget::kMessages{nullptr, nullptr, 0};

const MessageRow* CCmdTarget::FindRow(UINT message, UINT id) const {
  for (const MessageTable* t = GetMessageTable(); t; t = t->base) {
    for (std::size_t i = 0; i < t->count; ++i) {
      const MessageRow& r = t->rows[i];
      if (r.message != message) continue;
      if (message == WM_COMMAND && (id < r.firstId || id > r.lastId)) continue;
      return &r;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  // Only plain commands (menu, accelerator, button clicks) are routed.
  if (code != 0) return FALSE;
  const MessageRow* row = FindRow(WM_COMMAND, id);
  if (!row) return FALSE;
  row->handler(this, id, 0);
  return TRUE;
}
