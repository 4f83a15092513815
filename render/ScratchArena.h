// The process-wide scratch arena: temporary blocks taken and given back in
// stack order, a fallback for requests the arena cannot meet, the shared 32 KB
// work block, and the last error of the module and font loaders.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t kScratchArenaSize = 0x20000;   // taken at start-up
constexpr std::uint32_t kScratchBlockSize = 0x8000;    // fallback and shared block size
constexpr std::uint32_t kGlyphCacheMarker = 0xff0ff0ffu;

// Loader error codes kept in the arena record.
constexpr std::int32_t kLoaderErrorOpen = -1;
constexpr std::int32_t kLoaderErrorFormat = -2;
constexpr std::int32_t kLoaderErrorMemory = -3;

struct ScratchARENA {
  std::uint8_t* nextFree = nullptr;
  std::uint32_t bytesLeft = 0;
  std::int32_t lastErrorCode = 0;
  const char* lastErrorMessage = nullptr;  // points into lastErrorText, or null
  char lastErrorText[320] = {};
};

ScratchARENA& TheScratchArena();

// A scratch request. bytesWanted is replaced by the bytes given.
struct GradFillINFO {
  std::uint32_t bytesWanted = 0;
  void* block = nullptr;
  void* header = nullptr;

  // Never fails: when the arena cannot meet the request the caller gets what is
  // left (when that is at least 32 KB) or a fallback block of 32 KB, and
  // bytesWanted says which. The fallback blocks are the arena's own, apart
  // from the shared work block, so a fallback never overwrites the outline,
  // glyph record or other data kept in the shared block.
  void* TakeScratch();
};

// Gives back a block and everything taken after it.
void ReleaseScratch(void* block);

// Counts the blocks handed out by TakeScratch. Whoever keeps data in the free
// area between calls (the one-glyph cache) compares it with the value it saw
// when it stored the data: a different count means another user had the space.
std::uint32_t ScratchGeneration();

// Allocates the arena (once; later calls with the arena in place answer 1).
int InitScratchArena(std::uint32_t size);

// True when p is one of the fallback blocks.
bool IsScratchFallback(const void* p);

// The shared 32 KB work block (outline buffer of the drawing objects at its
// front, glyph records, crossing lists, region results, loader fix-ups). Its
// users never keep data in it across a call into one another.
std::uint8_t* SharedScratchBlock();

// The head of the free area.
std::uint8_t* ScratchNextFree();

// Hand-advanced use of the free area: the signed room left after the
// 4-byte guard (bytes left - 4, negative when the arena is nearly full).
std::int64_t ScratchRoomSigned();
// Advances next free by n bytes when that much is left and answers the old
// head; answers null (nothing changed) otherwise, and the caller falls back to
// the heap. RetreatScratch puts next free back to the head AdvanceScratch gave.
void* AdvanceScratch(std::uint32_t n);
void RetreatScratch(void* head);

// Loader error record: the last failure of the module and font loaders
// (code -1 open, -2 format, -3 memory, and its message), kept in the arena
// record until the next failure. Messages longer than the record's text are
// cut.
void SetLoaderError(int code, const char* message);
inline void RecordLoaderError(int code, const char* message) { SetLoaderError(code, message); }
// Sets the message alone, leaving the code as it was (the bitmap-font loader
// reports its failures so).
void SetLoaderErrorText(const char* message);
int GetLoaderErrorCode();
// The message of the last failure, or null when there is none.
const char* GetLoaderErrorText();
void ClearLoaderError();
inline void ResetLoaderError() { ClearLoaderError(); }

// Test entry: gives the whole arena back (keeps the allocation), drops every
// fallback block in use and clears the loader error. With size 0 the arena is
// released as if start-up had not taken it.
void ResetScratchArena(std::uint32_t size = kScratchArenaSize);
