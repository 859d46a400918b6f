// The report --profile writes to standard output: the records and their
// lengths, the line ends met, the column map under a ruler and the constant
// columns, as the README shows them. A pure rule: the picture in, the text out.
#pragma once

#include <string>

#include "processing/column_profile.hpp"

namespace varnok {

std::string profileReport(const ProfilePicture& picture);

}  // namespace varnok
