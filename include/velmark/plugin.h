/*
 * Velmark matcher plugins: bring your own multi-pattern matcher.
 *
 * A plugin is a shared library that exports one function,
 *
 *     const struct velmark_plugin* velmark_plugin_descriptor(void);
 *
 * returning a descriptor that lives as long as the library is loaded. Velmark
 * loads it with `velmark-cli --plugin PATH` (or VELMARK_PLUGINS=PATH:PATH...),
 * adds it as an algorithm after the built-in ones under its own name, and
 * runs it exactly as it runs those: the same keyword set, the same data in
 * the same chunks, the same clock around each scan call, and every report
 * checked against the exact occurrences through what the descriptor says it
 * reports. Nothing but C crosses this boundary.
 *
 * The smallest plugin (one memcmp per keyword and position):
 *
 *     #include <string.h>
 *     #include <velmark/plugin.h>
 *     struct set { const unsigned char* const* keys; const uint32_t* lens; uint32_t n; };
 *     static int init(const unsigned char* const* keys, const uint32_t* lens, uint32_t n, void** state,
 *                     uint64_t* memory, char* error, size_t error_size) {
 *         static struct set s;  s.keys = keys; s.lens = lens; s.n = n;   (keys stay valid until free)
 *         *state = &s; *memory = 0; (void)error; (void)error_size; return 0;
 *     }
 *     static int scan(void* state, const unsigned char* t, size_t len, velmark_match_fn f, void* user) {
 *         const struct set* s = state;
 *         for (size_t p = 0; p < len; ++p) for (uint32_t k = 0; k < s->n; ++k)
 *             if (s->lens[k] <= len - p && memcmp(t + p, s->keys[k], s->lens[k]) == 0 && f(user, k, p) < 0) return 0;
 *         return 0;
 *     }
 *     static void release(void* state) { (void)state; }
 *     static const struct velmark_plugin plugin = {VELMARK_PLUGIN_API_VERSION, sizeof plugin, "Naive",
 *         "one memcmp per keyword and position", VELMARK_REPORTS_START, VELMARK_EVERY_OCCURRENCE,
 *         VELMARK_ORDER_POSITION_INDEX_ASC, 1, 0, 0, init, scan, release};
 *     const struct velmark_plugin* velmark_plugin_descriptor(void) { return &plugin; }
 *
 * Build it with `cc -shared -fPIC -I<velmark>/include naive.c -o libnaive.so`.
 *
 * Versions: api_version must equal the VELMARK_PLUGIN_API_VERSION that
 * Velmark was built with; a plugin of another version is refused with both
 * numbers named. A later version may add members at the end of the
 * descriptor; struct_size tells Velmark which ones a plugin has.
 */
#ifndef VELMARK_PLUGIN_H
#define VELMARK_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELMARK_PLUGIN_API_VERSION 1u

/* The function every plugin exports, by this name. */
#define VELMARK_PLUGIN_ENTRY "velmark_plugin_descriptor"

/* Which offset a report carries. */
enum velmark_position {
    VELMARK_REPORTS_START = 0, /* the offset of the occurrence's first byte (as brute force) */
    VELMARK_REPORTS_END = 1    /* the offset just past its last byte */
};

/* Which occurrences a plugin reports. */
enum velmark_coverage {
    VELMARK_EVERY_OCCURRENCE = 0, /* every occurrence of every keyword, each once */
    VELMARK_SUBSET = 1            /* only occurrences, not necessarily all: checked for false reports only */
};

/* The order a plugin promises for its reports within one scan call. */
enum velmark_order {
    VELMARK_ORDER_NONE = 0,               /* any order */
    VELMARK_ORDER_POSITION = 1,           /* positions never decrease */
    VELMARK_ORDER_POSITION_INDEX_ASC = 2, /* by position, then keyword index ascending */
    VELMARK_ORDER_POSITION_INDEX_DESC = 3 /* by position, then keyword index descending */
};

/* Called once per report: the keyword's index (0-based, in the order init
 * received them) and the position (as declared in `reports`) within the text
 * of this scan call. A negative return value asks the plugin to stop the scan
 * and return at once; any other value lets it go on. */
typedef int (*velmark_match_fn)(void* user, uint32_t keyword_index, uint64_t position);

struct velmark_plugin {
    uint32_t api_version; /* VELMARK_PLUGIN_API_VERSION */
    uint32_t struct_size; /* sizeof(struct velmark_plugin) as the plugin was built */

    /* The algorithm's name as tables, files and --algs show it: 1 to 32
     * letters, digits, '_' or '-', starting with a letter, and no built-in
     * algorithm's name. */
    const char* name;
    const char* description; /* one line, may be NULL */

    uint32_t reports;  /* enum velmark_position */
    uint32_t coverage; /* enum velmark_coverage */
    uint32_t order;    /* enum velmark_order */

    /* The keyword sets init accepts, so that Velmark can refuse a set up
     * front with a reason (its row then reads "refused: ...") rather than
     * call init: every keyword at least min_key_len bytes (0 lets the empty
     * keyword in) and at most max_key_len bytes (0: no limit), and the empty
     * set only when accepts_empty_set is 1. */
    uint32_t min_key_len;
    uint32_t max_key_len;
    uint32_t accepts_empty_set;

    /* Builds the matcher for count keywords: keys[i] points to lengths[i]
     * bytes (any values, not NUL-terminated). The keyword memory stays valid
     * and unchanged until free_state. On success returns 0, sets *state and
     * sets *memory_bytes to the bytes its structures take (Velmark shows it
     * as the algorithm's memory figure). On failure returns non-zero and
     * writes a NUL-terminated reason of at most error_size bytes into error;
     * *state is then not used. Not timed against the scan: init's own time is
     * shown as the preprocessing time. */
    int (*init)(const unsigned char* const* keys, const uint32_t* lengths, uint32_t count, void** state,
                uint64_t* memory_bytes, char* error, size_t error_size);

    /* Reports every occurrence (or the declared subset) of the keywords in
     * text[0 .. length), calling on_match(user, index, position) for each,
     * in the declared order. Must not read outside the text, must not keep
     * the text after it returns, and must leave the text unchanged. May be
     * called many times on one state, never from two threads at once.
     * Returns 0, or a negative value when it failed (Velmark then stops the
     * algorithm with a scan error). */
    int (*scan)(void* state, const unsigned char* text, size_t length, velmark_match_fn on_match, void* user);

    /* Releases everything init made. */
    void (*free_state)(void* state);
};

typedef const struct velmark_plugin* (*velmark_plugin_descriptor_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* VELMARK_PLUGIN_H */
