// Numeric built-ins and the random-number generator.
#include <cmath>
#include <cstdint>

#include "script/ScriptValueOps.h"
#include "script/builtins/BuiltinHandlers.h"
#include "script/builtins/RunState.h"

namespace {

// Linear congruential generator: state = state * 22695477 + 1 (mod 2^64);
// a draw is bits 32-62 of the new state modulo 32767.
struct RandomSTATE {
  std::uint64_t state = 0;
  // The latest draw, which Rnd(0) repeats.
  float last = 0.0f;
  int seeded = 0;
};
RandomSTATE g_random;

void Seed(std::uint32_t s) { g_random.state = s; }

// Advances the state, then draws, so results run from 0 to 32766/32767 and never reach 1. A seed
// of 1000 gives the state 22695477001, whose upper half is 5, and so 5/32767.
double Fraction() {
  g_random.state = g_random.state * 22695477u + 1u;
  std::uint32_t bits = static_cast<std::uint32_t>(g_random.state >> 32) & 0x7FFFFFFFu;
  return static_cast<double>(bits % 32767u) / 32767.0;
}

// The seed of a number: the low 32 bits of x * 4294967295 * 0.0000001,
// truncated toward zero.
std::uint32_t SeedOf(double x) { return static_cast<std::uint32_t>(TruncWrap(x * 4294967295.0 * 0.0000001)); }

double Arg(void** args) { return ArgDouble(args, 0); }

}  // namespace

void ResetScriptRandom() { g_random = RandomSTATE{}; }

#define UNUSED_ARGS \
  (void)runner;     \
  (void)status

QZ_BUILTIN(Abs) {
  UNUSED_ARGS;
  double x = Arg(args);
  // Adding 0.0 turns a negative zero into a plain zero.
  return NewDoubleValue(x >= 0 ? x + 0.0 : -x);
}
QZ_BUILTIN(Atn) { UNUSED_ARGS; return NewDoubleValue(std::atan(Arg(args))); }
QZ_BUILTIN(Cos) { UNUSED_ARGS; return NewDoubleValue(std::cos(Arg(args))); }
QZ_BUILTIN(Exp) { UNUSED_ARGS; return NewDoubleValue(std::exp(Arg(args))); }
// Cuts toward zero, so -2.5 gives -2, where Int gives -3.
QZ_BUILTIN(Fix) { UNUSED_ARGS; return NewIntValue(TruncClamp(Arg(args))); }
QZ_BUILTIN(Int) {
  UNUSED_ARGS;
  double x = Arg(args);
  // Whole numbers must leave here, or -2 would become -3 below. A fraction such as -2.5 goes on as
  // -3.5 and is cut to -3.
  if (x > 0 || x == std::trunc(x)) return NewIntValue(TruncClamp(x));
  return NewIntValue(TruncClamp(x - 1));
}
QZ_BUILTIN(Log) { UNUSED_ARGS; return NewDoubleValue(std::log(Arg(args))); }
QZ_BUILTIN(Sgn) {
  UNUSED_ARGS;
  double x = Arg(args);
  return NewIntValue(x > 0 ? 1 : x < 0 ? -1 : 0);
}
QZ_BUILTIN(Sin) { UNUSED_ARGS; return NewDoubleValue(std::sin(Arg(args))); }
QZ_BUILTIN(Sqr) { UNUSED_ARGS; return NewDoubleValue(std::sqrt(Arg(args))); }
QZ_BUILTIN(Tan) { UNUSED_ARGS; return NewDoubleValue(std::tan(Arg(args))); }

QZ_BUILTIN(Randomize) {
  UNUSED_ARGS;
  double x = Arg(args);
  g_random.seeded = 1;
  // The sign is dropped, so 1 and -1 both seed with 429.
  Seed(SeedOf(std::fabs(x)));
  g_random.last = static_cast<float>(Fraction());
  return NewDoubleValue(x);
}

QZ_BUILTIN(Rnd) {
  UNUSED_ARGS;
  double x = Arg(args);
  if (!g_random.seeded) {
    ScriptLocalTIME now = ScriptNow();
    // Without a Randomize the first call seeds from the seconds since midnight: 13:05:09 gives
    // 47109. It also makes a draw, so that a first Rnd(0) has something to repeat.
    Seed(static_cast<std::uint32_t>((now.hour * 60 + now.minute) * 60 + now.second));
    g_random.last = static_cast<float>(Fraction());
    g_random.seeded = 1;
  }
  double r;
  if (x > 0) {
    r = Fraction();
  } else if (x == 0) {
    r = g_random.last;
  } else {
    // Seeding anew each time makes the same negative argument give the same number, and later
    // draws continue from there.
    Seed(SeedOf(-x));
    r = Fraction();
  }
  g_random.last = static_cast<float>(r);
  return NewDoubleValue(r);
}

// r OR g << 8 OR b << 16, nothing clamped.
QZ_BUILTIN(RGB) {
  UNUSED_ARGS;
  std::uint32_t r = static_cast<std::uint32_t>(ArgInt(args, 0));
  std::uint32_t g = static_cast<std::uint32_t>(ArgInt(args, 1));
  std::uint32_t b = static_cast<std::uint32_t>(ArgInt(args, 2));
  // A part above 255 spills into its neighbour: a red of 256 equals a green of 1.
  return NewIntValue(static_cast<std::int32_t>(r | (g << 8) | (b << 16)));
}
