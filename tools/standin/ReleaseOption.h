#pragma once

#include "gamelink/GameRelease.h"

#include <optional>
#include <string>

// The release a stand-in's --release option names: us, eu, 101us, 101eu, steam, steam2014,
// steam2014lv, launcher, steam2014r1, or none for a decoy without signature; nullopt for any
// other name.
std::optional<gamelink::GameRelease> releaseOption(const std::string &name);
