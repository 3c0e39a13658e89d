#pragma once
// The options of a drivesign subcommand: "--name value", "--name=value" and
// flags, checked against the options the subcommand declares.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tool {

struct OptionDefinition {
    std::string name;         // without the leading "--"
    std::string valueName;    // e.g. "DIR"; empty for a flag
    std::string help;         // one line for the help text
    bool repeatable = false;  // may be given more than once
};

class Options {
public:
    // True when the option was given (flag or value).
    bool Has(const std::string& name) const;
    // The option's value; nothing when it was not given.
    std::optional<std::string> Value(const std::string& name) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> Values(const std::string& name) const;
    // The option's value; throws UsageError when it was not given.
    std::string Required(const std::string& name) const;

    void Add(const std::string& name, std::string value);

private:
    std::map<std::string, std::vector<std::string>> given_;
};

// Parses the arguments that follow the subcommand. Throws UsageError for an
// unknown option, a missing value, a value given to a flag, a non-repeatable
// option given twice, or an argument that is no option.
Options ParseOptions(const std::vector<std::string>& arguments, const std::vector<OptionDefinition>& definitions);

// The "Options:" block of a help text, one aligned line per option.
std::string OptionsHelp(const std::vector<OptionDefinition>& definitions);

}  // namespace Tool
