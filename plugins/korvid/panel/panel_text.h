#pragma once
#include <string>

namespace kelvane::plugin::korvid {

// A linear level in decibels as the meter shows it: 20 log10(level) above
// 0.001, -60 otherwise.
float level_to_db(float level);

// "L:%.1f R:%.1f dB" of two linear levels.
std::string meter_text(float left, float right);

// Whether a level moved enough to be shown again; smaller changes keep the
// text, so an idle bus writes no widget.
bool meter_moved(float previous, float current);

// A parameter value as its label shows it ("%.2f").
std::string param_value_text(float value);

}  // namespace kelvane::plugin::korvid
