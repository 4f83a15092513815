// Transition builders as the painters call them, once per paint: one frame
// of a 640 x 480 page transition half way through a second, by family.
#include <benchmark/benchmark.h>

#include "platform/gdi/Gdi.h"
#include "player/transitions/PieceList.h"
#include "player/transitions/TransitionTable.h"

namespace {

constexpr RECT kPage{0, 0, 640, 480};
constexpr int kDuration = 1000;

void CountPiece(int, int, int, int) {}

void BM_TransitionFrame(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  InitTransitionOrders();
  const TransitionROW& row = TransitionRowOf(id);
  int t = 0;
  for (auto _ : state) {
    // Small steps, as on the 20 ms tick, so kept regions grow as in play.
    t = (t + 20) % kDuration;
    switch (row.kind & 0xFF) {
      case TRK_REGION:
        if (HRGN region = row.region(t, kDuration, kPage, 2)) DeleteObject(region);
        break;
      case TRK_PIECES: row.pieces(t, kDuration, kPage, 2, &CountPiece); break;
      case TRK_PIECE_LIST: FreePieceList(row.pieceList(t, kDuration, kPage, 2)); break;
      default: break;
    }
  }
  FreeTransitionOrders();
}

}  // namespace

// Wipe, sweep, spiral, star, glass wiping, random cells, spiralling blocks,
// blocks with sweeps, cards.
BENCHMARK(BM_TransitionFrame)->Arg(2)->Arg(24)->Arg(26)->Arg(45)->Arg(62)->Arg(34)->Arg(58)->Arg(59)->Arg(64);
