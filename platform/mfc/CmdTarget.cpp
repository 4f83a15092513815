#include "platform/mfc/CmdTarget.h"

#include <functional>
#include <new>
#include <unordered_map>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MessageTable CCmdTarget::kMessages{nullptr, nullptr, 0};

namespace {

// The answers of earlier searches, by table and message: every window gets
// a message (the idle message, timers) many times a second, and the tables
// never change while the program runs, so each class and message is searched
// once. A null row (no row answers) is an answer too.
struct RowKEY {
  const MessageTable* table;
  UINT message;
  bool operator==(const RowKEY&) const = default;
};
struct RowKeyHASH {
  std::size_t operator()(const RowKEY& k) const {
    return std::hash<const void*>()(k.table) ^ (static_cast<std::size_t>(k.message) * 0x9E3779B97F4A7C15ull);
  }
};
using RowANSWERS = std::unordered_map<RowKEY, const MessageRow*, RowKeyHASH>;
// Windows live on the program's one thread. The answers are kept to the very
// end: windows destroyed by the objects of static life still find rows.
RowANSWERS& Answers() {
  static RowANSWERS* answers = new RowANSWERS();
  return *answers;
}
std::size_t g_rowSearches = 0;

const MessageRow* SearchRows(const MessageTable* table, UINT message, UINT id) {
  ++g_rowSearches;
  for (const MessageTable* t = table; t; t = t->base) {
    for (std::size_t i = 0; i < t->count; ++i) {
      const MessageRow& r = t->rows[i];
      if (r.message != message) continue;
      if (message == WM_COMMAND && (id < r.firstId || id > r.lastId)) continue;
      return &r;
    }
  }
  return nullptr;
}

}  // namespace

const MessageRow* CCmdTarget::FindRow(UINT message, UINT id) const {
  const MessageTable* table = GetMessageTable();
  // Commands answer by id ranges: searched each time.
  if (message == WM_COMMAND) return SearchRows(table, message, id);
  const RowKEY key{table, message};
  RowANSWERS& answers = Answers();
  if (auto it = answers.find(key); it != answers.end()) return it->second;
  const MessageRow* row = SearchRows(table, message, id);
  // The answer is only kept to save the next search: a message that comes
  // while the title holds all the memory is still answered, searched again
  // until the answer can be kept.
  try {
    answers.emplace(key, row);
  } catch (const std::bad_alloc&) {
  }
  return row;
}

std::size_t CCmdTarget::RowSearches() { return g_rowSearches; }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  // Only plain commands (menu, accelerator, button clicks) are routed.
  if (code != 0) return FALSE;
  const MessageRow* row = FindRow(WM_COMMAND, id);
  if (!row) return FALSE;
  row->handler(this, id, 0);
  return TRUE;
}
