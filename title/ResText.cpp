/*
 * Reads interface texts from string resources, either singly into a ring of eight static buffers
 * or as a heap list built from consecutive ids. A LoadResText answer is borrowed and is
 * overwritten by the eighth call after it; a list belongs to the caller and goes back through
 * FreeStringList.
 */
#include "title/ResText.h"

#include <cstdlib>
#include <cstring>

#include "platform/lexica/Resources.h"

namespace {

char g_buffers[8][256];
int g_next = 0;

// Copies the string resource into out (size bytes, always terminated);
// false when the resource is missing.
bool ReadStringResource(UINT id, char* out, int size) {
  out[0] = 0;
  return LoadStringA(AfxGetResourceHandle(), id, out, size) > 0;
}

}  // namespace

void ResetResText() {
  g_next = 0;
  std::memset(g_buffers, 0, sizeof g_buffers);
}

const char* LoadResText(UINT id) {
  char* buffer = g_buffers[g_next];
  g_next = (g_next + 1) % 8;
  ReadStringResource(id, buffer, static_cast<int>(sizeof g_buffers[0]));
  return buffer;
}

char** LoadResStringList(UINT id) {
  // Room for five characters and the terminator.
  char countText[6];
  if (!ReadStringResource(id, countText, static_cast<int>(sizeof countText))) return nullptr;
  int n = std::atoi(countText);
  if (n < 0) n = 0;
  if (n > 4096) n = 4096;
  // The extra zeroed slot ends the list. If an item is missing or memory runs out, the loop stops
  // and the slot still zero there ends it early.
  auto** list = static_cast<char**>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(char*)));
  if (!list) return nullptr;
  for (int i = 0; i < n; ++i) {
    char item[256];
    if (!ReadStringResource(id + 1 + static_cast<UINT>(i), item, static_cast<int>(sizeof item))) break;
    list[i] = static_cast<char*>(std::malloc(std::strlen(item) + 1));
    if (!list[i]) break;
    std::strcpy(list[i], item);
  }
  return list;
}

void FreeStringList(char** list) {
  if (!list) return;
  for (char** p = list; *p; ++p) std::free(*p);
  std::free(list);
}

int FindInStringList(char** list, const char* text) {
  if (!list || !text) return -1;
  for (int i = 0; list[i]; ++i)
    if (std::strcmp(list[i], text) == 0) return i;
  return -1;
}

int CountStringList(char** list) {
  int n = 0;
  if (list)
    while (list[n]) ++n;
  return n;
}
