#include "matchers/length_grouping/group_config.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

void AppendLine(std::string& out, const std::vector<int>& values, int count) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", count);
    out += buf;
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "\t%d", i < static_cast<int>(values.size()) ? values[i] : 0);
        out += buf;
    }
}

// Splits a line at spaces, tabs and line feeds and converts each token the way
// atoi does (sign, leading digits, the rest ignored; 0 when there are none).
std::vector<int> Tokens(const char* line) {
    std::vector<int> out;
    const char* p = line;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
        // atoi on a bounded copy: it stops at the first non-digit anyway, but
        // an overlong digit run must not overflow, so clamp by hand.
        const char* q = start;
        bool neg = false;
        if (*q == '+' || *q == '-') neg = (*q++ == '-');
        long long v = 0;
        while (q < p && *q >= '0' && *q <= '9') {
            if (v < 10000000000LL) v = v * 10 + (*q - '0');
            ++q;
        }
        if (neg) v = -v;
        if (v > 2147483647LL) v = 2147483647LL;
        if (v < -2147483648LL) v = -2147483648LL;
        out.push_back(static_cast<int>(v));
    }
    return out;
}

}  // namespace

std::string FormatGroupConfig(const std::vector<int>& bounds, const std::vector<int>& codes,
                              const std::vector<int>& weights) {
    const int g = static_cast<int>(bounds.size());
    std::string out;
    AppendLine(out, bounds, g);
    out += "\r\n";
    AppendLine(out, codes, g);
    out += "\r\n";
    AppendLine(out, weights, g);
    return out;
}

int ParseGroupConfig(int lineCount, const char* const* lines, std::vector<int>& bounds,
                     std::vector<int>& codes, std::vector<int>& weights) {
    bounds.clear();
    codes.clear();
    weights.clear();
    if (lineCount < 3 || lines == nullptr) return -1;
    try {
        const std::vector<int> t1 = Tokens(lines[0]);
        const std::vector<int> t2 = Tokens(lines[1]);
        const std::vector<int> t3 = Tokens(lines[2]);
        const int n = t1.empty() ? 0 : t1[0];
        for (int k = 1; k <= n && k < static_cast<int>(t1.size()); ++k) bounds.push_back(t1[k]);
        const int got = static_cast<int>(bounds.size());
        for (int k = 1; k <= got; ++k) {
            codes.push_back(k < static_cast<int>(t2.size()) ? t2[k] : 0);
            weights.push_back(k < static_cast<int>(t3.size()) ? t3[k] : 0);
        }
    } catch (const std::bad_alloc&) {
        bounds.clear();
        codes.clear();
        weights.clear();
        return -1;
    }
    return 0;
}
