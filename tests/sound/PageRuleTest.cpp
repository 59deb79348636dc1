// The page plays the proximity cue from its own copy of the rule's constants: they must be the
// desktop's, or a phone and the desktop would tell the same spot differently.

#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"
#include "sound/CueSynth.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The members of `const NAME = { key: value, .. };` in the page's script, each value a number or
// one number over another.
std::map<std::string, double> constants(const std::string &script, const std::string &name)
{
    std::map<std::string, double> values;
    const std::string opening = "const " + name + " = {";
    const auto begin = script.find(opening);
    if (begin == std::string::npos)
        return values;
    const auto end = script.find("};", begin);
    const std::string body = script.substr(begin + opening.size(), end - begin - opening.size());
    const std::regex member(R"((\w+):\s*([0-9.]+)(?:\s*/\s*([0-9.]+))?\s*,)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), member);
         it != std::sregex_iterator(); ++it) {
        double value = std::stod((*it)[2]);
        if ((*it)[3].matched)
            value /= std::stod((*it)[3]);
        values[(*it)[1]] = value;
    }
    return values;
}

TEST(PageRule, ThePagesConstantsAreTheDesktops)
{
    std::ifstream file(VELMAP_SOURCE_DIR "/webmap/web/app.js");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();

    using hunt::CueDirection;
    using hunt::CueRule;
    using sound::CueSynth;
    const std::map<std::string, double> rule = {
        {"range", CueRule::defaultRange},
        {"toneWithin", CueRule::toneWithin},
        {"shortestInterval", CueRule::shortestInterval},
        {"intervalSpan", CueRule::intervalSpan},
        {"nearPitch", CueRule::nearPitch},
        {"farPitch", CueRule::farPitch},
        {"tickSeconds", CueSynth::tickSeconds},
        {"fadeSeconds", CueSynth::fadeSeconds},
        {"chimeLowHz", CueSynth::chimeLowHz},
        {"chimeHighHz", CueSynth::chimeHighHz},
        {"chimeNoteSeconds", CueSynth::chimeNoteSeconds},
        {"level", CueSynth::level},
    };
    const std::map<std::string, double> direction = {
        {"behindBeyond", CueDirection::behindBeyond}, {"behindPitch", CueDirection::behindPitch},
        {"onAxis", CueDirection::defaultOnAxis},      {"partialShare", CueDirection::partialShare},
        {"rampSeconds", CueDirection::rampSeconds},
    };
    for (const auto &[name, desktop] : {std::pair{"cueRule", rule}, {"cueDirection", direction}}) {
        SCOPED_TRACE(name);
        const std::map<std::string, double> page = constants(script, name);
        // Every member, and none that the desktop lacks.
        ASSERT_EQ(page.size(), desktop.size());
        for (const auto &[key, value] : desktop) {
            SCOPED_TRACE(key);
            ASSERT_EQ(page.count(key), 1u);
            EXPECT_NEAR(page.at(key), value, 1e-12 * std::max(1.0, value));
        }
    }
}

} // namespace
