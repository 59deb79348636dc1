#pragma once

#include "gamelink/GameRelease.h"

#include <optional>
#include <string>

// The release a stand-in's --release option names: us, eu, 101us, 101eu, steam, or none for a
// decoy without signature; nullopt for any other name.
std::optional<gamelink::GameRelease> releaseOption(const std::string &name);
