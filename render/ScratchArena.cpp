/*
 * Hands out temporary memory from one heap block by moving a free pointer forward, and takes it
 * back by moving the pointer down again, so giving back one block also gives back those taken
 * after it. Requests the arena cannot serve go to a pool of separately allocated blocks that
 * follows the same stack order. The arena record, which also holds the last loader error, is
 * process-wide state used here without locking.
 */
#include "render/ScratchArena.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

ScratchARENA g_arena;
std::uint8_t* g_arenaBase = nullptr;
std::uint32_t g_arenaSize = 0;
std::uint32_t g_generation = 0;

alignas(16) std::uint8_t g_sharedBlock[kScratchBlockSize];

// Fallback blocks are used in stack order like the arena: a second fallback
// taken while the first is held gets a block of its own.
struct FallbackPool {
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  // Blocks below depth are held; those from depth up stay allocated for reuse. Growing the vector
  // moves only the owning pointers, so addresses already handed out stay valid.
  std::size_t depth = 0;
};
FallbackPool& Pool() {
  static FallbackPool pool;
  return pool;
}

int FallbackIndex(const void* p) {
  FallbackPool& pool = Pool();
  for (std::size_t i = 0; i < pool.blocks.size(); ++i)
    if (pool.blocks[i].get() == p) return static_cast<int>(i);
  return -1;
}

void* TakeFallback() {
  FallbackPool& pool = Pool();
  if (pool.depth == pool.blocks.size()) {
    std::unique_ptr<std::uint8_t[]> b(new (std::nothrow) std::uint8_t[kScratchBlockSize]);
    if (!b) return nullptr;
    pool.blocks.push_back(std::move(b));
  }
  return pool.blocks[pool.depth++].get();
}

}  // namespace

ScratchARENA& TheScratchArena() { return g_arena; }

void SetLoaderError(int code, const char* message) {
  g_arena.lastErrorCode = code;
  SetLoaderErrorText(message);
}

// Keeps at most 319 characters plus the terminator. A null message is stored as empty text, so
// GetLoaderErrorText then answers an empty string, not null.
void SetLoaderErrorText(const char* message) {
  std::size_t n = message ? std::strlen(message) : 0;
  if (n >= sizeof g_arena.lastErrorText) n = sizeof g_arena.lastErrorText - 1;
  if (n) std::memcpy(g_arena.lastErrorText, message, n);
  g_arena.lastErrorText[n] = 0;
  g_arena.lastErrorMessage = g_arena.lastErrorText;
}

int GetLoaderErrorCode() { return g_arena.lastErrorCode; }

const char* GetLoaderErrorText() { return g_arena.lastErrorMessage; }

void ClearLoaderError() {
  g_arena.lastErrorCode = 0;
  g_arena.lastErrorText[0] = 0;
  g_arena.lastErrorMessage = nullptr;
}

std::uint8_t* SharedScratchBlock() { return g_sharedBlock; }

int InitScratchArena(std::uint32_t size) {
  if (g_arenaBase != nullptr && g_arenaSize >= size) {
    g_arena.nextFree = g_arenaBase;
    g_arena.bytesLeft = size;
    return 1;
  }
  auto* block = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
  if (block == nullptr) {
    g_arena.bytesLeft = 0;
    return 0;
  }
  // The old block goes only once the new one exists. Pointers into it die here, so nothing may
  // still be held when the arena grows.
  std::free(g_arenaBase);
  g_arenaBase = block;
  g_arenaSize = size;
  g_arena.nextFree = block;
  g_arena.bytesLeft = size;
  return 1;
}

std::uint32_t ScratchGeneration() { return g_generation; }

void* GradFillINFO::TakeScratch() {
  ++g_generation;
  if (bytesWanted > g_arena.bytesLeft) {
    // With 0xA000 bytes left, a request for 0xC000 is cut to 0xA000; with 0x4000 left, one for
    // 0x5000 gets a fallback block and bytesWanted becomes 0x8000. If the heap refuses that block,
    // the answer is null and bytesWanted 0.
    if (g_arena.bytesLeft < kScratchBlockSize) {
      void* fb = TakeFallback();
      bytesWanted = fb ? kScratchBlockSize : 0;
      block = fb;
      return fb;
    }
    bytesWanted = g_arena.bytesLeft;
  }
  std::uint8_t* b = g_arena.nextFree;
  g_arena.nextFree += bytesWanted;
  g_arena.bytesLeft -= bytesWanted;
  if (g_arena.bytesLeft != 0) *g_arena.nextFree = 0;
  block = b;
  return b;
}

void ReleaseScratch(void* block) {
  if (block == nullptr) return;
  int fi = FallbackIndex(block);
  if (fi >= 0) {
    FallbackPool& pool = Pool();
    // With blocks 0 to 2 held, releasing 1 sets depth to 1 and so drops 2 as well; a later release
    // of 2 changes nothing.
    if (static_cast<std::size_t>(fi) < pool.depth) pool.depth = static_cast<std::size_t>(fi);
    return;
  }
  auto* b = static_cast<std::uint8_t*>(block);
  if (g_arenaBase == nullptr || b < g_arenaBase || b > g_arena.nextFree) return;
  g_arena.bytesLeft += static_cast<std::uint32_t>(g_arena.nextFree - b);
  g_arena.nextFree = b;
  if (g_arena.bytesLeft != 0) *b = 0;
}

std::uint8_t* ScratchNextFree() { return g_arena.nextFree; }

bool IsScratchFallback(const void* p) { return FallbackIndex(p) >= 0; }

// Widened before subtracting, so 3 bytes left give -1 instead of wrapping round.
std::int64_t ScratchRoomSigned() { return static_cast<std::int64_t>(g_arena.bytesLeft) - 4; }

void* AdvanceScratch(std::uint32_t n) {
  if (g_arena.nextFree == nullptr || n > g_arena.bytesLeft) return nullptr;
  void* head = g_arena.nextFree;
  g_arena.nextFree += n;
  g_arena.bytesLeft -= n;
  return head;
}

void RetreatScratch(void* head) {
  auto* h = static_cast<std::uint8_t*>(head);
  if (h == nullptr || g_arenaBase == nullptr || h < g_arenaBase || h > g_arena.nextFree) return;
  g_arena.bytesLeft += static_cast<std::uint32_t>(g_arena.nextFree - h);
  g_arena.nextFree = h;
}

void ResetScratchArena(std::uint32_t size) {
  Pool().depth = 0;
  ClearLoaderError();
  if (size == 0) {
    std::free(g_arenaBase);
    g_arenaBase = nullptr;
    g_arenaSize = 0;
    g_arena.nextFree = nullptr;
    g_arena.bytesLeft = 0;
    return;
  }
  InitScratchArena(size);
}
