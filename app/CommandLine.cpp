/*
 * Parses a program's arguments against a table of Option rows, and prints that same table as the
 * options part of --help. parse reads the arguments left to right and looks up each one by the
 * part before any '=', matching either the name or the alias. A matched option is stored under its
 * long name in given. An unmatched argument that isQtOption recognises is passed on to
 * qtArguments, together with its separate value when it takes one. Anything else stops parsing
 * with an error. help aligns each row's help text at one column, with continuation lines indented
 * to that same column.
 */
#include "app/CommandLine.h"

#include <algorithm>

namespace {

// QGuiApplication's and QApplication's own, as their documentation lists them.
constexpr std::string_view qtWithValue[] = {"-platform",
                                            "-platformpluginpath",
                                            "-platformtheme",
                                            "-plugin",
                                            "-qwindowgeometry",
                                            "-qwindowicon",
                                            "-qwindowtitle",
                                            "-geometry",
                                            "-title",
                                            "-display",
                                            "-style",
                                            "-stylesheet",
                                            "-session",
                                            "-name",
                                            "-visual",
                                            "-ncols",
                                            "-cmap",
                                            "-qmljsdebugger"};
// Qt options that take no value; a name matches only the part before any '=', so "-reverse=x" also
// counts as a switch.
constexpr std::string_view qtSwitches[] = {"-reverse", "-nograb",      "-dograb",
                                           "-sync",    "-widgetcount", "-testability"};

} // namespace

// Gives a null pointer when the option was not given and a pointer to an empty string for a
// switch; the pointer lives as long as this Parsed does.
const std::string *CommandLine::Parsed::value(std::string_view name) const
{
    const auto it = given.find(name);
    return it == given.end() ? nullptr : &it->second;
}

// Dropping one dash lets "--style" and "-style" match the same list entry. "--style=fusion"
// becomes name "-style" inside the 13-character "-style=fusion", so takesValue ends false;
// "-style" alone sets it true, and parse then passes the next argument on as its value.
bool CommandLine::isQtOption(std::string_view argument, bool &takesValue)
{
    // Qt takes its options with one dash or two.
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    const std::string_view name = argument.substr(0, argument.find('='));
    takesValue =
        std::find(std::begin(qtWithValue), std::end(qtWithValue), name) != std::end(qtWithValue);
    if (takesValue) {
        // -style=fusion carries its value.
        takesValue = name.size() == argument.size();
        return true;
    }
    return std::find(std::begin(qtSwitches), std::end(qtSwitches), name) != std::end(qtSwitches);
}

// argv[0] goes first so that QApplication sees a program name; with argc 0 it is an empty string.
CommandLine::Parsed CommandLine::parse(std::span<const Option> table, int argc,
                                       const char *const *argv)
{
    Parsed parsed;
    parsed.qtArguments.emplace_back(argc > 0 ? argv[0] : "");
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Everything after "--" goes to Qt unchanged, even arguments that match the table.
        if (argument == "--") {
            // What follows is no option of velmap's: Qt may read it.
            for (++i; i < argc; ++i)
                parsed.qtArguments.emplace_back(argv[i]);
            break;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        // The alias is compared only when it is non-empty, so an empty argument does not match
        // every option that has no alias. "-h" is stored under "--help", so has("--help") finds
        // it.
        const auto option = std::find_if(table.begin(), table.end(), [&](const Option &o) {
            return o.name == name || (!o.alias.empty() && o.alias == name);
        });
        if (option == table.end()) {
            bool takesValue = false;
            if (isQtOption(argument, takesValue)) {
                parsed.qtArguments.emplace_back(argument);
                // A Qt option that takes a value but comes last is passed on alone, with no value.
                if (takesValue && i + 1 < argc)
                    parsed.qtArguments.emplace_back(argv[++i]);
                continue;
            }
            // Parsing stops at the first error, so given holds only what came before it. Only the
            // part before '=' is named: "--foo=1" reports "unknown option --foo".
            parsed.error = argument.starts_with("-")
                               ? "unknown option " + std::string(name)
                               : "unexpected argument " + std::string(argument);
            parsed.error += "; see --help";
            return parsed;
        }
        const std::string key(option->name);
        if (option->value.empty()) {
            if (equals != std::string_view::npos) {
                parsed.error = key + " takes no value";
                return parsed;
            }
            // operator[] inserts an empty value; giving a switch twice leaves a single entry.
            parsed.given[key];
            continue;
        }
        if (equals != std::string_view::npos) {
            // "--save=" gives an empty value; a later occurrence of the same option overwrites an
            // earlier one.
            parsed.given[key] = std::string(argument.substr(equals + 1));
            continue;
        }
        if (i + 1 >= argc) {
            parsed.error = key + " needs a value";
            return parsed;
        }
        // The next argument is taken as the value even if it starts with a dash: "--save --sound"
        // sets --save to "--sound".
        parsed.given[key] = argv[++i];
    }
    return parsed;
}

std::string CommandLine::help(std::span<const Option> table)
{
    // Heads shorter than 17 characters are padded to it: "  -h, --help" is 12 characters and gets
    // 5 spaces. Longer heads, such as the 24-character "  --overlay-corner PLACE", get two spaces
    // instead.
    constexpr std::size_t column = 17;
    std::string text;
    for (const Option &option : table) {
        std::string head = "  ";
        if (!option.alias.empty())
            head += std::string(option.alias) + ", ";
        head += option.name;
        if (!option.value.empty())
            head += " " + std::string(option.value);
        std::string_view help = option.help;
        const std::size_t lineEnd = help.find('\n');
        const std::string_view first = help.substr(0, lineEnd);
        if (head.size() < column)
            text += head + std::string(column - head.size(), ' ') + std::string(first) + "\n";
        else
            text += head + "  " + std::string(first) + "\n";
        if (lineEnd == std::string_view::npos)
            continue;
        help.remove_prefix(lineEnd + 1);
        // A trailing line break empties help, so no blank continuation line is written.
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            text += std::string(column, ' ') + std::string(help.substr(0, end)) + "\n";
            if (end == std::string_view::npos)
                break;
            help.remove_prefix(end + 1);
        }
    }
    return text;
}
