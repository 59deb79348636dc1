#pragma once

#include "gamelink/KindSet.h"

#include <optional>
#include <string>
#include <string_view>

namespace webmap {

// What a /live client asks for beyond the shared state, from the query of its address:
//   kinds=tag,oyster   the kinds it shows (every collectible kind when left out; may be empty)
//   route=1            its own route through what is left of them ("route" and "next")
//   cue=1              the proximity cue's target ("cue"), the route's next stop with route=1
//   edits=1            each new order of the route as an edit of the one before ("routeEdit")
//                      where that is shorter than the whole list
// Other names are left for later forms; a kind or a value it does not know refuses the upgrade.
struct LiveOptions
{
    gamelink::KindSet kinds = gamelink::KindSet::collectibles();
    bool route = false;
    bool cue = false;
    bool edits = false;

    // Fields of this client's own, so that its messages are made for it alone.
    bool ownFields() const { return route || cue; }
    // The options, or none with the reason the client is told.
    static std::optional<LiveOptions> parse(std::string_view query, std::string &error);
};

} // namespace webmap
