// The reading kept between starts of zuv, so that a reader can carry on
// where they stopped: one file a article, named by the article's
// fingerprint, in $XDG_STATE_HOME/zuv/ (or ~/.local/state/zuv/ when that is
// not set to an absolute path, as the XDG base directories say). The file
// holds the place's exact form (tools/place_text.h), so a kept reading on
// another article is never run: it is another file, and the place refuses
// it. It is written as every output is (output/output_file.h): a new file
// renamed over the old one once complete, so a write cut short, even by
// SIGKILL, leaves the old one as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/capture_script.h"
#include "tools/settings.h"

namespace tools::zuv {

// The folder kept readings go in; empty when neither XDG_STATE_HOME nor
// HOME gives one.
std::filesystem::path keptReadingFolder(const EnvironmentLookup& lookup);

// The place kept for the article `fingerprint` in `folder`, if one is.
std::optional<std::string> keptPlace(const std::filesystem::path& folder, std::string_view fingerprint);

// Keeps `reading` for the article `fingerprint` in `folder` (made if
// missing); a reading without keys takes the kept one away. Throws
// output::OutputError.
void keepReading(const std::filesystem::path& folder, std::string_view fingerprint,
                 const std::vector<frontends::headless::KeyEvent>& reading);

}  // namespace tools::zuv
