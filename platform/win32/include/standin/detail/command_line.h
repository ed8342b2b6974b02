#pragma once
// Windows command-line splitting (not for the system's own code).

#include <string>
#include <string_view>
#include <vector>

namespace standin::detail {

// Splits a command line into arguments by Windows' rules: blanks separate
// arguments outside quotes; 2n backslashes before a quote give n backslashes
// and the quote opens or closes quoting; 2n+1 give n and a literal quote;
// other backslashes are literal; "" inside quotes is a literal quote. The
// first argument (the program) ends at the first blank, or at its closing
// quote, with no escapes. Works on UTF-8 (or any text whose multi-byte
// characters hold no ASCII bytes).
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace standin::detail
