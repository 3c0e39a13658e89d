#pragma once
// One line of what drivesign doctor finds: a verdict, what it saw, and what
// to do about it.

#include <string>

namespace Tool {

struct Finding {
    enum class Verdict { Ok, Note, Warning, Problem };
    Verdict verdict;
    std::string text;
    std::string fix;  // what to do; empty when nothing needs doing
};

}  // namespace Tool
