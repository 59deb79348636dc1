#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A program's options as one table, plain C++: the parser and --help read the same rows. Every
// option with a value takes it as "--name=value" or as "--name value"; an option the table does
// not hold is an error that names it, except Qt's own, which are handed on to Qt with their
// values.
class CommandLine
{
public:
    struct Option
    {
        std::string_view name;  // "--cue-range"
        std::string_view value; // the value's name in --help ("N"), empty for a switch
        // One or more lines for --help; a line break starts a continuation line.
        std::string_view help;
        std::string_view alias = {}; // "-h"
    };

    struct Parsed
    {
        // Switches given, and the last value of each option with a value, by name.
        std::map<std::string, std::string, std::less<>> given;
        // The program name, then what goes to Qt, in the order given.
        std::vector<std::string> qtArguments;
        // Why the line can't be followed; empty when it can.
        std::string error;

        bool has(std::string_view name) const { return given.contains(name); }
        const std::string *value(std::string_view name) const;
    };

    static Parsed parse(std::span<const Option> table, int argc, const char *const *argv);
    // The options' part of --help, from the table.
    static std::string help(std::span<const Option> table);
    // Qt's own options, which velmap hands on: those that take a value, and switches.
    static bool isQtOption(std::string_view argument, bool &takesValue);
};
