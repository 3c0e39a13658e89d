/*
 * Parses a subcommand's arguments against its OptionDefinition list into Options, which keeps
 * every value of each option in the order given. ParseOptions reads each argument once, finds its
 * definition with FindDefinition, enforces the flag, value and repeat rules, and records values
 * through Options::Add. Lookups then go through Has, Value, Values or Required, the last one
 * throwing UsageError for a missing option. OptionsHelp builds the aligned option list for a help
 * text from the same definitions.
 */
#include "cli/arguments.h"

#include <algorithm>

#include "common/tool_error.h"

namespace Tool {
namespace {

// Linear search; for duplicate names the first definition is returned.
const OptionDefinition* FindDefinition(const std::vector<OptionDefinition>& definitions, const std::string& name) {
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [&](const OptionDefinition& definition) { return definition.name == name; });
    return found == definitions.end() ? nullptr : &*found;
}

std::string Synopsis(const OptionDefinition& definition) {
    return "--" + definition.name + (definition.valueName.empty() ? "" : " " + definition.valueName);
}

}  // namespace

bool Options::Has(const std::string& name) const { return given_.count(name) != 0; }

std::optional<std::string> Options::Value(const std::string& name) const {
    const auto found = given_.find(name);
    if (found == given_.end()) return std::nullopt;
    // A repeated option answers with the value that came last.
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

Options ParseOptions(const std::vector<std::string>& arguments, const std::vector<OptionDefinition>& definitions) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // A lone "--" or any word without the "--" prefix is refused.
        if (argument.rfind("--", 0) != 0 || argument.size() == 2) {
            throw UsageError("unexpected argument '" + argument + "'");
        }
        const std::size_t equals = argument.find('=');
        // For "--drive=E:" the name is "drive"; "--drive" with no "=" keeps everything after the
        // dashes; "--=x" leaves an empty name that no definition matches.
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionDefinition* definition = FindDefinition(definitions, name);
        if (definition == nullptr) throw UsageError("unknown option --" + name);
        // Checked before this occurrence is recorded, so a first occurrence always passes.
        if (options.Has(name) && !definition->repeatable) throw UsageError("--" + name + " is given more than once");

        if (definition->valueName.empty()) {
            if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
            // A flag is stored with an empty string, which Has finds.
            options.Add(name, "");
        } else if (equals != std::string::npos) {
            // The value may be empty: "--drive=" stores "".
            options.Add(name, argument.substr(equals + 1));
        } else {
            if (index + 1 == arguments.size()) throw UsageError(Synopsis(*definition) + ": the value is missing");
            // The following argument becomes the value whatever it looks like, even "--help".
            options.Add(name, arguments[++index]);
        }
    }
    return options;
}

std::string OptionsHelp(const std::vector<OptionDefinition>& definitions) {
    std::size_t width = 0;
    for (const OptionDefinition& definition : definitions) width = std::max(width, Synopsis(definition).size());
    std::string text = "Options:\n";
    for (const OptionDefinition& definition : definitions) {
        const std::string synopsis = Synopsis(definition);
        // Each synopsis is padded to the widest one plus two spaces, so all help texts start in
        // one column.
        text += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ') + definition.help + "\n";
    }
    // Keeps "--help" in that column: a widest synopsis of 10 gives 10 - 6 + 2 = 6 spaces, and a
    // narrower one gives 2.
    text += "  --help" + std::string(width > 6 ? width - 6 + 2 : 2, ' ') + "show this help\n";
    return text;
}

}  // namespace Tool
