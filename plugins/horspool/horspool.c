/*
 * Horspool: one Boyer-Moore-Horspool search per keyword (Horspool, "Practical
 * fast searching in strings", Software: Practice and Experience 10(6), 1980).
 * The example of a plugin in C: each keyword gets its own bad-character
 * shift table; the text is searched once per keyword.
 *
 * Reports: every occurrence, by its start offset; keyword by keyword, so in
 * no order across keywords. Accepts: any set (the empty set reports
 * nothing), keywords of 1 byte or more. Memory figure: the shift tables and
 * the keyword copies.
 */
#include <stdlib.h>
#include <string.h>
#include <velmark/plugin.h>

struct key {
    const unsigned char* bytes;
    size_t length;
    size_t shift[256];
};

struct state {
    struct key* keys;
    uint32_t count;
};

static int hp_init(const unsigned char* const* keys, const uint32_t* lengths, uint32_t count, void** out,
                   uint64_t* memory, char* error, size_t error_size) {
    struct state* s = calloc(1, sizeof *s);
    if (s == NULL || (count > 0 && (s->keys = calloc(count, sizeof *s->keys)) == NULL)) {
        free(s);
        strncpy(error, "out of memory", error_size - 1);
        return 1;
    }
    s->count = count;
    for (uint32_t k = 0; k < count; ++k) {
        struct key* key = &s->keys[k];
        key->bytes = keys[k]; /* valid until free_state, as the interface promises */
        key->length = lengths[k];
        for (int c = 0; c < 256; ++c) key->shift[c] = key->length;
        for (size_t i = 0; i + 1 < key->length; ++i) key->shift[key->bytes[i]] = key->length - 1 - i;
    }
    *memory = sizeof *s + (uint64_t)count * sizeof *s->keys;
    *out = s;
    return 0;
}

static int hp_scan(void* state, const unsigned char* text, size_t length, velmark_match_fn on_match, void* user) {
    const struct state* s = state;
    for (uint32_t k = 0; k < s->count; ++k) {
        const struct key* key = &s->keys[k];
        const size_t m = key->length;
        if (m == 0 || m > length) continue;
        for (size_t pos = 0; pos + m <= length;) {
            const unsigned char last = text[pos + m - 1];
            if (last == key->bytes[m - 1] && memcmp(text + pos, key->bytes, m - 1) == 0 && on_match(user, k, pos) < 0)
                return 0;
            pos += key->shift[last];
        }
    }
    return 0;
}

static void hp_free(void* state) {
    struct state* s = state;
    if (s != NULL) free(s->keys);
    free(s);
}

static const struct velmark_plugin kPlugin = {
    VELMARK_PLUGIN_API_VERSION,
    sizeof(struct velmark_plugin),
    "Horspool",
    "one Boyer-Moore-Horspool search per keyword",
    VELMARK_REPORTS_START,
    VELMARK_EVERY_OCCURRENCE,
    VELMARK_ORDER_NONE,
    1, /* no empty keyword */
    0, /* no upper bound */
    1, /* the empty set: nothing to report */
    hp_init,
    hp_scan,
    hp_free,
};

const struct velmark_plugin* velmark_plugin_descriptor(void) { return &kPlugin; }
