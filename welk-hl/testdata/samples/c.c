/* A ring buffer of log lines.
   Block comments span lines. */
#include <stdio.h>
#include "ring.h"
#define RING_SIZE 0x100u
#  if defined(DEBUG) && DEBUG > 1
#endif

// Line comment with "quotes" and 'apostrophes'.
typedef struct ring {
    char lines[RING_SIZE][80];
    size_t head, tail;
    _Atomic unsigned long long total;
} ring_t;

static const double scale = 1.5e-3, half = .5f, hexf = 0x1.8p3;
static const long octal = 0755, binary = 0b1010, big = 18446744073709551615ULL;
static const wchar_t* wide = L"wide \x41";
static const char* utf8 = u8"\u00e9t\u00e9", esc = "tab\there\n\"quoted\" \101";
static const char c = '\'', nul = '\0';

int ring_push(ring_t* r, const char* line)
{
    if (r == NULL || line == nullptr)
        return -1;
    snprintf(r->lines[r->head % RING_SIZE], sizeof r->lines[0], "%s", line);
    r->head++; /* inline */ r->total += 1;
    return r->head - r->tail >= RING_SIZE ? EOF : 0;
}
