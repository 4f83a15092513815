// The keyword table of the formula language: 234 keywords that stand for one
// character and 112 commands. The table is sorted by name once at start and
// searched by binary search.
#include <algorithm>
#include <cstring>

#include "text/formula/Formula.h"

namespace {

// Turns the words written after a backslash in a formula into 32-bit tokens: a character word
// gives the character's code, a command word gives a packed number. One array holds both kinds and
// is ordered by name in place, once, under a flag that records the sorting. A static object
// triggers that work while the program starts, and the accessor asks for it again, so a caller
// gets an ordered array whichever of the two runs first. The binary search in MatchKeyword depends
// on this order and on the byte comparison that produced it.
constexpr DWORD Ch(DWORD code) { return code; }
// A command word has three parts: the command in the low 16 bits, the subkind in bits 16 to 23 and
// the class from bit 24 up. Cmd(FT_RIGHT, 1, 2) is FT_RIGHT plus 0x00010000 plus 0x02000000. The
// parts are joined without masks, so a subkind has to stay within 0 to 255 or it runs into the
// class; the largest here, 137, gives 0x00890000. Commands must have numbers below 32, because
// MeasureFormula takes a code of 32 or more for a character.
constexpr DWORD Cmd(int command, int subkind = 0, int cls = 0) {
  // The casts come before the shifts, so the class is shifted as an unsigned value and cannot
  // reach a sign bit. The defaults give plain commands subkind 0 and class 0, the class that
  // NextFormulaToken is asked for at the start of a term.
  return static_cast<DWORD>(command) | static_cast<DWORD>(subkind) << 16 | static_cast<DWORD>(cls) << 24;
}

// Entries stand here by subject; the sort puts them in search order. Adding or removing one means
// changing kFormulaKeywordCount as well: if the count is too high, zero-filled entries with null
// names fall into the sorted range and strcmp reads through them. Names are kept without the
// leading backslash and are case-sensitive, so Alpha and alpha are two entries. Several names may
// share a token, as epsilon and varepsilon do, but a name should stand once, since the search
// returns whichever equal entry it meets.
TechKeyINFO g_Keys[kFormulaKeywordCount + 1] = {
    // Greek
    {Ch(0x0391), "Alpha"}, {Ch(0x0392), "Beta"}, {Ch(0x0393), "Gamma"}, {Ch(0x0394), "Delta"},
    {Ch(0x0395), "Epsilon"}, {Ch(0x0396), "Zeta"}, {Ch(0x0397), "Eta"}, {Ch(0x0398), "Theta"},
    {Ch(0x0399), "Iota"}, {Ch(0x039A), "Kappa"}, {Ch(0x039B), "Lamda"}, {Ch(0x039C), "Mu"},
    {Ch(0x039D), "Nu"}, {Ch(0x039E), "Xi"}, {Ch(0x039F), "Omicron"}, {Ch(0x03A0), "Pi"},
    {Ch(0x03A1), "Rho"}, {Ch(0x03A3), "Sigma"}, {Ch(0x03A4), "Tau"}, {Ch(0x03A5), "Upsilon"},
    {Ch(0x03A6), "Phi"}, {Ch(0x03A7), "Chi"}, {Ch(0x03A8), "Psi"}, {Ch(0x03A9), "Omega"},
    {Ch(0x03B1), "alpha"}, {Ch(0x03B2), "beta"}, {Ch(0x03B3), "gamma"}, {Ch(0x03B4), "delta"},
    {Ch(0x03B5), "epsilon"}, {Ch(0x03B5), "varepsilon"}, {Ch(0x03B6), "zeta"}, {Ch(0x03B7), "eta"},
    {Ch(0x03B8), "theta"}, {Ch(0x03B9), "iota"}, {Ch(0x03BA), "kappa"}, {Ch(0x03BB), "lamda"},
    {Ch(0x03BC), "mu"}, {Ch(0x03BD), "nu"}, {Ch(0x03BE), "xi"}, {Ch(0x03BF), "omicron"},
    {Ch(0x03C0), "pi"}, {Ch(0x03C1), "rho"}, {Ch(0x03C2), "varsigma"}, {Ch(0x03C3), "sigma"},
    {Ch(0x03C4), "tau"}, {Ch(0x03C5), "upsilon"}, {Ch(0x03C6), "phi"}, {Ch(0x03C7), "chi"},
    {Ch(0x03C8), "psi"}, {Ch(0x03C9), "omega"}, {Ch(0x03D0), "varbeta"}, {Ch(0x03D1), "vartheta"},
    {Ch(0x03D5), "varphi"}, {Ch(0x03D6), "varpi"}, {Ch(0x03F1), "varrho"},
    // Letter-like and miscellaneous
    {Ch(0x2135), "aleph"}, {Ch(0x0127), "hbar"}, {Ch(0x2032), "prime"}, {Ch(0x2205), "emptyset"},
    {Ch(0x2200), "forall"}, {Ch(0x2203), "exists"}, {Ch(0x0131), "imath"}, {Ch(0x006A), "jmath"},
    {Ch(0x2113), "ell"}, {Ch(0x2118), "wp"}, {Ch(0x211C), "Re"}, {Ch(0x2111), "Im"},
    {Ch(0x2202), "partial"}, {Ch(0x221E), "infty"}, {Ch(0x2207), "nabla"}, {Ch(0x221A), "surd"},
    {Ch(0x22A4), "top"}, {Ch(0x22A5), "bot"}, {Ch(0x2225), "|"}, {Ch(0x2220), "angle"},
    {Ch(0x2221), "mangle"}, {Ch(0x25B3), "triangle"}, {Ch(0x005C), "backslash"}, {Ch(0x00AC), "neg"},
    {Ch(0x266D), "flat"}, {Ch(0x266E), "natural"}, {Ch(0x266F), "sharp"}, {Ch(0x2663), "clubsuit"},
    {Ch(0x2662), "diamondsuit"}, {Ch(0x2661), "heartsuit"}, {Ch(0x2660), "spadesuit"},
    // Binary operators
    {Ch(0x00B1), "pm"}, {Ch(0x2213), "mp"}, {Ch(0x2216), "setminus"}, {Ch(0x22C5), "cdot"},
    {Ch(0x00D7), "times"}, {Ch(0x2217), "ast"}, {Ch(0x22C6), "star"}, {Ch(0x22C4), "diamond"},
    {Ch(0x2218), "circ"}, {Ch(0x2219), "bullet"}, {Ch(0x2229), "cap"}, {Ch(0x222A), "cup"},
    {Ch(0x228E), "uplus"}, {Ch(0x2293), "sqcap"}, {Ch(0x2294), "sqcup"}, {Ch(0x25C3), "triangleleft"},
    {Ch(0x25B9), "triangleright"}, {Ch(0x2240), "wr"}, {Ch(0x25EF), "bigcirc"}, {Ch(0x25B3), "bigtriangleup"},
    {Ch(0x2228), "vee"}, {Ch(0x2227), "wedge"}, {Ch(0x2295), "oplus"}, {Ch(0x2296), "ominus"},
    {Ch(0x2297), "otimes"}, {Ch(0x2298), "oslash"}, {Ch(0x2299), "odot"}, {Ch(0x0086), "dagger"},
    {Ch(0x0087), "ddagger"}, {Ch(0x2210), "amalg"}, {Ch(0x00F7), "div"}, {Ch(0x25BD), "bigtriangledown"},
    // Relations
    {Ch(0x2264), "leq"}, {Ch(0x2265), "geq"}, {Ch(0x2261), "equiv"}, {Ch(0x227A), "prec"},
    {Ch(0x227B), "succ"}, {Ch(0x223C), "sim"}, {Ch(0x227C), "preceq"}, {Ch(0x227D), "succeq"},
    {Ch(0x2243), "simeq"}, {Ch(0x226A), "ll"}, {Ch(0x226B), "gg"}, {Ch(0x224D), "asymp"},
    {Ch(0x2282), "subset"}, {Ch(0x2283), "supset"}, {Ch(0x2248), "approx"}, {Ch(0x2286), "subseteq"},
    {Ch(0x2287), "supseteq"}, {Ch(0x2245), "cong"}, {Ch(0x2291), "sqsubseteq"}, {Ch(0x2292), "sqsupseteq"},
    {Ch(0x22C8), "bowtie"}, {Ch(0x2208), "in"}, {Ch(0x220B), "ni"}, {Ch(0x221D), "propto"},
    {Ch(0x22A2), "vdash"}, {Ch(0x22A3), "dashv"}, {Ch(0x22A8), "models"}, {Ch(0x2323), "smile"},
    {Ch(0x2322), "frown"}, {Ch(0x2223), "mid"}, {Ch(0x2225), "parallel"}, {Ch(0x2250), "doteq"},
    {Ch(0x22A5), "perp"},
    // Negated relations (the keyword holds the second backslash)
    {Ch(0x226E), "not<"}, {Ch(0x226F), "not>"}, {Ch(0x2260), "not="}, {Ch(0x2270), "not\\leq"},
    {Ch(0x2271), "not\\geq"}, {Ch(0x2263), "not\\equiv"}, {Ch(0x2280), "not\\prec"}, {Ch(0x2281), "not\\succ"},
    {Ch(0x2241), "not\\sim"}, {Ch(0x22E0), "not\\preceq"}, {Ch(0x22E1), "not\\succeq"},
    {Ch(0x2244), "not\\simeq"}, {Ch(0x2284), "not\\subset"}, {Ch(0x2285), "not\\supset"},
    {Ch(0x2249), "not\\approx"}, {Ch(0x2288), "not\\subseteq"}, {Ch(0x2289), "not\\supseteq"},
    {Ch(0x2247), "not\\cong"}, {Ch(0x22E2), "not\\sqsubseteq"}, {Ch(0x22E3), "not\\sqsupseteq"},
    {Ch(0x226D), "not\\asymp"},
    // Arrows
    {Ch(0x2190), "leftarrow"}, {Ch(0x21D0), "Leftarrow"}, {Ch(0x2191), "uparrow"}, {Ch(0x21D1), "Uparrow"},
    {Ch(0x2192), "rightarrow"}, {Ch(0x21D2), "Rightarrow"}, {Ch(0x2193), "downarrow"},
    {Ch(0x21D3), "Downarrow"}, {Ch(0x2194), "leftrightarrow"}, {Ch(0x21D4), "Leftrightarrow"},
    {Ch(0x2195), "updownarrow"}, {Ch(0x21D5), "Updownarrow"}, {Ch(0x2196), "nwarrow"},
    {Ch(0x2197), "nearrow"}, {Ch(0x2198), "searrow"}, {Ch(0x2199), "swarrow"}, {Ch(0x21A6), "mapsto"},
    {Ch(0x21A9), "hookleftarrow"}, {Ch(0x21AA), "hookrightarrow"}, {Ch(0x21BC), "leftharpoonup"},
    {Ch(0x21BD), "leftharpoondown"}, {Ch(0x21C0), "rightharpoonup"}, {Ch(0x21C1), "rightharpoondown"},
    {Ch(0x21CC), "rightleftharpoons"}, {Ch(0x21C3), "downharpoon"}, {Ch(0x21BF), "upharpoon"},
    {Ch(0x21F0), "updownharpoon"},
    // Delimiters
    {Ch(0x21F1), "vert"}, {Ch(0x23F4), "lbrack"}, {Ch(0x230A), "lfloor"}, {Ch(0x2308), "lceil"},
    {Ch(0x23F6), "lbrace"}, {Ch(0x2329), "langle"}, {Ch(0x23F5), "rbrack"}, {Ch(0x230B), "rfloor"},
    {Ch(0x2309), "rceil"}, {Ch(0x23F7), "rbrace"}, {Ch(0x232A), "rangle"},
    // Escapes of the special characters
    {Ch(0x0020), " "}, {Ch(0x005C), "\\"}, {Ch(0x005F), "_"}, {Ch(0x005E), "^"}, {Ch(0x0028), "("},
    {Ch(0x0029), ")"}, {Ch(0x005B), "["}, {Ch(0x005D), "]"}, {Ch(0x23F6), "{"}, {Ch(0x23F7), "}"},
    {Ch(0x007B), "f{"}, {Ch(0x007D), "f}"}, {Ch(0x007C), "f|"}, {Ch(0x0026), "&"}, {Ch(0x002D), "-"},
    // Dots and text marks
    {Ch(0x22F2), "ldots"}, {Ch(0x22EE), "vdots"}, {Ch(0x22EF), "cdots"}, {Ch(0x22F0), "udots"},
    {Ch(0x22F1), "ddots"}, {Ch(0x00A7), "S"}, {Ch(0x00B6), "P"}, {Ch(0x0086), "dag"}, {Ch(0x0087), "ddag"},

    // ---- commands
    {Cmd(FT_OVER, 0, 4), "over"},
    {Cmd(FT_FRAC), "frac"},
    {Cmd(FT_BIGOP, 0), "sum"}, {Cmd(FT_BIGOP, 1), "prod"}, {Cmd(FT_BIGOP, 2), "coprod"},
    {Cmd(FT_BIGOP, 3), "bigcap"}, {Cmd(FT_BIGOP, 4), "bigcup"}, {Cmd(FT_BIGOP, 5), "bigsqcup"},
    {Cmd(FT_BIGOP, 6), "bigvee"}, {Cmd(FT_BIGOP, 7), "bigwedge"}, {Cmd(FT_BIGOP, 8), "bigodot"},
    {Cmd(FT_BIGOP, 9), "bigotimes"}, {Cmd(FT_BIGOP, 10), "bigoplus"}, {Cmd(FT_BIGOP, 11), "biguplus"},
    {Cmd(FT_INTEGRAL, 0), "int"}, {Cmd(FT_INTEGRAL, 1), "iint"}, {Cmd(FT_INTEGRAL, 2), "iiint"},
    {Cmd(FT_INTEGRAL, 3), "oint"}, {Cmd(FT_INTEGRAL, 4), "oiint"}, {Cmd(FT_INTEGRAL, 5), "oiiint"},
    {Cmd(FT_INTEGRAL, 6), "cint"}, {Cmd(FT_INTEGRAL, 7), "ccint"}, {Cmd(FT_INTEGRAL, 8), "accint"},
    {Cmd(FT_INTEGRAL, 9), "mint"},
    {Cmd(FT_INTEGRAL, 128), "tint"}, {Cmd(FT_INTEGRAL, 129), "tiint"}, {Cmd(FT_INTEGRAL, 130), "tiiint"},
    {Cmd(FT_INTEGRAL, 131), "toint"}, {Cmd(FT_INTEGRAL, 132), "toiint"}, {Cmd(FT_INTEGRAL, 133), "toiiint"},
    {Cmd(FT_INTEGRAL, 134), "tcint"}, {Cmd(FT_INTEGRAL, 135), "tccint"}, {Cmd(FT_INTEGRAL, 136), "taccint"},
    {Cmd(FT_INTEGRAL, 137), "tmint"},
    {Cmd(FT_ROOT, 0), "sqrt"}, {Cmd(FT_ROOT, 2), "root"},
    {Cmd(FT_MATRIX, 0), "matrix"}, {Cmd(FT_MATRIX, 1), "cases"}, {Cmd(FT_MATRIX, 1), "case"},
    {Cmd(FT_MATRIX, 2), "matrixj"},
    {Cmd(FT_FUNCTION, 0), "min"}, {Cmd(FT_FUNCTION, 0), "max"}, {Cmd(FT_FUNCTION, 0), "liminf"},
    {Cmd(FT_FUNCTION, 0), "limsup"}, {Cmd(FT_FUNCTION, 0), "lim"}, {Cmd(FT_FUNCTION, 0), "inf"},
    {Cmd(FT_FUNCTION, 0), "sup"},
    {Cmd(FT_FUNCTION, 1), "arccos"}, {Cmd(FT_FUNCTION, 1), "arcsin"}, {Cmd(FT_FUNCTION, 1), "arctan"},
    {Cmd(FT_FUNCTION, 1), "arg"}, {Cmd(FT_FUNCTION, 1), "cosh"}, {Cmd(FT_FUNCTION, 1), "cos"},
    {Cmd(FT_FUNCTION, 1), "coth"}, {Cmd(FT_FUNCTION, 1), "cot"}, {Cmd(FT_FUNCTION, 1), "csc"},
    {Cmd(FT_FUNCTION, 1), "deg"}, {Cmd(FT_FUNCTION, 1), "det"}, {Cmd(FT_FUNCTION, 1), "dim"},
    {Cmd(FT_FUNCTION, 1), "exp"}, {Cmd(FT_FUNCTION, 1), "gcd"}, {Cmd(FT_FUNCTION, 1), "hom"},
    {Cmd(FT_FUNCTION, 1), "ker"}, {Cmd(FT_FUNCTION, 1), "lg"}, {Cmd(FT_FUNCTION, 1), "ln"},
    {Cmd(FT_FUNCTION, 1), "log"}, {Cmd(FT_FUNCTION, 1), "Pr"}, {Cmd(FT_FUNCTION, 1), "sec"},
    {Cmd(FT_FUNCTION, 1), "sinh"}, {Cmd(FT_FUNCTION, 1), "sin"}, {Cmd(FT_FUNCTION, 1), "tanh"},
    {Cmd(FT_FUNCTION, 1), "tan"},
    {Cmd(FT_LEFT, 0), "left"}, {Cmd(FT_LEFT, 1), "leftp"},
    {Cmd(FT_RIGHT, 0, 2), "right"}, {Cmd(FT_RIGHT, 1, 2), "rightp"},
    {Cmd(FT_DECORATION, 0), "upper"}, {Cmd(FT_DECORATION, 1), "uppere"}, {Cmd(FT_DECORATION, 2), "overbrace"},
    {Cmd(FT_DECORATION, 4), "overline"}, {Cmd(FT_DECORATION, 5), "overdot"}, {Cmd(FT_DECORATION, 6), "overddot"},
    {Cmd(FT_DECORATION, 128), "below"}, {Cmd(FT_DECORATION, 129), "belowe"},
    {Cmd(FT_DECORATION, 131), "underbrace"}, {Cmd(FT_DECORATION, 132), "underline"},
    {Cmd(FT_DECORATION, 133), "underdot"}, {Cmd(FT_DECORATION, 134), "underddot"},
    {Cmd(FT_NOTE, 1, 1), "note"}, {Cmd(FT_NOTE, 0, 1), "halfnote"},
    {Cmd(FT_ROWBREAK, 0), "cr"}, {Cmd(FT_ROWBREAK, 1), "scr"},
    {Cmd(FT_NONE), "sizeign"},
    {Cmd(FT_VALIGN, 0), "talign"}, {Cmd(FT_VALIGN, 1), "malign"}, {Cmd(FT_VALIGN, 2), "balign"},
    {Cmd(FT_VALIGN, 3), "align"},
    {Cmd(FT_FONT, 0), "hbox"}, {Cmd(FT_FONT, 1), "cal"}, {Cmd(FT_FONT, 2), "rm"}, {Cmd(FT_FONT, 3), "$"},
    {Cmd(FT_FONT, 4), "cfont"}, {Cmd(FT_FONT, 5), "efont"},
    {Cmd(FT_SPACE, 0), "!"}, {Cmd(FT_SPACE, 1), ","}, {Cmd(FT_SPACE, 2), ">"}, {Cmd(FT_SPACE, 3), ";"},
    {Cmd(FT_SCALE), "scale"},
    {Cmd(FT_DIVISION), "division"},
    {Cmd(FT_PHANTOM), "phantom"},
    {Cmd(FT_SEPARATOR), "of"},
    {Cmd(FT_STACKED, 1), "stackrel"},
    {0, nullptr},
};

// Starts as a constant, before constructors of static objects run, so a call from another file's
// constructor already finds a valid false.
bool g_Sorted = false;

}  // namespace

// May be called repeatedly: the first call sorts and later ones return at the flag. Entries move
// during the sort, so a pointer into the table has to be taken afterwards.
void SortFormulaKeywords() {
  if (g_Sorted) return;
  // The range stops before the null-named last entry, which strcmp could not read. strcmp orders
  // by unsigned byte values, as CompareKey does, and the two must agree or the search takes the
  // wrong half. Capitals therefore come before small letters, and a name comes before its own
  // extensions: in, inf, infty, int.
  std::stable_sort(g_Keys, g_Keys + kFormulaKeywordCount,
                   [](const TechKeyINFO& a, const TechKeyINFO& b) { return std::strcmp(a.Name, b.Name) < 0; });
  // Set after the sort, so that a true flag means the order is complete.
  g_Sorted = true;
}

// Hands out the ordered array: kFormulaKeywordCount entries, then one with a null name.
// MatchKeyword returns pointers to its entries, which works because they no longer move once
// sorted.
const TechKeyINFO* FormulaKeywords() {
  // Covers a caller that runs during start-up before g_Sorter is built, as the order of static
  // construction between source files is not fixed. Later it costs one test of the flag.
  SortFormulaKeywords();
  return g_Keys;
}

namespace {
// Sorted at program start.
struct SORTER {
  // Normally does the work before main, so the first formula does not pay for it.
  SORTER() { SortFormulaKeywords(); }
} g_Sorter;
}  // namespace
