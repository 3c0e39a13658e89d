/*
 * Turns the arguments after a subcommand into an Options map from option name to the values given,
 * checked against a list of OptionSpec. ParseOptions walks the arguments once, looks each name up
 * with FindSpec and stores values through Options::Add, so later lookups see them in command-line
 * order. Value gives the last value stored, Values all of them, and Required throws UsageError
 * when there is none. OptionsHelp lays out help text from the same specs with Synopsis.
 */
#include "arguments.h"

#include <algorithm>

#include "tool_error.h"

namespace Tool {
namespace {

// A linear search; when two specs share a name the first one wins.
const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, const std::string& name) {
    const auto found = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& spec) { return spec.name == name; });
    return found == specs.end() ? nullptr : &*found;
}

std::string Synopsis(const OptionSpec& spec) {
    return "--" + spec.name + (spec.valueName.empty() ? "" : " " + spec.valueName);
}

}  // namespace

bool Options::Has(const std::string& name) const { return given_.count(name) != 0; }

std::optional<std::string> Options::Value(const std::string& name) const {
    const auto found = given_.find(name);
    if (found == given_.end()) return std::nullopt;
    // For a repeatable option this is the value given last.
    return found->second.back();
}

std::vector<std::string> Options::Values(const std::string& name) const {
    const auto found = given_.find(name);
    return found == given_.end() ? std::vector<std::string>() : found->second;
}

std::string Options::Required(const std::string& name) const {
    std::optional<std::string> value = Value(name);
    if (!value) throw UsageError("--" + name + " is required");
    return *value;
}

void Options::Add(const std::string& name, std::string value) { given_[name].push_back(std::move(value)); }

Options ParseOptions(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Rejects anything not starting with "--", and the bare "--".
        if (argument.rfind("--", 0) != 0 || argument.size() == 2) {
            throw UsageError("unexpected argument '" + argument + "'");
        }
        const std::size_t equals = argument.find('=');
        // "--drive=E:" gives the name "drive" and the value "E:"; without "=" the whole rest is
        // the name, and "--=x" gives an empty name that no spec matches.
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec* spec = FindSpec(specs, name);
        if (spec == nullptr) throw UsageError("unknown option --" + name);
        // Checked before the value is added, so only a second occurrence throws.
        if (options.Has(name) && !spec->repeatable) throw UsageError("--" + name + " is given more than once");

        if (spec->valueName.empty()) {
            if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
            // A flag is stored with an empty value so that Has finds it.
            options.Add(name, "");
        } else if (equals != std::string::npos) {
            options.Add(name, argument.substr(equals + 1));
        } else {
            if (index + 1 == arguments.size()) throw UsageError(Synopsis(*spec) + ": the value is missing");
            // The next argument is taken as the value even when it starts with "--".
            options.Add(name, arguments[++index]);
        }
    }
    return options;
}

std::string OptionsHelp(const std::vector<OptionSpec>& specs) {
    std::size_t width = 0;
    for (const OptionSpec& spec : specs) width = std::max(width, Synopsis(spec).size());
    std::string text = "Options:\n";
    for (const OptionSpec& spec : specs) {
        const std::string synopsis = Synopsis(spec);
        text += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ') + spec.help + "\n";
    }
    // "--help" is 6 characters wide, so the padding lines its text up with the others: a widest
    // synopsis "--drive PATH" of 12 gives 12 - 6 + 2 = 8 spaces.
    text += "  --help" + std::string(width > 6 ? width - 6 + 2 : 2, ' ') + "show this help\n";
    return text;
}

}  // namespace Tool
