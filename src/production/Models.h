// The models of the family and the code that opens their serial numbers.
// The window's model buttons, the station and the command line all read
// this one table, so a new model is added in one place.
#pragma once

#include <string_view>

namespace zv {

struct ModelRow {
  const char* name;
  const char* code;  // first field of the serial number
};

// In the order of the window's model buttons.
inline constexpr ModelRow kModels[] = {
    {"ZV4001", "0941"}, {"ZV4002", "0942"}, {"ZV4003", "0943"},
    {"ZV2001", "0930"}, {"ZV2002", "0931"}, {"ZV2003", "0932"},
};

// Nothing when the name is no model of the family.
const ModelRow* FindModel(std::string_view name);

}  // namespace zv
