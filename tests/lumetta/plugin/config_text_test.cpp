// lumetta's configuration section as the host writes it (a compact JSON
// object) gives back the folder it was written with, and a folder named
// inside another member's value is never taken for the member.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "lumetta/plugin/config_text.h"

namespace kelvane::plugin::lumetta {
namespace {

TEST(ConfigTextCompatibility, SectionsAsTheHostWritesThemGiveTheFolderBack) {
    const std::string folders[] = {
        "C:/Users/someone/AppData/Roaming/kelvane/plugins/lumetta/shaders",
        "C:\\Users\\me\\shaders\\",
        "D:/fx \"quoted\" dir",
        "/home/\xC3\xA9t\xC3\xA9/\xE2\x98\x83 \xF0\x9F\x98\x80",
        "shader_dir",
        "\"shader_dir\":\"/forged\"",
        "",
    };
    for (const std::string& folder : folders) {
        const nlohmann::json sections[] = {
            {{"shader_dir", folder}},
            {{"a", "shader_dir"}, {"shader_dir", folder}, {"zz", 1}},
            {{"other", "\"shader_dir\":\"/forged\""}, {"shader_dir", folder}},
            {{"nested", {{"x", "shader_dir"}}}, {"shader_dir", folder}},
        };
        for (const nlohmann::json& section : sections) {
            const std::string text = section.dump();
            EXPECT_EQ(config_get_string(text.c_str(), "shader_dir"), folder) << text;
        }
    }
}

}  // namespace
}  // namespace kelvane::plugin::lumetta
