/*
 * Formats meter levels and parameter values as text. Levels go to decibels with a floor of -60 at
 * 0.001 or below (0.5 gives about -6.0), and meter_moved compares raw linear levels against a step
 * of 0.005.
 */
#include "korvid/panel/panel_text.h"

#include <cmath>
#include <cstdio>

namespace kelvane::plugin::korvid {

float level_to_db(float level) {
    return level > 0.001f ? 20.0f * std::log10(level) : -60.0f;
}

std::string meter_text(float left, float right) {
    char text[64];
    std::snprintf(text, sizeof text, "L:%.1f R:%.1f dB", static_cast<double>(level_to_db(left)),
                  static_cast<double>(level_to_db(right)));
    return text;
}

bool meter_moved(float previous, float current) {
    return std::fabs(current - previous) > 0.005f;
}

std::string param_value_text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

}  // namespace kelvane::plugin::korvid
