// Text for XML and HTML (the report pages, the charts' SVG): the five
// characters with a meaning there as entities, and the control bytes that
// XML 1.0 does not allow (all below 0x20 but tab and line feed) as a space,
// so that a name carrying one still gives a page a browser opens.
#pragma once

#include <string>
#include <string_view>

std::string XmlEscape(std::string_view s);
