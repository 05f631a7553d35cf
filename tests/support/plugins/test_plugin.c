/*
 * Plugins that misbehave on purpose, one per VARIANT, for the loader's
 * refusals and its guards: a descriptor of another interface version, one
 * with a malformed name, one whose init fails, one that reports an index it
 * was not given, one that crashes in its scan, and one that exports nothing.
 * "good" is a plain quadratic matcher.
 */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <velmark/plugin.h>

struct set {
    const unsigned char* const* keys;
    const uint32_t* lengths;
    uint32_t count;
};

static int tp_init(const unsigned char* const* keys, const uint32_t* lengths, uint32_t count, void** state,
                   uint64_t* memory, char* error, size_t error_size) {
#ifdef VARIANT_INIT_FAILS
    (void)keys, (void)lengths, (void)count, (void)state, (void)memory;
    strncpy(error, "this plugin refuses every set", error_size - 1);
    return 7;
#else
    (void)error, (void)error_size;
    struct set* s = malloc(sizeof *s);
    if (s == NULL) return 1;
    s->keys = keys;
    s->lengths = lengths;
    s->count = count;
    *state = s;
    *memory = 4242;
    return 0;
#endif
}

static int tp_scan(void* state, const unsigned char* text, size_t length, velmark_match_fn on_match, void* user) {
    const struct set* s = state;
#ifdef VARIANT_CRASHES
    (void)s, (void)text, (void)length, (void)on_match, (void)user;
    raise(SIGSEGV);
    return 0;
#elif defined(VARIANT_BAD_INDEX)
    (void)text, (void)length;
    on_match(user, s->count + 3, 0);
    return 0;
#else
    for (size_t p = 0; p < length; ++p)
        for (uint32_t k = 0; k < s->count; ++k)
            if (s->lengths[k] <= length - p && memcmp(text + p, s->keys[k], s->lengths[k]) == 0 &&
                on_match(user, k, p) < 0)
                return 0;
    return 0;
#endif
}

static void tp_free(void* state) { free(state); }

#ifndef VARIANT_NO_DESCRIPTOR
#ifdef VARIANT_WRONG_VERSION
#define TP_VERSION 99u
#else
#define TP_VERSION VELMARK_PLUGIN_API_VERSION
#endif
#if defined(VARIANT_BAD_NAME)
#define TP_NAME "9 lives"
#elif defined(VARIANT_CRASHES)
#define TP_NAME "TestCrash"
#elif defined(VARIANT_BAD_INDEX)
#define TP_NAME "TestBadIndex"
#elif defined(VARIANT_INIT_FAILS)
#define TP_NAME "TestInitFails"
#else
#define TP_NAME "TestPlugin"
#endif
static const struct velmark_plugin kPlugin = {
    TP_VERSION, sizeof(struct velmark_plugin), TP_NAME, "a plain quadratic matcher", VELMARK_REPORTS_START,
    VELMARK_EVERY_OCCURRENCE, VELMARK_ORDER_POSITION_INDEX_ASC, 1, 0, 1, tp_init, tp_scan, tp_free,
};
const struct velmark_plugin* velmark_plugin_descriptor(void) { return &kPlugin; }
#else
/* The same functions, under no descriptor: a library that is no plugin. */
typedef void (*any_fn)(void);
const any_fn velmark_not_a_plugin[] = {(any_fn)tp_init, (any_fn)tp_scan, (any_fn)tp_free};
#endif
