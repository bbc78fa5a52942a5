// A serial number as the line types it after --serial: the 7 characters
// after the model's code (middle field and unit number), or all 11.
#pragma once

#include <optional>
#include <string>

#include "production/Models.h"

namespace zv::cli {

// The 7 characters after `model`'s code; nothing when `text` is neither
// form, has a character other than printable ASCII without the blank, or
// is 11 characters that begin with another code (*why says which).
std::optional<std::string> SerialAfterCode(const ModelRow& model, const std::string& text, std::string* why);

}  // namespace zv::cli
