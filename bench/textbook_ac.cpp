/*
 * Builds an automaton in two passes over one flat table, then counts matches with one transition
 * load per text byte. Build lays the patterns out as a trie, then fills missing transitions and
 * merges output counts along failure links. Count needs a finished Build, because it indexes the
 * table unchecked.
 */
#include "bench/textbook_ac.h"

void TextbookAC::Build(const std::vector<std::string>& patterns) {
    m_delta.assign(256, -1);
    m_out.assign(1, 0);
    for (const std::string& p : patterns) {
        int32_t s = 0;
        for (unsigned char c : p) {
            if (m_delta[static_cast<size_t>(s) * 256 + c] < 0) {
                // The new state's number is m_out's size before the push, so both arrays must grow
                // together.
                m_delta[static_cast<size_t>(s) * 256 + c] = static_cast<int32_t>(m_out.size());
                m_out.push_back(0);
                m_delta.resize(m_delta.size() + 256, -1);
            }
            s = m_delta[static_cast<size_t>(s) * 256 + c];
        }
        // Duplicates each add one; an empty pattern ends on state 0 and is counted after every
        // byte read.
        ++m_out[static_cast<size_t>(s)];
    }
    // Breadth first: the failure state is shallower, so its row is complete
    // and its output count merged when it is read.
    std::vector<int32_t> fail(m_out.size(), 0), queue;
    for (int c = 0; c < 256; ++c) {
        int32_t& t = m_delta[static_cast<size_t>(c)];
        if (t < 0) {
            t = 0;
        } else {
            queue.push_back(t);
        }
    }
    for (size_t h = 0; h < queue.size(); ++h) {
        const int32_t r = queue[h];
        m_out[static_cast<size_t>(r)] += m_out[static_cast<size_t>(fail[static_cast<size_t>(r)])];
        for (int c = 0; c < 256; ++c) {
            int32_t& t = m_delta[static_cast<size_t>(r) * 256 + c];
            const int32_t viaFail = m_delta[static_cast<size_t>(fail[static_cast<size_t>(r)]) * 256 + c];
            if (t < 0) {
                t = viaFail;
            } else {
                // With "he" then "she", state 4 (sh) fails to 1 (h), so state 5 (she) fails to 2
                // (he) and its count becomes 1 + 1 = 2.
                fail[static_cast<size_t>(t)] = viaFail;
                queue.push_back(t);
            }
        }
    }
}

long long TextbookAC::Count(const unsigned char* text, size_t length) const {
    const int32_t* delta = m_delta.data();
    const int32_t* out = m_out.data();
    long long n = 0;
    int32_t s = 0;
    for (size_t k = 0; k < length; ++k) {
        s = delta[static_cast<size_t>(s) * 256 + text[k]];
        if (out[s] != 0) n += out[s];
    }
    return n;
}
