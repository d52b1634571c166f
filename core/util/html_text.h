// Text that goes into the HTML the pages insert as markup.
#pragma once

#include <string>
#include <string_view>

// `text` with the characters that markup would read escaped: & < > " ' as
// named or numeric references, and every control character (line breaks
// included) as a numeric reference, so that a program path or a host name
// can neither open a tag nor break a log line. Pure; any thread.
std::string HtmlEscape(std::string_view text);
