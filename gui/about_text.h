// The fixed text of the "About" tab.
#pragma once

#include <string>
#include <vector>

namespace quillmark {

// The 26 lines, in order: name and version, the maker's address, what the
// program converts, the online version's address, the date of the last update
// and the settings file's location.
[[nodiscard]] std::vector<std::string> AboutLines(const std::string& product_version, const std::string& maker_address,
                                                  const std::string& online_address, const std::string& ini_filename);

// The same with this build's product version and addresses.
[[nodiscard]] std::vector<std::string> AboutLinesOfThisBuild(const std::string& ini_filename);

}  // namespace quillmark
