// The last few results kept for their repeats (the scan converter's bands,
// the window device's output): where a new one goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The item a new result takes: a new one while fewer than `most` are kept,
// else the least recently used (the lowest lastUse), to be emptied by the
// caller.
template <typename ITEM>
ITEM& SlotForNewItem(std::vector<ITEM>& items, std::size_t most) {
  if (items.size() < most) return items.emplace_back();
  return *std::min_element(items.begin(), items.end(),
                           [](const ITEM& a, const ITEM& b) { return a.lastUse < b.lastUse; });
}
