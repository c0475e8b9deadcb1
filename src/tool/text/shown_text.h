// Names and paths of this system in the tool's messages. A name read from
// disk is outside input as much as a name from an archive: a terminal obeys
// the control and escape sequences it is sent, and a file named
// "ESC ] 0 ; title BEL" would retitle the window when printed as it is.
#pragma once

#include <string>
#include <string_view>

namespace sfx::tool {

// `bytes` (UTF-8, a name or path as the system gives it) for a message,
// shown the way listings show an archive's names: every control byte and
// DEL, every C1 control (U+0080 to U+009F, which some terminals obey as
// well) and every byte that is not part of a UTF-8 character as \xNN; tabs
// and every other character as they are. Nothing it returns is a control
// byte other than a tab.
std::string shownName(std::string_view bytes);

}  // namespace sfx::tool
