#include "util/xml_text.h"

#include <gtest/gtest.h>

#include <string>

// The five characters with a meaning become entities; the control bytes
// XML forbids become a space; tab, line feed and UTF-8 pass as they are.
TEST(XmlText, EscapesWhatXmlReadsAndDropsWhatItForbids) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"AC & BOM <1> \"x\" 'y'", "AC &amp; BOM &lt;1&gt; &quot;x&quot; &#39;y&#39;"},
        {"a\x01" "b\x1b[31m\x7f", "a b [31m\x7f"},
        {std::string("t\tn\nz\0", 6), std::string("t\tn\nz ", 6)},
        {"中文 字符集", "中文 字符集"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
}
