// The history of runs that last only until quit, on real files and locks:
// a run's files go at its quit, an ended run's at the next claim, and a run
// still going keeps its own whatever another run starts.
#include "murmel/store/passing_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kelvane::plugin::murmel {
namespace {

namespace fs = std::filesystem;

class PassingHistoryTest : public testing::Test {
protected:
    void SetUp() override { folder = test_support::make_temp_dir("murmel-passing") + "/until_quit"; }
    void TearDown() override { test_support::remove_tree(fs::path(folder).parent_path().string()); }

    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::string folder;
};

TEST_F(PassingHistoryTest, ARunsFilesGoAtItsQuitAndARunStillGoingKeepsItsOwn) {
    PassingHistory first;
    std::string why;
    const std::string first_db = first.claim(folder, "murmel_1", &why);
    ASSERT_EQ(first_db, folder + "/murmel_1.db") << why;
    touch(first_db);
    fs::create_directories(folder + "/murmel_1_blobs");
    touch(folder + "/murmel_1_blobs/1.bin");

    {
        PassingHistory second;
        ASSERT_FALSE(second.claim(folder, "murmel_2", &why).empty()) << why;
        touch(folder + "/murmel_2.db");
        EXPECT_TRUE(fs::exists(first_db)) << "a run still going lost its history to another's start";
        EXPECT_TRUE(fs::exists(folder + "/murmel_1_blobs/1.bin"));
        second.remove();
    }
    EXPECT_FALSE(fs::exists(folder + "/murmel_2.db"));
    EXPECT_FALSE(fs::exists(folder + "/murmel_2.lock"));
    EXPECT_TRUE(fs::exists(first_db));

    first.remove();
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PassingHistoryTest, WhatAnEndedRunLeftGoesAtTheNextClaim) {
    fs::create_directories(folder + "/murmel_9_blobs");
    touch(folder + "/murmel_9.db");
    touch(folder + "/murmel_9.db-wal");
    touch(folder + "/murmel_9_blobs/2.bin");
    touch(folder + "/murmel_9.lock");  // nobody holds it: its run ended
    PassingHistory next;
    std::string why;
    ASSERT_FALSE(next.claim(folder, "murmel_3", &why).empty()) << why;
    for (const char* left : {"murmel_9.db", "murmel_9.db-wal", "murmel_9_blobs", "murmel_9.lock"})
        EXPECT_FALSE(fs::exists(folder + "/" + left)) << left;
    next.remove();
}

}  // namespace
}  // namespace kelvane::plugin::murmel
