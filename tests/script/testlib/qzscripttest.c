/* Functions for the outside-library call tests. */
#include <stdint.h>
#include <string.h>

int32_t AddInts(int32_t a, int32_t b) { return a + b; }
double MulDoubles(double a, double b) { return a * b; }
float HalfFloat(float f) { return f / 2.0f; }
/* Wraps within a byte: 255 gives 0. */
uint8_t NextByte(uint8_t b) { return (uint8_t)(b + 1); }
int16_t NegShort(int16_t s) { return (int16_t)-s; }
int32_t ByteIntSum(uint8_t b, int32_t i) { return b + i; }
/* Null gives -1, which keeps it apart from an empty text of length 0. */
int32_t StrLength(const char* s) { return s ? (int32_t)strlen(s) : -1; }
const char* Greeting(void) { return "hello"; }
const char* NullText(void) { return 0; }
const char* LongText(void) { return "abcdefgh"; }

void Upcase(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 32);
}

/* The buffer must have at least n + 1 bytes. */
void CutAt(char* s, int32_t n) { s[n] = 0; }

int32_t TwiceAll(int32_t* i, double* d, float* f, uint8_t* b, int16_t* s) {
  *i *= 2;
  *d *= 2;
  *f *= 2;
  *b = (uint8_t)(*b * 2);
  *s = (int16_t)(*s * 2);
  return 1;
}

/* The mixed member sizes force padding: with the usual 64-bit alignment y starts at 8, name at 17
   and label at 24. */
struct Point {
  int32_t x;
  double y;
  uint8_t tag;
  char name[5];
  const char* label;
};

int32_t MovePoint(struct Point* p, int32_t dx) {
  p->x += dx;
  p->y *= 2;
  p->tag++;
  /* Fills all five bytes, leaving no terminating zero. */
  memcpy(p->name, "MOVED", 5);
  /* Points into the library's constant data, so the caller must not free it. */
  p->label = "changed";
  return 1;
}

int32_t PointLabelLength(struct Point* p) { return p->label ? (int32_t)strlen(p->label) : -1; }

struct Small {
  int32_t a;
  int32_t b;
  double c;
};

double SumSmall(struct Small s) { return s.a + s.b + s.c; }

/* Only the "A" spelling exists, as for the text functions of a platform library. */
int32_t CountCharsA(const char* s) { return (int32_t)strlen(s); }

/* Sums before negating: 1, 2, 3 returns 6 and leaves -1, -2, -3. */
int32_t SumInts(int32_t* a, int32_t n) {
  int32_t t = 0;
  for (int32_t i = 0; i < n; ++i) t += a[i];
  for (int32_t i = 0; i < n; ++i) a[i] = -a[i];
  return t;
}

int32_t FirstX(struct Point* p) { return p->x; }
